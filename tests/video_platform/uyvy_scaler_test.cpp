// The display driver's resizer: every output byte against the sampling rule worked out pixel by
// pixel here, for sizes the shuffles handle, sizes they leave partly or wholly to the byte-wise
// way, and rows that end right at the source buffer's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/drivers/uyvy_scaler.h"

namespace {

// The source pixel under the centre of destination pixel `x`.
std::uint32_t Sample(std::uint32_t x, std::uint32_t from, std::uint32_t to) {
    return static_cast<std::uint32_t>((2ull * x + 1) * from / (2ull * to));
}

// Pixel by pixel: the luma of the sampled pixel; the chroma of the group that the pair's first
// pixel comes from.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& source, std::uint32_t pitch,
                                   std::uint32_t width, std::uint32_t height, std::uint32_t toWidth,
                                   std::uint32_t toHeight, std::uint32_t toPitch) {
    std::vector<std::uint8_t> out(std::size_t{toPitch} * toHeight, 0xEE);
    for (std::uint32_t y = 0; y < toHeight; ++y) {
        const std::uint8_t* row = source.data() + std::size_t{Sample(y, height, toHeight)} * pitch;
        for (std::uint32_t x = 0; x < toWidth; x += 2) {
            const std::uint32_t first = Sample(x, width, toWidth);
            const std::uint32_t second = Sample(x + 1, width, toWidth);
            std::uint8_t* group = out.data() + std::size_t{y} * toPitch + std::size_t{x} * 2;
            group[0] = row[first / 2 * 4];
            group[1] = row[first * 2 + 1];
            group[2] = row[first / 2 * 4 + 2];
            group[3] = row[second * 2 + 1];
        }
    }
    return out;
}

TEST(UyvyScaler, EveryOutputByteFollowsTheSamplingRule) {
    struct Case {
        std::uint32_t width, height, toWidth, toHeight;
        std::uint32_t pitchExtra, toPitchExtra; // bytes beyond each row
        bool vectorised;                        // on a processor with SSSE3
    };
    const Case cases[] = {
        {720, 480, 320, 240, 0, 0, true},   // the PIP's channel: 9 groups to 4
        {720, 480, 320, 240, 96, 64, true}, // with row padding on both sides
        {720, 480, 180, 120, 0, 0, false},  // a quarter: four groups spread over 64 bytes
        {720, 480, 800, 480, 0, 0, true},   // enlarged, as the main overlay on the screen
        {640, 480, 720, 576, 0, 8, true},   // enlarged both ways
        {720, 480, 330, 241, 0, 0, false},  // a chunk needing more than two windows
        {640, 480, 724, 241, 0, 0, true},   // a chunk and two groups left for the end of the row
        {722, 3, 14, 1, 0, 0, false},       // a chunk spread over the whole row
        {16, 2, 8, 2, 0, 0, true},          // a row of exactly two windows
        {8, 4, 16, 8, 0, 0, true},          // a row of exactly one window, enlarged
        {6, 2, 8, 2, 0, 0, false},          // a row shorter than a window
        {2048, 4, 2, 1, 0, 0, false},       // one output group from a wide row
        {2048, 2, 2048, 2, 0, 0, true},     // the largest, unscaled
        {1000, 10, 8, 10, 0, 0, false},     // four groups spread over the whole row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight));
        const std::uint32_t pitch = c.width * 2 + c.pitchExtra;
        const std::uint32_t toPitch = c.toWidth * 2 + c.toPitchExtra;
        // The last row ends at the buffer's end, so that a read past it is caught by
        // AddressSanitizer.
        std::vector<std::uint8_t> source(std::size_t{pitch} * (c.height - 1) + c.width * 2);
        for (std::size_t i = 0; i < source.size(); ++i) {
            source[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
        }
        host::UyvyScaler scaler;
        ASSERT_TRUE(scaler.Configure(c.width, c.height, c.toWidth, c.toHeight));
        if (__builtin_cpu_supports("ssse3")) {
            EXPECT_EQ(scaler.Vectorised(), c.vectorised);
        }
        std::vector<std::uint8_t> out(std::size_t{toPitch} * c.toHeight, 0xEE);
        scaler.Scale(source.data(), pitch, out.data(), toPitch);
        const auto expected =
            Expected(source, pitch, c.width, c.height, c.toWidth, c.toHeight, toPitch);
        for (std::uint32_t y = 0; y < c.toHeight; ++y) {
            ASSERT_EQ(std::memcmp(out.data() + std::size_t{y} * toPitch,
                                  expected.data() + std::size_t{y} * toPitch, toPitch),
                      0)
                << "row " << y << " (the padding after each row stays untouched)";
        }
    }
}

TEST(UyvyScaler, RefusesSizesOutsideItsRange) {
    struct Case {
        std::uint32_t width, height, toWidth, toHeight;
    };
    const Case refused[] = {{0, 480, 320, 240},   {721, 480, 320, 240}, {720, 0, 320, 240},
                            {720, 480, 321, 240}, {720, 480, 320, 0},   {2050, 2, 2, 2},
                            {2, 2049, 2, 2}};
    for (const Case& c : refused) {
        host::UyvyScaler scaler;
        EXPECT_FALSE(scaler.Configure(c.width, c.height, c.toWidth, c.toHeight))
            << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight;
    }
}

} // namespace
