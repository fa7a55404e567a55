/*
 * Reads the directory of an icon or cursor group and, separately, decodes a single icon bitmap
 * into ARGB pixels. An entry's iconId is what links the two: it names the resource whose bytes go
 * to DecodeIconImage. The decoder settles the header, the palette and the extent of both bitmaps
 * before its pixel loop, which indexes the rows without further checks and relies on that order.
 */
#include "platform/host/resources/icon_group.h"

#include "platform/host/resources/byte_reader.h"

namespace host {

namespace {

constexpr std::uint32_t kBitmapInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;
constexpr int kMaximumIconSide = 256;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Rows of a bitmap are padded to 32 bits.
std::size_t Stride(int width, int bitCount) {
    // Rounds the bits up to whole 32-bit units, then counts 4 bytes for each. A 1-bit row of 33
    // pixels gives (33 + 31) / 32 = 2 units, or 8 bytes.
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
}

// Index of pixel x in a row of 1, 4 or 8 bits per pixel, most significant bits first.
unsigned PaletteIndex(std::span<const unsigned char> row, int x, int bitCount) {
    const auto bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitCount);
    const unsigned byte = row[bit / 8];
    // Works because 1, 4 and 8 divide 8, so a pixel does not straddle two bytes. At 4 bits, pixel
    // 0 is shifted by 4 and pixel 1 by 0; at 1 bit, pixel 10 is in byte 1, shifted by 5.
    const unsigned shift = 8 - static_cast<unsigned>(bitCount) - bit % 8;
    return (byte >> shift) & ((1u << bitCount) - 1);
}

} // namespace

std::optional<IconGroup> ParseIconGroup(std::span<const unsigned char> data) {
    resource_detail::ByteReader reader(data);
    IconGroup group;
    std::uint16_t reserved = 0;
    std::uint16_t count = 0;
    if (!reader.ReadU16(reserved) || !reader.ReadU16(group.type) || !reader.ReadU16(count) ||
        reserved != 0 || (group.type != kIconGroupTypeIcon && group.type != kIconGroupTypeCursor)) {
        return std::nullopt;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        IconGroupEntry entry;
        std::uint8_t entryReserved = 0;
        if (!reader.ReadU8(entry.width) || !reader.ReadU8(entry.height) ||
            !reader.ReadU8(entry.colorCount) || !reader.ReadU8(entryReserved) ||
            !reader.ReadU16(entry.planes) || !reader.ReadU16(entry.bitCount) ||
            !reader.ReadU32(entry.bytesInResource) || !reader.ReadU16(entry.iconId)) {
            return std::nullopt;
        }
        // Width and height stay as stored, so a 256-pixel side is still 0 here.
        group.entries.push_back(entry);
    }
    return group;
}

std::optional<IconImage> DecodeIconImage(std::span<const unsigned char> data) {
    resource_detail::ByteReader reader(data);
    std::uint32_t headerSize = 0;
    std::uint32_t width = 0;
    std::uint32_t doubledHeight = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    // The fields up to colorsUsed take 36 bytes, 12 of them skipped, and the last Skip passes the
    // rest of the header, 4 bytes for a size of 40. The minimum size is tested first, as a smaller
    // one would make headerSize - 36 wrap.
    if (!reader.ReadU32(headerSize) || headerSize < kBitmapInfoHeaderSize ||
        !reader.ReadU32(width) || !reader.ReadU32(doubledHeight) || !reader.ReadU16(planes) ||
        !reader.ReadU16(bitCount) || !reader.ReadU32(compression) || !reader.Skip(12) ||
        !reader.ReadU32(colorsUsed) || !reader.Skip(headerSize - 36)) {
        return std::nullopt;
    }
    // The height counts the colour bitmap and the mask; a negative (top-down) one is no icon.
    const std::uint32_t height = doubledHeight / 2;
    // A 32-pixel icon stores 64. Read as unsigned, a height of -64 halves to 0x7FFFFFE0 and fails
    // the upper limit. The limits also keep the size products below small.
    if (compression != kUncompressed || planes != 1 || width == 0 || width > kMaximumIconSide ||
        height == 0 || height > kMaximumIconSide || doubledHeight % 2 != 0) {
        return std::nullopt;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
        return std::nullopt;
    }

    std::vector<std::uint32_t> palette;
    if (bitCount <= 8) {
        const std::uint32_t fullPalette = 1u << bitCount;
        // Zero stands for a full palette, 16 entries at 4 bits. The check that follows rejects
        // more entries than an index can address.
        const std::uint32_t entries = colorsUsed == 0 ? fullPalette : colorsUsed;
        if (entries > fullPalette) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::uint32_t quad = 0; // blue, green, red, reserved
            if (!reader.ReadU32(quad)) {
                return std::nullopt;
            }
            // Read as little-endian, the quad already has red, green and blue in place: bytes 10
            // 20 30 00 become 0xFF302010. The reserved byte gives way to full alpha.
            palette.push_back(kOpaque | (quad & 0x00FFFFFFu));
        }
    }

    IconImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.bitCount = bitCount;
    const std::size_t colorStride = Stride(image.width, bitCount);
    const std::size_t maskStride = Stride(image.width, 1);
    std::span<const unsigned char> colorBits;
    std::span<const unsigned char> maskBits;
    // The mask directly follows the colour rows, so the two reads must stay in this order. At 32
    // by 32 and 4 bits they take 512 and 128 bytes.
    if (!reader.ReadBytes(colorStride * height, colorBits) ||
        !reader.ReadBytes(maskStride * height, maskBits)) {
        return std::nullopt;
    }

    // Older 32-bit images leave the alpha bytes 0 and rely on the mask alone.
    bool hasAlpha = false;
    if (bitCount == 32) {
        // Rows of 32-bit pixels have no padding, so every fourth byte of the whole block is an
        // alpha byte. A single nonzero one makes the image use its stored alpha throughout.
        for (std::size_t i = 3; i < colorBits.size(); i += 4) {
            hasAlpha = hasAlpha || colorBits[i] != 0;
        }
    }

    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < image.height; ++y) {
        // Bitmaps are stored bottom row first.
        const auto storedRow = static_cast<std::size_t>(image.height - 1 - y);
        // Output row 0 of a 32-row image comes from stored row 31, for the colours and the mask
        // alike.
        const auto row = colorBits.subspan(storedRow * colorStride, colorStride);
        const auto mask = maskBits.subspan(storedRow * maskStride, maskStride);
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t pixel = 0;
            const auto column = static_cast<std::size_t>(x);
            if (bitCount <= 8) {
                const unsigned index = PaletteIndex(row, x, bitCount);
                // A palette may be shorter than the index range; with 10 entries, index 12 becomes
                // opaque black.
                pixel = index < palette.size() ? palette[index] : kOpaque;
            } else if (bitCount == 24) {
                pixel = kOpaque | static_cast<std::uint32_t>(row[column * 3 + 2]) << 16 |
                        static_cast<std::uint32_t>(row[column * 3 + 1]) << 8 | row[column * 3];
            } else {
                const std::uint32_t alpha = hasAlpha ? row[column * 4 + 3] : 0xFFu;
                pixel = alpha << 24 | static_cast<std::uint32_t>(row[column * 4 + 2]) << 16 |
                        static_cast<std::uint32_t>(row[column * 4 + 1]) << 8 | row[column * 4];
            }
            // Applied last, so a set mask bit clears the pixel whatever its colour or alpha.
            if (PaletteIndex(mask, x, 1) != 0) {
                pixel = 0;
            }
            image.pixels[static_cast<std::size_t>(y) * width + column] = pixel;
        }
    }
    return image;
}

} // namespace host
