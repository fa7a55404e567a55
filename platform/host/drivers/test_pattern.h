// The simulated camera's picture: 720 x 480 UYVY colour bars, a square that moves a little on
// every frame and the frame number in large digits, so that whoever looks at the screen sees at
// once that the video is live and how far it has come.
//
// The picture controls are where the camera's image controls act on the picture. Mirroring and
// the special effects are applied; the later controls (gamma, contrast, saturation, exposure,
// aperture) join PictureControls and ApplyToColour.
#pragma once

#include <array>
#include <cstdint>

namespace host {

struct PictureControls {
    bool mirrorRows = false;    // upside down
    bool mirrorColumns = false; // left to right
    // 0 none, 1 monochrome, 2 sepia, 3 negative, 4 solarisation with unmodified UV,
    // 5 solarisation with UV; other values show the picture unchanged.
    std::uint8_t specialEffect = 0;

    bool operator==(const PictureControls&) const = default;
};

class TestPattern {
public:
    static constexpr std::uint32_t kWidth = 720;
    static constexpr std::uint32_t kHeight = 480;
    static constexpr std::uint32_t kPitch = kWidth * 2;
    static constexpr std::uint32_t kFrameBytes = kPitch * kHeight; // 691,200

    // Geometry, exposed for tests that look at the picture.
    static constexpr std::uint32_t kBarRows = 360;   // bars above, the caption band below
    static constexpr std::uint32_t kSquareSide = 48; // the moving square
    static constexpr std::uint32_t kSquareTop = 156; // within the bars
    static constexpr std::uint32_t kSquareStep = 12; // pixels per frame, back and forth
    static constexpr std::uint32_t kDigitScale = 8;  // each font dot is 8 x 8 pixels
    static constexpr std::uint32_t kDigitsLeft = 32;
    static constexpr std::uint32_t kDigitsTop = 392;

    struct Yuv {
        std::uint8_t y;
        std::uint8_t u;
        std::uint8_t v;
        bool operator==(const Yuv&) const = default;
    };

    TestPattern();

    void SetControls(const PictureControls& controls);
    const PictureControls& Controls() const { return controls_; }

    // Writes frame `frameNumber` into `frame` (kHeight rows of kPitch bytes). Allocates nothing.
    void Render(std::uint8_t* frame, std::uint32_t frameNumber) const;

    // Where the square's left edge is on frame `frameNumber`, before mirroring.
    static std::uint32_t SquareLeft(std::uint32_t frameNumber);
    // The colour of bar `index` (0 white ... 7 black) before the controls act.
    static Yuv BarColour(std::uint32_t index);
    // What the controls make of a colour.
    static Yuv ApplyToColour(const PictureControls& controls, Yuv colour);

private:
    void BuildRows();
    void FillSpan(std::uint8_t* row, std::uint32_t left, std::uint32_t width,
                  std::uint32_t group) const;
    std::uint32_t Mirrored(std::uint32_t left, std::uint32_t width) const;

    PictureControls controls_;
    std::array<std::uint8_t, kPitch> barRow_{};
    std::array<std::uint8_t, kPitch> bandRow_{};
    std::uint32_t squareGroup_ = 0; // one UYVY group, in memory order
    std::uint32_t digitGroup_ = 0;
};

} // namespace host
