// The simulated phone's drivers: the stream devices by name and the display driver.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drivers/display_driver.h"
#include "platform/host/drivers/stream_driver.h"

namespace host {

class DeviceRegistry {
public:
    static DeviceRegistry& Instance();

    // Every driver back to its defaults.
    void ResetAll();

    // Device names compare without regard to case, as the phone's device manager does.
    StreamDriver* FindDevice(std::string_view deviceName);
    // By the name scripts use: "camera", "audio", "hook", "display", and "ddraw" for DirectDraw.
    Settings* FindSettings(std::string_view settingsName);
    DisplayDriver& Display() { return *display_; }
    const std::vector<std::unique_ptr<StreamDriver>>& Devices() const { return devices_; }

    // Replaces the driver serving the same device name.
    void Install(std::unique_ptr<StreamDriver> driver);

private:
    DeviceRegistry();
    std::vector<std::unique_ptr<StreamDriver>> devices_;
    std::unique_ptr<DisplayDriver> display_;
};

} // namespace host
