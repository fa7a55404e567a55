/*
 * Builds the script lines behind the skin's controls and reads back from the device registry what
 * those controls should show. The two directions meet in the settings: the line builders name
 * hook.present, camera.present and display.power_source, and ReadSkinState looks up the same
 * devices and names, so a rename has to be made on both sides.
 */
#include "simulator/skin_keys.h"

#include <array>

#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/hook_switch_driver.h"
#include "platform/host/drivers/request_bytes.h"

namespace sim {

namespace {

constexpr std::array kHookCodes = {
    HookCode{0x3B, ";", "taken and sent by the client"},
    HookCode{0x5D, "]", "taken and sent by the client"},
    HookCode{0x6E, "n", "sent by the client only; received, it is logged as invalid"},
};

std::string Flag(bool on) {
    return on ? "1" : "0";
}

// A setting's value as the driver has it; `otherwise` when there is no such setting.
std::int64_t Setting(std::string_view device, std::string_view name, std::int64_t otherwise) {
    host::Settings* settings = host::DeviceRegistry::Instance().FindSettings(device);
    // Either a missing device or a missing name ends in null here, and the caller's fallback is
    // then returned.
    const host::Settings::Entry* entry = settings != nullptr ? settings->Find(name) : nullptr;
    return entry != nullptr ? entry->get() : otherwise;
}

} // namespace

std::span<const HookCode> KnownHookCodes() {
    return kHookCodes;
}

std::string PowerKeyLine() {
    return "power";
}

std::string HookCodeLine(std::uint8_t code) {
    return "headset send " + host::Hex(code, 2);
}

std::string HookSwitchLine(bool offHook) {
    return HookCodeLine(offHook ? kOffHookCode : kOnHookCode);
}

std::string HeadsetPluggedLine(bool plugged) {
    return "set hook.present " + Flag(plugged);
}

std::string CameraPluggedLine(bool plugged) {
    return "set camera.present " + Flag(plugged);
}

std::string PowerSourceLine(bool dc) {
    return "set display.power_source " + std::to_string(dc ? kPowerSourceDc : kPowerSourcePoe);
}

SkinState ReadSkinState() {
    SkinState state;
    state.headsetPlugged = Setting("hook", "present", 1) != 0;
    state.cameraPlugged = Setting("camera", "present", 1) != 0;
    // Any value other than kPowerSourceDc shows as PoE, not just kPowerSourcePoe.
    state.dc = Setting("display", "power_source", kPowerSourceDc) == kPowerSourceDc;
    // The cast is unchecked: whatever is registered as "EHK1:" has to be a HookSwitchDriver.
    auto* hook =
        static_cast<host::HookSwitchDriver*>(host::DeviceRegistry::Instance().FindDevice("EHK1:"));
    // Any other code, 'n' included, shows as on-hook, and so does a missing driver.
    state.offHook = hook != nullptr && hook->RxCode() == kOffHookCode;
    return state;
}

} // namespace sim
