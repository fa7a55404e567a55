/*
 * Puts the platform's thread calls on top of the scheduler. Calls that take a handle first turn it
 * into a shared ThreadObject through FindThread, then set or read that object; failures are
 * reported through SetLastError and a special return value. Priority, state and exit code are read
 * under the kernel lock that guards them.
 */
#include <string>

#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/kernel.h"

using host::Scheduler;
using host::ThreadObject;

namespace {

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// The pseudo handle stands for whoever calls, so it resolves to the caller's own object, or to
// null outside platform threads. The shared pointer keeps the object alive while the call uses it.
std::shared_ptr<ThreadObject> FindThread(HANDLE handle) {
    if (handle == host::CurrentThreadPseudoHandle()) {
        ThreadObject* current = Scheduler::Current();
        return current == nullptr
                   ? nullptr
                   : std::static_pointer_cast<ThreadObject>(current->shared_from_this());
    }
    return host::FindObjectAs<ThreadObject>(handle, host::KernelObject::Kind::Thread);
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    // The program never creates a thread suspended; the service does not offer it.
    if (startAddress == nullptr || (creationFlags & CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Asked before StartThread, so an injected failure leaves no thread behind.
    if (host::Faults::Instance().ShouldFail(host::FaultPoint::ThreadCreate)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto thread = Scheduler::Instance().StartThread(
        "thread", [startAddress, parameter] { return startAddress(parameter); });
    if (!thread) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The id must be read here, because the move below empties `thread`.
    if (threadId != nullptr) {
        *threadId = thread->Id();
    }
    return host::InsertObject(std::move(thread));
}

HANDLE GetCurrentThread() {
    return host::CurrentThreadPseudoHandle();
}

DWORD GetCurrentThreadId() {
    ThreadObject* current = Scheduler::Current();
    return current == nullptr ? 0 : current->Id();
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    // Smaller numbers are more urgent, so time critical is the lower bound.
    if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = FindThread(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Scheduler::Instance().SetPriority(*object, priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto object = FindThread(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    auto lock = Scheduler::Instance().Lock();
    return object->Priority();
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = FindThread(thread);
    if (!object || exitCode == nullptr) {
        // With both arguments bad, the handle error wins.
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // One lock covers both reads, so state and exit code belong together.
    auto lock = Scheduler::Instance().Lock();
    *exitCode = object->State() == host::ThreadState::Ended ? object->ExitCode() : STILL_ACTIVE;
    return TRUE;
}
