// The camera's image controls on any 720 x 480 UYVY picture, for sources whose picture is not
// made of a few flat colours: the colour controls become tables, built once per change, so a
// frame costs one pass of look-ups; mirroring happens in the same pass, and aperture
// correction sharpens the result row by row. The results are those of the test pattern's
// controls (TestPattern::ApplyToColour, TestPattern::SharpenSpan) applied to every pixel; a
// colour group's two pixels share their chroma, so the effect that depends on brightness
// (solarisation with UV) decides by the group's first pixel.
#pragma once

#include <array>
#include <cstdint>

#include "platform/host/drivers/test_pattern.h"

namespace host {

class PictureProcessor {
public:
    PictureProcessor();

    void SetControls(const PictureControls& controls);
    const PictureControls& Controls() const { return controls_; }

    // `source` and `target` are frames of TestPattern's size; they must not overlap.
    // Allocates nothing.
    void Apply(const std::uint8_t* source, std::uint8_t* target);

private:
    using Row = std::array<std::uint8_t, TestPattern::kPitch>;

    PictureControls controls_;
    std::array<std::uint8_t, 256> luma_{};
    // Chroma for a group whose first pixel is dark [0] or bright [1].
    std::array<std::array<std::uint8_t, 256>, 2> u_{};
    std::array<std::array<std::uint8_t, 256>, 2> v_{};
    std::array<bool, 256> bright_{};
    bool brightnessMatters_ = false;
    std::array<Row, 2> unsharpened_{}; // the row being sharpened and the one above it
};

} // namespace host
