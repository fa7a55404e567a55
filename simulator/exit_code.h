// How a run of the simulator ends, as its exit status (docs/simulator.md).
#pragma once

namespace sim {

enum ExitCode : int {
    kExitPassed = 0,      // every expectation held (or the program's own exit code)
    kExitFailed = 1,      // an expectation or the comparison with a golden trace failed
    kExitCannotStart = 1, // the phone could not be set up or a picture of it not written
    kExitUsage = 2,       // a bad command line or script, or an output that cannot be written
    kExitOutputLost = 3,  // the log, the trace or the report lost a write
};

} // namespace sim
