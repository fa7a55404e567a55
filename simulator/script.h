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
#include "platform/host/user/user_actions.h"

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
    // The bench's verdict: a log line, a trace record or a file that must (or must not) be there.
    Expect,
};

// What an `expect` line asks for (docs/script.md).
struct Expectation {
    enum class Source { Log, Trace, File };
    Source source = Source::Log;
    bool none = false;                     // `expect no ...`
    std::optional<std::uint64_t> withinMs; // `expect within MS ...`: waits for it
    std::optional<std::uint64_t> count;    // `expect count N ...`: exactly N lines
    std::string text;                      // log or trace: the text a line contains
    std::string file;                      // file: its name in the working folder
    std::optional<std::uint64_t> bytes;    // file: its size
    std::string written;                   // the line after `expect`, for reports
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
    Expectation expectation;                            // expect
};

struct ParsedScript {
    std::vector<Action> actions;
    std::string error; // "FILE:LINE: what was expected" when the script cannot run
};

// Reads every line; device and setting names are checked against the installed drivers.
ParsedScript ParseScript(std::string_view text, std::string_view fileName);

// Reads a script one action at a time, as ParseScript does, so that a long script need not be
// held parsed: the simulator checks it whole with one reader and plays it with another, a few
// actions ahead of the program. The text must outlive the reader.
class ScriptReader {
public:
    // Where the next line starts, and the number of the line before it.
    struct Position {
        std::size_t offset = 0;
        int line = 0;
    };

    ScriptReader(std::string_view text, std::string_view fileName);
    // The next action; nothing at the end of the text and at a bad line, which Error() names
    // ("FILE:LINE: what was expected"; empty at the end).
    std::optional<Action> Next();
    const std::string& Error() const { return error_; }
    Position Tell() const { return next_; }
    void Seek(Position position) { next_ = position; }

private:
    std::string_view text_;
    std::string fileName_;
    Position next_;
    std::string error_;
};

} // namespace sim
