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

// How the playing of some lines ended, and at which line.
struct PlayResult {
    enum class Outcome {
        Ended,        // every line was played
        Quit,         // `quit`, or the desktop window was closed
        ProgramEnded, // the program ended before `line` could run
        LineFailed,   // a user's action at `line` did not fit what was on the screen
        ExpectFailed, // the expectation at `line` failed
        CutShort,     // the wait of `line` was cut short (Ctrl+C at the console)
    };
    Outcome outcome = Outcome::Ended;
    int line = 0;
    std::string message; // what did not fit, or what was expected and what was seen
};

// The `set` and `fault` lines at the top of a script prepare the phone before it is switched on:
// they are applied before the program starts. Returns how many actions that took.
std::size_t PrepareThePhone(std::span<const Action> actions);

// What a front-end adds to the playing: each empty one does the plain thing.
struct PlayHooks {
    // Lets the milliseconds of a `wait` pass (plain: Scheduler::AdvanceBy); false when it ended
    // before they had (the window closed, Ctrl+C at the console).
    std::function<bool(std::uint64_t)> wait;
    // After each line, with the program idle: a desktop window shows the screen.
    std::function<void()> afterLine;
    // Writes the screen to a PNG file: empty, or why it could not (plain: no screen to take).
    std::function<std::optional<std::string>(const std::string&)> snapshot;
    // Prints one line of what a line read back (without its end): `get` and `ids` always, and at
    // the console what `state` and `snapshot` did too (plain: `get` and `ids` on standard output,
    // nothing for the others).
    std::function<void(const std::string&)> show;
    // Before each line is played: a recording of the session writes it down.
    std::function<void(const Action&)> beforeLine;
    // `mark`: a fresh reference picture, `file` or a name of its own (empty), for an
    // `expect screen` line in the recording of the session; why it could not be made, or
    // nothing (plain: there is no recording to mark).
    std::function<std::optional<std::string>(const std::string& file)> mark;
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
