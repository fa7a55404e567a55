/*
 * Holds the simulator's reboot and power-off callbacks and answers the program's HAL calls,
 * tracing those. Both callbacks are copied under handlerLock and run after it is released, since
 * the mutex is not recursive and a callback that sets a handler would otherwise deadlock.
 */
#include "platform/host/hal.h"

#include <mutex>
#include <string>

#include "platform/hal.h"
#include "platform/host/drivers/request_bytes.h"
#include "platform/host/trace.h"

namespace host {
namespace {

std::mutex handlerLock;
std::function<void()> rebootHandler;   // guarded by handlerLock
std::function<void()> powerOffHandler; // guarded by handlerLock
bool powerKeyDown = false;             // guarded by handlerLock

} // namespace

void SetRebootHandler(std::function<void()> handler) {
    std::lock_guard guard(handlerLock);
    rebootHandler = std::move(handler);
}

void SetPowerOffHandler(std::function<void()> handler) {
    std::lock_guard guard(handlerLock);
    powerOffHandler = std::move(handler);
    // A press begun before the handler changed does not count for the new one.
    powerKeyDown = false;
}

void NotePowerKey(bool keyUp) {
    std::function<void()> handler;
    {
        std::lock_guard guard(handlerLock);
        if (!keyUp) {
            powerKeyDown = true;
            return;
        }
        if (!powerKeyDown) {
            return; // a key-up alone presses nothing
        }
        // Cleared before the call, so one key-down yields at most one power-off, even after
        // repeated key-downs.
        powerKeyDown = false;
        handler = powerOffHandler;
    }
    if (handler) {
        handler();
    }
}

} // namespace host

// Sets no state: KernelIoControl reboots whether or not this was called first.
void SetCleanRebootFlag() {
    host::Trace::Instance().Record("hal prepare");
}

BOOL KernelIoControl(DWORD ioControlCode, LPVOID, DWORD, LPVOID, DWORD, LPDWORD bytesReturned) {
    host::Trace::Instance().Record("hal " + host::Hex(ioControlCode, 8));
    if (bytesReturned != nullptr) {
        *bytesReturned = 0;
    }
    if (ioControlCode != IOCTL_HAL_REBOOT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::function<void()> handler;
    {
        std::lock_guard guard(host::handlerLock);
        handler = host::rebootHandler;
    }
    if (handler) {
        handler();
    }
    // Also reached with no handler set: the request still succeeds.
    return TRUE;
}
