// The verbs of the script language, one row each: its name, its usage, how a line of it is read
// and how it is played. A line's words are read into the verb's own small record (LinePayload);
// playing it records what the user or the bench did in the trace ("script menu 40005") and acts.
// The player around them (script_player.cpp) waits for the program between lines and keeps the
// verdict's stretches; the reader (script.cpp) splits lines and words and names the file and
// line of a mistake.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/kernel/scheduler.h"
#include "simulator/script.h"

namespace sim {

class Verdict;
struct PlayHooks;

// How one line's playing ended.
struct Played {
    enum class Outcome {
        Done,         // on to the next line
        Quit,         // the run ends here, as the script asked
        LineFailed,   // an action did not fit what was on the screen: `message` says why
        ExpectFailed, // an expectation failed: `message` says what was expected and seen
        ProgramEnded, // the program ended while the line was handed over
        CutShort,     // its wait ended before its time (Ctrl+C at the console): `message` says
    };
    Outcome outcome = Outcome::Done;
    std::string message;
};

// What a verb's playing may use; before the program starts (the settings at the top of a
// script) there is no main thread and no verdict.
struct PlayContext {
    const host::ThreadObject* mainThread;
    const PlayHooks& hooks;
    Verdict* verdict;
    // Lets milliseconds of the run's clock pass (hooks.wait, or the scheduler's); false when
    // the wait was cut short.
    const std::function<bool(std::uint64_t)>& wait;
};

// The words of a line (comments taken off) and the line itself, for verbs that take its rest
// as text.
struct LineWords {
    const std::vector<std::string>& words;
    std::string_view line;
};

struct Verb {
    std::string_view name;
    // Reads the line's words into `payload`; what was expected when they do not fit.
    std::optional<std::string> (*parse)(const LineWords& line, LinePayload& payload);
    // The trace record of the line, after "script " (empty: none), written before it acts, so
    // that the record comes before whatever the program does about it.
    std::string (*record)(const Action& action);
    Played (*play)(const Action& action, PlayContext& context);
    // A bench setting that the lines at the top of a script apply before the phone starts.
    bool preparesThePhone = false;
    // A look at the phone that changes nothing (`get`, `ids`): like an `expect` line it is no
    // line for the verdict, so that an `expect` after it looks at what the lines before it did.
    bool readsBack = false;
    // The script line that gives the action again, where it is not the trace record (null: the
    // record is the line): a recorded session writes its actions so (ScriptLineOf).
    std::string (*line)(const Action& action) = nullptr;
};

// The verb named `name`; null for none.
const Verb* FindVerb(std::string_view name);
// Every verb, in the order messages name them.
std::span<const Verb* const> Verbs();
// Every verb's name, ", " between them, for messages.
const std::string& VerbNames();

// The script line that plays `action` again and leaves the same trace record: the verb's line,
// read back to check that it does. Nothing when no line can hold the action (a typed text with a
// '#' that would start a comment, or with blanks at its end).
std::optional<std::string> ScriptLineOf(const Action& action);

// Records the line in the trace, if its verb has a record, and plays it.
Played PlayLine(const Action& action, PlayContext& context);

// Helpers of the verbs' reading: "expected 'USAGE'" unless the line has `count` words after its
// verb; a control's or a command's id, 0 to 65535.
std::optional<std::string> ExpectWords(const LineWords& line, std::size_t count,
                                       std::string_view usage);
std::optional<int> ParseControlId(const std::string& word);
// The devices whose settings `set` and `get` name: "camera", ..., "display", "ddraw".
const std::vector<std::string>& SettingsDevices();
// The settings of `device`; null, with `error` saying what was expected, for none.
host::Settings* FindDeviceSettings(const std::string& device, std::string& error);
// The setting `target` (DEVICE.NAME) of its device's `settings`; null, with `error` naming the
// device's settings, for none.
const host::Settings::Entry* FindSetting(const host::Settings& settings, const std::string& target,
                                         std::string& error);
// Shows one line of what a line read back (PlayHooks::show, plain: on standard output).
void Show(const PlayContext& context, const std::string& line);

// The rows, each in the file of its family: the bench's own (script_verbs.cpp), the user's
// actions on the screen (screen_verbs.cpp), the headset and the hook-switch client
// (hook_verbs.cpp), the power key (power_verb.cpp), the bench's looks that change nothing
// (readback_verbs.cpp).
extern const Verb kWaitVerb, kSetVerb, kFaultVerb, kQuitVerb, kExpectVerb;
extern const Verb kMenuVerb, kCommandVerb, kSendVerb, kKeyVerb, kCloseVerb, kOkVerb, kClickVerb,
    kArrowVerb, kTroughVerb, kDragVerb, kScrollVerb, kTypeVerb, kSelectVerb, kStateVerb,
    kPullDownVerb, kSnapshotVerb, kMarkVerb;
extern const Verb kHeadsetVerb, kHookVerb, kPowerVerb;
extern const Verb kGetVerb, kIdsVerb;

} // namespace sim
