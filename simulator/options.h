// The simulator's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host/kernel/scheduler.h"

namespace sim {

struct Options {
    std::optional<std::string> script; // a file, or "-" for standard input
    std::optional<std::string> logFile;
    std::optional<std::string> traceFile;
    std::optional<host::ClockMode> clock; // default: simulated with a script, else real
    bool headless = false;
    std::optional<std::string> snapshotOnExit; // a PNG of the screen when the run ends
    int scale = 1;                             // of the desktop window: 1 or 2
    // Where the camera's picture comes from: "pattern", "v4l2:DEVICE", "file:PATH" or
    // "lavfi:GRAPH"; and the wave devices: "sim", "alsa" or "alsa:PCM".
    std::string camera = "pattern";
    std::string audio = "sim";
    // How the simulator restarts itself when the phone reboots: the same script, played on from
    // the line after `resumeAfter`, with the outputs appended to.
    int resumeAfter = 0;
    std::optional<std::string> scriptName;    // the script's name in messages, when it is a copy
    std::optional<std::string> restartScript; // a copy of the script, deleted once read
    bool appendOutputs = false;
    std::optional<std::string> junitFile;   // the verdict as a JUnit XML report
    std::optional<std::string> compareWith; // a golden trace this run's trace must equal
    bool console = false; // --console: lines typed on standard input, acted on at once
    bool help = false;    // --help: the usage, and nothing runs
    // Everything given on the command line, for that restart.
    std::vector<std::string> arguments;
};

// On failure `error` says what was wrong, for a usage message.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* Usage();
// The usage with a line on every option, for --help.
const char* Help();

} // namespace sim
