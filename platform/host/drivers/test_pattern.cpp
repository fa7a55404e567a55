#include "platform/host/drivers/test_pattern.h"

#include <cstring>

namespace host {

namespace {

// Full-intensity bars in studio range, left to right.
constexpr TestPattern::Yuv kBars[8] = {
    {235, 128, 128}, // white
    {210, 16, 146},  // yellow
    {170, 166, 16},  // cyan
    {145, 54, 34},   // green
    {106, 202, 222}, // magenta
    {81, 90, 240},   // red
    {41, 240, 110},  // blue
    {16, 128, 128},  // black
};
constexpr std::uint32_t kBarWidth = TestPattern::kWidth / 8; // 90, even: no group straddles
constexpr TestPattern::Yuv kBand = {16, 128, 128};
// Grey differs from every bar, so the square shows on each of them.
constexpr TestPattern::Yuv kSquare = {128, 128, 128};
constexpr TestPattern::Yuv kDigit = {235, 128, 128};

constexpr std::uint32_t kGlyphColumns = 5;
constexpr std::uint32_t kGlyphRows = 7;
constexpr std::uint32_t kDigitAdvance = (kGlyphColumns + 1) * TestPattern::kDigitScale;
// 5 x 7 digits, one row a byte, the leftmost dot in bit 4.
constexpr std::uint8_t kGlyphs[10][kGlyphRows] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

std::uint32_t PackGroup(TestPattern::Yuv colour) {
    const std::uint8_t bytes[4] = {colour.u, colour.y, colour.v, colour.y};
    std::uint32_t group = 0;
    std::memcpy(&group, bytes, sizeof group);
    return group;
}

std::uint8_t Invert(std::uint8_t value) {
    return static_cast<std::uint8_t>(255 - value);
}

} // namespace

TestPattern::TestPattern() {
    BuildRows();
}

void TestPattern::SetControls(const PictureControls& controls) {
    controls_ = controls;
    BuildRows();
}

TestPattern::Yuv TestPattern::BarColour(std::uint32_t index) {
    return kBars[index % 8];
}

TestPattern::Yuv TestPattern::ApplyToColour(const PictureControls& controls, Yuv colour) {
    const bool bright = colour.y > 128;
    switch (controls.specialEffect) {
    case 1: // monochrome
        return {colour.y, 128, 128};
    case 2: // sepia: the grey picture tinted brown
        return {colour.y, 108, 148};
    case 3: // negative
        return {Invert(colour.y), Invert(colour.u), Invert(colour.v)};
    case 4: // solarisation, colour left alone
        return {bright ? Invert(colour.y) : colour.y, colour.u, colour.v};
    case 5: // solarisation of colour too
        return bright ? Yuv{Invert(colour.y), Invert(colour.u), Invert(colour.v)} : colour;
    default:
        return colour;
    }
}

std::uint32_t TestPattern::SquareLeft(std::uint32_t frameNumber) {
    // Back and forth across the picture: a triangle wave over the free width.
    constexpr std::uint32_t kTravel = (kWidth - kSquareSide) / kSquareStep; // steps one way
    const std::uint32_t phase = frameNumber % (2 * kTravel);
    const std::uint32_t step = phase < kTravel ? phase : 2 * kTravel - phase;
    return step * kSquareStep;
}

std::uint32_t TestPattern::Mirrored(std::uint32_t left, std::uint32_t width) const {
    return controls_.mirrorColumns ? kWidth - left - width : left;
}

void TestPattern::FillSpan(std::uint8_t* row, std::uint32_t left, std::uint32_t width,
                           std::uint32_t group) const {
    std::uint8_t* at = row + std::size_t{left} * 2;
    for (std::uint32_t x = 0; x < width; x += 2, at += 4) {
        std::memcpy(at, &group, 4);
    }
}

void TestPattern::BuildRows() {
    for (std::uint32_t x = 0; x < kWidth; x += 2) {
        const std::uint32_t seen = controls_.mirrorColumns ? kWidth - 1 - x : x;
        const std::uint32_t bar = PackGroup(ApplyToColour(controls_, kBars[seen / kBarWidth]));
        std::memcpy(barRow_.data() + std::size_t{x} * 2, &bar, 4);
    }
    FillSpan(bandRow_.data(), 0, kWidth, PackGroup(ApplyToColour(controls_, kBand)));
    squareGroup_ = PackGroup(ApplyToColour(controls_, kSquare));
    digitGroup_ = PackGroup(ApplyToColour(controls_, kDigit));
}

void TestPattern::Render(std::uint8_t* frame, std::uint32_t frameNumber) const {
    // The digits of the frame number, most significant first.
    std::uint8_t digits[10];
    std::uint32_t count = 0;
    std::uint32_t rest = frameNumber;
    do {
        digits[9 - count++] = static_cast<std::uint8_t>(rest % 10);
        rest /= 10;
    } while (rest != 0);
    const std::uint8_t* first = digits + (10 - count);
    const std::uint32_t squareLeft = Mirrored(SquareLeft(frameNumber), kSquareSide);

    for (std::uint32_t r = 0; r < kHeight; ++r) {
        const std::uint32_t shownAt = controls_.mirrorRows ? kHeight - 1 - r : r;
        std::uint8_t* row = frame + std::size_t{shownAt} * kPitch;
        std::memcpy(row, r < kBarRows ? barRow_.data() : bandRow_.data(), kPitch);
        if (r >= kSquareTop && r < kSquareTop + kSquareSide) {
            FillSpan(row, squareLeft, kSquareSide, squareGroup_);
        }
        if (r >= kDigitsTop && r < kDigitsTop + kGlyphRows * kDigitScale) {
            const std::uint32_t glyphRow = (r - kDigitsTop) / kDigitScale;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint8_t bits = kGlyphs[first[i]][glyphRow];
                for (std::uint32_t c = 0; c < kGlyphColumns; ++c) {
                    if ((bits >> (kGlyphColumns - 1 - c)) & 1) {
                        const std::uint32_t left =
                            kDigitsLeft + i * kDigitAdvance + c * kDigitScale;
                        FillSpan(row, Mirrored(left, kDigitScale), kDigitScale, digitGroup_);
                    }
                }
            }
        }
    }
}

} // namespace host
