/*
 * Reads and plays the bench's own lines (wait, set, fault, quit, expect) and holds the table and
 * helpers that the verbs share. A verb's parse function turns the words of a line into a payload;
 * later PlayLine writes the verb's trace record, if it has one, and calls its play function, whose
 * Played result tells the player whether to go on. ScriptLineOf goes the other way, from an action
 * back to text, and parses that text again to prove it. A parse function returns nothing on
 * success and otherwise the text of what was expected.
 */
#include "simulator/script_verbs.h"

#include <array>
#include <cstdio>

#include "platform/host/drivers/device_registry.h"
#include "platform/host/faults.h"
#include "platform/host/trace.h"
#include "simulator/script_expect.h"
#include "simulator/script_player.h"
#include "simulator/verdict.h"

namespace sim {

namespace {

// The order in which messages name them.
constexpr std::array kVerbs = {
    &kWaitVerb,    &kSetVerb,  &kFaultVerb,  &kQuitVerb,     &kMenuVerb,     &kCommandVerb,
    &kSendVerb,    &kKeyVerb,  &kCloseVerb,  &kOkVerb,       &kClickVerb,    &kArrowVerb,
    &kTroughVerb,  &kDragVerb, &kScrollVerb, &kTypeVerb,     &kSelectVerb,   &kStateVerb,
    &kHeadsetVerb, &kHookVerb, &kPowerVerb,  &kPullDownVerb, &kSnapshotVerb, &kMarkVerb,
    &kExpectVerb,  &kGetVerb,  &kIdsVerb,
};

// The empty record makes PlayLine write nothing to the trace. A verb that uses it needs a `line`
// function too, or ScriptLineOf has no text to give for its actions.
std::string NoRecord(const Action&) {
    return std::string();
}

// Walks the fault points by number, so it relies on them running from 0 up to kCount without gaps.
std::string FaultNames() {
    std::string names;
    for (std::size_t i = 0; i < static_cast<std::size_t>(host::FaultPoint::kCount); ++i) {
        names += (i == 0 ? "" : ", ");
        names += host::Faults::Name(static_cast<host::FaultPoint>(i));
    }
    return names;
}

// ---- wait MS ----

std::optional<std::string> ParseWait(const LineWords& line, LinePayload& payload) {
    if (auto error = ExpectWords(line, 1, "wait MS")) {
        return error;
    }
    const std::string& word = line.words[1];
    const auto ms = host::ParseInteger(word);
    if (!ms || *ms < 0) {
        return "expected a number of milliseconds (0 or more) after 'wait', not '" + word + "'";
    }
    // Negative numbers are already refused, so the cast keeps the value; kLongestWait itself is
    // still accepted.
    if (static_cast<std::uint64_t>(*ms) > kLongestWait) {
        return "expected at most " + std::to_string(kLongestWait) +
               " milliseconds (an hour) after 'wait', not '" + word + "'";
    }
    payload = WaitLine{static_cast<std::uint64_t>(*ms)};
    return std::nullopt;
}

std::string LineWait(const Action& action) {
    return "wait " + std::to_string(action.As<WaitLine>().milliseconds);
}

// The time that passed is measured on the scheduler's clock, not taken from the request: a wait of
// 5000 that ends at 1200 reports "after 1200 of 5000 ms".
Played PlayWait(const Action& action, PlayContext& context) {
    const std::uint64_t ms = action.As<WaitLine>().milliseconds;
    const std::uint64_t start = host::Scheduler::Instance().Now();
    if (!context.wait(ms)) {
        const std::uint64_t waited = host::Scheduler::Instance().Now() - start;
        return {Played::Outcome::CutShort, "the wait was cut short after " +
                                               std::to_string(waited) + " of " +
                                               std::to_string(ms) + " ms"};
    }
    return {};
}

// ---- set DEVICE.NAME VALUE ----

std::optional<std::string> ParseSet(const LineWords& line, LinePayload& payload) {
    if (auto error = ExpectWords(line, 2, "set DEVICE.NAME VALUE")) {
        return error;
    }
    const std::string& target = line.words[1];
    const std::size_t dot = target.find('.');
    if (dot == std::string::npos) {
        return "expected DEVICE.NAME after 'set', not '" + target + "'";
    }
    std::string error;
    const host::Settings* settings = FindDeviceSettings(target.substr(0, dot), error);
    // Only one of the two lookups can fail, and that one has filled `error`. The device name ends
    // at the first dot, so "a.b.c" means setting "b.c" of device "a".
    const host::Settings::Entry* entry =
        settings != nullptr ? FindSetting(*settings, target, error) : nullptr;
    if (entry == nullptr) {
        return error;
    }
    const auto value = settings->Parse(*entry, line.words[2], error);
    if (!value) {
        return "expected " + error + ", not '" + line.words[2] + "'";
    }
    // The payload keeps a pointer to the entry, which PlaySet follows later, so the device's
    // settings must outlive the action.
    payload = SetLine{entry, target, *value};
    return std::nullopt;
}

// Writes the parsed number, not the word from the line. As `set` has no `line` function, this is
// its script line too, and ScriptLineOf returns it only if it parses back to the same number.
std::string RecordSet(const Action& action) {
    const SetLine& set = action.As<SetLine>();
    return "set " + set.name + " " + std::to_string(set.value);
}

Played PlaySet(const Action& action, PlayContext&) {
    const SetLine& set = action.As<SetLine>();
    set.setting->set(set.value);
    return {};
}

// ---- fault SERVICE N ----

std::optional<std::string> ParseFault(const LineWords& line, LinePayload& payload) {
    if (auto error = ExpectWords(line, 2, "fault SERVICE N")) {
        return error;
    }
    const auto point = host::Faults::FromName(line.words[1]);
    if (!point) {
        return "unknown service '" + line.words[1] + "'; expected one of " + FaultNames();
    }
    const auto nth = host::ParseInteger(line.words[2]);
    // The upper bound keeps the cast below exact: 4294967296 would otherwise become 0, which is no
    // valid count.
    if (!nth || *nth < 1 || *nth > 0xFFFFFFFF) {
        return "expected N, the call that fails counted from 1, not '" + line.words[2] + "'";
    }
    payload = FaultLine{*point, static_cast<std::uint32_t>(*nth)};
    return std::nullopt;
}

std::string RecordFault(const Action& action) {
    const FaultLine& fault = action.As<FaultLine>();
    return "fault " + std::string(host::Faults::Name(fault.fault)) + " " +
           std::to_string(fault.nth);
}

Played PlayFault(const Action& action, PlayContext&) {
    const FaultLine& fault = action.As<FaultLine>();
    host::Faults::Instance().Arm(fault.fault, fault.nth);
    return {};
}

// ---- quit ----

std::optional<std::string> ParseQuit(const LineWords& line, LinePayload& payload) {
    payload = BareLine{};
    return ExpectWords(line, 0, "quit");
}

Played PlayQuit(const Action&, PlayContext&) {
    // PlayScript returns at once on this outcome, so the afterLine hook is not called for a `quit`
    // line.
    return {Played::Outcome::Quit, {}};
}

// ---- expect ... ----

std::optional<std::string> ParseExpect(const LineWords& line, LinePayload& payload) {
    // Filled apart and moved over only on success, so a malformed line leaves `payload` as it was.
    ExpectLine expect;
    if (auto error = ParseExpectLine(line.words, line.line, expect.expectation)) {
        return error;
    }
    payload = std::move(expect);
    return std::nullopt;
}

std::string LineExpect(const Action& action) {
    return "expect " + action.As<ExpectLine>().expectation.written;
}

Played PlayExpect(const Action& action, PlayContext& context) {
    // The message is that of the newest outcome, so a failing Check must have added one. The
    // verdict is never null here: PrepareThePhone, which passes none, stops at the first verb that
    // does not prepare the phone.
    if (!context.verdict->Check(action, context.wait)) {
        return {Played::Outcome::ExpectFailed, context.verdict->Outcomes().back().failure};
    }
    return {};
}

} // namespace

// The two false values are preparesThePhone and readsBack, spelled out only to reach `line`. The
// single true of `set` and `fault` is preparesThePhone.
const Verb kWaitVerb{"wait", ParseWait, NoRecord, PlayWait, false, false, LineWait};
const Verb kSetVerb{"set", ParseSet, RecordSet, PlaySet, true};
const Verb kFaultVerb{"fault", ParseFault, RecordFault, PlayFault, true};
const Verb kQuitVerb{"quit", ParseQuit, [](const Action&) { return std::string("quit"); },
                     PlayQuit};
const Verb kExpectVerb{"expect", ParseExpect, NoRecord, PlayExpect, false, false, LineExpect};

std::span<const Verb* const> Verbs() {
    return kVerbs;
}

const std::vector<std::string>& SettingsDevices() {
    // Built at the first call and kept, so a device registered after that would be missing from
    // the messages.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& device : host::DeviceRegistry::Instance().Devices()) {
            all.push_back(device->SettingsName());
        }
        all.emplace_back("display");
        all.emplace_back("ddraw");
        return all;
    }();
    return names;
}

host::Settings* FindDeviceSettings(const std::string& device, std::string& error) {
    host::Settings* settings = host::DeviceRegistry::Instance().FindSettings(device);
    if (settings == nullptr) {
        std::string names;
        for (const std::string& name : SettingsDevices()) {
            names += (names.empty() ? "" : ", ") + name;
        }
        error = "unknown device '" + device + "'; expected one of " + names;
    }
    return settings;
}

// The target should hold a dot, as ParseSet checks before it calls. Without one, dot + 1 wraps to
// 0 and the whole target is looked up as the setting's name.
const host::Settings::Entry* FindSetting(const host::Settings& settings, const std::string& target,
                                         std::string& error) {
    const std::size_t dot = target.find('.');
    const host::Settings::Entry* entry = settings.Find(target.substr(dot + 1));
    if (entry == nullptr) {
        std::string names;
        for (const auto& known : settings.Entries()) {
            names += (names.empty() ? "" : ", ") + known.name;
        }
        error = "unknown setting '" + target + "'; " + target.substr(0, dot) + " has " + names;
    }
    return entry;
}

void Show(const PlayContext& context, const std::string& line) {
    if (context.hooks.show) {
        context.hooks.show(line);
    } else {
        std::fputs((line + "\n").c_str(), stdout);
        // Flushed line by line, so that the text shows at once even where standard output is
        // buffered.
        std::fflush(stdout);
    }
}

const Verb* FindVerb(std::string_view name) {
    for (const Verb* verb : kVerbs) {
        if (verb->name == name) {
            return verb;
        }
    }
    return nullptr;
}

const std::string& VerbNames() {
    static const std::string names = [] {
        std::string list;
        for (const Verb* verb : kVerbs) {
            list += (list.empty() ? "" : ", ") + std::string(verb->name);
        }
        return list;
    }();
    return names;
}

std::optional<std::string> ExpectWords(const LineWords& line, std::size_t count,
                                       std::string_view usage) {
    // The verb is counted among the words: "wait 500" has two for a count of 1.
    if (line.words.size() != count + 1) {
        return "expected '" + std::string(usage) + "'";
    }
    return std::nullopt;
}

std::optional<int> ParseControlId(const std::string& word) {
    const auto value = host::ParseInteger(word);
    // The range is tested before the value is narrowed to int, so 65536 gives nothing instead of a
    // wrong id.
    if (!value || *value < 0 || *value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<std::string> ScriptLineOf(const Action& action) {
    const auto lineOf = [](const Action& of) {
        return of.verb->line != nullptr ? of.verb->line(of) : of.verb->record(of);
    };
    const std::string line = lineOf(action);
    // A line break would split the action over several lines. The length 3 is needed because the
    // NUL would otherwise end the set of characters early.
    if (line.empty() || line.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) {
        return std::nullopt;
    }
    // Read back, the line must be the same action: the same record in the trace, and itself.
    const ParsedScript again = ParseScript(line, "<line>");
    if (!again.error.empty() || again.actions.size() != 1 || again.actions[0].verb != action.verb) {
        return std::nullopt;
    }
    const Action& read = again.actions[0];
    // Both comparisons are needed: `wait` and `expect` have empty records, which match whatever
    // was read, so only the line text can show a difference there.
    if (read.verb->record(read) != action.verb->record(action) || lineOf(read) != line) {
        return std::nullopt;
    }
    return line;
}

// PrepareThePhone and PlayScript both come through here, so settings applied before the program
// starts are traced like later ones.
Played PlayLine(const Action& action, PlayContext& context) {
    if (const std::string record = action.verb->record(action); !record.empty()) {
        host::Trace::Instance().Record("script " + record);
    }
    return action.verb->play(action, context);
}

} // namespace sim
