// The phone's hard keys and plugs around its screen in the desktop window (the skin), each the
// script line that does the same: the window plays that line (window_lines.h), so a key acts as
// the line does and the trace records it as that line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sim {

// A hook code the program's hook-switch client knows (hook/hook_requests.h).
struct HookCode {
    std::uint8_t code;
    const char* shown;   // the character, as the key shows it
    const char* meaning; // what the client does with it, for the key's tip
};
// ';' and ']' are taken and sent; 'n' is only sent, and received it is logged as invalid.
std::span<const HookCode> KnownHookCodes();

// The hook switch: the client gives the codes no meaning, so the skin's switch is the bench's
// choice of two of them: lifting the headset (off-hook) sends ']', putting it back (on-hook) ';'.
inline constexpr std::uint8_t kOffHookCode = 0x5D;
inline constexpr std::uint8_t kOnHookCode = 0x3B;
// The power source's two values as the driver answers them: 1 is DC; anything else is power over
// Ethernet, and the skin's PoE is 2, apart from the 0 of an escape answered without acting.
inline constexpr std::int64_t kPowerSourceDc = 1;
inline constexpr std::int64_t kPowerSourcePoe = 2;

// The lines of the skin's controls.
std::string PowerKeyLine();                   // "power"
std::string HookCodeLine(std::uint8_t code);  // "headset send 0x5d"
std::string HookSwitchLine(bool offHook);     // lifted: the off-hook code, put back: the on-hook
std::string HeadsetPluggedLine(bool plugged); // "set hook.present 1"
std::string CameraPluggedLine(bool plugged);  // "set camera.present 0"
std::string PowerSourceLine(bool dc);         // "set display.power_source 1"

// What the skin shows, read from the drivers.
struct SkinState {
    bool headsetPlugged = true;
    bool cameraPlugged = true;
    bool dc = true;
    bool offHook = false; // the headset's newest code is the off-hook one
};
SkinState ReadSkinState();

} // namespace sim
