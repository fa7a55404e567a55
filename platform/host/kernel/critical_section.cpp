// Critical sections with a fast path: an uncontended enter or leave is one atomic operation on
// the section's owner, without the handle table or the kernel lock. Only a thread that finds the
// section taken goes through the scheduler (it waits there like for any kernel object), and only
// a leave that sees a waiter takes the kernel lock to wake it.
//
// Simulated time stays deterministic: one platform thread runs at a time, so a fast enter finds
// the same state the kernel lock would have shown, and waiting and waking still go through the
// scheduler in its order.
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

class CriticalSectionObject final : public Waitable {
public:
    CriticalSectionObject(std::uint64_t run) : run_(run) {}

    Kind GetKind() const override { return Kind::CriticalSection; }
    // Under the kernel lock, for a thread waiting in the scheduler: takes the section when it
    // is free (a fast enter may take it at the same moment, hence the exchange).
    bool IsReadyFor(const ThreadObject& thread) const override {
        ThreadObject* expected = nullptr;
        return owner_.compare_exchange_strong(expected, const_cast<ThreadObject*>(&thread),
                                              std::memory_order_seq_cst);
    }
    void Acquire(ThreadObject&) override { depth_ = 1; }

    // Without any lock. False when the section is held by another thread.
    bool TryEnter(ThreadObject& thread) {
        ThreadObject* expected = nullptr;
        if (owner_.compare_exchange_strong(expected, &thread, std::memory_order_seq_cst)) {
            depth_ = 1;
            return true;
        }
        if (expected == &thread) {
            ++depth_; // only the owner touches the depth
            return true;
        }
        return false;
    }
    // False when the caller does not own the section.
    bool Leave(ThreadObject& thread) {
        if (owner_.load(std::memory_order_relaxed) != &thread) {
            return false;
        }
        if (--depth_ > 0) {
            return true;
        }
        // Free first, then look for waiters: a thread that counted itself in before this store
        // is woken; one that counts itself in after it finds the section free.
        owner_.store(nullptr, std::memory_order_seq_cst);
        if (waiting_.load(std::memory_order_seq_cst) > 0) {
            auto lock = Scheduler::Instance().Lock();
            Scheduler::Instance().WakeWaiters(*this);
        }
        return true;
    }
    void Enter(ThreadObject& thread) {
        if (TryEnter(thread)) {
            return;
        }
        waiting_.fetch_add(1, std::memory_order_seq_cst);
        Waitable* target = this;
        Scheduler::Instance().WaitAny(std::span(&target, 1), std::nullopt);
        waiting_.fetch_sub(1, std::memory_order_seq_cst);
    }

    // Whether the section record still names this object: initialised in this run of the
    // platform and not deleted.
    bool Names(const CRITICAL_SECTION& section) const {
        return handle_.load(std::memory_order_acquire) == section.objectHandle &&
               section.objectHandle != 0 && run_ == Scheduler::Instance().Run();
    }
    void SetHandle(std::uint32_t handle) { handle_.store(handle, std::memory_order_release); }

private:
    mutable std::atomic<ThreadObject*> owner_{nullptr};
    int depth_ = 0;
    std::atomic<int> waiting_{0};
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

CriticalSectionObject& FindSection(LPCRITICAL_SECTION section, const char* call) {
    if (section == nullptr || section->objectHandle == 0) {
        BadSection(call);
    }
    std::uintptr_t address = 0;
    std::memcpy(&address, section->reserved, sizeof address);
    if (address != 0 && section->reserved[2] == (kCheck ^ section->objectHandle ^
                                                 static_cast<std::uint32_t>(address))) {
        auto* object = reinterpret_cast<CriticalSectionObject*>(address);
        if (object->Names(*section)) {
            return *object;
        }
        BadSection(call);
    }
    // A record the program copied or laid out itself: the handle table knows the object.
    auto found = Scheduler::Instance().Handles().FindAs<CriticalSectionObject>(
        section->objectHandle, KernelObject::Kind::CriticalSection);
    if (!found || !found->Names(*section)) {
        BadSection(call);
    }
    return *found; // the object outlives the call: SectionObjects keeps it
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

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    host::CriticalSectionObject& object = host::FindSection(section, "EnterCriticalSection");
    host::ThreadObject* me = Scheduler::Current();
    if (me == nullptr) {
        // Not a platform thread: the scheduler says so and stops the program.
        host::Waitable* target = &object;
        Scheduler::Instance().WaitAny(std::span(&target, 1), std::nullopt);
        return;
    }
    object.Enter(*me);
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    host::CriticalSectionObject& object = host::FindSection(section, "LeaveCriticalSection");
    host::ThreadObject* me = Scheduler::Current();
    if (me == nullptr || !object.Leave(*me)) {
        std::fprintf(stderr, "quorvix platform: LeaveCriticalSection by a thread that does not "
                             "own it\n");
        std::abort();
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
