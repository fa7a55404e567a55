#include "simulator/script.h"

#include <sstream>

#include "platform/host/drivers/device_registry.h"
#include "simulator/folder_names.h"
#include "simulator/menu_paths.h"
#include "simulator/script_expect.h"

namespace sim {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        if (i > start) {
            words.emplace_back(line.substr(start, i - start));
        }
    }
    return words;
}

// "headset send CODE", "headset complete WORD BYTE", "hook init", "hook send CODE".
std::optional<std::string> ParseHookLine(const std::vector<std::string>& words, Action& action) {
    const std::string usage = "headset send CODE, headset complete WORD BYTE, hook init or "
                              "hook send CODE";
    const std::string what = words.size() > 1 ? words[0] + " " + words[1] : words[0];
    auto number = [&](std::size_t index, std::int64_t max,
                      std::int64_t& value) -> std::optional<std::string> {
        const auto parsed = host::ParseInteger(words[index]);
        if (!parsed || *parsed < 0 || *parsed > max) {
            return "expected a number from 0 to " + std::to_string(max) + " after '" + what +
                   "', not '" + words[index] + "'";
        }
        value = *parsed;
        return std::nullopt;
    };
    std::int64_t value = 0;
    if (what == "headset send" && words.size() == 3) {
        action.verb = Verb::HeadsetSend;
        auto error = number(2, 0xFF, value);
        action.byte = static_cast<std::uint8_t>(value);
        return error;
    }
    if (what == "headset complete" && words.size() == 4) {
        action.verb = Verb::HeadsetComplete;
        if (auto error = number(2, 0xFFFFFFFF, value)) {
            return error;
        }
        action.word = static_cast<std::uint32_t>(value);
        auto error = number(3, 0xFF, value);
        action.byte = static_cast<std::uint8_t>(value);
        return error;
    }
    if (what == "hook init" && words.size() == 2) {
        action.verb = Verb::HookInit;
        return std::nullopt;
    }
    if (what == "hook send" && words.size() == 3) {
        // The client takes an int and keeps its low byte; the bench may send any of it.
        action.verb = Verb::HookSend;
        auto error = number(2, 0x7FFFFFFF, value);
        action.word = static_cast<std::uint32_t>(value);
        return error;
    }
    return "expected " + usage;
}

std::string FaultNames() {
    std::string names;
    for (std::size_t i = 0; i < static_cast<std::size_t>(host::FaultPoint::kCount); ++i) {
        names += (i == 0 ? "" : ", ");
        names += host::Faults::Name(static_cast<host::FaultPoint>(i));
    }
    return names;
}

std::string DeviceNames() {
    std::string names;
    for (const auto& device : host::DeviceRegistry::Instance().Devices()) {
        names += device->SettingsName() + ", ";
    }
    return names + "display";
}

std::optional<int> ParseControlId(const std::string& word) {
    const auto value = host::ParseInteger(word);
    if (!value || *value < 0 || *value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<WORD> ParseScrollCode(const std::string& word) {
    static const struct {
        const char* name;
        WORD code;
    } kNames[] = {
        {"lineleft", SB_LINELEFT},
        {"lineright", SB_LINERIGHT},
        {"pageleft", SB_PAGELEFT},
        {"pageright", SB_PAGERIGHT},
        {"thumbposition", SB_THUMBPOSITION},
        {"thumbtrack", SB_THUMBTRACK},
        {"left", SB_LEFT},
        {"right", SB_RIGHT},
        {"endscroll", SB_ENDSCROLL},
    };
    for (const auto& named : kNames) {
        if (word == named.name) {
            return named.code;
        }
    }
    const auto value = host::ParseInteger(word);
    if (!value || *value < 0 || *value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<WORD>(*value);
}

// The user's actions; empty when the verb is not one of them.
std::optional<std::optional<std::string>> ParseUserAction(const std::vector<std::string>& words,
                                                          std::string_view line, Action& action) {
    const std::string& verb = words[0];
    auto expectArgs = [&](std::size_t count, const char* usage) -> std::optional<std::string> {
        if (words.size() != count + 1) {
            return std::string("expected '") + usage + "'";
        }
        return std::nullopt;
    };
    auto controlId = [&](const char* usage) -> std::optional<std::string> {
        if (words.size() < 2) {
            return std::string("expected '") + usage + "'";
        }
        const auto id = ParseControlId(words[1]);
        if (!id) {
            return "expected a control id (0 to 65535) after '" + verb + "', not '" + words[1] +
                   "'";
        }
        action.control = *id;
        return std::nullopt;
    };
    auto side = [&](const std::string& word) -> std::optional<std::string> {
        if (word == "left") {
            action.side = host::screen::Side::Left;
        } else if (word == "right") {
            action.side = host::screen::Side::Right;
        } else {
            return "expected left or right after '" + verb + " " + words[1] + "', not '" + word +
                   "'";
        }
        return std::nullopt;
    };
    using Result = std::optional<std::optional<std::string>>;
    if (verb == "menu" || verb == "command") {
        if (words.size() < 2) {
            return Result("expected '" + verb + " ID' or '" + verb + " MENU/ITEM'");
        }
        // A number is the id; anything else the path of a command bar's item ("Camera/Start").
        std::optional<int> id;
        if (words.size() == 2 && host::ParseInteger(words[1])) {
            id = ParseControlId(words[1]);
            if (!id) {
                return Result("expected a command id (0 to 65535) after '" + verb + "', not '" +
                              words[1] + "'");
            }
        } else {
            std::string error;
            id = FindMenuCommand(RestAfterWords(line, 1), error);
            if (!id) {
                return Result(error);
            }
        }
        action.verb = verb == "menu" ? Verb::Menu : Verb::Command;
        action.control = *id;
        return Result(std::in_place); // parsed
    }
    if (verb == "send") {
        if (auto error = expectArgs(1, "send ID")) {
            return Result(error);
        }
        const auto id = ParseControlId(words[1]);
        if (!id) {
            return Result("expected a command id (0 to 65535) after 'send', not '" + words[1] +
                          "'");
        }
        action.verb = Verb::Send;
        action.control = *id;
        return Result(std::in_place); // parsed
    }
    if (verb == "headset" || verb == "hook") {
        return Result(ParseHookLine(words, action));
    }
    if (verb == "key") {
        if (auto error = expectArgs(1, "key COMBO")) {
            return Result(error);
        }
        const auto combo = host::screen::ParseKeyCombo(words[1]);
        if (!combo) {
            return Result("unknown key combination '" + words[1] +
                          "'; expected for example alt+/, alt+f4, enter, escape");
        }
        action.verb = Verb::Key;
        action.keys = *combo;
        action.keysText = words[1];
        return Result(std::in_place); // parsed
    }
    const struct {
        const char* name;
        Verb verb;
    } kBare[] = {{"close", Verb::Close}, {"ok", Verb::Ok}, {"state", Verb::State}};
    for (const auto& bare : kBare) {
        if (verb == bare.name) {
            if (auto error = expectArgs(0, bare.name)) {
                return Result(error);
            }
            action.verb = bare.verb;
            return Result(std::in_place); // parsed
        }
    }
    if (verb == "click") {
        if (auto error = expectArgs(1, "click ID")) {
            return Result(error);
        }
        action.verb = Verb::Click;
        return Result(controlId("click ID"));
    }
    if (verb == "arrow" || verb == "trough") {
        const char* usage = verb == "arrow" ? "arrow ID left|right" : "trough ID left|right";
        if (auto error = expectArgs(2, usage)) {
            return Result(error);
        }
        if (auto error = controlId(usage)) {
            return Result(error);
        }
        action.verb = verb == "arrow" ? Verb::Arrow : Verb::Trough;
        return Result(side(words[2]));
    }
    if (verb == "drag") {
        if (words.size() < 3) {
            return Result(std::string("expected 'drag ID POS [POS...]'"));
        }
        if (auto error = controlId("drag ID POS")) {
            return Result(error);
        }
        for (std::size_t i = 2; i < words.size(); ++i) {
            const auto position = host::ParseInteger(words[i]);
            if (!position || *position < -32768 || *position > 65535) {
                return Result("expected a thumb position after 'drag " + words[1] + "', not '" +
                              words[i] + "'");
            }
            action.positions.push_back(static_cast<int>(*position));
        }
        action.verb = Verb::Drag;
        return Result(std::in_place); // parsed
    }
    if (verb == "scroll") {
        if (words.size() != 3 && words.size() != 4) {
            return Result(std::string("expected 'scroll ID CODE [POS]'"));
        }
        if (auto error = controlId("scroll ID CODE [POS]")) {
            return Result(error);
        }
        const auto code = ParseScrollCode(words[2]);
        if (!code) {
            return Result("unknown scroll code '" + words[2] +
                          "'; expected a number or one of lineleft, lineright, pageleft, "
                          "pageright, thumbposition, thumbtrack, left, right, endscroll");
        }
        action.code = *code;
        if (words.size() == 4) {
            const auto position = host::ParseInteger(words[3]);
            if (!position || *position < 0 || *position > 0xFFFF) {
                return Result("expected a position (0 to 65535) after 'scroll " + words[1] + " " +
                              words[2] + "', not '" + words[3] + "'");
            }
            action.position = static_cast<WORD>(*position);
        }
        action.verb = Verb::Scroll;
        return Result(std::in_place); // parsed
    }
    if (verb == "type") {
        if (auto error = controlId("type ID TEXT")) {
            return Result(error);
        }
        action.verb = Verb::Type;
        // The text of `type`: everything after the verb, the id and the blank that follows the
        // id, up to the end of the line (its trailing blanks dropped).
        action.text = RestAfterWords(line, 2);
        return Result(std::in_place); // parsed
    }
    if (verb == "pulldown") {
        if (words.size() < 2) {
            return Result(std::string("expected 'pulldown TITLE'"));
        }
        // The title may have blanks ("Blend Ratio"): the rest of the line, one blank apart.
        std::string title = words[1];
        for (std::size_t i = 2; i < words.size(); ++i) {
            title += " " + words[i];
        }
        action.verb = Verb::PullDown;
        action.text = title;
        return Result(std::in_place); // parsed
    }
    if (verb == "snapshot") {
        if (auto error = expectArgs(1, "snapshot FILE.png")) {
            return Result(error);
        }
        const std::string& file = words[1];
        if (file.size() < 5 ||
            (file.substr(file.size() - 4) != ".png" && file.substr(file.size() - 4) != ".PNG")) {
            return Result("expected a .png file after 'snapshot', not '" + file + "'");
        }
        if (const auto problem = FolderNameProblem(file)) {
            return Result("expected a .png file of the working folder after 'snapshot': " +
                          *problem);
        }
        action.verb = Verb::Snapshot;
        action.text = file;
        return Result(std::in_place); // parsed
    }
    if (verb == "select") {
        if (auto error = expectArgs(2, "select ID INDEX")) {
            return Result(error);
        }
        if (auto error = controlId("select ID INDEX")) {
            return Result(error);
        }
        const auto index = host::ParseInteger(words[2]);
        if (!index || *index < 0 || *index > 0x7FFFFFFF) {
            return Result("expected an entry index (0 or more) after 'select " + words[1] +
                          "', not '" + words[2] + "'");
        }
        action.verb = Verb::Select;
        action.index = static_cast<int>(*index);
        return Result(std::in_place); // parsed
    }
    return std::nullopt;
}

// Parses one line into `action`; returns what was expected when it cannot.
std::optional<std::string> ParseLine(const std::vector<std::string>& words, std::string_view line,
                                     Action& action) {
    if (auto userAction = ParseUserAction(words, line, action)) {
        return *userAction;
    }
    const std::string& verb = words[0];
    auto expectArgs = [&](std::size_t count, const char* usage) -> std::optional<std::string> {
        if (words.size() != count + 1) {
            return std::string("expected '") + usage + "'";
        }
        return std::nullopt;
    };
    if (verb == "wait") {
        if (auto error = expectArgs(1, "wait MS")) {
            return error;
        }
        const auto ms = host::ParseInteger(words[1]);
        if (!ms || *ms < 0) {
            return "expected a number of milliseconds (0 or more) after 'wait', not '" + words[1] +
                   "'";
        }
        if (static_cast<std::uint64_t>(*ms) > kLongestWait) {
            return "expected at most " + std::to_string(kLongestWait) +
                   " milliseconds (an hour) after 'wait', not '" + words[1] + "'";
        }
        action.verb = Verb::Wait;
        action.milliseconds = static_cast<std::uint64_t>(*ms);
        return std::nullopt;
    }
    if (verb == "set") {
        if (auto error = expectArgs(2, "set DEVICE.NAME VALUE")) {
            return error;
        }
        const std::string& target = words[1];
        const std::size_t dot = target.find('.');
        if (dot == std::string::npos) {
            return "expected DEVICE.NAME after 'set', not '" + target + "'";
        }
        host::Settings* settings =
            host::DeviceRegistry::Instance().FindSettings(target.substr(0, dot));
        if (settings == nullptr) {
            return "unknown device '" + target.substr(0, dot) + "'; expected one of " +
                   DeviceNames();
        }
        const host::Settings::Entry* entry = settings->Find(target.substr(dot + 1));
        if (entry == nullptr) {
            std::string names;
            for (const auto& known : settings->Entries()) {
                names += (names.empty() ? "" : ", ") + known.name;
            }
            return "unknown setting '" + target + "'; " + target.substr(0, dot) + " has " + names;
        }
        std::string error;
        const auto value = settings->Parse(*entry, words[2], error);
        if (!value) {
            return "expected " + error + ", not '" + words[2] + "'";
        }
        action.verb = Verb::Set;
        action.setting = entry;
        action.settingName = target;
        action.value = *value;
        return std::nullopt;
    }
    if (verb == "fault") {
        if (auto error = expectArgs(2, "fault SERVICE N")) {
            return error;
        }
        const auto point = host::Faults::FromName(words[1]);
        if (!point) {
            return "unknown service '" + words[1] + "'; expected one of " + FaultNames();
        }
        const auto nth = host::ParseInteger(words[2]);
        if (!nth || *nth < 1 || *nth > 0xFFFFFFFF) {
            return "expected N, the call that fails counted from 1, not '" + words[2] + "'";
        }
        action.verb = Verb::Fault;
        action.fault = *point;
        action.nth = static_cast<std::uint32_t>(*nth);
        return std::nullopt;
    }
    if (verb == "quit") {
        if (auto error = expectArgs(0, "quit")) {
            return error;
        }
        action.verb = Verb::Quit;
        return std::nullopt;
    }
    if (verb == "expect") {
        return ParseExpectLine(words, line, action);
    }
    return "unknown verb '" + verb +
           "'; expected one of wait, set, fault, quit, menu, command, send, key, close, ok, click, "
           "arrow, trough, drag, scroll, type, select, state, headset, hook, pulldown, snapshot, "
           "expect";
}

} // namespace

ScriptReader::ScriptReader(std::string_view text, std::string_view fileName)
    : text_(text), fileName_(fileName) {
    // Editors on Windows start a UTF-8 file with a byte order mark.
    next_.offset = text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
}

std::optional<Action> ScriptReader::Next() {
    while (error_.empty() && next_.offset <= text_.size()) {
        std::size_t end = text_.find('\n', next_.offset);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        std::string_view line = text_.substr(next_.offset, end - next_.offset);
        const int lineNumber = ++next_.line;
        next_.offset = end + 1;
        // A NUL would cut every message that quotes the line short: name it instead.
        if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
            std::ostringstream message;
            message << fileName_ << ":" << lineNumber << ": a NUL byte at column " << nul + 1
                    << "; a script is text";
            error_ = message.str();
            return std::nullopt;
        }
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const auto words = SplitWords(line);
        if (words.empty()) {
            continue;
        }
        Action action;
        action.line = lineNumber;
        if (auto error = ParseLine(words, line, action)) {
            std::ostringstream message;
            message << fileName_ << ":" << lineNumber << ": " << *error;
            error_ = message.str();
            return std::nullopt;
        }
        return action;
    }
    return std::nullopt;
}

ParsedScript ParseScript(std::string_view text, std::string_view fileName) {
    ParsedScript script;
    ScriptReader reader(text, fileName);
    while (auto action = reader.Next()) {
        script.actions.push_back(std::move(*action));
    }
    if (!reader.Error().empty()) {
        script.error = reader.Error();
        script.actions.clear();
    }
    return script;
}

} // namespace sim
