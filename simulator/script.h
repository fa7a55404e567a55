// The simulator's script: one action a line, '#' starts a comment. The whole script is read and
// checked before anything runs, so a bad line never leaves a run half-applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drivers/settings.h"
#include "platform/host/faults.h"

namespace sim {

enum class Verb { Wait, Set, Fault, Quit };

struct Action {
    int line = 0;
    Verb verb = Verb::Wait;
    std::uint64_t milliseconds = 0;                         // wait
    const host::Settings::Entry* setting = nullptr;         // set
    std::string settingName;                                // set: DEVICE.NAME as written
    std::int64_t value = 0;                                 // set
    host::FaultPoint fault = host::FaultPoint::EventCreate; // fault
    std::uint32_t nth = 0;                                  // fault
};

struct ParsedScript {
    std::vector<Action> actions;
    std::string error; // "FILE:LINE: what was expected" when the script cannot run
};

// Reads every line; device and setting names are checked against the installed drivers.
ParsedScript ParseScript(std::string_view text, std::string_view fileName);

} // namespace sim
