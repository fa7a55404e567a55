// Icons: an icon group lists the images of one icon, each stored as its own icon resource
// (a device-independent bitmap with an AND mask, as in an .ico file).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace host {

inline constexpr std::uint16_t kIconGroupTypeIcon = 1;
inline constexpr std::uint16_t kIconGroupTypeCursor = 2;

struct IconGroupEntry {
    std::uint8_t width = 0;  // 0 stands for 256
    std::uint8_t height = 0; // 0 stands for 256
    std::uint8_t colorCount = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInResource = 0;
    std::uint16_t iconId = 0; // name of the icon resource holding the image
};

struct IconGroup {
    std::uint16_t type = 0;
    std::vector<IconGroupEntry> entries;
};

// Empty result when the header is not that of an icon or cursor group or the entries it
// counts run past the end of the data.
std::optional<IconGroup> ParseIconGroup(std::span<const unsigned char> data);

// One icon image decoded to 0xAARRGGBB pixels, top row first; transparent pixels (AND mask set)
// are 0.
struct IconImage {
    int width = 0;
    int height = 0;
    std::uint16_t bitCount = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Decodes the uncompressed 1, 4, 8, 24 and 32 bits-per-pixel images that icon resources hold.
// Empty result for any other format or when the bitmaps run past the end of the data.
std::optional<IconImage> DecodeIconImage(std::span<const unsigned char> data);

} // namespace host
