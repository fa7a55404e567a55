// Critical sections with a fast path: an uncontended enter or leave by the section's first
// user takes no atomic read-modify-write, no handle table and no kernel lock. Only a thread
// that finds the section taken goes through the scheduler (it waits there like for any kernel
// object), and only a leave that sees a waiter takes the kernel lock to wake it.
//
// The fast path belongs to one thread, the first to enter (the section's "bias"): it says it is
// inside with a plain store and looks for contenders with a plain load. Every other thread
// counts itself in as a contender, then makes every running thread of the process pass a full
// memory barrier (membarrier), and only then looks whether the fast thread is inside: of the
// fast thread's store-then-load and the contender's store-barrier-load, at least one sees the
// other's store (the asymmetric form of Dekker's exclusion). Contenders exclude one another with
// an atomic owner. On the real clock a contended enter thus costs a system call; the program's
// sections (the audio ring's, the hook client's) are entered by another thread a few dozen
// times a second. Where membarrier is not there, no section gets a fast thread.
//
// Simulated time stays deterministic: one platform thread runs at a time and the turn passes
// through the kernel lock, which orders everything the fast thread did before anyone else runs
// (so no barrier is needed there), and waiting and waking still go through the scheduler in its
// order.
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/kernel/handles.h"
#include "platform/kernel.h"

namespace host {
namespace {

int Membarrier(int command) {
    return static_cast<int>(::syscall(SYS_membarrier, command, 0, 0));
}

// Whether this process may make its running threads pass a barrier: asked and registered once.
bool HeavyBarrierAvailable() {
    static const bool available = [] {
        const int commands = Membarrier(MEMBARRIER_CMD_QUERY);
        return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
               Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    return available;
}

// Every running thread of the process has passed a full memory barrier when this returns.
void HeavyBarrier() {
    // Should the registration be missing (a process forked without exec), register again.
    if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
        (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0 ||
         Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0)) {
        std::fprintf(stderr, "quorvix platform: membarrier failed after it was registered\n");
        std::abort();
    }
}

class CriticalSectionObject final : public Waitable {
public:
    CriticalSectionObject(std::uint64_t run) : run_(run) {}

    Kind GetKind() const override { return Kind::CriticalSection; }
    // Under the kernel lock, for a thread waiting in the scheduler (a contender, counted in):
    // takes the section when neither the fast thread nor another contender holds it.
    bool IsReadyFor(const ThreadObject& thread) const override {
        if (fastInside_.load(std::memory_order_acquire) != 0) {
            return false;
        }
        ThreadObject* expected = nullptr;
        return owner_.compare_exchange_strong(expected, const_cast<ThreadObject*>(&thread),
                                              std::memory_order_acq_rel);
    }
    void Acquire(ThreadObject&) override { depth_ = 1; }

    // The fast thread's enter and leave take the first branch; everything else goes the slow
    // way, out of line, so that the fast way keeps to a few registers.
    void Enter(ThreadObject& thread) {
        if (bias_.load(std::memory_order_relaxed) == &thread) {
            if (fastInside_.load(std::memory_order_relaxed) != 0) {
                ++depth_; // only the owner touches the depth
                return;
            }
            if (owner_.load(std::memory_order_relaxed) != &thread) {
                fastInside_.store(1, std::memory_order_relaxed);
                // Not reordered here by the compiler; the processor's reordering is what the
                // contenders' heavy barrier makes up for.
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if (contenders_.load(std::memory_order_acquire) == 0) {
                    depth_ = 1;
                    return;
                }
            }
        }
        EnterSlowly(thread);
    }

    // False when the caller does not own the section.
    bool Leave(ThreadObject& thread) {
        if (bias_.load(std::memory_order_relaxed) == &thread &&
            fastInside_.load(std::memory_order_relaxed) != 0) {
            if (--depth_ > 0) {
                return true;
            }
            fastInside_.store(0, std::memory_order_release);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (contenders_.load(std::memory_order_relaxed) != 0) {
                WakeWaiters();
            }
            return true;
        }
        return LeaveSlowly(thread);
    }

    // Whether the section record still names this object: initialised in this run of the
    // platform and not deleted.
    bool Names(const CRITICAL_SECTION& section) const {
        return handle_.load(std::memory_order_acquire) == section.objectHandle &&
               section.objectHandle != 0 && run_ == Scheduler::Run();
    }
    void SetHandle(std::uint32_t handle) { handle_.store(handle, std::memory_order_release); }

private:
    [[gnu::noinline]] void EnterSlowly(ThreadObject& thread) {
        ThreadObject* fast = bias_.load(std::memory_order_relaxed);
        if (fast == nullptr && BiasAllowed() &&
            bias_.compare_exchange_strong(fast, &thread, std::memory_order_relaxed)) {
            Enter(thread); // the first to enter: the fast way is its own from now on
            return;
        }
        if (owner_.load(std::memory_order_relaxed) == &thread) {
            ++depth_;
            return;
        }
        if (fast == &thread && fastInside_.load(std::memory_order_relaxed) != 0) {
            // The fast way found a contender: step out again, wake it if it waits, and queue up
            // as one.
            fastInside_.store(0, std::memory_order_release);
            WakeWaiters();
        }
        contenders_.fetch_add(1, std::memory_order_seq_cst);
        if (fast != nullptr && fast != &thread && Scheduler::Instance().Mode() == ClockMode::Real) {
            HeavyBarrier();
        }
        ThreadObject* expected = nullptr;
        if (fastInside_.load(std::memory_order_acquire) == 0 &&
            owner_.compare_exchange_strong(expected, &thread, std::memory_order_acq_rel)) {
            depth_ = 1;
            return;
        }
        Waitable* target = this;
        Scheduler::Instance().WaitAny(std::span(&target, 1), std::nullopt);
    }

    [[gnu::noinline]] bool LeaveSlowly(ThreadObject& thread) {
        if (owner_.load(std::memory_order_relaxed) != &thread) {
            return false;
        }
        if (--depth_ > 0) {
            return true;
        }
        // Free first, then count out and look for others: one that counted itself in before
        // this is woken; one that counts itself in after it finds the section free.
        owner_.store(nullptr, std::memory_order_release);
        if (contenders_.fetch_sub(1, std::memory_order_acq_rel) > 1) {
            WakeWaiters();
        }
        return true;
    }

    // A fast thread needs the contenders' heavy barrier on the real clock; simulated time needs
    // none.
    static bool BiasAllowed() {
        return Scheduler::Instance().Mode() == ClockMode::Simulated || HeavyBarrierAvailable();
    }
    // Out of line: the fast leave that calls it then keeps to a few registers as well.
    [[gnu::noinline]] void WakeWaiters() {
        auto lock = Scheduler::Instance().Lock();
        Scheduler::Instance().WakeWaiters(*this);
    }

    // The thread with the fast path: the first to enter, for the section's life.
    std::atomic<ThreadObject*> bias_{nullptr};
    // 1 while the fast thread is inside, or about to be; written by that thread only.
    std::atomic<std::uint32_t> fastInside_{0};
    // Other threads that want the section or hold it, from before their heavy barrier until
    // they leave. While there is one, the fast thread queues up like them.
    std::atomic<std::uint32_t> contenders_{0};
    // The contender that holds the section.
    mutable std::atomic<ThreadObject*> owner_{nullptr};
    int depth_ = 0;
    std::atomic<std::uint32_t> handle_{0};
    const std::uint64_t run_;
};

// Every section object ever made stays allocated for the life of the process (a few dozen
// bytes each, made rarely), so that the pointer a section record carries can always be read
// and checked, even in a record that was deleted or belongs to an earlier run.
class SectionObjects {
public:
    static SectionObjects& Instance() {
        static SectionObjects* instance = new SectionObjects();
        return *instance;
    }
    std::shared_ptr<CriticalSectionObject> Make() {
        auto object = std::make_shared<CriticalSectionObject>(Scheduler::Instance().Run());
        std::lock_guard guard(lock_);
        all_.push_back(object);
        return object;
    }

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<CriticalSectionObject>> all_;
};

// The record: the handle, then the object's address and a check word in the reserved words.
constexpr std::uint32_t kCheck = 0x43534543; // "CESC"

void Store(CRITICAL_SECTION& section, CriticalSectionObject* object) {
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    static_assert(sizeof address <= sizeof section.reserved[0] * 2);
    std::memcpy(section.reserved, &address, sizeof address);
    section.reserved[2] = kCheck ^ section.objectHandle ^ static_cast<std::uint32_t>(address);
}

// Using a section that was never initialised (or was deleted) is a program fault the phone
// would crash on; say so plainly instead of corrupting anything.
[[noreturn]] void BadSection(const char* call) {
    std::fprintf(stderr, "quorvix platform: %s on a critical section that is not initialised\n",
                 call);
    std::abort();
}

// A record the program copied or laid out itself: the handle table knows the object. Anything
// else stops the program.
[[gnu::noinline]] CriticalSectionObject& FindSectionSlowly(LPCRITICAL_SECTION section,
                                                           const char* call) {
    if (section == nullptr || section->objectHandle == 0) {
        BadSection(call);
    }
    std::uintptr_t address = 0;
    std::memcpy(&address, section->reserved, sizeof address);
    if (address != 0 && section->reserved[2] == (kCheck ^ section->objectHandle ^
                                                 static_cast<std::uint32_t>(address))) {
        BadSection(call); // the object it names is stale or deleted
    }
    auto found = Scheduler::Instance().Handles().FindAs<CriticalSectionObject>(
        section->objectHandle, KernelObject::Kind::CriticalSection);
    if (!found || !found->Names(*section)) {
        BadSection(call);
    }
    return *found; // the object outlives the call: SectionObjects keeps it
}

// The object a record names, on every enter and leave: the address the record carries, checked.
inline CriticalSectionObject& FindSection(LPCRITICAL_SECTION section, const char* call) {
    if (section != nullptr && section->objectHandle != 0) {
        std::uintptr_t address = 0;
        std::memcpy(&address, section->reserved, sizeof address);
        if (address != 0 && section->reserved[2] == (kCheck ^ section->objectHandle ^
                                                     static_cast<std::uint32_t>(address))) {
            auto* object = reinterpret_cast<CriticalSectionObject*>(address);
            if (object->Names(*section)) {
                return *object;
            }
        }
    }
    return FindSectionSlowly(section, call);
}

} // namespace
} // namespace host

using host::Scheduler;

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    *section = {};
    auto object = host::SectionObjects::Instance().Make();
    section->objectHandle = Scheduler::Instance().Handles().Insert(object);
    object->SetHandle(section->objectHandle);
    host::Store(*section, object.get());
}

namespace {

// Not a platform thread: the scheduler says so and stops the program.
[[gnu::noinline]] void EnterFromElsewhere(host::CriticalSectionObject& object) {
    host::Waitable* target = &object;
    Scheduler::Instance().WaitAny(std::span(&target, 1), std::nullopt);
}

[[noreturn, gnu::noinline]] void LeftByAnother() {
    std::fprintf(stderr, "quorvix platform: LeaveCriticalSection by a thread that does not "
                         "own it\n");
    std::abort();
}

} // namespace

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    host::CriticalSectionObject& object = host::FindSection(section, "EnterCriticalSection");
    host::ThreadObject* me = Scheduler::Current();
    if (me == nullptr) {
        EnterFromElsewhere(object);
        return;
    }
    object.Enter(*me);
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    host::CriticalSectionObject& object = host::FindSection(section, "LeaveCriticalSection");
    host::ThreadObject* me = Scheduler::Current();
    if (me == nullptr || !object.Leave(*me)) {
        LeftByAnother();
    }
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) {
        return;
    }
    auto removed = Scheduler::Instance().Handles().Remove(section->objectHandle);
    if (removed && removed->GetKind() == host::KernelObject::Kind::CriticalSection) {
        static_cast<host::CriticalSectionObject&>(*removed).SetHandle(0);
    }
    *section = {};
}
