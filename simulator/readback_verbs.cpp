// The bench's looks at the phone, which change nothing: `get` reads the drivers' settings back by
// the names `set` takes. What they read is shown (at the console on the console, in a script on
// standard output); they write nothing to the trace, so that a run's trace is the same with or
// without them, and they are no line for the verdict.
#include <string>

#include "simulator/script_player.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

std::string NoRecord(const Action&) {
    return std::string();
}

// ---- get DEVICE.NAME, get DEVICE ----

std::optional<std::string> ParseGet(const LineWords& line, LinePayload& payload) {
    if (auto error = ExpectWords(line, 1, "get DEVICE.NAME' or 'get DEVICE")) {
        return error;
    }
    const std::string& target = line.words[1];
    const std::size_t dot = target.find('.');
    GetLine get;
    get.device = target.substr(0, dot);
    std::string error;
    get.settings = FindDeviceSettings(get.device, error);
    if (get.settings == nullptr) {
        return error;
    }
    if (dot != std::string::npos) {
        get.setting = FindSetting(*get.settings, target, error);
        if (get.setting == nullptr) {
            return error;
        }
    }
    payload = std::move(get);
    return std::nullopt;
}

// "camera.frame_rate 30": the line `set` takes, without its verb.
std::string ValueLine(const GetLine& get, const host::Settings::Entry& entry) {
    const std::string value = entry.get ? std::to_string(entry.get()) : std::string("-");
    return get.device + "." + entry.name + " " + value;
}

Played PlayGet(const Action& action, PlayContext& context) {
    const GetLine& get = action.As<GetLine>();
    if (get.setting != nullptr) {
        Show(context, ValueLine(get, *get.setting));
        return {};
    }
    for (const host::Settings::Entry& entry : get.settings->Entries()) {
        Show(context, ValueLine(get, entry));
    }
    return {};
}

} // namespace

const Verb kGetVerb{"get", ParseGet, NoRecord, PlayGet, false, true};

} // namespace sim
