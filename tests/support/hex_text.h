// Numbers as the trace and the log write them, for tests that build the records they expect:
// `host::Hex` (request_bytes.h) for "0x2a", `host::HexBytes` (trace.h) for a buffer, and here a
// value's bytes as a request's buffer holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/host/drivers/request_bytes.h"
#include "platform/host/trace.h"

namespace test {

using host::Hex;
using host::HexBytes;

// The low `width` bytes of `value` in memory order (little-endian), as the trace shows a
// request's buffer: MemoryHex(0x1208, 2) is "0812".
inline std::string MemoryHex(std::uint32_t value, std::size_t width = 4) {
    std::uint8_t bytes[4] = {};
    host::WriteWord(bytes, 0, value);
    return HexBytes(std::span<const std::uint8_t>(bytes, width));
}

} // namespace test
