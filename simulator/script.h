// The simulator's script: one action a line, '#' starts a comment. The whole script is read and
// checked before anything runs, so a bad line never leaves a run half-applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host/drivers/settings.h"
#include "platform/host/faults.h"
#include "platform/host/user/user_actions.h"
#include "simulator/line_reader.h"
#include "simulator/sound_verdict.h"

namespace sim {

// What an `expect` line asks for (docs/script.md).
struct Expectation {
    enum class Source { Log, Trace, File, Screen, Pixel, Sound };
    Source source = Source::Log;
    bool none = false;                     // `expect no ...`
    std::optional<std::uint64_t> withinMs; // `expect within MS ...`: waits for it
    std::optional<std::uint64_t> count;    // `expect count N ...`: exactly N lines
    std::string text;                      // log or trace: the text a line contains
    std::string file;                      // file: its name in the working folder
    std::optional<std::uint64_t> bytes;    // file: its size
    // screen: the reference picture (a PNG of the working folder), and the rectangle of the
    // screen compared (`at X Y W H`; none: the whole screen); pixel: the point and its colour.
    // Both: how far each channel of each pixel may be off (`within N`).
    struct Picture {
        std::string reference;
        bool region = false;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::uint32_t color = 0; // 0x00RRGGBB
        int tolerance = 0;
    } picture;
    // wave, pcm: the sound file (raw PCM with its format for pcm) and what is checked of it.
    SoundFile sound;
    SoundCheck soundCheck;
    std::string written; // the line after `expect`, for reports
};

// The longest `wait`: an hour of the phone's time. Longer waits are refused, since one with the
// video running would keep a run busy for hours even on the simulated clock.
constexpr std::uint64_t kLongestWait = 3'600'000;

// What a parsed line holds, one small record for each kind of verb (script_verbs.cpp says
// which verb takes which).
struct BareLine {}; // close, ok, state, quit, ids
struct WaitLine {
    std::uint64_t milliseconds = 0;
};
struct SetLine {
    const host::Settings::Entry* setting = nullptr;
    std::string name; // DEVICE.NAME as written
    std::int64_t value = 0;
};
struct GetLine {
    const host::Settings* settings = nullptr;
    std::string device;                             // as `set` names it: "camera"
    const host::Settings::Entry* setting = nullptr; // null: every setting of the device
};
struct FaultLine {
    host::FaultPoint fault = host::FaultPoint::EventCreate;
    std::uint32_t nth = 0;
};
struct IdLine { // menu, command and send: a command; click: a control
    int id = 0;
};
struct KeyLine {
    host::user::KeyCombo keys;
    std::string written;
};
struct SideLine { // arrow, trough
    int control = 0;
    host::user::Side side = host::user::Side::Left;
};
struct DragLine {
    int control = 0;
    std::vector<int> positions;
};
struct ScrollLine {
    int control = 0;
    WORD code = 0;
    std::optional<WORD> position;
};
struct TextLine { // type (into a control), pulldown (a menu's title): UTF-8
    int control = 0;
    std::string text;
};
struct SelectLine {
    int control = 0;
    int index = 0;
};
struct SnapshotLine {
    std::string file;
};
struct HookLine { // headset send, headset complete, hook init, hook send
    enum class Call { HeadsetSend, HeadsetComplete, HookInit, HookSend };
    Call call = Call::HookInit;
    std::uint32_t word = 0; // headset complete, hook send
    std::uint8_t byte = 0;  // headset send, headset complete
};
struct ExpectLine {
    Expectation expectation;
};
using LinePayload =
    std::variant<BareLine, WaitLine, SetLine, GetLine, FaultLine, IdLine, KeyLine, SideLine,
                 DragLine, ScrollLine, TextLine, SelectLine, SnapshotLine, HookLine, ExpectLine>;

struct Verb; // a row of the verb table (script_verbs.h)

struct Action {
    int line = 0;
    const Verb* verb = nullptr;
    LinePayload payload;

    // The verb's name: "menu".
    std::string_view Name() const;
    template <class Record>
    bool Is() const {
        return std::holds_alternative<Record>(payload);
    }
    template <class Record>
    const Record& As() const {
        return std::get<Record>(payload);
    }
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
    Position Tell() const;
    void Seek(Position position);

private:
    std::string_view text_;
    std::string fileName_;
    Position start_; // where `lines_` started reading the text
    std::optional<LineReader> lines_;
    std::string error_;
};

} // namespace sim
