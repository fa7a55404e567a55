// Every way the compositor computes (portable, SSE2 and AVX2, each where the processor has it)
// against a plain reference worked out pixel by pixel from the rules (YuvToRgb, BlendPixel,
// BacklightScale): random overlays (sizes, odd source rectangles, destinations partly or wholly
// off the screen, enlarged and shrunk, stacked), random OSDs with the colour key and rows no
// window drew, every blend ratio and backlight. Then sequences of changes composed row by row
// (only the rows that can differ) against the same reference: the OSD drawn again in part,
// overlay rows rewritten, flips, locks, moves and the driver's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/host/drivers/display_composition.h"
#include "tests/screen/composition_reference.h"

namespace {

using host::CompositionPath;
using host::DisplayDriver;
using host::ShownOverlay;

constexpr int kWidth = 800;
constexpr int kHeight = 480;

const char* Name(CompositionPath path) {
    switch (path) {
    case CompositionPath::kPortable:
        return "portable";
    case CompositionPath::kSse2:
        return "SSE2";
    case CompositionPath::kAvx2:
        return "AVX2";
    }
    return "?";
}

std::vector<CompositionPath> AvailablePaths() {
    std::vector<CompositionPath> paths;
    for (CompositionPath path :
         {CompositionPath::kPortable, CompositionPath::kSse2, CompositionPath::kAvx2}) {
        if (host::CompositionPathAvailable(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

// A UYVY surface: `height` rows of `pitch` bytes, a little more memory after the last row.
struct Surface {
    std::uint32_t width = 0, height = 0, pitch = 0;
    std::vector<std::uint8_t> bytes;
};

Surface RandomSurface(std::mt19937& random) {
    Surface surface;
    surface.width = 2 * std::uniform_int_distribution<std::uint32_t>(1, 400)(random);
    surface.height = std::uniform_int_distribution<std::uint32_t>(1, 520)(random);
    surface.pitch =
        surface.width * 2 + 4 * std::uniform_int_distribution<std::uint32_t>(0, 8)(random);
    surface.bytes.resize(std::size_t{surface.pitch} * surface.height + 4);
    for (std::uint8_t& byte : surface.bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return surface;
}

LONG Between(std::mt19937& random, LONG low, LONG high) {
    return std::uniform_int_distribution<LONG>(low, high)(random);
}

// Where a surface shows: source rectangles that start on odd columns or reach past the surface
// (clipped to it), destinations enlarged or shrunk, partly off the screen, now and then wholly
// off it or empty.
ShownOverlay RandomPlacement(const Surface& surface, std::mt19937& random, std::uint64_t order) {
    const LONG w = static_cast<LONG>(surface.width);
    const LONG h = static_cast<LONG>(surface.height);
    RECT source{Between(random, 0, w / 3), Between(random, 0, h / 3), 0, 0};
    source.right = Between(random, source.left + 1, w + 6);
    source.bottom = Between(random, source.top + 1, h + 6);
    RECT destination{};
    switch (Between(random, 0, 9)) {
    case 0: // the whole screen
        destination = RECT{0, 0, kWidth, kHeight};
        break;
    case 1: // wholly off the screen, or empty
        destination = Between(random, 0, 1) == 0 ? RECT{-300, 20, -10, 200} : RECT{50, 60, 50, 90};
        break;
    case 2: // far past every edge
        destination = RECT{-5000, -4000, 7000, 6000};
        break;
    default: {
        destination.left = Between(random, -200, kWidth - 20);
        destination.top = Between(random, -150, kHeight - 10);
        destination.right = destination.left + Between(random, 1, 1000);
        destination.bottom = destination.top + Between(random, 1, 700);
        break;
    }
    }
    return ShownOverlay{
        "overlay", surface.bytes.data(), surface.width, surface.height, surface.pitch,
        source,    destination,          order,         false};
}

// ---- the plain reference ----------------------------------------------------------------------

// The screen under `state`; `videoOn` is whether the video layer holds the overlays (VPSS was
// on when it was made).
std::vector<std::uint32_t> Reference(const DisplayDriver::State& state,
                                     const std::vector<ShownOverlay>& overlays,
                                     const std::vector<std::uint32_t>& osd,
                                     const std::vector<std::uint8_t>& drawn, bool videoOn) {
    std::vector<std::uint32_t> screen(host::kDisplayPixels);
    const int scale = host::BacklightScale(state);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t video = 0;
            bool hasVideo = false;
            for (const ShownOverlay& overlay : overlays) {
                std::uint32_t rgb;
                if (videoOn && ReferenceVideo(overlay, x, y, rgb)) {
                    video = rgb; // the later one lies above
                    hasVideo = true;
                }
            }
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            screen[i] = Dim(
                host::BlendPixel(state, osd[i], drawn[i] != 0, hasVideo ? &video : nullptr), scale);
        }
    }
    return screen;
}

// The first few differing pixels, as a failure message; empty when the screens agree.
std::string Differences(const std::vector<std::uint32_t>& screen,
                        const std::vector<std::uint32_t>& expected) {
    std::string text;
    int shown = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] != expected[i]) {
            ++count;
            if (shown++ < 4) {
                char line[96];
                std::snprintf(line, sizeof line, " (%zu,%zu) %08x instead of %08x;", i % kWidth,
                              i / kWidth, screen[i], expected[i]);
                text += line;
            }
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ:" + text;
}

// ---- random OSDs and states -------------------------------------------------------------------

// Rows no window drew (where the video alone shows), rows drawn throughout and rows of both;
// the key's colour in places, some pixels with a top byte set.
void RandomOsd(std::mt19937& random, std::uint32_t keyPixel, std::vector<std::uint32_t>& osd,
               std::vector<std::uint8_t>& drawn, RECT area) {
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, kHeight); ++y) {
        const int kind = Between(random, 0, 4);
        for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, kWidth); ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            const std::uint32_t value = static_cast<std::uint32_t>(random());
            osd[i] = value % 6 == 0 ? keyPixel : (value % 13 == 0 ? value : value & 0x00FFFFFF);
            drawn[i] = kind <= 1   ? 0
                       : kind == 2 ? static_cast<std::uint8_t>(1 + value % 2)
                                   : static_cast<std::uint8_t>((value >> 8) % 3);
        }
    }
}

DisplayDriver::State RandomState(std::mt19937& random) {
    DisplayDriver::State state{};
    state.blendRatio = static_cast<std::uint8_t>(Between(random, 0, 9));
    state.transparency = static_cast<std::uint32_t>(Between(random, 0, 2));
    state.colorKey = 0x00302010;
    state.backlight = Between(random, 0, 3) == 0 ? 0 : 1;
    const std::uint32_t levels[] = {0, 1, 37, 50, 80, 99, 100, 130};
    state.backlightLevel = levels[Between(random, 0, 7)];
    state.vpss = Between(random, 0, 7) == 0 ? 0 : 1;
    return state;
}

constexpr std::uint32_t kKeyPixel = 0x00102030; // colorKey 0x00302010 as 0x00RRGGBB

TEST(CompositionPaths, EveryPathGivesThePixelsOfThePlainRules) {
    const std::vector<CompositionPath> paths = AvailablePaths();
    for (CompositionPath path : paths) {
        RecordProperty(std::string("path_") + Name(path), "available");
    }
    std::mt19937 random(20261222);
    std::vector<std::uint32_t> osd(host::kDisplayPixels);
    std::vector<std::uint8_t> drawn(host::kDisplayPixels);
    std::vector<std::uint32_t> screen(host::kDisplayPixels);
    for (int round = 0; round < 36; ++round) {
        std::vector<Surface> surfaces;
        std::vector<ShownOverlay> overlays;
        const int count = Between(random, 0, 3);
        surfaces.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            surfaces.push_back(RandomSurface(random));
        }
        for (int k = 0; k < count; ++k) {
            overlays.push_back(RandomPlacement(surfaces[static_cast<std::size_t>(k)], random,
                                               static_cast<std::uint64_t>(k + 1)));
        }
        RandomOsd(random, kKeyPixel, osd, drawn, RECT{0, 0, kWidth, kHeight});
        const DisplayDriver::State state = RandomState(random);
        const std::vector<std::uint32_t> expected =
            Reference(state, overlays, osd, drawn, state.vpss != 0);
        for (CompositionPath path : paths) {
            SCOPED_TRACE(
                std::string(Name(path)) + ", round " + std::to_string(round) + ", " +
                std::to_string(count) + " overlays, ratio " + std::to_string(state.blendRatio) +
                ", backlight " + std::to_string(state.backlight) + "/" +
                std::to_string(state.backlightLevel) + ", vpss " + std::to_string(state.vpss));
            host::DisplayCompositor compositor(path);
            ASSERT_EQ(compositor.Path(), path);
            std::fill(screen.begin(), screen.end(), 0xDEADBEEF);
            compositor.ComposeFrom(state, overlays, osd, drawn, screen);
            EXPECT_EQ(Differences(screen, expected), "");
        }
    }
}

// One compositor per path follows a sequence of changes, composing only the rows that can
// differ; after every step its screen is the reference's for what is shown then. While an
// overlay is locked the reference keeps the video layer last composed without a lock (its
// overlays, their bytes then and whether VPSS was on).
TEST(CompositionPaths, ComposingOnlyTheChangedRowsGivesTheWholePicture) {
    const std::vector<CompositionPath> paths = AvailablePaths();
    std::mt19937 random(20261223);
    // Two overlays of two buffers each, as flip chains.
    std::vector<Surface> buffers;
    for (int k = 0; k < 4; ++k) {
        buffers.push_back(RandomSurface(random));
    }
    buffers[1] = buffers[0]; // the main overlay's back buffer: the same sizes, other bytes
    buffers[3] = buffers[2];
    for (std::uint8_t& byte : buffers[1].bytes) {
        byte = static_cast<std::uint8_t>(byte * 7 + 1);
    }
    std::vector<ShownOverlay> overlays = {
        ShownOverlay{
            "overlay1", buffers[0].bytes.data(), buffers[0].width, buffers[0].height,
            buffers[0].pitch,
            RECT{0, 0, static_cast<LONG>(buffers[0].width), static_cast<LONG>(buffers[0].height)},
            RECT{0, 0, kWidth, kHeight}, 1, false},
        ShownOverlay{
            "overlay2", buffers[2].bytes.data(), buffers[2].width, buffers[2].height,
            buffers[2].pitch,
            RECT{1, 0, static_cast<LONG>(buffers[2].width), static_cast<LONG>(buffers[2].height)},
            RECT{-20, -10, 180, 120}, 2, false},
    };
    std::vector<std::uint32_t> osd(host::kDisplayPixels);
    std::vector<std::uint8_t> drawn(host::kDisplayPixels);
    RandomOsd(random, kKeyPixel, osd, drawn, RECT{0, 0, kWidth, kHeight});
    DisplayDriver::State state = RandomState(random);
    state.vpss = 1;

    struct Follower {
        CompositionPath path;
        host::DisplayCompositor compositor;
        std::vector<std::uint32_t> screen = std::vector<std::uint32_t>(host::kDisplayPixels);
    };
    std::vector<Follower> followers;
    followers.reserve(paths.size());
    for (CompositionPath path : paths) {
        followers.push_back(Follower{path, host::DisplayCompositor(path)});
    }
    // What the reference shows: the overlays with their bytes as last composed unlocked.
    std::vector<Surface> shownBytes;
    std::vector<ShownOverlay> shown;
    bool shownVpss = true;
    auto takeShown = [&] {
        shownVpss = state.vpss != 0;
        shownBytes.clear();
        shown = overlays;
        for (ShownOverlay& overlay : shown) {
            Surface copy;
            copy.bytes.assign(overlay.front,
                              overlay.front + std::size_t{overlay.pitch} * overlay.height + 4);
            shownBytes.push_back(std::move(copy));
        }
        for (std::size_t k = 0; k < shown.size(); ++k) {
            shown[k].front = shownBytes[k].bytes.data();
        }
    };
    auto writeRows = [&](Surface& surface, int rows) {
        for (int r = 0; r < rows; ++r) {
            const std::size_t row =
                std::uniform_int_distribution<std::size_t>(0, surface.height - 1)(random);
            const std::size_t column =
                std::uniform_int_distribution<std::size_t>(0, surface.width * 2 - 1)(random);
            surface.bytes[row * surface.pitch + column] ^= 0x5A;
        }
    };
    Surface* front[2] = {&buffers[0], &buffers[2]};
    Surface* back[2] = {&buffers[1], &buffers[3]};
    int fewRows = 0; // steps that changed a few rows and composed fewer than all
    for (int step = 0; step < 160; ++step) {
        RECT osdChanged{0, 0, 0, 0};
        const int k = Between(random, 0, static_cast<LONG>(overlays.size()) - 1);
        const int kind = step == 0 ? 0 : Between(random, 0, 11);
        std::string what;
        switch (kind) {
        case 0:
            what = "nothing";
            break;
        case 1:
        case 2: {
            what = "the OSD drawn again in part";
            osdChanged.left = Between(random, -50, kWidth - 1);
            osdChanged.top = Between(random, -50, kHeight - 1);
            osdChanged.right = osdChanged.left + Between(random, 1, 300);
            osdChanged.bottom = osdChanged.top + Between(random, 1, 60);
            RandomOsd(random, kKeyPixel, osd, drawn, osdChanged);
            break;
        }
        case 3:
        case 4:
            what = "a few bytes of the shown buffer rewritten";
            writeRows(*front[k], Between(random, 1, 3));
            break;
        case 5:
            what = "a flip";
            std::swap(front[k], back[k]);
            writeRows(*front[k], 2);
            overlays[static_cast<std::size_t>(k)].front = front[k]->bytes.data();
            break;
        case 6:
            what = "a lock, the buffer written while locked";
            overlays[static_cast<std::size_t>(k)].locked = true;
            writeRows(*front[k], 40);
            break;
        case 7:
            what = "the unlock";
            for (ShownOverlay& overlay : overlays) {
                overlay.locked = false;
            }
            break;
        case 8:
            what = "the top overlay moved";
            overlays.back().destination.left = Between(random, -100, 700);
            overlays.back().destination.top = Between(random, -100, 400);
            overlays.back().destination.right =
                overlays.back().destination.left + Between(random, 20, 300);
            overlays.back().destination.bottom =
                overlays.back().destination.top + Between(random, 20, 200);
            break;
        case 9:
            what = "the driver's state";
            state = RandomState(random);
            break;
        case 10:
            what = "the PIP hidden or shown again";
            if (overlays.size() == 2) {
                overlays.pop_back();
            } else {
                overlays.push_back(ShownOverlay{
                    "overlay2", front[1]->bytes.data(), front[1]->width, front[1]->height,
                    front[1]->pitch, RECT{0, 0, 100, 90}, RECT{600, 300, 800, 480}, 2, false});
            }
            break;
        default:
            what = "an overlay's bytes rewritten throughout";
            for (std::uint8_t& byte : front[k]->bytes) {
                byte = static_cast<std::uint8_t>(random());
            }
            break;
        }
        const bool locked = std::any_of(overlays.begin(), overlays.end(),
                                        [](const ShownOverlay& o) { return o.locked; });
        if (!locked) {
            takeShown();
        }
        const std::vector<std::uint32_t> expected = Reference(state, shown, osd, drawn, shownVpss);
        for (Follower& follower : followers) {
            SCOPED_TRACE(std::string(Name(follower.path)) + ", step " + std::to_string(step) +
                         ": " + what);
            follower.compositor.ComposeChangesFrom(state, overlays, osd, drawn, follower.screen,
                                                   osdChanged);
            ASSERT_EQ(Differences(follower.screen, expected), "");
            if (kind <= 4 && step > 0 && follower.compositor.RowsComposed() < kHeight) {
                ++fewRows;
            }
            if (kind == 0 && step > 0) {
                EXPECT_EQ(follower.compositor.RowsComposed(), 0) << "nothing changed";
            }
        }
    }
    // The small changes recomposed only some rows (the state's own changes recompose all).
    EXPECT_GT(fewRows, 0);
}

// The rows composed again are those the change reaches: the OSD's rectangle (clipped to the
// screen), the screen rows showing a rewritten source row, and every row after a change of the
// driver's state or of where an overlay shows.
TEST(CompositionPaths, OnlyTheRowsAChangeReachesAreComposedAgain) {
    Surface main;
    main.width = 720;
    main.height = 480;
    main.pitch = 1440;
    main.bytes.assign(std::size_t{1440} * 480 + 4, 0x80);
    std::vector<ShownOverlay> overlays = {ShownOverlay{"overlay1", main.bytes.data(), 720, 480,
                                                       1440, RECT{0, 0, 720, 240},
                                                       RECT{0, 0, 800, 480}, 1, false}};
    std::vector<std::uint32_t> osd(host::kDisplayPixels, 0x00C0C0C0);
    std::vector<std::uint8_t> drawn(host::kDisplayPixels, 0);
    std::vector<std::uint32_t> screen(host::kDisplayPixels);
    DisplayDriver::State state{};
    state.blendRatio = 4;
    state.backlight = 1;
    state.backlightLevel = 80;
    state.vpss = 1;
    const RECT none{0, 0, 0, 0};
    for (CompositionPath path : AvailablePaths()) {
        SCOPED_TRACE(Name(path));
        host::DisplayCompositor compositor(path);
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, none);
        EXPECT_EQ(compositor.RowsComposed(), 480) << "the first picture";
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, none);
        EXPECT_EQ(compositor.RowsComposed(), 0) << "nothing changed";
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, RECT{100, -5, 200, 26});
        EXPECT_EQ(compositor.RowsComposed(), 26) << "the command bar's rows, from the top";
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, RECT{900, 10, 1000, 20});
        EXPECT_EQ(compositor.RowsComposed(), 0) << "a rectangle right of the screen";
        // Source row 100 of the 240 shown lies under screen rows 200 and 201.
        main.bytes[100 * 1440 + 7] ^= 1;
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, none);
        EXPECT_EQ(compositor.RowsComposed(), 2) << "one source row, twice as tall";
        // A byte of a row that is not shown (row 300 lies below the source rectangle).
        main.bytes[300 * 1440 + 7] ^= 1;
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, none);
        EXPECT_EQ(compositor.RowsComposed(), 0) << "a source row outside the rectangle";
        overlays[0].locked = true;
        main.bytes[50 * 1440] ^= 1;
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, none);
        EXPECT_EQ(compositor.RowsComposed(), 0) << "written while locked: not shown yet";
        overlays[0].locked = false;
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, none);
        EXPECT_EQ(compositor.RowsComposed(), 2) << "the unlock shows the rewritten row";
        state.backlightLevel = 50;
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, none);
        EXPECT_EQ(compositor.RowsComposed(), 480) << "the driver's state";
        overlays[0].destination.bottom = 470;
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, screen, none);
        EXPECT_EQ(compositor.RowsComposed(), 480) << "the overlay moved";
        std::vector<std::uint32_t> elsewhere(host::kDisplayPixels);
        compositor.ComposeChangesFrom(state, overlays, osd, drawn, elsewhere, none);
        EXPECT_EQ(compositor.RowsComposed(), 480) << "another screen";
        EXPECT_EQ(elsewhere, screen);
        // Restore for the next path.
        main.bytes[100 * 1440 + 7] ^= 1;
        main.bytes[300 * 1440 + 7] ^= 1;
        main.bytes[50 * 1440] ^= 1;
        overlays[0].destination.bottom = 480;
        state.backlightLevel = 80;
    }
}

} // namespace
