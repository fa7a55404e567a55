// The display driver's resizer: scales a UYVY picture into another size, the way the phone's
// hardware resizer does for the video path. Nearest sample, taken at the centre of each
// destination pixel; colour follows the group of two pixels the first of the pair comes from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Four output groups (16 bytes) at a time: each byte picked from one of two 16-byte windows of
// the source row by a fixed shuffle, worked out once per configuration. For 720 to 320, every
// chunk is the same pattern over the next 9 source groups.
struct UyvyShuffleChunk {
    std::uint16_t windowA; // byte offsets of the windows in the source row
    std::uint16_t windowB;
    std::uint8_t fromA[16]; // per output byte its index in window A, or 0x80 for none
    std::uint8_t fromB[16];
};

class UyvyScaler {
public:
    // Widths are even (two pixels share one U and one V), every side from 2 (width) or 1 (height)
    // up to this.
    static constexpr std::uint32_t kMaxSide = 2048;

    // False, and nothing configured, for sizes outside the ranges above. Builds the column
    // tables, so that scaling a frame allocates nothing.
    bool Configure(std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                   std::uint32_t destinationWidth, std::uint32_t destinationHeight);

    // Pitches are in bytes and at least the row's width times 2.
    void Scale(const std::uint8_t* source, std::uint32_t sourcePitch, std::uint8_t* destination,
               std::uint32_t destinationPitch) const;

    std::uint32_t SourceWidth() const { return sourceWidth_; }
    std::uint32_t SourceHeight() const { return sourceHeight_; }
    std::uint32_t DestinationWidth() const { return destinationWidth_; }
    std::uint32_t DestinationHeight() const { return destinationHeight_; }

    // The source pixel that destination pixel `x` (or row `y`) samples.
    static std::uint32_t SampleOf(std::uint32_t x, std::uint32_t sourceSide,
                                  std::uint32_t destinationSide);

    // Whether Scale uses the processor's byte shuffles (SSSE3) for this configuration.
    bool Vectorised() const { return !chunks_.empty(); }

private:
    struct Group {
        std::uint16_t colour; // byte offset of the U of the group that colours the pair
        std::uint16_t luma0;  // byte offsets of the two Y samples
        std::uint16_t luma1;
    };
    std::uint32_t sourceWidth_ = 0;
    std::uint32_t sourceHeight_ = 0;
    std::uint32_t destinationWidth_ = 0;
    std::uint32_t destinationHeight_ = 0;
    void PlanChunks();
    void ScaleRowScalar(const std::uint8_t* in, std::uint8_t* out, std::size_t first) const;

    std::vector<Group> groups_;
    std::vector<UyvyShuffleChunk> chunks_; // empty: every group the scalar way
    std::vector<std::uint32_t> rows_;
};

} // namespace host
