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
#include "platform/host/user/screen.h"

namespace sim {

enum class Verb {
    Wait,
    Set,
    Fault,
    Quit,
    // The user's actions on the screen.
    Menu,
    Key,
    Close,
    Ok,
    Click,
    Arrow,
    Trough,
    Drag,
    Scroll,
    Type,
    Select,
    State,
    Command, // a command with any id sent to the main window, as from a sender other than the menu
    Send,    // a command with any id sent to the dialog in front, as from one of its controls
    // The headset on the hook switch, and the program's hook-switch client.
    HeadsetSend,
    HeadsetComplete,
    HookInit,
    HookSend,
    // The screen: a menu of the command bar pulled down, and a picture of the screen.
    PullDown,
    Snapshot,
};

// The longest `wait`: an hour of the phone's time. Longer waits are refused, since one with the
// video running would keep a run busy for hours even on the simulated clock.
constexpr std::uint64_t kLongestWait = 3'600'000;

struct Action {
    int line = 0;
    Verb verb = Verb::Wait;
    std::uint64_t milliseconds = 0;                         // wait
    const host::Settings::Entry* setting = nullptr;         // set
    std::string settingName;                                // set: DEVICE.NAME as written
    std::int64_t value = 0;                                 // set
    host::FaultPoint fault = host::FaultPoint::EventCreate; // fault
    std::uint32_t nth = 0;                                  // fault
    int control = 0;             // menu (the command), click, arrow, trough, drag, ...
    host::screen::KeyCombo keys; // key
    std::string keysText;        // key: as written
    host::screen::Side side = host::screen::Side::Left; // arrow, trough
    std::vector<int> positions;                         // drag
    WORD code = 0;                                      // scroll
    std::optional<WORD> position;                       // scroll
    std::string text;                                   // type, pulldown, snapshot: UTF-8
    int index = 0;                                      // select
    std::uint32_t word = 0;                             // headset complete, hook send
    std::uint8_t byte = 0;                              // headset send, headset complete
};

struct ParsedScript {
    std::vector<Action> actions;
    std::string error; // "FILE:LINE: what was expected" when the script cannot run
};

// Reads every line; device and setting names are checked against the installed drivers.
ParsedScript ParseScript(std::string_view text, std::string_view fileName);

} // namespace sim
