// The phone's power key as a script verb, `power`: the key the program's own power-off presses
// (display/power_controls.cpp), VK_OFF down and up through keybd_event with KEYEVENTF_SILENT, as
// the keyboard driver reports the hard key. The phone switches off: the run ends there, as after
// "PM/OFF", but from any screen, a dialog or an open menu in front too.
#include "platform/user.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

constexpr DWORD kPowerKeyDownFlags = KEYEVENTF_SILENT;
constexpr DWORD kPowerKeyUpFlags = KEYEVENTF_KEYUP | KEYEVENTF_SILENT;

std::optional<std::string> ParsePower(const LineWords& line, LinePayload& payload) {
    payload = BareLine{};
    return ExpectWords(line, 0, "power");
}

Played PlayPower(const Action&, PlayContext&) {
    keybd_event(VK_OFF, 0, kPowerKeyDownFlags, 0);
    keybd_event(VK_OFF, 0, kPowerKeyUpFlags, 0);
    return {};
}

} // namespace

const Verb kPowerVerb{"power", ParsePower, [](const Action&) { return std::string("power"); },
                      PlayPower};

} // namespace sim
