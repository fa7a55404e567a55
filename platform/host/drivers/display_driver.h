// The display driver, as far as the program reaches it: escapes through the screen's device
// context.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>

#include "platform/host/drivers/settings.h"

namespace host {

class DisplayDriver {
public:
    DisplayDriver();
    virtual ~DisplayDriver() = default;
    DisplayDriver(const DisplayDriver&) = delete;
    DisplayDriver& operator=(const DisplayDriver&) = delete;

    Settings& GetSettings() { return settings_; }
    virtual void Reset();
    // The driver's integer answer to one escape; `out` is the caller's whole output buffer.
    virtual int Escape(std::uint32_t code, std::span<const std::uint8_t> in,
                       std::span<std::uint8_t> out);

protected:
    std::mutex lock_;
    // Until each escape has its behaviour, the driver answers every one with this (1: done).
    int escapeResult_ = 1;

private:
    Settings settings_;
};

} // namespace host
