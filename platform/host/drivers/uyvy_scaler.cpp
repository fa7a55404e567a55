#include "platform/host/drivers/uyvy_scaler.h"

#include <bit>
#include <cstring>

namespace host {

// Groups are moved as 32-bit words in memory order.
static_assert(std::endian::native == std::endian::little);

std::uint32_t UyvyScaler::SampleOf(std::uint32_t x, std::uint32_t sourceSide,
                                   std::uint32_t destinationSide) {
    // (x + 1/2) * source / destination, rounded down: the source pixel under the centre.
    return static_cast<std::uint32_t>((std::uint64_t{2} * x + 1) * sourceSide /
                                      (std::uint64_t{2} * destinationSide));
}

bool UyvyScaler::Configure(std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                           std::uint32_t destinationWidth, std::uint32_t destinationHeight) {
    auto width = [](std::uint32_t w) { return w >= 2 && w <= kMaxSide && w % 2 == 0; };
    auto height = [](std::uint32_t h) { return h >= 1 && h <= kMaxSide; };
    if (!width(sourceWidth) || !width(destinationWidth) || !height(sourceHeight) ||
        !height(destinationHeight)) {
        return false;
    }
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    destinationWidth_ = destinationWidth;
    destinationHeight_ = destinationHeight;
    groups_.resize(destinationWidth / 2);
    for (std::uint32_t g = 0; g < groups_.size(); ++g) {
        const std::uint32_t first = SampleOf(2 * g, sourceWidth, destinationWidth);
        const std::uint32_t second = SampleOf(2 * g + 1, sourceWidth, destinationWidth);
        groups_[g] = Group{static_cast<std::uint16_t>(first / 2 * 4),
                           static_cast<std::uint16_t>(first * 2 + 1),
                           static_cast<std::uint16_t>(second * 2 + 1)};
    }
    rows_.resize(destinationHeight);
    for (std::uint32_t y = 0; y < destinationHeight; ++y) {
        rows_[y] = SampleOf(y, sourceHeight, destinationHeight);
    }
    return true;
}

void UyvyScaler::Scale(const std::uint8_t* source, std::uint32_t sourcePitch,
                       std::uint8_t* destination, std::uint32_t destinationPitch) const {
    const Group* const groups = groups_.data();
    const std::size_t count = groups_.size();
    for (std::uint32_t y = 0; y < destinationHeight_; ++y) {
        const std::uint8_t* __restrict in = source + std::size_t{rows_[y]} * sourcePitch;
        std::uint8_t* __restrict out = destination + std::size_t{y} * destinationPitch;
        for (std::size_t g = 0; g < count; ++g) {
            const Group& group = groups[g];
            // The colour group's word with its two Y bytes replaced: U Y0 V Y1 in memory order.
            std::uint32_t word;
            std::memcpy(&word, in + group.colour, 4);
            word = (word & 0x00FF00FFu) | (std::uint32_t{in[group.luma0]} << 8) |
                   (std::uint32_t{in[group.luma1]} << 24);
            std::memcpy(out + 4 * g, &word, 4);
        }
    }
}

} // namespace host
