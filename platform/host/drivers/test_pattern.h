// The simulated camera's picture: 720 x 480 UYVY colour bars, a square that moves a little on
// every frame and the frame number in large digits, so that whoever looks at the screen sees at
// once that the video is live and how far it has come.
//
// The picture controls are where the camera's image controls act on the picture. The colour
// controls act on the few flat colours the picture is made of (ApplyToColour), once per change,
// so they cost nothing per frame. Aperture correction is the only spatial one: it sharpens the
// luma of the whole picture, but because the picture is flat colours it changes only pixels next
// to an edge; the rows that never change are sharpened once per change and only the moving
// square and the digits are filtered per frame.
//
// A frame is a pure function of its number and the controls. A buffer that holds an earlier frame
// drawn with the same controls becomes another one by drawing again only what differs between
// the two (RenderOver): the span the square left and entered, and the digits from the first one
// that changed; the bars and the band stay as they are.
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
    // 0 gamma 1.0, 1 gamma 0.56, 2 gamma 0.45, 3 the user table (a darkening gamma of 1.6 here);
    // other values leave the luma as it is.
    std::uint8_t gamma = 0;
    // 0 none, 1 slope 1.25, 2 slope 1.75 (both about mid-grey), 3 noise reduction (slope 1.25,
    // the darkest eighth black); other values leave the luma as it is.
    std::uint8_t contrast = 0;
    std::uint8_t saturation = 128; // chroma gain in 128ths about 128: 0 grey, 255 about double
    bool autoWhiteBalance = true;  // off: the fixed daylight balance, warm under this light
    bool autoExposure = true;      // off: the exposure stays put, the target is not followed
    // What the automatic exposure aims at: the luma above black scaled by target / 60, 60 being
    // the exposure the plain picture has. Only with automatic exposure.
    std::uint8_t brightnessTarget = 60;
    // Sharpening gain in eighths (8 is a gain of 1); 0 is no aperture correction. Gains above
    // 16 act as 16: by then the edges are black and white anyway.
    std::uint16_t apertureGainEighths = 0;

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

    // The largest sharpening gain, in eighths.
    static constexpr std::uint16_t kMaxApertureGainEighths = 16 * 8;

    struct Yuv {
        std::uint8_t y;
        std::uint8_t u;
        std::uint8_t v;
        bool operator==(const Yuv&) const = default;
    };

    TestPattern();

    void SetControls(const PictureControls& controls);
    const PictureControls& Controls() const { return controls_; }

    // Writes frame `frameNumber` into `frame` (kHeight rows of kPitch bytes). Allocates nothing;
    // not for two threads at once (it filters through rows of its own).
    void Render(std::uint8_t* frame, std::uint32_t frameNumber);
    // The same, for a `frame` that holds frame `held` exactly as Render drew it with the present
    // controls: only the pixels that may differ between the two frames are written.
    void RenderOver(std::uint8_t* frame, std::uint32_t held, std::uint32_t frameNumber);

    // Where the square's left edge is on frame `frameNumber`, before mirroring.
    static std::uint32_t SquareLeft(std::uint32_t frameNumber);
    // The colour of bar `index` (0 white ... 7 black) before the controls act.
    static Yuv BarColour(std::uint32_t index);
    // What the controls make of a colour.
    static Yuv ApplyToColour(const PictureControls& controls, Yuv colour);
    // The aperture correction of one row's luma from pixel `begin` to `end` (even, so that no
    // colour group is split): each luma plus gain x (4 y - its four neighbours) / 128 rounded
    // down, where a neighbour beyond the picture's border is the pixel itself. `out` takes the
    // row's colour in that span as it is.
    static void SharpenSpan(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* row,
                            const std::uint8_t* below, std::uint32_t begin, std::uint32_t end,
                            std::uint32_t gainEighths);

private:
    // What moves from frame to frame, placed for this frame (mirrored already).
    struct FrameContent {
        std::uint32_t squareLeft;
        std::uint8_t digits[10];
        std::uint32_t count;
    };
    using Row = std::array<std::uint8_t, kPitch>;

    void BuildRows();
    FrameContent ContentOf(std::uint32_t frameNumber) const;
    // Row `r` of the picture without aperture correction, before the rows are mirrored.
    void ComposeRow(std::uint8_t* row, std::uint32_t r, const FrameContent& content) const;
    // The same for the pixels from `left` to `right` of the row as shown (mirrored already)
    // alone; the row's other bytes are left as they are.
    void ComposeSpan(std::uint8_t* row, std::uint32_t r, const FrameContent& content,
                     std::uint32_t left, std::uint32_t right) const;
    // What makes up row `r` before the frame's content is placed: rows with equal recipes are
    // equal in every frame.
    static std::uint32_t RowRecipe(std::uint32_t r);
    // Draws frame `content` again over the box of rows [top, top + height) and picture columns
    // [left, left + width) before mirroring, and as far round it as the sharpening reaches.
    void RedrawBox(std::uint8_t* frame, const FrameContent& content, std::uint32_t top,
                   std::uint32_t height, std::uint32_t left, std::uint32_t width);
    // Re-filters rows [top, bottom) from pixel `left` to `right` from the composed picture.
    void SharpenBox(std::uint8_t* frame, const FrameContent& content, std::uint32_t top,
                    std::uint32_t bottom, std::uint32_t left, std::uint32_t right);
    std::uint8_t* FrameRow(std::uint8_t* frame, std::uint32_t r) const;
    void FillSpan(std::uint8_t* row, std::uint32_t left, std::uint32_t width,
                  std::uint32_t group) const;
    // FillSpan within [from, to) of the row only.
    void FillClipped(std::uint8_t* row, std::uint32_t left, std::uint32_t width,
                     std::uint32_t group, std::uint32_t from, std::uint32_t to) const;
    std::uint32_t Mirrored(std::uint32_t left, std::uint32_t width) const;
    std::uint32_t GainEighths() const;

    PictureControls controls_;
    Row barRow_{};
    Row bandRow_{};
    std::uint32_t squareGroup_ = 0; // one UYVY group, in memory order
    std::uint32_t digitGroup_ = 0;
    // With aperture correction: the rows that are the same on every frame, sharpened (inside the
    // bars, the last bar row over the band, the first band row under the bars, inside the band).
    Row sharpBarRow_{};
    Row sharpLastBarRow_{};
    Row sharpFirstBandRow_{};
    Row sharpBandRow_{};
    std::array<Row, 3> composed_{}; // a box's rows above, at and below the one being filtered
};

} // namespace host
