// What the display controller puts on the panel: the OSD the window system drew, composed with
// the video overlays DirectDraw shows, under the display driver's blending, colour key,
// backlight and VPSS state. The rules are in docs/screen.md:
//
// - The video layer: black, then every shown overlay from the lowest up (the PIP above the main
//   overlay), its source rectangle scaled into its destination rectangle (the source pixel
//   under the centre of each destination pixel), UYVY turned to RGB with the BT.601
//   coefficients for studio-swing video. VPSS off shows no overlay. While the program has an
//   overlay locked (it is writing the front buffer) the video layer of the last composition
//   stays, as the controller keeps scanning out the last complete frame.
// - Where no overlay is, the OSD shows alone. Where one is: OSD pixels that no window drew (the
//   main window's background) show the video; so do drawn pixels of the colour key while
//   transparency is on; the others are blended, blend ratio r from 1 to 6 giving r/8 of the
//   OSD over (8 - r)/8 of the video, 0 the video alone and 7 (or more) the OSD alone.
// - The backlight scales the whole screen: on, to (1 + 3 * level / 100) / 4 of full brightness
//   (levels above 100 count as 100); off, to 1/16, the faint picture of an unlit panel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/ddraw/direct_draw.h"
#include "platform/host/drivers/display_driver.h"

namespace host {

inline constexpr std::size_t kDisplayPixels =
    static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(kScreenHeight);

// One pixel of studio-swing BT.601 video as 0x00RRGGBB.
std::uint32_t YuvToRgb(std::uint8_t y, std::uint8_t u, std::uint8_t v);

// The brightness the backlight leaves, in 256ths.
int BacklightScale(const DisplayDriver::State& state);

// One composed pixel before the backlight: `video` is null where no overlay shows.
std::uint32_t BlendPixel(const DisplayDriver::State& state, std::uint32_t osd, bool drawn,
                         const std::uint32_t* video);

class DisplayCompositor {
public:
    DisplayCompositor();

    // The screen from the OSD (`osd` pixels, `drawn` 1 where a window drew) and what DirectDraw
    // and the display driver hold now. Every span holds kDisplayPixels. With `osdChanged`
    // false, the driver's state as before and no DirectDraw call since the last composition
    // that could change the video layer (DirectDrawService::PictureChanges), `screen` is
    // already right and is left alone: false then, true when it was composed.
    bool Compose(std::span<const std::uint32_t> osd, std::span<const std::uint8_t> drawn,
                 std::span<std::uint32_t> screen, bool osdChanged = true);
    // The same from given state and overlays (lowest first), for tests and benchmarks.
    void ComposeFrom(const DisplayDriver::State& state, std::span<const ShownOverlay> overlays,
                     std::span<const std::uint32_t> osd, std::span<const std::uint8_t> drawn,
                     std::span<std::uint32_t> screen);

private:
    void Blend(const DisplayDriver::State& state, std::span<const std::uint32_t> osd,
               std::span<const std::uint8_t> drawn, std::span<std::uint32_t> screen);
    void DrawVideo(const DisplayDriver::State& state, std::span<const ShownOverlay> overlays);
    void DrawOverlay(const ShownOverlay& overlay);

    std::vector<std::uint32_t> video_;
    std::vector<std::uint8_t> hasVideo_;
    std::vector<int> columns_;       // of the overlay being drawn
    std::vector<std::uint32_t> row_; // one source row in RGB
    // What the last composition was made from, beside the OSD.
    std::optional<DisplayDriver::State> composedState_;
    bool composedVideo_ = false;
    std::uint64_t composedPictureChanges_ = 0;
};

} // namespace host
