// Plays a script's actions on the running program, waiting before each line until the program
// is idle (every platform thread blocked).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host/kernel/scheduler.h"
#include "simulator/script.h"
#include "simulator/verdict.h"

namespace sim {

struct PlayResult {
    bool quit = false;     // the script said quit
    int stoppedAtLine = 0; // the program ended before this line could run (0: it did not)
    // A user's action that did not fit what was on the screen stopped the script at this line
    // (0: none did); `error` says what did not fit.
    int failedAtLine = 0;
    std::string error;
    // An expectation failed at this line (0: none did); `failure` says what was expected and
    // what was seen.
    int expectFailedAtLine = 0;
    std::string failure;
};

// The `set` and `fault` lines at the top of a script prepare the phone before it is switched on:
// they are applied before the program starts. Returns how many actions that took.
std::size_t PrepareThePhone(std::span<const Action> actions);

// What a front-end adds to the playing: each empty one does the plain thing.
struct PlayHooks {
    // Lets the milliseconds of a `wait` pass (plain: Scheduler::AdvanceBy).
    std::function<void(std::uint64_t)> wait;
    // After each line, with the program idle: a desktop window shows the screen.
    std::function<void()> afterLine;
    // Writes the screen to a PNG file: empty, or why it could not (plain: no screen to take).
    std::function<std::optional<std::string>(const std::string&)> snapshot;
    // The user closed the desktop window: the run ends as after `quit`.
    std::function<bool()> stopRequested;
    // Where the `expect` lines are checked and their outcomes kept (plain: a verdict of its own).
    Verdict* verdict = nullptr;
};

PlayResult PlayScript(std::span<const Action> actions, const host::ThreadObject& mainThread,
                      const PlayHooks& hooks = {});

// The script line being played now (0 before the first); what a reboot resumes after.
int PlayingLine();

} // namespace sim
