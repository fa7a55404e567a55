// Starting the simulated phone afresh: clock, kernel objects, drivers, faults, trace and log.
#pragma once

#include "platform/host/kernel/scheduler.h"

namespace host {

// Every platform thread of the previous run must have ended.
void ResetPlatform(ClockMode mode, IdlePolicy policy);

} // namespace host
