// A simulated stream device ("CAM1:", "WAV1:", "EHK1:"): a backend that answers requests, with
// state that tests and scripts set. Opening, requests and closing are traced by the device
// service, so a driver only behaves.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drivers/settings.h"

namespace host {

// A request code and the program's name of it ("CAMERA_INIT"), as the trace writes it after the
// code.
struct NamedRequest {
    std::uint32_t code;
    std::string_view name;
};

class StreamDriver {
public:
    StreamDriver(std::string deviceName, std::string settingsName);
    virtual ~StreamDriver() = default;
    StreamDriver(const StreamDriver&) = delete;
    StreamDriver& operator=(const StreamDriver&) = delete;

    const std::string& DeviceName() const { return deviceName_; }
    const std::string& SettingsName() const { return settingsName_; }
    Settings& GetSettings() { return settings_; }

    // Back to the state of a freshly booted phone.
    virtual void Reset();
    // False when the device cannot be opened (absent).
    virtual bool Open(std::uint32_t access, std::uint32_t shareMode);
    // A request on an open handle; `out` has the caller's whole output buffer.
    virtual bool IoControl(std::uint32_t code, std::span<const std::uint8_t> in,
                           std::span<std::uint8_t> out);
    virtual void Close();

    // The program's name of `code`, from the driver's request table; empty for a code the
    // driver does not serve. Any thread.
    virtual std::string_view RequestName(std::uint32_t code) const;
    // Every request the driver serves, in its table's order.
    virtual std::vector<NamedRequest> NamedRequests() const;

protected:
    std::mutex lock_;     // guards the driver's state
    bool present_ = true; // guarded by lock_

private:
    const std::string deviceName_;
    const std::string settingsName_;
    Settings settings_;
};

} // namespace host
