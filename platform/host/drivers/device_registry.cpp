/*
 * Holds one process-wide list of stream drivers plus a display driver, and looks them up by linear
 * scan. The constructor seeds the list, Install swaps or appends entries, and the lookups hand out
 * non-owning pointers. DirectDraw keeps its own singleton, which is only reached through here for
 * reset and settings.
 */
#include "platform/host/drivers/device_registry.h"

#include <algorithm>
#include <cctype>

#include "platform/host/ddraw/direct_draw.h"
#include "platform/host/drivers/audio_driver.h"
#include "platform/host/drivers/camera_driver.h"
#include "platform/host/drivers/hook_switch_driver.h"

namespace host {

namespace {
bool SameName(std::string_view a, std::string_view b) {
    // The four-iterator form also compares lengths, so "abc" matches "ABC" but not "ABCD".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // toupper is undefined for negative char values, hence the cast.
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}
} // namespace

DeviceRegistry& DeviceRegistry::Instance() {
    // Never deleted, so references stay valid during static destruction.
    static DeviceRegistry* instance = new DeviceRegistry();
    return *instance;
}

DeviceRegistry::DeviceRegistry() : display_(std::make_unique<DisplayDriver>()) {
    devices_.push_back(std::make_unique<CameraDriver>());
    devices_.push_back(std::make_unique<AudioDriver>());
    devices_.push_back(std::make_unique<HookSwitchDriver>());
}

void DeviceRegistry::ResetAll() {
    for (auto& device : devices_) {
        device->Reset();
    }
    display_->Reset();
    DirectDrawService::Instance().Reset();
}

StreamDriver* DeviceRegistry::FindDevice(std::string_view deviceName) {
    for (auto& device : devices_) {
        if (SameName(device->DeviceName(), deviceName)) {
            return device.get();
        }
    }
    return nullptr;
}

Settings* DeviceRegistry::FindSettings(std::string_view settingsName) {
    // Settings names match case exactly, unlike device names.
    if (settingsName == "display") {
        return &display_->GetSettings();
    }
    if (settingsName == "ddraw") {
        return &DirectDrawService::Instance().GetSettings();
    }
    for (auto& device : devices_) {
        if (device->SettingsName() == settingsName) {
            return &device->GetSettings();
        }
    }
    return nullptr;
}

void DeviceRegistry::Install(std::unique_ptr<StreamDriver> driver) {
    for (auto& device : devices_) {
        if (SameName(device->DeviceName(), driver->DeviceName())) {
            // Destroys the old driver, so pointers obtained from it earlier dangle; the slot keeps
            // its position.
            device = std::move(driver);
            return;
        }
    }
    devices_.push_back(std::move(driver));
}

} // namespace host
