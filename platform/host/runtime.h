// Starting the simulated phone afresh: clock, kernel objects, drivers, faults, trace and log.
#pragma once

#include "platform/host/kernel/scheduler.h"

namespace host {

// Every platform thread of the previous run must have ended.
void ResetPlatform(ClockMode mode, IdlePolicy policy);

// The process's end: every thread the platform started ends, so that the process can end with
// its calling thread alone. The platform threads end where they wait (Scheduler::EndThreads;
// one busy outside the platform's calls on the real clock is given a second to come to one,
// then left), then the real devices' threads: the camera source's (the test pattern takes its
// place) and the ALSA streams'. Nothing is written to the trace or the log; what the simulated
// devices wrote stays as it is. Only a reset makes the platform usable again.
void EndPlatformThreads();

} // namespace host
