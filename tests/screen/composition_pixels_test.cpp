// Every pixel of composed screens against the rules worked out one pixel at a time with the
// public per-pixel functions (YuvToRgb, BlendPixel, BacklightScale): random pictures and OSDs
// under every blend ratio, with and without the colour key, at several backlight levels, with
// overlays that start on odd columns, reach past the screen or are enlarged and shrunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/drivers/display_composition.h"
#include "tests/screen/composition_reference.h"

namespace {

using host::DisplayDriver;

// Packed UYVY: two bytes a pixel, rows `pitch` bytes apart. The pitch may exceed 2 * width, as
// with 98 columns (196 bytes) in a pitch of 200.
struct Picture {
    std::uint32_t width, height, pitch;
    std::vector<std::uint8_t> bytes;
};

// Padding at the row ends gets random bytes too, so a pixel fetched from the wrong place rarely
// matches by luck. The caller's generator moves on, so pictures made in turn differ.
Picture RandomPicture(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                      std::mt19937& random) {
    Picture picture{width, height, pitch, std::vector<std::uint8_t>(std::size_t{pitch} * height)};
    for (std::uint8_t& byte : picture.bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return picture;
}

TEST(ComposedPixels, EveryPixelFollowsTheConversionTheScalingAndTheBlend) {
    std::mt19937 random(20261221);
    const Picture main = RandomPicture(720, 480, 1440, random);
    const Picture pip = RandomPicture(720, 480, 1536, random);
    const Picture small = RandomPicture(98, 60, 200, random);
    struct Layout {
        const char* what;
        std::vector<host::ShownOverlay> overlays;
    };
    auto shown = [](const Picture& picture, RECT source, RECT destination, std::uint64_t order) {
        return host::ShownOverlay{
            "overlay", picture.bytes.data(), picture.width, picture.height, picture.pitch,
            source,    destination,          order,         false};
    };
    const Layout layouts[] = {
        {"video with the PIP",
         {shown(main, {0, 0, 720, 480}, {0, 0, 800, 480}, 1),
          shown(pip, {0, 0, 720, 480}, {0, 0, 180, 120}, 2)}},
        {"odd source columns, past the screen's edges",
         {shown(main, {3, 1, 719, 479}, {-7, -3, 811, 483}, 1),
          shown(small, {5, 2, 97, 59}, {600, 400, 900, 530}, 2)}},
        {"a small picture enlarged in the middle",
         {shown(small, {0, 0, 98, 60}, {101, 77, 699, 401}, 1)}},
    };
    std::vector<std::uint32_t> osd(host::kDisplayPixels);
    std::vector<std::uint8_t> drawn(host::kDisplayPixels);
    const std::uint32_t keyPixel = 0x00102030; // colorKey 0x00302010 as 0x00RRGGBB
    for (std::size_t i = 0; i < host::kDisplayPixels; ++i) {
        const std::uint32_t value = static_cast<std::uint32_t>(random());
        // Mostly plain values, some with a top byte set, some of the key's colour.
        osd[i] = i % 7 == 0 ? keyPixel : (i % 11 == 0 ? value : value & 0x00FFFFFF);
        drawn[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0 : (i % 3 == 0 ? 2 : 1));
    }
    std::vector<std::uint32_t> screen(host::kDisplayPixels);
    host::DisplayCompositor compositor;
    // Every blend ratio, the key on and off and three backlights, each met in several layouts.
    struct Setting {
        std::uint32_t ratio, transparency, backlight, level;
    };
    const Setting settings[] = {
        {0, 1, 1, 100}, {1, 0, 1, 37},  {3, 1, 0, 50}, {4, 0, 1, 100},
        {4, 1, 1, 37},  {6, 1, 1, 100}, {7, 1, 1, 37}, {9, 0, 0, 50},
    };
    for (const Layout& layout : layouts) {
        for (const auto [ratio, transparency, backlight, level] : settings) {
            SCOPED_TRACE(std::string(layout.what) + ", ratio " + std::to_string(ratio) + ", key " +
                         std::to_string(transparency) + ", backlight " + std::to_string(backlight) +
                         "/" + std::to_string(level));
            DisplayDriver::State state{};
            state.transparency = transparency;
            state.blendRatio = ratio;
            state.colorKey = 0x00302010;
            state.backlight = backlight;
            state.backlightLevel = level;
            state.vpss = 1;
            compositor.ComposeFrom(state, layout.overlays, osd, drawn, screen);
            const int scale = host::BacklightScale(state);
            int wrong = 0;
            for (int y = 0; y < 480 && wrong < 5; ++y) {
                for (int x = 0; x < 800 && wrong < 5; ++x) {
                    std::uint32_t video = 0;
                    bool hasVideo = false;
                    for (const host::ShownOverlay& overlay : layout.overlays) {
                        std::uint32_t rgb;
                        if (ReferenceVideo(overlay, x, y, rgb)) {
                            video = rgb; // the later one lies above
                            hasVideo = true;
                        }
                    }
                    const std::size_t i = static_cast<std::size_t>(y) * 800 + x;
                    const std::uint32_t expected = Dim(
                        host::BlendPixel(state, osd[i], drawn[i] != 0, hasVideo ? &video : nullptr),
                        scale);
                    if (screen[i] != expected) {
                        ++wrong;
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << screen[i]
                                      << " instead of " << expected;
                    }
                }
            }
        }
    }
}

} // namespace
