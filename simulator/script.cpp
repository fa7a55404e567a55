#include "simulator/script.h"

#include <sstream>

#include "platform/host/drivers/device_registry.h"

namespace sim {

namespace {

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

// Parses one line into `action`; returns what was expected when it cannot.
std::optional<std::string> ParseLine(const std::vector<std::string>& words, Action& action) {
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
    return "unknown verb '" + verb + "'; expected one of wait, set, fault, quit";
}

} // namespace

ParsedScript ParseScript(std::string_view text, std::string_view fileName) {
    ParsedScript script;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        ++lineNumber;
        start = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const auto words = SplitWords(line);
        if (words.empty()) {
            continue;
        }
        Action action;
        action.line = lineNumber;
        if (auto error = ParseLine(words, action)) {
            std::ostringstream message;
            message << fileName << ":" << lineNumber << ": " << *error;
            script.error = message.str();
            script.actions.clear();
            return script;
        }
        script.actions.push_back(std::move(action));
    }
    return script;
}

} // namespace sim
