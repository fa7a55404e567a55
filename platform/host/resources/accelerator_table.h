// Accelerator tables: 8-byte entries of flags, key and command, the last one flagged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace host {

// Flag bits of an entry.
inline constexpr std::uint16_t kAcceleratorVirtualKey = 0x01; // else a character code
inline constexpr std::uint16_t kAcceleratorNoInvert = 0x02;   // the menu is not highlighted
inline constexpr std::uint16_t kAcceleratorShift = 0x04;
inline constexpr std::uint16_t kAcceleratorControl = 0x08;
inline constexpr std::uint16_t kAcceleratorAlt = 0x10;
inline constexpr std::uint16_t kAcceleratorLastEntry = 0x80;

struct Accelerator {
    std::uint16_t flags = 0; // as stored, the last-entry bit included
    std::uint16_t key = 0;
    std::uint16_t command = 0;

    bool operator==(const Accelerator&) const = default;
};

// The entries up to and including the one flagged last; anything after it is ignored. Empty
// result when no entry is flagged last before the data ends.
std::optional<std::vector<Accelerator>> ParseAcceleratorTable(std::span<const unsigned char> data);

} // namespace host
