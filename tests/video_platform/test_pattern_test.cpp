// The camera's picture under its controls: the special effects, the colour curves, saturation,
// exposure and white balance on the bars, mirroring and the aperture correction over whole frames;
// a frame drawn over an earlier one is the same as one drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/video_platform/camera_support.h"

namespace {

using cameratest::PixelAt;
using host::PictureControls;
using host::TestPattern;

using Frame = std::vector<std::uint8_t>;

// Each call starts from a new pattern, so nothing carries over between renderings and two frames
// differ only by the controls and number given.
Frame Rendered(const PictureControls& controls, std::uint32_t frameNumber = 1) {
    TestPattern pattern;
    pattern.SetControls(controls);
    Frame frame(TestPattern::kFrameBytes);
    pattern.Render(frame.data(), frameNumber);
    return frame;
}

// The luma of the centre of bar `index` and of the band.
std::uint8_t BarLuma(const Frame& frame, std::uint32_t index) {
    // Eight bars share the 720 columns, 90 each. Bar 2 is read at x 225, row 40, well away from
    // the edges where sharpening or a shared colour group would mix neighbours.
    return PixelAt(frame.data(), index * 90 + 45, 40).y;
}

TestPattern::Yuv BarAt(const Frame& frame, std::uint32_t index) {
    return PixelAt(frame.data(), index * 90 + 45, 40);
}

// Both parts are neutral at 128, so grey gives 0; U 108 with V 148 gives 40.
int ChromaDistance(TestPattern::Yuv colour) {
    return std::abs(colour.u - 128) + std::abs(colour.v - 128);
}

// Bars 1 to 6 lie between black and white; 0 is white, 7 black.
constexpr std::uint32_t kMidBars[] = {1, 2, 3, 4, 5, 6};

TEST(TestPatternControls, SpecialEffectsActOnEveryPixel) {
    const Frame plain = Rendered({});
    const auto with = [](std::uint8_t effect) {
        PictureControls controls;
        controls.specialEffect = effect;
        return Rendered(controls);
    };
    const Frame mono = with(1);
    const Frame sepia = with(2);
    const Frame negative = with(3);
    const Frame solarised = with(4);
    const Frame solarisedColour = with(5);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Even bytes hold colour and odd ones luma; within a group of four, byte 0 is U and byte 2
        // is V. That is why sepia expects 108 where i % 4 is 0 and 148 at the other even bytes.
        const bool chroma = i % 2 == 0;
        const std::uint8_t lumaOrChroma = plain[i];
        ASSERT_EQ(mono[i], chroma ? 128 : lumaOrChroma) << "monochrome, byte " << i;
        ASSERT_EQ(sepia[i], chroma ? (i % 4 == 0 ? 108 : 148) : lumaOrChroma) << "sepia " << i;
        // Luma and chroma are both inverted, so the byte's place in the group does not matter
        // here.
        ASSERT_EQ(negative[i], 255 - plain[i]) << "negative, byte " << i;
    }
    // Solarisation depends on each pixel's luma, so it is checked at the bars' centres, where both
    // pixels of a colour group are alike.
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
        const TestPattern::Yuv colour = BarAt(plain, bar);
        // The limit itself is not bright: a luma of 128 would stay. Bar 3 at 145 becomes 110, bar
        // 4 at 106 is left alone.
        const bool bright = colour.y > 128;
        const TestPattern::Yuv inverted = {static_cast<std::uint8_t>(255 - colour.y),
                                           static_cast<std::uint8_t>(255 - colour.u),
                                           static_cast<std::uint8_t>(255 - colour.v)};
        EXPECT_EQ(BarAt(solarised, bar),
                  (TestPattern::Yuv{bright ? inverted.y : colour.y, colour.u, colour.v}))
            << "solarisation with unmodified UV, bar " << bar;
        EXPECT_EQ(BarAt(solarisedColour, bar), bright ? inverted : colour)
            << "solarisation with UV, bar " << bar;
    }
    // Effects without a meaning leave the picture as it is, compared over the whole frame and not
    // just the bars.
    for (std::uint8_t unknown : {6, 7, 255}) {
        EXPECT_EQ(with(unknown), plain) << "effect " << int{unknown};
    }
}

// A colour control: how it is set, and what it must do to the bars next to the plain picture.
struct ColourCase {
    const char* what;
    // Receives default controls and changes only what the case is about.
    std::function<void(PictureControls&)> set;
    // Gets the plain picture and the one drawn with the controls. A check that compares with a
    // weaker setting instead captures that frame by reference from the test, where it outlives the
    // loop.
    std::function<void(const Frame& plain, const Frame& seen)> check;
};

// Checks only that U and V stay put. Whether the luma moved, and which way, is left to the other
// checks of the case.
void LumaOnly(const Frame& plain, const Frame& seen, const char* what) {
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
        EXPECT_EQ(BarAt(seen, bar).u, BarAt(plain, bar).u) << what << ", bar " << bar;
        EXPECT_EQ(BarAt(seen, bar).v, BarAt(plain, bar).v) << what << ", bar " << bar;
    }
}

// Strictly brighter in each middle bar. White and black are left out because they may already sit
// at the limits, 235 and 16, and cannot move.
void Brighter(const Frame& plain, const Frame& seen, const char* what) {
    for (std::uint32_t bar : kMidBars) {
        EXPECT_GT(BarLuma(seen, bar), BarLuma(plain, bar)) << what << ", bar " << bar;
    }
}

// The counterpart of Brighter over the same bars; a control that also moves white or black needs
// its own check for those.
void Darker(const Frame& plain, const Frame& seen, const char* what) {
    for (std::uint32_t bar : kMidBars) {
        EXPECT_LT(BarLuma(seen, bar), BarLuma(plain, bar)) << what << ", bar " << bar;
    }
}

TEST(TestPatternControls, ColourControlsMoveTheBarsTheWayTheyShould) {
    const Frame plain = Rendered({});
    // The gentler gamma and the lower slope serve as yardsticks for the stronger settings, which
    // have to move the bars further than these and not merely further than the plain picture.
    PictureControls gamma056;
    gamma056.gamma = 1;
    const Frame gentle = Rendered(gamma056);
    PictureControls slope125;
    slope125.contrast = 1;
    const Frame slope = Rendered(slope125);

    const ColourCase cases[] = {
        {"gamma 0.56 lifts the middle, keeps black and white",
         [](PictureControls& c) { c.gamma = 1; },
         [&](const Frame& p, const Frame& s) {
             Brighter(p, s, "gamma 0.56");
             // A gamma curve bends between fixed ends, so white and black must come out at exactly
             // their plain values.
             EXPECT_EQ(BarLuma(s, 0), 235);
             EXPECT_EQ(BarLuma(s, 7), 16);
             LumaOnly(p, s, "gamma");
         }},
        {"gamma 0.45 lifts it more", [](PictureControls& c) { c.gamma = 2; },
         [&](const Frame&, const Frame& s) { Brighter(gentle, s, "gamma 0.45 over 0.56"); }},
        {"the user table darkens the middle", [](PictureControls& c) { c.gamma = 3; },
         [](const Frame& p, const Frame& s) { Darker(p, s, "user gamma"); }},
        {"contrast 1.25 spreads about mid-grey", [](PictureControls& c) { c.contrast = 1; },
         [](const Frame& p, const Frame& s) {
             for (std::uint32_t bar : {1u, 2u, 3u}) { // 210, 170, 145: above the middle
                 EXPECT_GT(BarLuma(s, bar), BarLuma(p, bar)) << bar;
             }
             for (std::uint32_t bar : {4u, 5u, 6u}) { // 106, 81, 41: below
                 EXPECT_LT(BarLuma(s, bar), BarLuma(p, bar)) << bar;
             }
             LumaOnly(p, s, "contrast");
         }},
        {"contrast 1.75 spreads more", [](PictureControls& c) { c.contrast = 2; },
         [&](const Frame&, const Frame& s) {
             // One bar on each side of the middle is enough: bar 2, plain 170, must rise above its
             // value at slope 1.25, and bar 5, plain 81, must fall below it.
             EXPECT_GT(BarLuma(s, 2), BarLuma(slope, 2));
             EXPECT_LT(BarLuma(s, 5), BarLuma(slope, 5));
         }},
        {"noise-reduction contrast blackens the darkest bar",
         [](PictureControls& c) { c.contrast = 3; },
         [&](const Frame&, const Frame& s) {
             // Bar 6, plain 41, goes right down to black here, while slope 1.25 alone leaves it
             // above 16. Bar 2 shows that the two curves agree in the brighter range.
             EXPECT_EQ(BarLuma(s, 6), 16);
             EXPECT_GT(BarLuma(slope, 6), 16);
             EXPECT_EQ(BarLuma(s, 2), BarLuma(slope, 2)) << "above the shadows, slope 1.25";
         }},
        {"saturation 0 is grey", [](PictureControls& c) { c.saturation = 0; },
         [](const Frame& p, const Frame& s) {
             for (std::uint32_t bar = 0; bar < 8; ++bar) {
                 // The luma is taken from the plain picture, so this also proves that removing the
                 // colour does not change brightness.
                 EXPECT_EQ(BarAt(s, bar), (TestPattern::Yuv{BarLuma(p, bar), 128, 128})) << bar;
             }
         }},
        {"saturation 64 halves the colour", [](PictureControls& c) { c.saturation = 64; },
         [](const Frame& p, const Frame& s) {
             for (std::uint32_t bar : kMidBars) {
                 // The halving is of the distance from 128, and integer division rounds towards
                 // zero on both sides: -37 / 2 is -18, where a right shift would give -19.
                 EXPECT_EQ(BarAt(s, bar).u - 128, (BarAt(p, bar).u - 128) / 2) << bar;
                 EXPECT_EQ(BarAt(s, bar).v - 128, (BarAt(p, bar).v - 128) / 2) << bar;
                 EXPECT_EQ(BarLuma(s, bar), BarLuma(p, bar)) << bar;
             }
         }},
        {"saturation 255 about doubles it", [](PictureControls& c) { c.saturation = 255; },
         [](const Frame& p, const Frame& s) {
             for (std::uint32_t bar : kMidBars) {
                 // Only growth is asked for, not an exact factor, as a strong colour may reach the
                 // end of the byte's range.
                 EXPECT_GT(ChromaDistance(BarAt(s, bar)), ChromaDistance(BarAt(p, bar))) << bar;
                 EXPECT_EQ(BarLuma(s, bar), BarLuma(p, bar));
             }
         }},
        {"a higher brightness target brightens",
         [](PictureControls& c) { c.brightnessTarget = 120; },
         [](const Frame& p, const Frame& s) {
             Brighter(p, s, "target 120");
             EXPECT_EQ(BarLuma(s, 7), 16) << "black stays black";
         }},
        {"a lower one darkens", [](PictureControls& c) { c.brightnessTarget = 30; },
         [](const Frame& p, const Frame& s) {
             Darker(p, s, "target 30");
             // White is not pinned to 235 when the exposure drops: it darkens along with the
             // middle bars.
             EXPECT_LT(BarLuma(s, 0), 235);
         }},
        {"230 overexposes: most bars white", [](PictureControls& c) { c.brightnessTarget = 230; },
         [](const Frame&, const Frame& s) {
             // Bars 1 to 3, plain 210, 170 and 145, all reach the ceiling of 235 and become as
             // bright as the white bar.
             for (std::uint32_t bar : {0u, 1u, 2u, 3u}) {
                 EXPECT_EQ(BarLuma(s, bar), 235) << bar;
             }
         }},
        {"without automatic exposure the target does nothing",
         [](PictureControls& c) {
             // The target must differ from the default for this to prove anything. With automatic
             // exposure on, other targets change the bars, as the cases above show.
             c.autoExposure = false;
             c.brightnessTarget = 200;
         },
         [](const Frame& p, const Frame& s) { EXPECT_EQ(s, p); }},
        {"without automatic white balance the picture is warm",
         [](PictureControls& c) { c.autoWhiteBalance = false; },
         [](const Frame& p, const Frame& s) {
             // Measured on the white bar, where any tint shows as a shift from 128: U falls, V
             // rises and the luma stays.
             EXPECT_LT(BarAt(s, 0).u, 128) << "less blue";
             EXPECT_GT(BarAt(s, 0).v, 128) << "more red";
             EXPECT_EQ(BarLuma(s, 0), BarLuma(p, 0));
         }},
        {"gamma and contrast values without a curve change nothing",
         [](PictureControls& c) {
             // Values past the curves used above, 1 to 3, must act as no curve at all, again over
             // the whole frame.
             c.gamma = 4;
             c.contrast = 200;
         },
         [](const Frame& p, const Frame& s) { EXPECT_EQ(s, p); }},
    };
    for (const ColourCase& c : cases) {
        // The checks do not know their case's name, so the trace adds it to whatever fails inside
        // them.
        SCOPED_TRACE(c.what);
        PictureControls controls;
        c.set(controls);
        c.check(plain, Rendered(controls));
    }
}

// Rows flipped, or each row's pixels in reverse order (colour groups stay whole).
Frame FlippedRows(const Frame& frame) {
    Frame flipped(frame.size());
    for (std::uint32_t r = 0; r < TestPattern::kHeight; ++r) {
        // Row 0 goes to the last row, kHeight - 1, and so on; whole rows move, so the colour
        // groups need no care.
        std::copy_n(frame.begin() + r * TestPattern::kPitch, TestPattern::kPitch,
                    flipped.begin() + (TestPattern::kHeight - 1 - r) * TestPattern::kPitch);
    }
    return flipped;
}

Frame FlippedColumns(const Frame& frame) {
    Frame flipped(frame.size());
    for (std::uint32_t r = 0; r < TestPattern::kHeight; ++r) {
        const std::uint8_t* row = frame.data() + r * TestPattern::kPitch;
        std::uint8_t* out = flipped.data() + r * TestPattern::kPitch;
        for (std::uint32_t g = 0; g < TestPattern::kWidth / 2; ++g) {
            // Group 0 takes the last group of the row, group 1 the one before it.
            const std::uint8_t* from = row + (TestPattern::kWidth / 2 - 1 - g) * 4;
            std::uint8_t* to = out + g * 4;
            to[0] = from[0];
            // Only the two lumas change places; U and V belong to both pixels and keep their
            // bytes. Reversing all four bytes would put luma where colour belongs.
            to[1] = from[3];
            to[2] = from[2];
            to[3] = from[1];
        }
    }
    return flipped;
}

// The aperture correction, pixel by pixel over the whole plain frame.
Frame Sharpened(const Frame& frame, int gainEighths) {
    // Signed copies of the sizes, because the loops below start at -1, which would turn into a
    // huge number in a comparison with an unsigned size.
    constexpr int kWidth = TestPattern::kWidth;
    constexpr int kHeight = TestPattern::kHeight;
    // The luma with a border of copies of the edge pixels round it.
    std::vector<int> luma((kWidth + 2) * (kHeight + 2));
    for (int y = -1; y <= kHeight; ++y) {
        for (int x = -1; x <= kWidth; ++x) {
            // Clamping makes a pixel outside the frame read its nearest neighbour inside, so an
            // edge against the border counts as flat. The closing + 1 picks the luma byte.
            const int inside =
                std::clamp(y, 0, kHeight - 1) * kWidth * 2 + std::clamp(x, 0, kWidth - 1) * 2 + 1;
            luma[(y + 1) * (kWidth + 2) + x + 1] = frame[inside];
        }
    }
    // The copy keeps the colour bytes; only the odd bytes are overwritten below.
    Frame out = frame;
    for (int y = 0; y < kHeight; ++y) {
        // Points at the row's first real pixel, so row[-1] and row[kWidth] are border copies, and
        // kWidth + 2 steps lead to the row above or below.
        const int* row = luma.data() + (y + 1) * (kWidth + 2) + 1;
        for (int x = 0; x < kWidth; ++x) {
            // Four times the pixel less its four neighbours, which is 0 on a flat area. With 235
            // beside 210 and the other neighbours alike, the edge is 25 on the bright side and -25
            // on the dark one.
            const int edge =
                4 * row[x] - row[x - 1] - row[x + 1] - row[x - kWidth - 2] - row[x + kWidth + 2];
            // The shift rounds down, not towards zero. At gain 8 an edge of 25 gives 200 >> 7 = 1,
            // so 235 becomes 236, while -25 gives -200 >> 7 = -2, so 210 becomes 208. The renderer
            // has to round the same way for the frames to match.
            out[y * kWidth * 2 + x * 2 + 1] =
                static_cast<std::uint8_t>(std::clamp(row[x] + ((gainEighths * edge) >> 7), 0, 255));
        }
    }
    return out;
}

TEST(TestPatternControls, MirroringFlipsTheWholeFrame) {
    // Frames with the square at both edges and numbers of one and of ten digits.
    for (std::uint32_t number : {1u, 56u, 112u, 4000000000u}) {
        const Frame plain = Rendered({}, number);
        EXPECT_EQ(Rendered({.mirrorRows = true}, number), FlippedRows(plain)) << number;
        EXPECT_EQ(Rendered({.mirrorColumns = true}, number), FlippedColumns(plain)) << number;
        // Rows and columns move independently, so the order in which the expected frame is flipped
        // makes no difference.
        EXPECT_EQ(Rendered({.mirrorRows = true, .mirrorColumns = true}, number),
                  FlippedRows(FlippedColumns(plain)))
            << number;
    }
}

TEST(TestPatternControls, ApertureCorrectionSharpensTheWholePictureAtItsGain) {
    // The moving parts at the picture's edges, mirrored or not, short and long numbers.
    const struct {
        // In eighths, so 8 is a gain of one and 128 is sixteen; 896 stands far above the limit and
        // must act as 128.
        std::uint16_t eighths;
        int effective; // gains above 16 act as 16
        std::uint32_t frame;
        bool mirrorRows;
        bool mirrorColumns;
        std::uint8_t effect;
    } cases[] = {
        {8, 8, 1, false, false, 0},
        {40, 40, 56, true, false, 0},   // the square at the right edge
        {128, 128, 56, false, true, 0}, // mirrored to the left edge
        {40, 40, 0, false, true, 0},    // the square at the left edge, mirrored to the right
        {896, 128, 4000000000u, false, true, 0}, // ten digits
        {128, 128, 57, true, true, 3},           // on the negative
    };
    for (const auto& c : cases) {
        PictureControls controls;
        controls.mirrorRows = c.mirrorRows;
        controls.mirrorColumns = c.mirrorColumns;
        controls.specialEffect = c.effect;
        // Drawn with mirroring and effect but without sharpening, which Sharpened then adds. The
        // expected order is thus effect first, sharpening last; the other way round would differ
        // on the negative, because of the rounding down.
        const Frame plain = Rendered(controls, c.frame);
        controls.apertureGainEighths = c.eighths;
        EXPECT_EQ(Rendered(controls, c.frame), Sharpened(plain, c.effective))
            << "gain " << c.eighths << "/8, frame " << c.frame << ", mirrored " << c.mirrorRows
            << c.mirrorColumns;
    }
}

TEST(TestPatternControls, ApertureCorrectionSteepensEdgesMoreAtHigherGain) {
    // Across the edge from the white bar (x 89) to the yellow one (x 90).
    const auto step = [](std::uint16_t eighths) {
        // Both pixels are read from one frame, so each pair shows the two sides of the same edge
        // at one gain.
        PictureControls controls;
        controls.apertureGainEighths = eighths;
        const Frame frame = Rendered(controls);
        return std::pair{PixelAt(frame.data(), 89, 40).y, PixelAt(frame.data(), 90, 40).y};
    };
    const auto [white, yellow] = step(0);
    const auto [whiteAtOne, yellowAtOne] = step(8);
    const auto [whiteAtSixteen, yellowAtSixteen] = step(128);
    // At gain one the white side rises by a single step at most levels of this edge, so equality
    // is allowed; the yellow side rounds down and must fall.
    EXPECT_GE(whiteAtOne, white);
    EXPECT_LT(yellowAtOne, yellow);
    EXPECT_GT(whiteAtSixteen, whiteAtOne);
    EXPECT_LT(yellowAtSixteen, yellowAtOne);
    PictureControls strong;
    strong.apertureGainEighths = 128;
    // In the middle of a bar all four neighbours equal the pixel, so even the highest gain adds
    // nothing.
    EXPECT_EQ(BarLuma(Rendered(strong), 1), BarLuma(Rendered({}), 1)) << "flat areas unchanged";
}

// Buffers that rotate as the camera's do: each new frame is drawn over whatever frame the buffer
// held, and must come out exactly as the frame drawn whole, for every control that moves pixels
// (mirroring moves the square and the digits, sharpening reaches past their edges).
TEST(TestPatternOver, AFrameDrawnOverAnEarlierOneIsTheFrameDrawnWhole) {
    PictureControls mirrored;
    mirrored.mirrorRows = true;
    mirrored.mirrorColumns = true;
    PictureControls sharpened;
    sharpened.apertureGainEighths = 8;
    // Copied after both mirror flags are set, so it keeps them and adds only the gain.
    PictureControls sharpenedMirrored = mirrored;
    sharpenedMirrored.apertureGainEighths = TestPattern::kMaxApertureGainEighths;
    PictureControls negative;
    negative.specialEffect = 3;
    negative.mirrorColumns = true;
    negative.apertureGainEighths = 20;
    const struct {
        const char* what;
        PictureControls controls;
        std::uint32_t buffers;
    } cases[] = {
        {"plain, three buffers", {}, 3},
        {"plain, one buffer", {}, 1},
        {"plain, eight buffers", {}, 8},
        {"mirrored both ways, two buffers", mirrored, 2},
        {"sharpened, three buffers", sharpened, 3},
        {"sharpened at the largest gain and mirrored, three buffers", sharpenedMirrored, 3},
        {"negative, mirrored left to right, sharpened, five buffers", negative, 5},
    };
    // Frames 1 to 240 pass the square's turns (every 56 frames) and the numbers' widening at
    // 10 and 100; 990 to 1010 widen them to four digits.
    std::vector<std::uint32_t> numbers;
    // With b buffers a frame lands on the one b places earlier in this list: with eight, frame 9
    // is drawn over frame 1. Across the jump, with three, 990 is drawn over 238.
    for (std::uint32_t n = 1; n <= 240; ++n) {
        numbers.push_back(n);
    }
    for (std::uint32_t n = 990; n <= 1010; ++n) {
        numbers.push_back(n);
    }
    for (const auto& c : cases) {
        TestPattern pattern;
        pattern.SetControls(c.controls);
        std::vector<Frame> pool(c.buffers, Frame(TestPattern::kFrameBytes));
        // RenderOver is told which frame the buffer holds and must be given the true number, so
        // this is updated after each drawing.
        std::vector<std::uint32_t> held(c.buffers, 0);
        std::vector<bool> drawn(c.buffers, false);
        Frame whole(TestPattern::kFrameBytes);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const std::size_t b = i % c.buffers;
            // A new buffer holds no frame yet, so its first picture is drawn whole; only from its
            // second use on is there something to draw over.
            if (drawn[b]) {
                pattern.RenderOver(pool[b].data(), held[b], numbers[i]);
            } else {
                pattern.Render(pool[b].data(), numbers[i]);
            }
            held[b] = numbers[i];
            drawn[b] = true;
            // The same pattern draws the reference, so both pictures have the same controls, and
            // calls of Render and RenderOver can alternate on one object.
            pattern.Render(whole.data(), numbers[i]);
            // Compared as a bool, so a failure does not print two whole frames. It stops the test,
            // since the next frame in this buffer would build on the wrong picture. The first use
            // of a buffer has no earlier frame and reports 0.
            ASSERT_TRUE(pool[b] == whole) << c.what << ": frame " << numbers[i] << " over frame "
                                          << (i >= c.buffers ? numbers[i - c.buffers] : 0);
        }
    }
}

// Any two numbers, in either order: fewer or more digits, the same number, the far ends.
TEST(TestPatternOver, AnyFrameBecomesAnyOther) {
    // Going to a shorter number, as from 1000000000 to 42, means old digits must be cleared, not
    // just overdrawn; 4294967295 is the largest number the type holds.
    const std::pair<std::uint32_t, std::uint32_t> pairs[] = {
        {7, 7},     {9, 10},    {10, 9},          {99, 100},        {100, 99},
        {123, 124}, {124, 123}, {0, 4294967295u}, {4294967295u, 0}, {1999999, 2000000},
        {56, 57},   {112, 5},   {31, 87},         {1000000000, 42}, {42, 1000000000}};
    for (const PictureControls& controls : {PictureControls{}, PictureControls{.mirrorRows = true,
                                                               .mirrorColumns = true,
                                                               .specialEffect = 0,
                                                               .apertureGainEighths = 16}}) {
        TestPattern pattern;
        pattern.SetControls(controls);
        Frame over(TestPattern::kFrameBytes);
        Frame whole(TestPattern::kFrameBytes);
        for (const auto& [from, to] : pairs) {
            // Each pair starts from a frame drawn whole, so a failing pair cannot spoil the next
            // and EXPECT_TRUE can let the rest run.
            pattern.Render(over.data(), from);
            pattern.RenderOver(over.data(), from, to);
            pattern.Render(whole.data(), to);
            EXPECT_TRUE(over == whole) << "frame " << to << " over frame " << from << ", gain "
                                       << controls.apertureGainEighths;
        }
    }
}

} // namespace
