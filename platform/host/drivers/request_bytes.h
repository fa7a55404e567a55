// What every simulated driver does with the bytes of a request: little-endian 32-bit words read
// from and written into a buffer, and numbers written as hexadecimal for the trace.
#pragma once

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

// "0x" and at least `digits` lower-case hexadecimal digits: Hex(0x2A, 6) is "0x00002a".
inline std::string Hex(std::uint32_t value, int digits = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
    return text;
}

} // namespace host
