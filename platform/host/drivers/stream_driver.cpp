#include "platform/host/drivers/stream_driver.h"

namespace host {

StreamDriver::StreamDriver(std::string deviceName, std::string settingsName)
    : deviceName_(std::move(deviceName)), settingsName_(std::move(settingsName)) {
    // The callbacks take lock_ themselves, so calling one with it held would deadlock. They keep
    // this, which the deleted copy operations protect.
    settings_.Add(
        "present", 0, 1, "whether the device exists: 0 makes its open fail",
        [this](std::int64_t value) {
            std::lock_guard guard(lock_);
            present_ = value != 0;
        },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{present_};
        });
}

void StreamDriver::Reset() {
    std::lock_guard guard(lock_);
    present_ = true;
}

bool StreamDriver::Open(std::uint32_t, std::uint32_t) {
    std::lock_guard guard(lock_);
    return present_;
}

// Until a device has its own behaviour it accepts every request and answers zeros.
bool StreamDriver::IoControl(std::uint32_t, std::span<const std::uint8_t>,
                             std::span<std::uint8_t> out) {
    // The flag is not consulted here: clearing it refuses later opens, while requests still
    // succeed.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return true;
}

void StreamDriver::Close() {}

// A device without a table of its own has no names: its codes stay numbers in the trace.
std::string_view StreamDriver::RequestName(std::uint32_t) const {
    return {};
}

std::vector<NamedRequest> StreamDriver::NamedRequests() const {
    return {};
}

} // namespace host
