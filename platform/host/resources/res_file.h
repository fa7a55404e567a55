// The resources of a module, read from the image of a 32-bit .res file: what the platform's
// FindResource and LoadResource look up and hand out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/resources/resource_id.h"

namespace host {

// Resource type ordinals.
inline constexpr std::uint16_t kResourceTypeCursor = 1;
inline constexpr std::uint16_t kResourceTypeBitmap = 2;
inline constexpr std::uint16_t kResourceTypeIcon = 3;
inline constexpr std::uint16_t kResourceTypeMenu = 4;
inline constexpr std::uint16_t kResourceTypeDialog = 5;
inline constexpr std::uint16_t kResourceTypeString = 6;
inline constexpr std::uint16_t kResourceTypeAccelerator = 9;
inline constexpr std::uint16_t kResourceTypeRcData = 10;
inline constexpr std::uint16_t kResourceTypeGroupCursor = 12;
inline constexpr std::uint16_t kResourceTypeGroupIcon = 14;
inline constexpr std::uint16_t kResourceTypeVersion = 16;

// One record of the file. `data` lies inside the image the file was parsed from.
struct ResourceRecord {
    ResourceId type;
    ResourceId name;
    std::uint32_t dataVersion = 0;
    std::uint16_t memoryFlags = 0;
    std::uint16_t language = 0;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
    std::span<const unsigned char> data;
};

// The store does not copy the image: records point into it, so a loaded resource is the very
// bytes the resource compiler wrote (at the same 4-byte alignment within the image). The image
// must outlive the store; the module's embedded image lives for the whole process.
class ResourceFile {
public:
    // Empty result when a record header is truncated or malformed or a record's data runs past
    // the end of the image. The empty record that opens every .res file is skipped.
    static std::optional<ResourceFile> Parse(std::span<const unsigned char> image);

    // In file order.
    const std::vector<ResourceRecord>& Records() const { return m_records; }

    // The first record of that type and name, in whatever language; null when there is none.
    // Ordinals match exactly, strings without regard to ASCII case, as the resource compiler
    // stores names in upper case while callers may not.
    const ResourceRecord* Find(const ResourceId& type, const ResourceId& name) const;
    // The data of Find's record, or an empty span when there is none.
    std::span<const unsigned char> FindData(const ResourceId& type, const ResourceId& name) const;

private:
    std::vector<ResourceRecord> m_records;
};

} // namespace host
