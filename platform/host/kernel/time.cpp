/*
 * Sleeping and the millisecond tick count, both served by the scheduler's clock.
 */
#include "platform/host/kernel/scheduler.h"
#include "platform/kernel.h"

using host::Scheduler;

void Sleep(DWORD milliseconds) {
    auto& scheduler = Scheduler::Instance();
    if (milliseconds == 0) {
        scheduler.Yield();
        return;
    }
    const std::optional<std::uint32_t> timeout =
        milliseconds == INFINITE ? std::nullopt : std::optional<std::uint32_t>(milliseconds);
    // With no objects that could become ready, only the time-out ends this wait, so INFINITE never
    // returns.
    scheduler.WaitAny({}, timeout);
}

// Wraps after 49.7 days, as the phone's does.
DWORD GetTickCount() {
    return static_cast<DWORD>(Scheduler::Instance().Now());
}
