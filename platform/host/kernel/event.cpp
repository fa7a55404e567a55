/*
 * Implements events, the closing of handles and the waits that threads block in. Calls turn
 * handles into objects first; an event's state then changes under the scheduler's lock, while a
 * wait passes its objects to the scheduler and translates the index that comes back. Both wait
 * functions take the same path.
 */
#include "platform/host/kernel/event.h"

#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/kernel.h"

namespace host {

void EventObject::Set() {
    auto& scheduler = Scheduler::Instance();
    auto lock = scheduler.Lock();
    // The flag is set before the waiters are woken, so that a waiter checked during the wake finds
    // the event signalled. Both steps need the lock taken above.
    signaled_ = true;
    scheduler.WakeWaiters(*this);
}

void EventObject::Reset() {
    auto lock = Scheduler::Instance().Lock();
    signaled_ = false;
}

std::shared_ptr<Waitable> FindWaitable(HANDLE handle) {
    // The pseudo handle stands for whichever thread is calling, so it is resolved here and not in
    // the table. Outside a platform thread there is nothing to wait for, and the result is null.
    if (handle == CurrentThreadPseudoHandle()) {
        ThreadObject* current = Scheduler::Current();
        return current == nullptr ? nullptr
                                  : std::static_pointer_cast<Waitable>(current->shared_from_this());
    }
    auto object = FindObject(handle);
    // This check is what makes the cast below valid, as a device, for one, is no Waitable. A
    // critical section is one but is refused as well, which leaves EnterCriticalSection as the way
    // to wait for it.
    if (!object || (object->GetKind() != KernelObject::Kind::Event &&
                    object->GetKind() != KernelObject::Kind::Thread)) {
        return nullptr;
    }
    return std::static_pointer_cast<Waitable>(object);
}

} // namespace host

using host::EventObject;
using host::Scheduler;

// A null or empty name makes an unnamed event. For both flags, any value other than FALSE counts
// as true.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    // Named events are not part of what the phone's program uses.
    if (name != nullptr && name[0] != L'\0') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (host::Faults::Instance().ShouldFail(host::FaultPoint::EventCreate)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return host::InsertObject(
        std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    auto object = host::FindObjectAs<EventObject>(event, host::KernelObject::Kind::Event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto object = host::FindObjectAs<EventObject>(event, host::KernelObject::Kind::Event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->Reset();
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    // The pseudo handle has no entry in the table, so closing it succeeds and changes nothing.
    if (handle == host::CurrentThreadPseudoHandle()) {
        return TRUE;
    }
    const std::uint32_t value = host::ToValue(handle);
    auto object = value == 0 ? nullptr : Scheduler::Instance().Handles().Remove(value);
    if (!object || object->GetKind() == host::KernelObject::Kind::CriticalSection) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Lets the object end its work, such as closing a device's driver, once the handle is out of
    // the table.
    object->OnClose();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
    // Waiting for all objects at once is not offered by the phone's kernel either.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr || waitAll != FALSE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Keeps a reference to each object through the wait, so that a handle closed by another thread
    // cannot free an object that targets still points to.
    std::vector<std::shared_ptr<host::Waitable>> held;
    std::vector<host::Waitable*> targets;
    held.reserve(count);
    targets.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto waitable = host::FindWaitable(objects[i]);
        if (!waitable) {
            // One bad handle fails the call before any waiting starts, so no object has been
            // acquired by then.
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // The raw pointer is taken first, because the move below leaves waitable null.
        targets.push_back(waitable.get());
        held.push_back(std::move(waitable));
    }
    // INFINITE becomes no timeout at all, while 0 stays a real timeout of 0 milliseconds.
    const std::optional<std::uint32_t> timeout =
        milliseconds == INFINITE ? std::nullopt : std::optional<std::uint32_t>(milliseconds);
    const int index = Scheduler::Instance().WaitAny(targets, timeout);
    // The index follows the caller's order: with three handles and the second one ready, it is 1
    // and the result is WAIT_OBJECT_0 + 1.
    return index == Scheduler::kTimedOut ? WAIT_TIMEOUT : WAIT_OBJECT_0 + static_cast<DWORD>(index);
}
