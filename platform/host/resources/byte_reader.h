// Bounded little-endian reading of resource bytes. Every read checks what is left, so that a
// truncated or malformed resource makes its parser fail instead of reading past the end.
// Internal to the resource parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/resources/resource_id.h"

namespace host::resource_detail {

class ByteReader {
public:
    explicit ByteReader(std::span<const unsigned char> bytes) : m_bytes(bytes) {}

    std::size_t Offset() const { return m_offset; }
    std::size_t Remaining() const { return m_bytes.size() - m_offset; }

    bool ReadU8(std::uint8_t& value);
    bool ReadU16(std::uint16_t& value);
    bool ReadI16(std::int16_t& value);
    bool ReadU32(std::uint32_t& value);
    bool Skip(std::size_t count);
    bool ReadBytes(std::size_t count, std::span<const unsigned char>& bytes);
    // Moves to the next multiple of `alignment` counted from the start of the bytes; fails when
    // that lies beyond the end.
    bool Align(std::size_t alignment);
    // A zero-terminated UTF-16 string; the terminator is consumed.
    bool ReadString(std::wstring& text);
    // `count` UTF-16 code units without terminator.
    bool ReadCountedString(std::size_t count, std::wstring& text);
    // 0xFFFF followed by an ordinal, or a zero-terminated string.
    bool ReadNameOrOrdinal(ResourceId& id);

private:
    std::span<const unsigned char> m_bytes;
    std::size_t m_offset = 0;
};

// Wide text of UTF-16 code units: pairs of surrogates become one character, a lone surrogate
// becomes U+FFFD.
std::wstring WideFromUtf16(std::u16string_view units);

} // namespace host::resource_detail
