/*
 * Turns the thread calls of the platform's C interface into calls on the scheduler. The exported
 * functions check plain arguments, a helper returning a KernelResult does the work, and
 * host::Answer turns that result into the call's return value. Handles are resolved to shared
 * thread records first, and fields that other threads can change are then read under the kernel
 * lock.
 */
#include <string>

#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/kernel/kernel_result.h"
#include "platform/kernel.h"

using host::KernelResult;
using host::Scheduler;
using host::ThreadObject;

namespace {

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// The pseudo handle means whichever thread asks, so it is resolved through Current() and gives
// null on a thread the scheduler does not know. The shared pointer keeps the record alive while
// the caller uses it.
std::shared_ptr<ThreadObject> FindThread(HANDLE handle) {
    if (handle == host::CurrentThreadPseudoHandle()) {
        ThreadObject* current = Scheduler::Current();
        return current == nullptr
                   ? nullptr
                   : std::static_pointer_cast<ThreadObject>(current->shared_from_this());
    }
    return host::FindObjectAs<ThreadObject>(handle, host::KernelObject::Kind::Thread);
}

KernelResult<HANDLE> StartProgramThread(LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                                        LPDWORD threadId) {
    if (host::Faults::Instance().ShouldFail(host::FaultPoint::ThreadCreate)) {
        return {HANDLE{}, ERROR_NOT_ENOUGH_MEMORY};
    }
    auto thread = Scheduler::Instance().StartThread(
        "thread", [startAddress, parameter] { return startAddress(parameter); });
    if (!thread) {
        return {HANDLE{}, ERROR_NOT_ENOUGH_MEMORY};
    }
    // The id has to be read before the record is moved into the handle table below. The new thread
    // is already runnable here, so in real time it may run before the id is stored.
    if (threadId != nullptr) {
        *threadId = thread->Id();
    }
    return host::InsertObject(std::move(thread));
}

KernelResult<BOOL> SetPriorityOf(HANDLE thread, int priority) {
    auto object = FindThread(thread);
    if (!object) {
        return {FALSE, ERROR_INVALID_HANDLE};
    }
    Scheduler::Instance().SetPriority(*object, priority);
    return TRUE;
}

KernelResult<int> PriorityOf(HANDLE thread) {
    auto object = FindThread(thread);
    if (!object) {
        return {THREAD_PRIORITY_ERROR_RETURN, ERROR_INVALID_HANDLE};
    }
    auto lock = Scheduler::Instance().Lock();
    return object->Priority();
}

KernelResult<BOOL> ExitCodeOf(HANDLE thread, LPDWORD exitCode) {
    auto object = FindThread(thread);
    // The handle is judged first: a bad handle with a null exitCode gives ERROR_INVALID_HANDLE.
    if (!object || exitCode == nullptr) {
        return {FALSE, object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE};
    }
    // One hold of the lock covers both reads, so the state and the exit code belong together.
    auto lock = Scheduler::Instance().Lock();
    *exitCode = object->State() == host::ThreadState::Ended ? object->ExitCode() : STILL_ACTIVE;
    return TRUE;
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    // The program never creates a thread suspended; the service does not offer it.
    if (startAddress == nullptr || (creationFlags & CREATE_SUSPENDED) != 0) {
        return host::Answer(host::KernelFailure(HANDLE{}, ERROR_INVALID_PARAMETER));
    }
    return host::Answer(StartProgramThread(startAddress, parameter, threadId));
}

HANDLE GetCurrentThread() {
    return host::CurrentThreadPseudoHandle();
}

DWORD GetCurrentThreadId() {
    ThreadObject* current = Scheduler::Current();
    return current == nullptr ? 0 : current->Id();
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    // Smaller numbers are more urgent, so THREAD_PRIORITY_TIME_CRITICAL is the lower bound.
    if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        return host::Answer(host::KernelFailure(FALSE, ERROR_INVALID_PARAMETER));
    }
    return host::Answer(SetPriorityOf(thread, priority));
}

int GetThreadPriority(HANDLE thread) {
    return host::Answer(PriorityOf(thread));
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    return host::Answer(ExitCodeOf(thread, exitCode));
}
