// What every simulated driver does with the bytes of a request: little-endian 32-bit words read
// from and written into a buffer, and numbers written as hexadecimal for the trace (the one
// `Hex` of the platform: drivers, DirectDraw, the kernel's requests and the HAL use it).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

// The word at `offset`; the caller has checked that four bytes are there.
inline std::uint32_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset = 0) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

// Writes `value` at `offset`; the caller has checked that four bytes are there.
inline void WriteWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// "0x" and at least `digits` lower-case hexadecimal digits: Hex(0x2A, 6) is "0x00002a", Hex(0u)
// "0x0". Unsigned only, so that no negative number turns into a long run of f's by surprise.
template <std::unsigned_integral T>
std::string Hex(T value, int digits = 0) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace host
