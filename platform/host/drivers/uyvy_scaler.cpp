/*
 * Resizes UYVY pictures by picking the nearest source pixel, without blending. Configure does the
 * arithmetic once, turning a pair of sizes into byte offsets for each output pair of pixels, a
 * source row for each output row and, where the processor and the sizes allow, 16-byte shuffle
 * plans. Scale then only follows those tables, so it relies on the last successful Configure and
 * on buffers that match its sizes. In each row the shuffles go first and the scalar loop finishes
 * what they leave.
 */
#include "platform/host/drivers/uyvy_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVIX_SCALER_SSSE3 1
#endif

namespace host {

// Groups are moved as 32-bit words in memory order.
static_assert(std::endian::native == std::endian::little);

// From 720 to 480, x = 1 gives 3 * 720 / 960 = 2 and the last, x = 479, gives 719. As 2x + 1 stays
// below twice the destination side, the result is always inside the source. The 64-bit product
// cannot overflow.
std::uint32_t UyvyScaler::SampleOf(std::uint32_t x, std::uint32_t sourceSide,
                                   std::uint32_t destinationSide) {
    // (x + 1/2) * source / destination, rounded down: the source pixel under the centre.
    return static_cast<std::uint32_t>((std::uint64_t{2} * x + 1) * sourceSide /
                                      (std::uint64_t{2} * destinationSide));
}

bool UyvyScaler::Configure(std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                           std::uint32_t destinationWidth, std::uint32_t destinationHeight) {
    // Two pixels share one colour group, so widths must be even; heights need not be.
    auto width = [](std::uint32_t w) { return w >= 2 && w <= kMaxSide && w % 2 == 0; };
    auto height = [](std::uint32_t h) { return h >= 1 && h <= kMaxSide; };
    // Everything is checked before a member changes, so a refused size leaves the previous plan
    // working.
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
        // Colour comes from the first pixel's group alone. From 720 to 480, group 1 samples pixels
        // 3 and 5: colour at byte 4, lumas at 7 and 11. Offsets reach 2 * sourceWidth - 1, so 16
        // bits suffice only for widths up to 32768.
        groups_[g] = Group{static_cast<std::uint16_t>(first / 2 * 4),
                           static_cast<std::uint16_t>(first * 2 + 1),
                           static_cast<std::uint16_t>(second * 2 + 1)};
    }
    // Reads groups_ and sourceWidth_, so it must follow both.
    PlanChunks();
    rows_.resize(destinationHeight);
    for (std::uint32_t y = 0; y < destinationHeight; ++y) {
        rows_[y] = SampleOf(y, sourceHeight, destinationHeight);
    }
    return true;
}

namespace {

#if QUORVIX_SCALER_SSSE3
bool HasShuffles() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

void UyvyScaler::PlanChunks() {
    // Cleared first, so that each early return below leaves no chunks, which Scale takes as scalar
    // only.
    chunks_.clear();
#if QUORVIX_SCALER_SSSE3
    const std::size_t rowBytes = std::size_t{sourceWidth_} * 2;
    // A shorter row cannot fill a 16-byte load, and rowBytes - 16 would wrap round.
    if (!HasShuffles() || rowBytes < 16) {
        return;
    }
    // Rounded down: up to three last groups stay with the scalar loop.
    const std::size_t count = groups_.size() / 4;
    std::vector<UyvyShuffleChunk> chunks(count);
    for (std::size_t c = 0; c < count; ++c) {
        // The source byte of each of the 16 output bytes: U Y0 V Y1 per group.
        std::size_t from[16];
        for (std::size_t g = 0; g < 4; ++g) {
            const Group& group = groups_[4 * c + g];
            from[4 * g] = group.colour;
            from[4 * g + 1] = group.luma0;
            from[4 * g + 2] = group.colour + 2u;
            from[4 * g + 3] = group.luma1;
        }
        // Window A from the lowest byte, window B from the lowest byte A does not hold; both
        // moved back where they would reach past the row (they then still hold what they must).
        const std::size_t lowest = *std::min_element(std::begin(from), std::end(from));
        const std::size_t a = std::min(lowest, rowBytes - 16);
        // If window A holds everything, B falls on the same place: still a valid load, though
        // nothing is picked from it.
        std::size_t restLowest = a;
        bool rest = false;
        for (std::size_t k = 0; k < 16; ++k) {
            if (from[k] >= a + 16 && (!rest || from[k] < restLowest)) {
                restLowest = from[k];
                rest = true;
            }
        }
        // From 720 to 480 the first chunk needs bytes 0 to 23, so A starts at 0 and B at 16; byte
        // 17 is then index 1 of B.
        const std::size_t b = std::min(restLowest, rowBytes - 16);
        UyvyShuffleChunk& chunk = chunks[c];
        chunk.windowA = static_cast<std::uint16_t>(a);
        chunk.windowB = static_cast<std::uint16_t>(b);
        for (std::size_t k = 0; k < 16; ++k) {
            // An index with its top bit set makes the shuffle write zero, so each output byte
            // comes from one window and the other adds nothing.
            chunk.fromA[k] = 0x80;
            chunk.fromB[k] = 0x80;
            if (from[k] < a + 16) {
                chunk.fromA[k] = static_cast<std::uint8_t>(from[k] - a);
            } else if (from[k] >= b && from[k] < b + 16) {
                chunk.fromB[k] = static_cast<std::uint8_t>(from[k] - b);
            } else {
                // From 720 to 180 the first chunk needs bytes 4 to 61, but the windows end at 35.
                // The plan so far is local and is dropped.
                return; // a pattern spread wider than two windows: the scalar way throughout
            }
        }
    }
    chunks_ = std::move(chunks);
#endif
}

// Groups from `first` to the end of the row, one at a time.
void UyvyScaler::ScaleRowScalar(const std::uint8_t* in, std::uint8_t* out,
                                std::size_t first) const {
    const Group* const groups = groups_.data();
    const std::size_t count = groups_.size();
    for (std::size_t g = first; g < count; ++g) {
        const Group& group = groups[g];
        // The colour group's word with its two Y bytes replaced: U Y0 V Y1 in memory order.
        std::uint32_t word;
        std::memcpy(&word, in + group.colour, 4);
        // The mask keeps U and V, bytes 0 and 2 of the little-endian word; the lumas go into bytes
        // 1 and 3.
        word = (word & 0x00FF00FFu) | (std::uint32_t{in[group.luma0]} << 8) |
               (std::uint32_t{in[group.luma1]} << 24);
        std::memcpy(out + 4 * g, &word, 4);
    }
}

#if QUORVIX_SCALER_SSSE3
namespace {

__attribute__((target("ssse3"))) void ShuffleRow(const std::uint8_t* in, std::uint8_t* out,
                                                 const UyvyShuffleChunk* chunks,
                                                 std::size_t count) {
    for (std::size_t c = 0; c < count; ++c) {
        const UyvyShuffleChunk& chunk = chunks[c];
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + chunk.windowA));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + chunk.windowB));
        const __m128i fromA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk.fromA));
        const __m128i fromB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk.fromB));
        // The index tables never pick the same output byte twice, so OR merges the halves.
        const __m128i picked = _mm_or_si128(_mm_shuffle_epi8(a, fromA), _mm_shuffle_epi8(b, fromB));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * c), picked);
    }
}

} // namespace
#endif

// Pitches are in bytes and may exceed the pixels' width; the padding after each output row is not
// written.
void UyvyScaler::Scale(const std::uint8_t* source, std::uint32_t sourcePitch,
                       std::uint8_t* destination, std::uint32_t destinationPitch) const {
    for (std::uint32_t y = 0; y < destinationHeight_; ++y) {
        const std::uint8_t* in = source + std::size_t{rows_[y]} * sourcePitch;
        std::uint8_t* out = destination + std::size_t{y} * destinationPitch;
        std::size_t done = 0;
#if QUORVIX_SCALER_SSSE3
        if (!chunks_.empty()) {
            ShuffleRow(in, out, chunks_.data(), chunks_.size());
            // Counted in groups, four to a chunk: a 20-pixel row has 10 groups, so two chunks do 8
            // and the scalar loop starts at group 8.
            done = chunks_.size() * 4;
        }
#endif
        ScaleRowScalar(in, out, done);
    }
}

} // namespace host
