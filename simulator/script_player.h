// Plays a script's actions on the running program, waiting before each line until the program
// is idle (every platform thread blocked).
#pragma once

#include <string>
#include <vector>

#include "platform/host/kernel/scheduler.h"
#include "simulator/script.h"

namespace sim {

struct PlayResult {
    bool quit = false;     // the script said quit
    int stoppedAtLine = 0; // the program ended before this line could run (0: it did not)
    // A user's action that did not fit what was on the screen stopped the script at this line
    // (0: none did); `error` says what did not fit.
    int failedAtLine = 0;
    std::string error;
};

PlayResult PlayScript(const std::vector<Action>& actions, const host::ThreadObject& mainThread);

} // namespace sim
