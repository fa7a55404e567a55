// Every pixel of composed screens against the rules worked out one pixel at a time with the
// public per-pixel functions (YuvToRgb, BlendPixel, BacklightScale): random pictures and OSDs
// under every blend ratio, with and without the colour key, at several backlight levels, with
// overlays that start on odd columns, reach past the screen or are enlarged and shrunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/drivers/display_composition.h"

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

// The video pixel that screen pixel (x, y) shows from `overlay`, if it lies inside.
bool VideoAt(const host::ShownOverlay& overlay, int x, int y, std::uint32_t& rgb) {
    const RECT& src = overlay.source;
    const RECT& dst = overlay.destination;
    // Destinations are half open: right and bottom are outside. Past this check x - dst.left and y
    // - dst.top are not negative, so the divisions below round down. `rgb` stays untouched on
    // false.
    if (x < dst.left || x >= dst.right || y < dst.top || y >= dst.bottom) {
        return false;
    }
    const long long srcWidth = src.right - src.left;
    const long long srcHeight = src.bottom - src.top;
    const long long dstWidth = dst.right - dst.left;
    const long long dstHeight = dst.bottom - dst.top;
    // Maps the centre of the screen pixel back to the source; doubling keeps the half pixel in
    // integers. With source 3..719 and destination -7..811, x = 0 gives 3 + 15 * 716 / 1636 = 9:
    // the columns cut off at the left still count, so clipping does not shift the picture.
    const long long column = src.left + (2LL * (x - dst.left) + 1) * srcWidth / (2 * dstWidth);
    const long long row = src.top + (2LL * (y - dst.top) + 1) * srcHeight / (2 * dstHeight);
    const std::uint8_t* line = overlay.front + static_cast<std::size_t>(row) * overlay.pitch;
    // Four bytes U, Y, V, Y hold two pixels that share their chroma. Column 9 lies in group 4, at
    // byte 16, and its luma is byte 3 of that group.
    const std::uint8_t* group = line + static_cast<std::size_t>(column / 2) * 4;
    rgb = host::YuvToRgb(group[1 + 2 * (column % 2)], group[0], group[2]);
    return true;
}

// Scales red, green and blue separately in 256ths, adding 128 to round to nearest. Scale 256
// changes no channel, and the top byte comes out zero whatever it was.
std::uint32_t Dim(std::uint32_t pixel, int scale) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t value = (pixel >> shift) & 0xFF;
        out |= ((value * static_cast<std::uint32_t>(scale) + 128) >> 8) << shift;
    }
    return out;
}

TEST(ComposedPixels, EveryPixelFollowsTheConversionTheScalingAndTheBlend) {
    // The fixed seed repeats the same pictures and OSD on each run, as long as the draws below
    // keep their order.
    std::mt19937 random(20261221);
    const Picture main = RandomPicture(720, 480, 1440, random);
    const Picture pip = RandomPicture(720, 480, 1536, random);
    const Picture small = RandomPicture(98, 60, 200, random);
    struct Layout {
        const char* what;
        std::vector<host::ShownOverlay> overlays;
    };
    // Borrows the picture's bytes, so the pictures have to outlive the layouts. The closing false
    // means not locked.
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
        // Both 1 and 2 count as drawn. Pixel 7 has the key's colour and is drawn; pixel 35 has it
        // and is not.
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
            // With 0 here no overlay would be shown.
            state.vpss = 1;
            compositor.ComposeFrom(state, layout.overlays, osd, drawn, screen);
            const int scale = host::BacklightScale(state);
            // Five wrong pixels end a setting, so a broken one does not print up to 384000
            // failures.
            int wrong = 0;
            for (int y = 0; y < 480 && wrong < 5; ++y) {
                for (int x = 0; x < 800 && wrong < 5; ++x) {
                    std::uint32_t video = 0;
                    bool hasVideo = false;
                    for (const host::ShownOverlay& overlay : layout.overlays) {
                        std::uint32_t rgb;
                        if (VideoAt(overlay, x, y, rgb)) {
                            video = rgb; // the later one lies above
                            hasVideo = true;
                        }
                    }
                    const std::size_t i = static_cast<std::size_t>(y) * 800 + x;
                    // Blending comes first and dimming after, each with its own rounding, so
                    // swapping them can change a channel. A null pointer stands for no video. The
                    // comparison covers all 32 bits, so the top byte has to be zero even where the
                    // OSD had one set.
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
