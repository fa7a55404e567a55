/*
 * Moves one cursor forward over a span of bytes and decodes little-endian integers, raw byte runs
 * and UTF-16 text from it. Each advance is preceded by a check against Remaining(), which keeps
 * m_offset at or below the size; past it, the subtraction in Remaining() would wrap to a huge
 * count. Text and names are built on ReadU16, and their code units go through WideFromUtf16 to
 * become wide strings.
 */
#include "platform/host/resources/byte_reader.h"

namespace host::resource_detail {

namespace {

constexpr char16_t kOrdinalMarker = 0xFFFF;
constexpr wchar_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

bool ByteReader::ReadU8(std::uint8_t& value) {
    if (Remaining() < 1) {
        return false;
    }
    value = m_bytes[m_offset];
    m_offset += 1;
    return true;
}

bool ByteReader::ReadU16(std::uint16_t& value) {
    if (Remaining() < 2) {
        return false;
    }
    value = static_cast<std::uint16_t>(m_bytes[m_offset] | (m_bytes[m_offset + 1] << 8));
    m_offset += 2;
    return true;
}

bool ByteReader::ReadI16(std::int16_t& value) {
    std::uint16_t raw = 0;
    if (!ReadU16(raw)) {
        return false;
    }
    // Reinterprets the same 16 bits as two's complement, so 0xFFFF becomes -1.
    value = static_cast<std::int16_t>(raw);
    return true;
}

bool ByteReader::ReadU32(std::uint32_t& value) {
    if (Remaining() < 4) {
        return false;
    }
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as a
    // signed int would not fit. Bytes 78 56 34 12 give 0x12345678.
    value = static_cast<std::uint32_t>(m_bytes[m_offset]) |
            static_cast<std::uint32_t>(m_bytes[m_offset + 1]) << 8 |
            static_cast<std::uint32_t>(m_bytes[m_offset + 2]) << 16 |
            static_cast<std::uint32_t>(m_bytes[m_offset + 3]) << 24;
    m_offset += 4;
    return true;
}

bool ByteReader::Skip(std::size_t count) {
    if (Remaining() < count) {
        return false;
    }
    m_offset += count;
    return true;
}

bool ByteReader::ReadBytes(std::size_t count, std::span<const unsigned char>& bytes) {
    if (Remaining() < count) {
        return false;
    }
    // This is a view into the reader's bytes, not a copy, so it is valid only as long as they are.
    bytes = m_bytes.subspan(m_offset, count);
    m_offset += count;
    return true;
}

bool ByteReader::Align(std::size_t alignment) {
    // The alignment must not be zero. At offset 6 with alignment 4 the remainder is 2, so 2 bytes
    // are skipped to reach 8.
    const std::size_t misalignment = m_offset % alignment;
    return misalignment == 0 || Skip(alignment - misalignment);
}

bool ByteReader::ReadString(std::wstring& text) {
    std::u16string units;
    for (;;) {
        std::uint16_t unit = 0;
        if (!ReadU16(unit)) {
            // The text is left untouched here, but the cursor has already moved past the units
            // read.
            return false;
        }
        if (unit == 0) {
            break;
        }
        units.push_back(static_cast<char16_t>(unit));
    }
    text = WideFromUtf16(units);
    return true;
}

bool ByteReader::ReadCountedString(std::size_t count, std::wstring& text) {
    // Dividing what is left avoids the overflow that doubling a large count could cause. With 5
    // bytes left, 2 units pass and 3 fail.
    if (Remaining() / 2 < count) {
        return false;
    }
    std::u16string units(count, u'\0');
    for (auto& unit : units) {
        std::uint16_t raw = 0;
        // The result needs no check, as the test above has made sure that all units are there.
        ReadU16(raw);
        unit = static_cast<char16_t>(raw);
    }
    text = WideFromUtf16(units);
    return true;
}

bool ByteReader::ReadNameOrOrdinal(ResourceId& id) {
    const std::size_t start = m_offset;
    std::uint16_t first = 0;
    if (!ReadU16(first)) {
        return false;
    }
    if (first == kOrdinalMarker) {
        std::uint16_t ordinal = 0;
        if (!ReadU16(ordinal)) {
            return false;
        }
        id = ResourceId(ordinal);
        return true;
    }
    // The unit just read is the first character of the string, or its terminator, so the cursor
    // goes back for ReadString to see it. A lone zero unit gives an empty name, equal to a default
    // ResourceId.
    m_offset = start;
    std::wstring name;
    if (!ReadString(name)) {
        return false;
    }
    id = ResourceId(std::move(name));
    return true;
}

std::wstring WideFromUtf16(std::u16string_view units) {
    std::wstring text;
    text.reserve(units.size());
    if constexpr (sizeof(wchar_t) == 2) {
        text.assign(units.begin(), units.end());
    } else {
        for (std::size_t i = 0; i < units.size(); ++i) {
            const char16_t unit = units[i];
            if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
                const char32_t high = unit - 0xD800u;
                const char32_t low = units[i + 1] - 0xDC00u;
                // Each surrogate carries 10 bits of the code point. D83D DE00 gives 0x3D and
                // 0x200, which combine to 0xF600 and, with 0x10000 added, U+1F600.
                text.push_back(static_cast<wchar_t>(0x10000u + (high << 10 | low)));
                ++i;
            } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
                text.push_back(kReplacementCharacter);
            } else {
                text.push_back(static_cast<wchar_t>(unit));
            }
        }
    }
    return text;
}

} // namespace host::resource_detail
