// The program's names of the codes the simulated drivers serve ("CAMERA_SET_SPECIAL_EFFECT",
// "DISPLAY_SET_BACKLIGHT_LEVEL"). Each driver's request table holds them; the trace writes a
// code's name after the code, and docs/trace.md lists them all (tools/request_names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One name as the trace shows it: the record it appears in, the code as the record writes it
// and the name after it.
struct NamedCode {
    std::string record; // "ioctl \"CAM1:\"" or "escape"
    std::uint32_t code;
    std::string codeText; // "0x220840" for a request, "100012" for an escape
    std::string_view name;
};

// Every name of the registry's drivers: each stream device's requests in its table's order,
// the devices in the registry's order, then the display driver's escapes.
std::vector<NamedCode> AllRequestNames();

// What the trace writes after a code: a space and the name, or nothing for a code without one.
std::string NameAfterCode(std::string_view name);

// The lower-case name a driver's settings use for a request: its name without the part up to
// the first '_', in lower case ("set_special_effect" for "CAMERA_SET_SPECIAL_EFFECT").
std::string SettingsNameOf(std::string_view name);

} // namespace host
