#include "platform/host/resources/res_file.h"

#include <algorithm>

#include "platform/host/resources/byte_reader.h"

namespace host {

namespace {

// DataSize, HeaderSize, the two shortest names (two ordinals) and the fixed fields after them.
constexpr std::uint32_t kMinimumHeaderSize = 8 + 4 + 4 + 16;

wchar_t AsciiUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c;
}

bool SameId(const ResourceId& a, const ResourceId& b) {
    if (a.IsOrdinal() || b.IsOrdinal()) {
        return a == b;
    }
    return std::ranges::equal(a.Name(), b.Name(),
                              [](wchar_t x, wchar_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// Reads one record starting at the reader's offset and leaves the reader at the next one.
bool ReadRecord(std::span<const unsigned char> image, resource_detail::ByteReader& reader,
                ResourceRecord& record) {
    const std::size_t start = reader.Offset();
    std::uint32_t dataSize = 0;
    std::uint32_t headerSize = 0;
    if (!reader.ReadU32(dataSize) || !reader.ReadU32(headerSize) ||
        headerSize < kMinimumHeaderSize || headerSize > reader.Remaining() + 8) {
        return false;
    }
    // The names and fixed fields must lie inside the header that HeaderSize announces.
    resource_detail::ByteReader header(image.subspan(start, headerSize));
    if (!header.Skip(8) || !header.ReadNameOrOrdinal(record.type) ||
        !header.ReadNameOrOrdinal(record.name) || !header.Align(4) ||
        !header.ReadU32(record.dataVersion) || !header.ReadU16(record.memoryFlags) ||
        !header.ReadU16(record.language) || !header.ReadU32(record.version) ||
        !header.ReadU32(record.characteristics)) {
        return false;
    }
    if (!reader.Skip(headerSize - 8) || !reader.ReadBytes(dataSize, record.data)) {
        return false;
    }
    // The next record starts on a 4-byte boundary; the last one may end the image unpadded.
    if (!reader.Align(4)) {
        reader.Skip(reader.Remaining());
    }
    return true;
}

} // namespace

std::optional<ResourceFile> ResourceFile::Parse(std::span<const unsigned char> image) {
    ResourceFile file;
    resource_detail::ByteReader reader(image);
    while (reader.Remaining() > 0) {
        ResourceRecord record;
        if (!ReadRecord(image, reader, record)) {
            return std::nullopt;
        }
        const bool isFileMarker = record.type.IsOrdinal() && record.type.Ordinal() == 0 &&
                                  record.name.IsOrdinal() && record.name.Ordinal() == 0 &&
                                  record.data.empty();
        if (!isFileMarker) {
            file.m_records.push_back(std::move(record));
        }
    }
    return file;
}

const ResourceRecord* ResourceFile::Find(const ResourceId& type, const ResourceId& name) const {
    const auto found = std::ranges::find_if(m_records, [&](const ResourceRecord& record) {
        return SameId(record.type, type) && SameId(record.name, name);
    });
    return found == m_records.end() ? nullptr : &*found;
}

std::span<const unsigned char> ResourceFile::FindData(const ResourceId& type,
                                                      const ResourceId& name) const {
    const ResourceRecord* record = Find(type, name);
    return record ? record->data : std::span<const unsigned char>{};
}

} // namespace host
