// Ctrl+C at an interactive run: the terminal's interrupt (SIGINT) taken as the user's request
// rather than the end of the process. The signal handler only counts the presses, notes one that
// comes within a second of the one before (on the real clock, whatever the phone's clock) and
// wakes whoever polls, through a pipe: all it does is async-signal-safe. The controller's thread
// looks at the count between its steps.
#pragma once

#include <cstdint>

namespace sim {

// SIGINT is counted from now on (the first call installs the handler; later calls do nothing).
// Not called: SIGINT ends the process as usual.
void CatchInterrupts();
// The presses so far.
std::uint64_t InterruptCount();
// Whether a press came within a second of the one before it: the user wants out.
bool InterruptedTwice();
// A descriptor that is readable after a press, for poll (-1 before CatchInterrupts); empty it
// with DrainInterrupts when it is.
int InterruptDescriptor();
void DrainInterrupts();

} // namespace sim
