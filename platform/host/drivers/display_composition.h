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

// How the compositor computes: the same integer arithmetic pixel by pixel (portable), four to
// sixteen pixels at a time with SSE2, or eight at a time with AVX2. Every path gives the same
// pixels; the fastest the processor has is chosen at run time.
enum class CompositionPath { kPortable, kSse2, kAvx2 };

// Whether this build and processor can run `path`.
bool CompositionPathAvailable(CompositionPath path);
// AVX2 where the processor has it, else SSE2, else the portable path.
CompositionPath FastestCompositionPath();

class DisplayCompositor {
public:
    explicit DisplayCompositor(CompositionPath path = FastestCompositionPath());

    // The screen from the OSD (`osd` pixels, `drawn` 1 where a window drew) and what DirectDraw
    // and the display driver hold now. Every span holds kDisplayPixels. With `osdChanged`
    // false, the driver's state as before and no DirectDraw call since the last composition
    // that could change the video layer (DirectDrawService::PictureChanges), `screen` is
    // already right and is left alone: false then, true when it was composed.
    bool Compose(std::span<const std::uint32_t> osd, std::span<const std::uint8_t> drawn,
                 std::span<std::uint32_t> screen, bool osdChanged = true);
    // The same where `osdChanged` is the part of the OSD drawn since the last composition into
    // the same `screen` (empty when none, as OsdRenderer::Update gives it). Only the rows that
    // can differ from that composition are composed again: those of `osdChanged` and those
    // showing overlay rows whose bytes changed; all of them after a change of the driver's
    // state or of where an overlay shows.
    bool Compose(std::span<const std::uint32_t> osd, std::span<const std::uint8_t> drawn,
                 std::span<std::uint32_t> screen, const RECT& osdChanged);
    // The same from given state and overlays (lowest first), for tests and benchmarks: every
    // row, or only the rows that can differ from the last composition into `screen`.
    void ComposeFrom(const DisplayDriver::State& state, std::span<const ShownOverlay> overlays,
                     std::span<const std::uint32_t> osd, std::span<const std::uint8_t> drawn,
                     std::span<std::uint32_t> screen);
    void ComposeChangesFrom(const DisplayDriver::State& state,
                            std::span<const ShownOverlay> overlays,
                            std::span<const std::uint32_t> osd, std::span<const std::uint8_t> drawn,
                            std::span<std::uint32_t> screen, const RECT& osdChanged);

    CompositionPath Path() const { return path_; }
    // The rows the last composition composed (for tests).
    int RowsComposed() const { return rowsComposed_; }

private:
    // One overlay of the video layer as last composed: where it shows, which of its source
    // pixels each screen pixel takes, and a copy of the source bytes those come from, so that a
    // row whose bytes did not change is not composed again and a locked overlay's last picture
    // can be composed again under a new OSD.
    struct Layer {
        RECT source{};
        RECT destination{};
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        int left = 0, right = 0, top = 0, bottom = 0; // on the screen
        int firstColumn = 0;                          // of the groups copied from each row
        std::size_t groupBytes = 0;                   // copied from each sampled row
        std::vector<int> columns;        // per screen column from left: pixel of the converted row
        bool shuffles = false;           // every eight columns lie within eight source pixels
        std::vector<int> sampleOf;       // per screen row from top: its sampled row
        std::vector<int> sourceRows;     // per sampled row: the source row
        std::vector<std::uint8_t> bytes; // per sampled row: groupBytes as last composed
        std::vector<std::uint8_t> changed; // per sampled row: changed in this composition
        std::vector<std::uint32_t> rgb;    // the converted sampled row, with room to read past
        int converted = -1;                // the sampled row that rgb holds
    };

    // Brings the layers in line with `overlays` unless one is locked; true when every row
    // must be composed again (the overlays show elsewhere, or others show).
    bool TakeVideo(const DisplayDriver::State& state, std::span<const ShownOverlay> overlays);
    // Where `layer` takes each screen pixel from, for an overlay that shows.
    static void Plan(Layer& layer, const ShownOverlay& overlay);
    // The layer's copy brought up to date (every row when `all`), marking the rows that changed.
    static void Refresh(Layer& layer, const ShownOverlay& overlay, bool all);
    void ComposeRows(const DisplayDriver::State& state, std::span<const std::uint32_t> osd,
                     std::span<const std::uint8_t> drawn, std::span<std::uint32_t> screen,
                     bool allRows, const RECT& osdChanged);
    struct RowSettings;
    void ComposeRow(int y, const RowSettings& settings, const std::uint32_t* osd,
                    const std::uint8_t* drawn, std::uint32_t* screen);

    CompositionPath path_;
    std::vector<Layer> layers_;        // lowest first
    std::vector<std::uint32_t> video_; // one screen row of video: 0xFF in the top byte where shown
    std::vector<std::uint8_t> dirty_;  // per screen row
    // What the last composition was made from, beside the OSD.
    std::optional<DisplayDriver::State> composedState_;
    bool composedVideo_ = false;
    std::uint64_t composedPictureChanges_ = 0;
    // The screen the rows were last composed into and the state they were composed with.
    const std::uint32_t* rowsScreen_ = nullptr;
    std::optional<DisplayDriver::State> rowsState_;
    int rowsComposed_ = 0;
};

} // namespace host
