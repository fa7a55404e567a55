// String tables: the strings of a module are stored in blocks of 16, block n holding the ids
// 16 * (n - 1) to 16 * (n - 1) + 15, each string counted and without terminator. An empty
// string is a string that does not exist.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/host/resources/res_file.h"

namespace host {

inline constexpr std::size_t kStringsPerBlock = 16;

using StringBlock = std::array<std::wstring, kStringsPerBlock>;

// The name of the string-table record that holds `stringId`.
constexpr std::uint16_t StringBlockId(std::uint16_t stringId) {
    return static_cast<std::uint16_t>(stringId / kStringsPerBlock + 1);
}

// Empty result when a count runs past the end of the data or the block has fewer than 16
// strings.
std::optional<StringBlock> ParseStringBlock(std::span<const unsigned char> data);

// The string with that id, empty when the module has none (no block, or an empty string) or its
// block is malformed.
std::wstring LoadResourceString(const ResourceFile& file, std::uint16_t stringId);

} // namespace host
