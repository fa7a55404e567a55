#include "platform/host/drivers/display_driver.h"

#include <algorithm>

namespace host {

DisplayDriver::DisplayDriver() {
    settings_.Add(
        "escape_result", INT32_MIN, INT32_MAX, "the answer to every escape",
        [this](std::int64_t value) {
            std::lock_guard guard(lock_);
            escapeResult_ = static_cast<int>(value);
        },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{escapeResult_};
        });
}

void DisplayDriver::Reset() {
    std::lock_guard guard(lock_);
    escapeResult_ = 1;
}

int DisplayDriver::Escape(std::uint32_t, std::span<const std::uint8_t>,
                          std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    std::lock_guard guard(lock_);
    return escapeResult_;
}

} // namespace host
