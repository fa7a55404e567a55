// How the simulator's process ends, every way it does: the leak check (leak_check.h), then every
// thread the platform started ended (host::EndPlatformThreads), then _exit, with no destructor
// and no atexit handler run, as the phone ends a program by switching off. The outputs must be
// final before it: the threads end without writing anything, and the process with none of them
// running (the thread sanitizer's exit waits a second for threads still there).
#pragma once

#include <unistd.h>

#include "platform/host/runtime.h"
#include "simulator/leak_check.h"

namespace sim {

[[noreturn]] inline void EndProcess(int exitCode) {
    CheckForLeaks();
    host::EndPlatformThreads();
    _exit(exitCode);
}

} // namespace sim
