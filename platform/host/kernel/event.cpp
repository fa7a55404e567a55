/*
 * Implements events, the closing of handles and waiting on top of the scheduler. The public calls
 * check their arguments and leave the work to helpers whose result carries an error code, which
 * host::Answer turns into the return value. A wait resolves its handles to waitable objects and
 * gives them to the scheduler, and setting an event wakes those waiters under the kernel lock.
 */
#include "platform/host/kernel/event.h"

#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/kernel/kernel_result.h"
#include "platform/kernel.h"

namespace host {

void EventObject::Set() {
    auto& scheduler = Scheduler::Instance();
    auto lock = scheduler.Lock();
    // The flag is set before the wake, under the same lock, because a waiter's readiness is read
    // from it. Sets are not counted: setting an event twice before anyone waits leaves it just
    // signaled.
    signaled_ = true;
    scheduler.WakeWaiters(*this);
}

// Nobody is woken here, since clearing the flag cannot make a waiter ready.
void EventObject::Reset() {
    auto lock = Scheduler::Instance().Lock();
    signaled_ = false;
}

std::shared_ptr<Waitable> FindWaitable(HANDLE handle) {
    // The pseudo-handle stands for whichever thread is calling, so it is resolved through the
    // scheduler, not the table. Without a current thread the answer is null.
    if (handle == CurrentThreadPseudoHandle()) {
        ThreadObject* current = Scheduler::Current();
        return current == nullptr ? nullptr
                                  : std::static_pointer_cast<Waitable>(current->shared_from_this());
    }
    auto object = FindObject(handle);
    // The cast below is unchecked, so this test is what makes it valid. A new waitable kind has to
    // be added here, or waits on it fail with ERROR_INVALID_HANDLE.
    if (!object || (object->GetKind() != KernelObject::Kind::Event &&
                    object->GetKind() != KernelObject::Kind::Thread)) {
        return nullptr;
    }
    return std::static_pointer_cast<Waitable>(object);
}

namespace {

KernelResult<HANDLE> CreateEvent(bool manualReset, bool initialState) {
    if (Faults::Instance().ShouldFail(FaultPoint::EventCreate)) {
        return {HANDLE{}, ERROR_NOT_ENOUGH_MEMORY};
    }
    return InsertObject(std::make_shared<EventObject>(manualReset, initialState));
}

KernelResult<BOOL> SetEventState(HANDLE event, bool signaled) {
    auto object = FindObjectAs<EventObject>(event, KernelObject::Kind::Event);
    if (!object) {
        return {FALSE, ERROR_INVALID_HANDLE};
    }
    if (signaled) {
        object->Set();
    } else {
        object->Reset();
    }
    return TRUE;
}

// Critical sections have handles of the table too, but CloseHandle is not their way out.
KernelResult<BOOL> CloseObject(HANDLE handle) {
    if (handle == CurrentThreadPseudoHandle()) {
        return TRUE;
    }
    const std::uint32_t value = ToValue(handle);
    // The handle leaves the table first; the local pointer then keeps the object alive while
    // OnClose runs.
    auto object = value == 0 ? nullptr : Scheduler::Instance().Handles().Remove(value);
    if (!object || object->GetKind() == KernelObject::Kind::CriticalSection) {
        return {FALSE, ERROR_INVALID_HANDLE};
    }
    object->OnClose();
    return TRUE;
}

KernelResult<DWORD> WaitForAny(std::span<const HANDLE> objects, DWORD milliseconds) {
    // `held` owns what `targets` points to: another thread may close a handle during the wait, and
    // the object must outlive that. Both keep the caller's order, so the index from WaitAny is
    // also the index into `objects`.
    std::vector<std::shared_ptr<Waitable>> held;
    std::vector<Waitable*> targets;
    held.reserve(objects.size());
    targets.reserve(objects.size());
    for (HANDLE handle : objects) {
        auto waitable = FindWaitable(handle);
        if (!waitable) {
            return {WAIT_FAILED, ERROR_INVALID_HANDLE};
        }
        targets.push_back(waitable.get());
        held.push_back(std::move(waitable));
    }
    // No value means no time limit, while 0 milliseconds stays a real timeout of zero.
    const std::optional<std::uint32_t> timeout =
        milliseconds == INFINITE ? std::nullopt : std::optional<std::uint32_t>(milliseconds);
    const int index = Scheduler::Instance().WaitAny(targets, timeout);
    // If the third handle is the one that became ready, the index is 2 and the answer
    // WAIT_OBJECT_0 + 2.
    return index == Scheduler::kTimedOut ? WAIT_TIMEOUT : WAIT_OBJECT_0 + static_cast<DWORD>(index);
}

} // namespace

} // namespace host

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    // Named events are not part of what the phone's program uses.
    if (name != nullptr && name[0] != L'\0') {
        return host::Answer(host::KernelFailure(HANDLE{}, ERROR_NOT_SUPPORTED));
    }
    return host::Answer(host::CreateEvent(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    return host::Answer(host::SetEventState(event, true));
}

BOOL ResetEvent(HANDLE event) {
    return host::Answer(host::SetEventState(event, false));
}

BOOL CloseHandle(HANDLE handle) {
    return host::Answer(host::CloseObject(handle));
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
    // Waiting for all objects at once is not offered by the phone's kernel either.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr || waitAll != FALSE) {
        return host::Answer(host::KernelFailure(WAIT_FAILED, ERROR_INVALID_PARAMETER));
    }
    return host::Answer(host::WaitForAny(std::span(objects, count), milliseconds));
}
