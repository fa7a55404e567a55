// The simulator's command line.
#pragma once

#include <optional>
#include <string>

#include "platform/host/kernel/scheduler.h"

namespace sim {

struct Options {
    std::optional<std::string> script; // a file, or "-" for standard input
    std::optional<std::string> logFile;
    std::optional<std::string> traceFile;
    std::optional<host::ClockMode> clock; // default: simulated with a script, else real
    bool headless = false;
};

// On failure `error` says what was wrong, for a usage message.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* Usage();

} // namespace sim
