// What the desktop window's skin and bench panel do, as script lines: each hard key, setting and
// fault is the line a script would have for it ("headset send 0x5d", "set camera.present 0",
// "fault file_open 2"), read through the verb table and played by the script player, so that a
// control and its line cannot differ and the trace records it as that line ("script headset
// send 0x5d").
#pragma once

#include <optional>
#include <string>

#include "platform/host/kernel/scheduler.h"
#include "simulator/script_player.h"

namespace sim {

// The name a window line's messages would carry before what is wrong; they are shown without it.
inline constexpr const char* kWindowLineName = "<window>";

// What is wrong with `line` as a script line, as a script would be told (without the file and
// line number); nothing when it reads.
std::optional<std::string> CheckWindowLine(const std::string& line);

// How a window line's playing ended.
struct WindowLinePlayed {
    PlayResult::Outcome outcome = PlayResult::Outcome::Ended;
    std::string message; // why it did not read or fit; what an expectation saw
};

// Reads and plays one line on the running program with the run's hooks, as a console line is
// played.
WindowLinePlayed PlayWindowLine(const std::string& line, const host::ThreadObject& mainThread,
                                const PlayHooks& hooks);

} // namespace sim
