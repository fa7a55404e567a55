// The simulator's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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
    bool skin = true; // the desktop window's skin: the phone's body and hard keys (--skin)
    // Where the camera's picture comes from: "pattern", "v4l2:DEVICE", "file:PATH" or
    // "lavfi:GRAPH"; and the wave devices: "sim", "alsa" or "alsa:PCM".
    std::string camera = "pattern";
    std::string audio = "sim";
    // How the simulator restarts itself when the phone reboots: the same script, played on from
    // the line after `resumeAfter`, with the outputs appended to.
    int resumeAfter = 0;
    std::optional<std::string> scriptName; // the script's name in messages, when it is a copy
    std::optional<int> restartScript;      // the descriptor of the restart's copy of the script
    bool appendOutputs = false;
    std::optional<std::string> junitFile;   // the verdict as a JUnit XML report
    std::optional<std::string> compareWith; // a golden trace this run's trace must equal
    bool console = false;         // --console: lines typed on standard input, acted on at once
    bool consoleStrict = false;   // --console-strict: the console, and a bad line ends the run
    bool renewReferences = false; // --renew-references: `expect screen` writes its reference
    // --record-script FILE.script: the session written down as a script; --record-screen
    // FILE.mp4: the screen as a video.
    std::optional<std::string> recordScript;
    std::optional<std::string> recordScreen;
    bool help = false; // --help: the usage, and nothing runs
    // Everything given on the command line, for that restart.
    std::vector<std::string> arguments;
};

// On failure `error` says what was wrong, for a usage message.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* Usage();
// The usage with a line on every option, for --help.
const char* Help();
// The arguments a restart keeps: all but the restart's own options (and their values).
std::vector<std::string> KeptArguments(const std::vector<std::string>& arguments);

// What the screen's pictures are written as: FILE.png (or .PNG).
bool NamesPng(std::string_view file);
// Whether `file` is a name with that extension (".mp4") before which there is a name.
bool NamesWithExtension(std::string_view file, std::string_view extension);

// The restart hands the script on in memory of its own, of this name; IsRestartScript says
// whether a descriptor is such memory.
inline constexpr const char* kRestartScriptName = "quorvix-restart";
bool IsRestartScript(int descriptor);

} // namespace sim
