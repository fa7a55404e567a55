#include <cstdio>
#include <cstdlib>

#include "platform/host/kernel/handles.h"
#include "platform/kernel.h"

namespace host {
namespace {

class CriticalSectionObject final : public Waitable {
public:
    Kind GetKind() const override { return Kind::CriticalSection; }
    bool IsReadyFor(const ThreadObject& thread) const override {
        return owner_ == nullptr || owner_ == &thread;
    }
    void Acquire(ThreadObject& thread) override {
        owner_ = &thread;
        ++depth_;
    }
    // Under the kernel lock. False when the caller does not own the section.
    bool Release(ThreadObject& thread) {
        if (owner_ != &thread) {
            return false;
        }
        if (--depth_ == 0) {
            owner_ = nullptr;
            Scheduler::Instance().WakeWaiters(*this);
        }
        return true;
    }

private:
    ThreadObject* owner_ = nullptr;
    int depth_ = 0;
};

// Using a section that was never initialised (or was deleted) is a program fault the phone
// would crash on; say so plainly instead of corrupting anything.
[[noreturn]] void BadSection(const char* call) {
    std::fprintf(stderr, "quorvix platform: %s on a critical section that is not initialised\n",
                 call);
    std::abort();
}

std::shared_ptr<CriticalSectionObject> FindSection(LPCRITICAL_SECTION section, const char* call) {
    if (section == nullptr) {
        BadSection(call);
    }
    auto object = Scheduler::Instance().Handles().FindAs<CriticalSectionObject>(
        section->objectHandle, KernelObject::Kind::CriticalSection);
    if (!object) {
        BadSection(call);
    }
    return object;
}

} // namespace
} // namespace host

using host::Scheduler;

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    *section = {};
    section->objectHandle =
        Scheduler::Instance().Handles().Insert(std::make_shared<host::CriticalSectionObject>());
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    auto object = host::FindSection(section, "EnterCriticalSection");
    host::Waitable* target = object.get();
    Scheduler::Instance().WaitAny(std::span(&target, 1), std::nullopt);
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    auto object = host::FindSection(section, "LeaveCriticalSection");
    host::ThreadObject* me = Scheduler::Current();
    auto lock = Scheduler::Instance().Lock();
    if (me == nullptr || !object->Release(*me)) {
        lock.unlock();
        std::fprintf(stderr, "quorvix platform: LeaveCriticalSection by a thread that does not "
                             "own it\n");
        std::abort();
    }
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (section == nullptr) {
        return;
    }
    Scheduler::Instance().Handles().Remove(section->objectHandle);
    section->objectHandle = 0;
}
