/*
 * Turns the image controls into 256-entry tables once, then runs each frame through them.
 * SetControls evaluates the test pattern's colour function for every byte value, and Apply does
 * the look-ups and mirroring in one pass, then sharpens the target in place if the aperture gain
 * is above 0. Apply uses the object's own row buffers, so one processor cannot serve two frames at
 * the same time.
 */
#include "platform/host/drivers/picture_processing.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Each group is four bytes, U Y0 V Y1, for two pixels, so a row has 360.
constexpr std::uint32_t kGroups = TestPattern::kWidth / 2;

std::uint8_t Invert(std::uint8_t value) {
    return static_cast<std::uint8_t>(255 - value);
}

} // namespace

PictureProcessor::PictureProcessor() {
    SetControls(PictureControls{});
}

void PictureProcessor::SetControls(const PictureControls& controls) {
    controls_ = controls;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        // Luma is tabulated at neutral chroma, which holds for other pixels only while the colour
        // function's luma ignores chroma.
        luma_[value] = TestPattern::ApplyToColour(controls, {byte, 128, 128}).y;
    }
    // The chroma the curves give, before the effect, and what each effect makes of it.
    PictureControls plain = controls;
    plain.specialEffect = 0;
    // Solarisation with UV inverts the chroma of the pixels whose curved luma is above the
    // middle.
    brightnessMatters_ = controls.specialEffect == 5;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        // Indexed by the raw luma but judged on the curved one; exactly 128 counts as dark.
        bright_[value] = TestPattern::ApplyToColour(plain, {byte, 128, 128}).y > 128;
        // One call fills both chroma tables, as the same byte goes in as U and as V.
        const TestPattern::Yuv toned = TestPattern::ApplyToColour(plain, {128, byte, byte});
        for (int bright = 0; bright < 2; ++bright) {
            std::uint8_t u = toned.u;
            std::uint8_t v = toned.v;
            switch (controls.specialEffect) {
            case 1:
                u = v = 128;
                break;
            case 2:
                u = 108;
                v = 148;
                break;
            case 3:
                u = Invert(u);
                v = Invert(v);
                break;
            case 5:
                if (bright != 0) {
                    u = Invert(u);
                    v = Invert(v);
                }
                break;
            default:
                break;
            }
            u_[bright][value] = u;
            v_[bright][value] = v;
        }
    }
}

void PictureProcessor::Apply(const std::uint8_t* source, std::uint8_t* target) {
    for (std::uint32_t r = 0; r < TestPattern::kHeight; ++r) {
        // With mirroring, target row 0 comes from source row 479.
        const std::uint32_t from = controls_.mirrorRows ? TestPattern::kHeight - 1 - r : r;
        const std::uint8_t* in = source + std::size_t{from} * TestPattern::kPitch;
        std::uint8_t* out = target + std::size_t{r} * TestPattern::kPitch;
        for (std::uint32_t g = 0; g < kGroups; ++g) {
            const std::uint32_t taken = controls_.mirrorColumns ? kGroups - 1 - g : g;
            const std::uint8_t* group = in + std::size_t{taken} * 4;
            std::uint8_t y0 = group[1];
            std::uint8_t y1 = group[3];
            // Reversing the groups alone would leave each pair in its old order. With the swap,
            // source pixel 719 lands at 0 and 718 at 1.
            if (controls_.mirrorColumns) {
                std::swap(y0, y1);
            }
            const int side = brightnessMatters_ && bright_[y0] ? 1 : 0;
            std::uint8_t* put = out + std::size_t{g} * 4;
            put[0] = u_[side][group[0]];
            put[1] = luma_[y0];
            put[2] = v_[side][group[2]];
            put[3] = luma_[y1];
        }
    }
    const std::uint32_t gain =
        std::min(controls_.apertureGainEighths, TestPattern::kMaxApertureGainEighths);
    if (gain == 0) {
        return;
    }
    for (std::uint32_t r = 0; r < TestPattern::kHeight; ++r) {
        std::uint8_t* row = target + std::size_t{r} * TestPattern::kPitch;
        // Sharpening overwrites the target, yet needs unsharpened neighbours. Two buffers
        // alternate: at row 5, slot 1 takes row 5 while slot 0 still holds the original row 4, and
        // row 6 is read straight from the target because it is not sharpened yet. The first and
        // last rows stand in for their missing neighbour.
        Row& current = unsharpened_[r & 1];
        std::memcpy(current.data(), row, TestPattern::kPitch);
        const std::uint8_t* above = r == 0 ? current.data() : unsharpened_[(r - 1) & 1].data();
        const std::uint8_t* below =
            r + 1 == TestPattern::kHeight ? current.data() : row + TestPattern::kPitch;
        TestPattern::SharpenSpan(row, above, current.data(), below, 0, TestPattern::kWidth, gain);
    }
}

} // namespace host
