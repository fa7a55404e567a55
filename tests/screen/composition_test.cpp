// The display controller's composition of the OSD with the video overlays: blending, colour
// key, backlight and VPSS, the UYVY conversion and scaling, the stacking of overlays, and the
// overlays DirectDraw shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "platform/ddraw.h"
#include "platform/host/ddraw/direct_draw.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/display_composition.h"
#include "tests/support/platform_fixture.h"

namespace {

using host::DisplayDriver;

constexpr std::uint32_t kOsd = 0x00FF8040;   // a drawn OSD pixel
constexpr std::uint32_t kVideo = 0x00000080; // the video under it

// Key off, an even blend, full backlight and VPSS on; each test then changes only the fields it is
// about.
DisplayDriver::State Defaults() {
    DisplayDriver::State state{};
    state.transparency = 0;
    state.blendRatio = 4;
    state.colorKey = 0x007F7F7F;
    state.backlight = 1;
    state.backlightLevel = 100;
    state.vpss = 1;
    state.powerSource = 1;
    return state;
}

// Asks BlendPixel directly, without a compositor. The rows fix which rule wins: an undrawn pixel
// or a matching key gives way to the video even at ratio 7, but without video the OSD value
// stands, key or not.
TEST(Blending, EachRatioKeyAndEmptyOsdGivesItsPixel) {
    const std::uint32_t video = kVideo;
    const struct {
        const char* what;
        std::uint8_t ratio;
        std::uint32_t transparency;
        std::uint32_t key; // 0x00BBGGRR
        std::uint32_t osd;
        bool drawn;
        bool hasVideo;
        // For 1/8 the red is 255 / 8 = 31.9, rounded to 0x20, and the blue (64 + 7 * 128) / 8 =
        // 120, which is 0x78. For 4/8 the red 127.5 rounds up to 0x80.
        std::uint32_t expected;
    } cases[] = {
        {"full video", 0, 0, 0x007F7F7F, kOsd, true, true, kVideo},
        // r/8 of the OSD over (8 - r)/8 of the video, each channel rounded.
        {"1/8 OSD", 1, 0, 0x007F7F7F, kOsd, true, true, 0x00201078},
        {"4/8 OSD", 4, 0, 0x007F7F7F, kOsd, true, true, 0x00804060},
        {"6/8 OSD", 6, 0, 0x007F7F7F, kOsd, true, true, 0x00BF6050},
        {"full OSD", 7, 0, 0x007F7F7F, kOsd, true, true, kOsd},
        {"a ratio above 7 is the OSD alone", 9, 0, 0x007F7F7F, kOsd, true, true, kOsd},
        {"no video: the OSD alone", 0, 0, 0x007F7F7F, kOsd, true, false, kOsd},
        {"no window drew it: the video", 7, 0, 0x007F7F7F, 0, false, true, kVideo},
        {"no window and no video: the OSD's black", 4, 0, 0x007F7F7F, 0, false, false, 0},
        // The key 0x00BBGGRR = 0x004080FF is the pixel 0x00FF8040.
        {"the key with transparency on", 7, 1, 0x004080FF, kOsd, true, true, kVideo},
        {"any transparency flag but 0 is on", 7, 5, 0x004080FF, kOsd, true, true, kVideo},
        {"the key with transparency off", 7, 0, 0x004080FF, kOsd, true, true, kOsd},
        {"another colour with transparency on", 7, 1, 0x004080FE, kOsd, true, true, kOsd},
        {"the key where there is no video", 7, 1, 0x004080FF, kOsd, true, false, kOsd},
    };
    for (const auto& c : cases) {
        DisplayDriver::State state = Defaults();
        state.blendRatio = c.ratio;
        state.transparency = c.transparency;
        state.colorKey = c.key;
        EXPECT_EQ(host::BlendPixel(state, c.osd, c.drawn, c.hasVideo ? &video : nullptr),
                  c.expected)
            << c.what;
    }
}

// Checks the scale by itself and then through a composed screen. The rows with the backlight on
// fit 64 + 192 * level / 100, rounded down, with the level capped at 100: level 80 gives 64 + 153
// = 217. Even level 0 stays brighter than a backlight switched off, which gives 16 at either
// level.
TEST(Blending, TheBacklightDimsTheWholeScreenAndOffDarkensIt) {
    const struct {
        std::uint32_t backlight;
        std::uint32_t level;
        int scale; // 256ths
    } cases[] = {
        {1, 100, 256}, {1, 80, 217},   {1, 50, 160},
        {1, 0, 64},    {1, 1000, 256}, // above 100 counts as 100
        {0, 100, 16},  {0, 0, 16},     {7, 100, 256},
    };
    for (const auto& c : cases) {
        DisplayDriver::State state = Defaults();
        state.backlight = c.backlight;
        state.backlightLevel = c.level;
        EXPECT_EQ(host::BacklightScale(state), c.scale) << c.backlight << " " << c.level;
        // The composed screen carries it: white OSD becomes 255 * scale / 256.
        std::vector<std::uint32_t> osd(host::kDisplayPixels, 0x00FFFFFF);
        // Each pixel is drawn and there is no overlay, so the blend returns the OSD itself and
        // only the backlight is measured.
        std::vector<std::uint8_t> drawn(host::kDisplayPixels, 1);
        std::vector<std::uint32_t> screen(host::kDisplayPixels);
        host::DisplayCompositor compositor;
        compositor.ComposeFrom(state, {}, osd, drawn, screen);
        // Level 50 has scale 160: (40800 + 128) >> 8 = 159. With the backlight off it is (4080 +
        // 128) >> 8 = 16.
        const std::uint32_t level = static_cast<std::uint32_t>((255 * c.scale + 128) >> 8);
        EXPECT_EQ(screen[12345], (level << 16) | (level << 8) | level);
    }
}

// Luma 16 is black and 235 white; chroma 128 is neutral, so luma 126 gives (126 - 16) * 255 / 219
// = 128, or 0x80. Green comes back as 0x0000FF01 because its Y, U and V are rounded to bytes: its
// blue works out near 1.164 * 129 - 2.017 * 74 = 0.9, which rounds to 1.
TEST(VideoConversion, StudioSwingBt601GivesTheBarColours) {
    const struct {
        std::uint8_t y, u, v;
        std::uint32_t rgb;
    } cases[] = {
        {16, 128, 128, 0x00000000},  {235, 128, 128, 0x00FFFFFF}, {126, 128, 128, 0x00808080},
        {81, 90, 240, 0x00FF0000},   {145, 54, 34, 0x0000FF01},   {41, 240, 110, 0x000000FF},
        {0, 128, 128, 0x00000000},   // below black clamps
        {255, 128, 128, 0x00FFFFFF}, // above white clamps
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::YuvToRgb(c.y, c.u, c.v), c.rgb)
            << int(c.y) << " " << int(c.u) << " " << int(c.v);
    }
}

// A UYVY surface of one colour per half, left and right.
struct Surface {
    // Chroma stays at 128, so luma alone sets a grey. Row padding stays zero, which converts to a
    // green, so reading it by mistake would show. `w` has to be even and at most rowPitch / 2,
    // since each pass writes a whole group of two pixels.
    Surface(std::uint32_t w, std::uint32_t h, std::uint32_t rowPitch, std::uint8_t leftLuma,
            std::uint8_t rightLuma)
        : width(w), height(h), pitch(rowPitch), bytes(static_cast<std::size_t>(rowPitch) * h) {
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; x += 2) {
                std::uint8_t* group = bytes.data() + static_cast<std::size_t>(y) * rowPitch + x * 2;
                const std::uint8_t luma = x < w / 2 ? leftLuma : rightLuma;
                group[0] = 128;
                group[1] = luma;
                group[2] = 128;
                group[3] = luma;
            }
        }
    }
    // Shows the whole surface. The result points into `bytes`, so the surface has to live until
    // the composition is done.
    host::ShownOverlay Shown(RECT destination, std::uint64_t order, bool locked = false) const {
        return {"overlay",   bytes.data(),
                width,       height,
                pitch,       RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)},
                destination, order,
                locked};
    }
    std::uint32_t width, height, pitch;
    std::vector<std::uint8_t> bytes;
};

// The OSD starts black and undrawn, so video shows unmixed at any ratio. Compositor and screen
// last for one whole test, so a second Run follows on from the first.
class Compose : public ::testing::Test {
protected:
    std::uint32_t At(int x, int y) const {
        return screen_[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    }
    void Run(const DisplayDriver::State& state, const std::vector<host::ShownOverlay>& overlays) {
        compositor_.ComposeFrom(state, overlays, osd_, drawn_, screen_);
    }

    std::vector<std::uint32_t> osd_ = std::vector<std::uint32_t>(host::kDisplayPixels, 0);
    std::vector<std::uint8_t> drawn_ = std::vector<std::uint8_t>(host::kDisplayPixels, 0);
    std::vector<std::uint32_t> screen_ = std::vector<std::uint32_t>(host::kDisplayPixels);
    host::DisplayCompositor compositor_;
};

// The surfaces differ in pitch and in grey, so a pixel tells which one it came from. Position in
// the list and order number agree in both runs, and change together.
TEST_F(Compose, TheSourceIsScaledIntoItsDestinationAndThePipLiesAbove) {
    // The main overlay: 720 wide, white left half, black right half, rows padded to 1536 bytes.
    const Surface main(720, 480, 1536, 235, 16);
    const Surface pip(720, 480, 1440, 126, 126);
    Run(Defaults(), {main.Shown({0, 0, 800, 480}, 1), pip.Shown({0, 0, 180, 120}, 2)});
    // Source column 359 (white) lies under screen column 399, 360 (black) under 400.
    EXPECT_EQ(At(399, 300), 0x00FFFFFFu);
    EXPECT_EQ(At(400, 300), 0x00000000u);
    EXPECT_EQ(At(179, 119), 0x00808080u); // the PIP's last pixel
    // Column 180 maps to source column 361 * 720 / 1600 = 162, still in the white half. Right and
    // bottom are outside a destination, so the PIP ends at 179 and 119.
    EXPECT_EQ(At(180, 119), 0x00FFFFFFu); // the main overlay beside it
    EXPECT_EQ(At(179, 120), 0x00FFFFFFu);
    // The same overlays in the other order: the main one covers the PIP.
    Run(Defaults(), {pip.Shown({0, 0, 180, 120}, 1), main.Shown({0, 0, 800, 480}, 2)});
    EXPECT_EQ(At(10, 10), 0x00FFFFFFu);
}

TEST_F(Compose, DestinationsBeyondTheScreenAreClippedAndVpssOffShowsNoOverlay) {
    const Surface corner(720, 480, 1440, 235, 235);
    Run(Defaults(), {corner.Shown({700, 400, 940, 580}, 1)});
    EXPECT_EQ(At(799, 479), 0x00FFFFFFu);
    EXPECT_EQ(At(699, 479), 0x00000000u);
    DisplayDriver::State off = Defaults();
    off.vpss = 0;
    // A drawn OSD makes the check sharp: with the white video still mixed in at ratio 4, the pixel
    // would be 0x00899AAB.
    std::fill(osd_.begin(), osd_.end(), 0x00123456);
    std::fill(drawn_.begin(), drawn_.end(), 1);
    Run(off, {corner.Shown({0, 0, 800, 480}, 1)});
    EXPECT_EQ(At(400, 240), 0x00123456u);
}

// UpdateOverlay takes any destination with left < right and top < bottom, wherever it lies:
// one wholly off the screen shows nothing (and leaves the overlay shown beside it alone), and
// one wider than int arithmetic can span still covers the screen.
TEST_F(Compose, DestinationsWhollyOffTheScreenShowNothingWhereverTheyLie) {
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    const Surface white(720, 480, 1440, 235, 235);
    const Surface grey(720, 480, 1440, 126, 126);
    const RECT shownBeside{100, 100, 200, 200};
    struct Case {
        const char* what;
        RECT destination;
        bool covers; // whether it covers the whole screen
    };
    const Case cases[] = {
        {"right of the screen", {900, 0, 1000, 480}, false},
        {"starting at the right edge", {800, 0, 900, 480}, false},
        {"left of the screen", {-500, 0, -100, 480}, false},
        {"ending at the left edge", {-100, 0, 0, 480}, false},
        {"above the screen", {0, -300, 800, -10}, false},
        {"below the screen", {0, 500, 800, 700}, false},
        {"right of and below the screen", {1000, 600, 1200, 700}, false},
        {"far to the left", {kMin, 0, kMin + 10, 480}, false},
        {"far to the right", {kMax - 10, 0, kMax, 480}, false},
        {"spanning every int", {kMin, kMin, kMax, kMax}, true},
    };
    std::fill(osd_.begin(), osd_.end(), kOsd);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Run(Defaults(), {grey.Shown(shownBeside, 1), white.Shown(test.destination, 2)});
        EXPECT_EQ(At(150, 150), test.covers ? 0x00FFFFFFu : 0x00808080u);
        for (const auto& [x, y] : {std::pair{0, 0}, {799, 0}, {0, 479}, {799, 479}, {400, 240}}) {
            EXPECT_EQ(At(x, y), test.covers ? 0x00FFFFFFu : kOsd) << x << "," << y;
        }
    }
}

// Only the lock flag differs between the second and third runs. White can survive the second
// because compositor_ and screen_ carry over from the first.
TEST_F(Compose, ALockedOverlayLeavesTheLastPictureOnTheScreen) {
    const Surface white(720, 480, 1440, 235, 235);
    const Surface black(720, 480, 1440, 16, 16);
    Run(Defaults(), {white.Shown({0, 0, 800, 480}, 1)});
    EXPECT_EQ(At(400, 240), 0x00FFFFFFu);
    // The program is writing the front buffer: what it holds now is not shown yet.
    Run(Defaults(), {black.Shown({0, 0, 800, 480}, 1, true)});
    EXPECT_EQ(At(400, 240), 0x00FFFFFFu);
    Run(Defaults(), {black.Shown({0, 0, 800, 480}, 1)});
    EXPECT_EQ(At(400, 240), 0x00000000u);
}

// These tests call Compose, which is handed no overlays and no state: it takes them from
// DirectDraw and the display driver.
class ComposeFromDirectDraw : public test::SimulatedPlatform {};

// The last argument tells Compose that the OSD was drawn again; the result tells whether a new
// picture was made. Each expected false follows directly on a picture with nothing changed since.
TEST_F(ComposeFromDirectDraw, ANewPictureIsComposedOnlyWhenSomethingCouldHaveChanged) {
    std::vector<std::uint32_t> osd(host::kDisplayPixels, 0x00102030);
    std::vector<std::uint8_t> drawn(host::kDisplayPixels, 1);
    std::vector<std::uint32_t> screen(host::kDisplayPixels);
    host::DisplayCompositor compositor;
    EXPECT_TRUE(compositor.Compose(osd, drawn, screen, false)); // the first picture
    EXPECT_FALSE(compositor.Compose(osd, drawn, screen, false));
    EXPECT_TRUE(compositor.Compose(osd, drawn, screen, true)); // the OSD was drawn again
    auto& display = host::DeviceRegistry::Instance().Display();
    DisplayDriver::State state = display.GetState();
    state.backlight = 0;
    display.SetState(state);
    EXPECT_TRUE(compositor.Compose(osd, drawn, screen, false));
    // No overlay is shown, so the OSD alone is dimmed: 0x30 gives (48 * 16 + 128) >> 8 = 3.
    EXPECT_EQ(screen[0], 0x00010203u); // 1/16 of the OSD with the backlight off
    EXPECT_FALSE(compositor.Compose(osd, drawn, screen, false));
}

TEST_F(ComposeFromDirectDraw, WhatTheProgramFlipsIsComposedWithTheDriversState) {
    LPDIRECTDRAW draw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &draw, nullptr), DD_OK);
    ASSERT_EQ(
        draw->SetCooperativeLevel(reinterpret_cast<HWND>(std::uintptr_t{0x1a4}), DDSCL_NORMAL),
        DD_OK);
    DDSURFACEDESC primaryDesc{};
    primaryDesc.dwSize = sizeof primaryDesc;
    primaryDesc.dwFlags = DDSD_CAPS;
    primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    LPDIRECTDRAWSURFACE primary = nullptr;
    ASSERT_EQ(draw->CreateSurface(&primaryDesc, &primary, nullptr), DD_OK);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
    desc.dwWidth = 720;
    desc.dwHeight = 480;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    desc.ddpfPixelFormat.dwFourCC = host::kFourCcUyvy;
    LPDIRECTDRAWSURFACE overlay = nullptr;
    ASSERT_EQ(draw->CreateSurface(&desc, &overlay, nullptr), DD_OK);
    RECT source{0, 0, 720, 480};
    RECT destination{0, 0, 800, 480};
    ASSERT_EQ(overlay->UpdateOverlay(&source, primary, &destination, DDOVER_SHOW, nullptr), DD_OK);

    // The main window's black background, and one white pixel of a window at the top left.
    std::vector<std::uint32_t> osd(host::kDisplayPixels, 0);
    std::vector<std::uint8_t> drawn(host::kDisplayPixels, 0);
    osd[0] = 0x00FFFFFF;
    drawn[0] = 1;
    std::vector<std::uint32_t> screen(host::kDisplayPixels);
    host::DisplayCompositor compositor;
    auto paint = [&](std::uint8_t luma) {
        DDSURFACEDESC lock{};
        lock.dwSize = sizeof lock;
        ASSERT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
        auto* memory = reinterpret_cast<std::uint8_t*>(static_cast<ULONG_PTR>(lock.lpSurface));
        for (std::size_t i = 0; i < static_cast<std::size_t>(lock.lPitch) * 480; i += 2) {
            memory[i] = 128;
            memory[i + 1] = luma;
        }
        // While it is locked the last picture stays.
        compositor.Compose(osd, drawn, screen);
        ASSERT_EQ(overlay->Unlock(nullptr), DD_OK);
    };
    auto& display = host::DeviceRegistry::Instance().Display();
    DisplayDriver::State state = display.GetState();
    state.backlightLevel = 100;
    state.blendRatio = 4;
    display.SetState(state);

    paint(235);
    EXPECT_EQ(screen[400], 0x00000000u); // nothing was shown before the first unlock
    compositor.Compose(osd, drawn, screen);
    EXPECT_EQ(screen[400], 0x00FFFFFFu); // the main window's background lets the video through
    EXPECT_EQ(screen[0], 0x00FFFFFFu);
    paint(16);
    EXPECT_EQ(screen[400], 0x00FFFFFFu);
    compositor.Compose(osd, drawn, screen);
    EXPECT_EQ(screen[400], 0x00000000u);
    EXPECT_EQ(screen[0], 0x00808080u); // 4/8 of the white window over black video
    // The flip shows the other buffer, which was never written: new overlay memory is black,
    // not the green of zero bytes.
    ASSERT_EQ(overlay->Flip(nullptr, 0), DD_OK);
    compositor.Compose(osd, drawn, screen);
    EXPECT_EQ(screen[400], 0x00000000u);

    // With the OSD unchanged, only a call that may change the video layer makes a new picture.
    struct Step {
        const char* what;
        std::function<void()> call;
        bool composed;
    };
    DDSURFACEDESC lock{};
    lock.dwSize = sizeof lock;
    const Step steps[] = {
        {"nothing", [] {}, false},
        {"a lock", [&] { ASSERT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK); },
         true},
        {"nothing while locked", [] {}, false},
        {"the unlock", [&] { ASSERT_EQ(overlay->Unlock(nullptr), DD_OK); }, true},
        {"a flip", [&] { ASSERT_EQ(overlay->Flip(nullptr, 0), DD_OK); }, true},
        {"nothing after the flip", [] {}, false},
        {"a refused flip", [&] { EXPECT_NE(overlay->Flip(overlay, 0), DD_OK); }, false},
        {"hiding",
         [&] {
             ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary, nullptr, DDOVER_HIDE, nullptr),
                       DD_OK);
         },
         true},
        {"showing elsewhere",
         [&] {
             RECT corner{0, 0, 180, 120};
             ASSERT_EQ(overlay->UpdateOverlay(&source, primary, &corner, DDOVER_SHOW, nullptr),
                       DD_OK);
         },
         true},
        {"the driver's state",
         [&] {
             DisplayDriver::State dimmer = display.GetState();
             dimmer.backlightLevel = 50;
             display.SetState(dimmer);
         },
         true},
        {"nothing at the end", [] {}, false},
    };
    for (const Step& step : steps) {
        step.call();
        EXPECT_EQ(compositor.Compose(osd, drawn, screen, false), step.composed) << step.what;
    }
    EXPECT_EQ(screen[400], 0u) << "the overlay moved to the corner: the black OSD shows";
    overlay->Release();
    primary->Release();
    draw->Release();
}

} // namespace
