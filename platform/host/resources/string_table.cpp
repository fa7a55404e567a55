/*
 * Finds a string by its id by decoding the whole block that holds it, since counted strings can be
 * located only by walking from the first.
 */
#include "platform/host/resources/string_table.h"

#include "platform/host/resources/byte_reader.h"

namespace host {

std::optional<StringBlock> ParseStringBlock(std::span<const unsigned char> data) {
    resource_detail::ByteReader reader(data);
    StringBlock block;
    for (auto& text : block) {
        std::uint16_t length = 0;
        if (!reader.ReadU16(length) || !reader.ReadCountedString(length, text)) {
            return std::nullopt;
        }
    }
    return block;
}

std::wstring LoadResourceString(const ResourceFile& file, std::uint16_t stringId) {
    const auto data = file.FindData(kResourceTypeString, StringBlockId(stringId));
    if (data.empty()) {
        return {};
    }
    auto block = ParseStringBlock(data);
    if (!block) {
        return {};
    }
    // Id 35 lies in block 35 / 16 + 1 = 3, at index 35 % 16 = 3.
    return std::move((*block)[stringId % kStringsPerBlock]);
}

} // namespace host
