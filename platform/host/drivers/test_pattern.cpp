#include "platform/host/drivers/test_pattern.h"

#include <algorithm>
#include <cmath>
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

// Luma in studio range: black at 16, white 219 above it.
constexpr int kBlack = 16;
constexpr int kLumaRange = 219;
// The target at which the automatic exposure gives the picture as drawn.
constexpr int kNeutralTarget = 60;
// With the automatic white balance off the sensor keeps its daylight balance, and the simulated
// scene is lit warmer than daylight: a little less blue, a little more red.
constexpr int kWarmCast = 12;
// Noise-reduction contrast hides the shadows' noise: the darkest eighth becomes black.
constexpr double kNoiseFloor = 0.125;

std::uint32_t PackGroup(TestPattern::Yuv colour) {
    const std::uint8_t bytes[4] = {colour.u, colour.y, colour.v, colour.y};
    std::uint32_t group = 0;
    std::memcpy(&group, bytes, sizeof group);
    return group;
}

std::uint8_t Invert(std::uint8_t value) {
    return static_cast<std::uint8_t>(255 - value);
}

std::uint8_t ClampByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The gamma curves' exponents on the luma's place between black and white; 0 for none.
double GammaExponent(std::uint8_t gamma) {
    switch (gamma) {
    case 1:
        return 0.56;
    case 2:
        return 0.45;
    case 3:
        return 1.6; // the user table, as it comes: a curve for a brighter display
    default:
        return 0.0;
    }
}

double ContrastCurve(std::uint8_t contrast, double place) {
    if (contrast == 3 && place < kNoiseFloor) {
        return 0.0;
    }
    const double slope = contrast == 2 ? 1.75 : 1.25;
    return 0.5 + slope * (place - 0.5);
}

// Exposure, gamma and contrast. Each acts only when it is not neutral, so that the plain
// picture comes out exactly as drawn.
std::uint8_t ToneMapped(const PictureControls& controls, std::uint8_t luma) {
    const bool exposed = controls.autoExposure && controls.brightnessTarget != kNeutralTarget;
    const double exponent = GammaExponent(controls.gamma);
    const bool gammaCurve = exponent > 0.0;
    const bool contrastCurve = controls.contrast >= 1 && controls.contrast <= 3;
    if (!exposed && !gammaCurve && !contrastCurve) {
        return luma;
    }
    double place = static_cast<double>(luma - kBlack) / kLumaRange;
    if (exposed) {
        place = place * controls.brightnessTarget / kNeutralTarget;
    }
    place = std::clamp(place, 0.0, 1.0); // the sensor saturates at white
    if (gammaCurve) {
        place = std::pow(place, exponent);
    }
    if (contrastCurve) {
        place = std::clamp(ContrastCurve(controls.contrast, place), 0.0, 1.0);
    }
    return static_cast<std::uint8_t>(std::lround(kBlack + kLumaRange * place));
}

std::uint8_t Saturated(std::uint8_t chroma, std::uint8_t saturation, int cast) {
    return ClampByte(128 + (chroma - 128) * saturation / 128 + cast);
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
    const int cast = controls.autoWhiteBalance ? 0 : kWarmCast;
    colour = {ToneMapped(controls, colour.y), Saturated(colour.u, controls.saturation, -cast),
              Saturated(colour.v, controls.saturation, cast)};
    // The effects come last in the sensor's pipeline, on what the curves made of the colour.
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

std::uint32_t TestPattern::GainEighths() const {
    return std::min(controls_.apertureGainEighths, kMaxApertureGainEighths);
}

void TestPattern::FillSpan(std::uint8_t* row, std::uint32_t left, std::uint32_t width,
                           std::uint32_t group) const {
    std::uint8_t* at = row + std::size_t{left} * 2;
    for (std::uint32_t x = 0; x < width; x += 2, at += 4) {
        std::memcpy(at, &group, 4);
    }
}

void TestPattern::SharpenSpan(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                              const std::uint8_t* below, std::uint32_t begin, std::uint32_t end,
                              std::uint32_t gainEighths) {
    std::memcpy(out + std::size_t{begin} * 2, row + std::size_t{begin} * 2,
                std::size_t{end - begin} * 2);
    const int gain = static_cast<int>(gainEighths);
    // Luma bytes are the odd ones, a pixel's neighbours in the row two bytes away; the border
    // pixels are their own outer neighbours.
    const std::size_t firstLuma = std::size_t{begin} * 2 + 1;
    const std::size_t lastLuma = std::size_t{kWidth - 1} * 2 + 1;
    for (std::size_t i = firstLuma; i < std::size_t{end} * 2; i += 2) {
        const int y = row[i];
        const int left = i == 1 ? y : row[i - 2];
        const int right = i == lastLuma ? y : row[i + 2];
        const int edge = 4 * y - left - right - above[i] - below[i];
        const int value = y + ((gain * edge) >> 7); // gain / 8 x edge / 16, rounded down
        out[i] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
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

    const std::uint32_t gain = GainEighths();
    if (gain != 0) {
        const std::uint8_t* bars = barRow_.data();
        const std::uint8_t* band = bandRow_.data();
        SharpenSpan(sharpBarRow_.data(), bars, bars, bars, 0, kWidth, gain);
        SharpenSpan(sharpLastBarRow_.data(), bars, bars, band, 0, kWidth, gain);
        SharpenSpan(sharpFirstBandRow_.data(), bars, band, band, 0, kWidth, gain);
        SharpenSpan(sharpBandRow_.data(), band, band, band, 0, kWidth, gain);
    }
}

TestPattern::FrameContent TestPattern::ContentOf(std::uint32_t frameNumber) const {
    FrameContent content{};
    // The digits of the frame number, most significant first.
    std::uint8_t reversed[10];
    std::uint32_t rest = frameNumber;
    do {
        reversed[content.count++] = static_cast<std::uint8_t>(rest % 10);
        rest /= 10;
    } while (rest != 0);
    for (std::uint32_t i = 0; i < content.count; ++i) {
        content.digits[i] = reversed[content.count - 1 - i];
    }
    content.squareLeft = Mirrored(SquareLeft(frameNumber), kSquareSide);
    return content;
}

std::uint8_t* TestPattern::FrameRow(std::uint8_t* frame, std::uint32_t r) const {
    const std::uint32_t shownAt = controls_.mirrorRows ? kHeight - 1 - r : r;
    return frame + std::size_t{shownAt} * kPitch;
}

void TestPattern::FillClipped(std::uint8_t* row, std::uint32_t left, std::uint32_t width,
                              std::uint32_t group, std::uint32_t from, std::uint32_t to) const {
    const std::uint32_t begin = std::max(left, from);
    const std::uint32_t end = std::min(left + width, to);
    if (begin < end) {
        FillSpan(row, begin, end - begin, group);
    }
}

void TestPattern::ComposeRow(std::uint8_t* row, std::uint32_t r,
                             const FrameContent& content) const {
    ComposeSpan(row, r, content, 0, kWidth);
}

void TestPattern::ComposeSpan(std::uint8_t* row, std::uint32_t r, const FrameContent& content,
                              std::uint32_t left, std::uint32_t right) const {
    const std::size_t from = std::size_t{left} * 2;
    std::memcpy(row + from, (r < kBarRows ? barRow_.data() : bandRow_.data()) + from,
                std::size_t{right} * 2 - from);
    if (r >= kSquareTop && r < kSquareTop + kSquareSide) {
        FillClipped(row, content.squareLeft, kSquareSide, squareGroup_, left, right);
    }
    if (r >= kDigitsTop && r < kDigitsTop + kGlyphRows * kDigitScale) {
        const std::uint32_t glyphRow = (r - kDigitsTop) / kDigitScale;
        for (std::uint32_t i = 0; i < content.count; ++i) {
            const std::uint8_t bits = kGlyphs[content.digits[i]][glyphRow];
            for (std::uint32_t c = 0; c < kGlyphColumns; ++c) {
                if ((bits >> (kGlyphColumns - 1 - c)) & 1) {
                    const std::uint32_t dot = kDigitsLeft + i * kDigitAdvance + c * kDigitScale;
                    FillClipped(row, Mirrored(dot, kDigitScale), kDigitScale, digitGroup_, left,
                                right);
                }
            }
        }
    }
}

void TestPattern::SharpenBox(std::uint8_t* frame, const FrameContent& content, std::uint32_t top,
                             std::uint32_t bottom, std::uint32_t left, std::uint32_t right) {
    // Three composed rows roll down the box: above, at and below the row being filtered.
    std::uint8_t* rows[3] = {composed_[0].data(), composed_[1].data(), composed_[2].data()};
    // The bytes a row's filtered span depends on: the span and a pixel either side.
    const std::size_t from = left > 0 ? std::size_t{left - 1} * 2 : 0;
    const std::size_t length = std::min(std::size_t{right + 1} * 2, std::size_t{kPitch}) - from;
    const auto same = [&](const std::uint8_t* a, const std::uint8_t* b) {
        return a == b || std::memcmp(a + from, b + from, length) == 0;
    };
    ComposeRow(rows[1], top, content);
    const std::uint8_t* above = rows[1];
    if (top > 0) {
        ComposeRow(rows[0], top - 1, content);
        above = rows[0];
    }
    const std::uint8_t* previous = nullptr; // the last output row, when it came from one row
    for (std::uint32_t r = top; r < bottom; ++r) {
        const std::uint8_t* below = rows[1];
        if (r + 1 < kHeight) {
            ComposeRow(rows[2], r + 1, content);
            below = rows[2];
        }
        std::uint8_t* out = FrameRow(frame, r);
        // Inside a dot or the square, a row and its neighbours are alike for many rows on end,
        // and so is what comes out: the filter runs once for them.
        const bool uniform = same(above, rows[1]) && same(rows[1], below);
        if (uniform && previous != nullptr) {
            std::memcpy(out + std::size_t{left} * 2, previous + std::size_t{left} * 2,
                        std::size_t{right - left} * 2);
        } else {
            SharpenSpan(out, above, rows[1], below, left, right, GainEighths());
        }
        previous = uniform ? out : nullptr;
        std::rotate(rows, rows + 1, rows + 3);
        above = rows[0];
    }
}

std::uint32_t TestPattern::RowRecipe(std::uint32_t r) {
    const bool bars = r < kBarRows;
    const bool square = r >= kSquareTop && r < kSquareTop + kSquareSide;
    const bool digits = r >= kDigitsTop && r < kDigitsTop + kGlyphRows * kDigitScale;
    const std::uint32_t glyphRow = digits ? (r - kDigitsTop) / kDigitScale + 1 : 0;
    return (bars ? 1u : 0u) | (square ? 2u : 0u) | glyphRow << 2;
}

void TestPattern::RedrawBox(std::uint8_t* frame, const FrameContent& content, std::uint32_t top,
                            std::uint32_t height, std::uint32_t left, std::uint32_t width) {
    const std::uint32_t shownLeft = Mirrored(left, width);
    if (GainEighths() == 0) {
        // The square's rows are all alike, and a digit's dots are kDigitScale rows tall: a row
        // made of what the one before it was made of is a copy of it.
        const std::size_t from = std::size_t{shownLeft} * 2;
        const std::uint8_t* previous = nullptr;
        for (std::uint32_t r = top; r < top + height; ++r) {
            std::uint8_t* out = FrameRow(frame, r);
            if (previous != nullptr && RowRecipe(r) == RowRecipe(r - 1)) {
                std::memcpy(out + from, previous + from, std::size_t{width} * 2);
            } else {
                ComposeSpan(out, r, content, shownLeft, shownLeft + width);
            }
            previous = out;
        }
        return;
    }
    // A pixel's sharpened luma depends on its neighbours: a row above and below, a pixel either
    // side, in whole colour groups.
    SharpenBox(frame, content, top > 0 ? top - 1 : 0, std::min(top + height + 1, kHeight),
               shownLeft >= 2 ? shownLeft - 2 : 0, std::min(shownLeft + width + 2, kWidth));
}

void TestPattern::RenderOver(std::uint8_t* frame, std::uint32_t held, std::uint32_t frameNumber) {
    const FrameContent before = ContentOf(held);
    const FrameContent content = ContentOf(frameNumber);
    // The square: from where it was to where it is, before mirroring.
    const std::uint32_t was = SquareLeft(held);
    const std::uint32_t is = SquareLeft(frameNumber);
    if (was != is) {
        const std::uint32_t left = std::min(was, is);
        RedrawBox(frame, content, kSquareTop, kSquareSide, left,
                  std::max(was, is) + kSquareSide - left);
    }
    // The digits, left-aligned: from the first place that differs to the last place either
    // number has.
    const std::uint32_t places = std::max(before.count, content.count);
    std::uint32_t first = 0;
    while (first < places && first < before.count && first < content.count &&
           before.digits[first] == content.digits[first]) {
        ++first;
    }
    if (first < places) {
        RedrawBox(frame, content, kDigitsTop, kGlyphRows * kDigitScale,
                  kDigitsLeft + first * kDigitAdvance,
                  (places - 1 - first) * kDigitAdvance + kGlyphColumns * kDigitScale);
    }
}

void TestPattern::Render(std::uint8_t* frame, std::uint32_t frameNumber) {
    const FrameContent content = ContentOf(frameNumber);
    if (GainEighths() == 0) {
        for (std::uint32_t r = 0; r < kHeight; ++r) {
            ComposeRow(FrameRow(frame, r), r, content);
        }
        return;
    }
    // Sharpened, the rows that are the same on every frame; then again, from the composed
    // picture, the boxes round what moves: one pixel beyond the square and the digits is as far
    // as their edges change anything.
    for (std::uint32_t r = 0; r < kHeight; ++r) {
        const Row& row = r + 1 < kBarRows    ? sharpBarRow_
                         : r + 1 == kBarRows ? sharpLastBarRow_
                         : r == kBarRows     ? sharpFirstBandRow_
                                             : sharpBandRow_;
        std::memcpy(FrameRow(frame, r), row.data(), kPitch);
    }
    // Boxes in whole colour groups (two pixels), inside the picture; `left` is where the
    // picture shows the thing, mirrored already.
    const auto box = [&](std::uint32_t top, std::uint32_t height, std::uint32_t left,
                         std::uint32_t width) {
        SharpenBox(frame, content, top > 0 ? top - 1 : 0, std::min(top + height + 1, kHeight),
                   left >= 2 ? left - 2 : 0, std::min(left + width + 2, kWidth));
    };
    box(kSquareTop, kSquareSide, content.squareLeft, kSquareSide);
    const std::uint32_t digitsWidth =
        (content.count - 1) * kDigitAdvance + kGlyphColumns * kDigitScale;
    box(kDigitsTop, kGlyphRows * kDigitScale, Mirrored(kDigitsLeft, digitsWidth), digitsWidth);
}

} // namespace host
