#include "platform/host/drivers/display_composition.h"

#include <algorithm>

#include "platform/host/drivers/device_registry.h"

namespace host {

namespace {

std::uint8_t Clamp8(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

bool SameState(const DisplayDriver::State& a, const DisplayDriver::State& b) {
    return a.transparency == b.transparency && a.blendRatio == b.blendRatio &&
           a.colorKey == b.colorKey && a.backlight == b.backlight &&
           a.backlightLevel == b.backlightLevel && a.vpss == b.vpss;
}

std::uint32_t KeyAsPixel(std::uint32_t colorKey) {
    // 0x00BBGGRR to 0x00RRGGBB.
    return ((colorKey & 0xFF) << 16) | (colorKey & 0xFF00) | ((colorKey >> 16) & 0xFF);
}

// Values from well below 0 to well above 255, clamped: the conversion's sums index it.
struct ClampTable {
    static constexpr int kLow = -1024;
    std::uint8_t values[3072];
    ClampTable() {
        for (int i = 0; i < 3072; ++i) {
            values[i] = Clamp8(i + kLow);
        }
    }
    std::uint8_t operator()(int value) const { return values[value - kLow]; }
};

const ClampTable& Clamped() {
    static const ClampTable table;
    return table;
}

// `width` pixels of a UYVY row from column `first` (any parity) as 0x00RRGGBB.
void ConvertRow(const std::uint8_t* row, int first, int width, std::uint32_t* out) {
    const ClampTable& clamp = Clamped();
    for (int column = first & ~1; column < first + width; column += 2) {
        const std::uint8_t* group = row + static_cast<std::size_t>(column / 2) * 4;
        const int d = static_cast<int>(group[0]) - 128;
        const int e = static_cast<int>(group[2]) - 128;
        const int red = 409 * e;
        const int green = -100 * d - 208 * e;
        const int blue = 516 * d;
        for (int half = 0; half < 2; ++half) {
            const int at = column + half - first;
            if (at < 0 || at >= width) {
                continue;
            }
            const int c = 298 * (static_cast<int>(group[1 + 2 * half]) - 16) + 128;
            out[at] = (static_cast<std::uint32_t>(clamp((c + red) >> 8)) << 16) |
                      (static_cast<std::uint32_t>(clamp((c + green) >> 8)) << 8) |
                      clamp((c + blue) >> 8);
        }
    }
}

} // namespace

std::uint32_t YuvToRgb(std::uint8_t y, std::uint8_t u, std::uint8_t v) {
    // R = 1.164 (Y - 16) + 1.596 (V - 128), G = 1.164 (Y - 16) - 0.813 (V - 128) - 0.391 (U - 128),
    // B = 1.164 (Y - 16) + 2.018 (U - 128), in 256ths.
    const int c = 298 * (static_cast<int>(y) - 16) + 128;
    const int d = static_cast<int>(u) - 128;
    const int e = static_cast<int>(v) - 128;
    const std::uint8_t r = Clamp8((c + 409 * e) >> 8);
    const std::uint8_t g = Clamp8((c - 100 * d - 208 * e) >> 8);
    const std::uint8_t b = Clamp8((c + 516 * d) >> 8);
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
}

int BacklightScale(const DisplayDriver::State& state) {
    if (state.backlight == 0) {
        return 16;
    }
    const int level = static_cast<int>(std::min<std::uint32_t>(state.backlightLevel, 100));
    return 64 + 192 * level / 100;
}

std::uint32_t BlendPixel(const DisplayDriver::State& state, std::uint32_t osd, bool drawn,
                         const std::uint32_t* video) {
    if (video == nullptr) {
        return osd;
    }
    if (!drawn || (state.transparency != 0 && osd == KeyAsPixel(state.colorKey))) {
        return *video;
    }
    const int ratio = std::min<int>(state.blendRatio, 7);
    if (ratio == 0) {
        return *video;
    }
    if (ratio == 7) {
        return osd;
    }
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int o = static_cast<int>((osd >> shift) & 0xFF);
        const int v = static_cast<int>((*video >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>((o * ratio + v * (8 - ratio) + 4) >> 3) << shift;
    }
    return out;
}

DisplayCompositor::DisplayCompositor() : video_(kDisplayPixels), hasVideo_(kDisplayPixels) {}

bool DisplayCompositor::Compose(std::span<const std::uint32_t> osd,
                                std::span<const std::uint8_t> drawn,
                                std::span<std::uint32_t> screen, bool osdChanged) {
    const DisplayDriver::State state = DeviceRegistry::Instance().Display().GetState();
    bool video = false;
    DirectDrawService::Instance().VisitShownOverlays([&](std::span<const ShownOverlay> overlays) {
        // Under DirectDraw's lock: no call can change the overlays or free their memory, and
        // an unlocked front buffer is not being written.
        video = !overlays.empty();
        if (video || composedVideo_) {
            DrawVideo(state, overlays);
        }
    });
    if (!osdChanged && !video && !composedVideo_ && composedState_ &&
        SameState(*composedState_, state)) {
        return false;
    }
    Blend(state, osd, drawn, screen);
    composedState_ = state;
    composedVideo_ = video;
    return true;
}

void DisplayCompositor::ComposeFrom(const DisplayDriver::State& state,
                                    std::span<const ShownOverlay> overlays,
                                    std::span<const std::uint32_t> osd,
                                    std::span<const std::uint8_t> drawn,
                                    std::span<std::uint32_t> screen) {
    DrawVideo(state, overlays);
    Blend(state, osd, drawn, screen);
}

void DisplayCompositor::Blend(const DisplayDriver::State& state, std::span<const std::uint32_t> osd,
                              std::span<const std::uint8_t> drawn,
                              std::span<std::uint32_t> screen) {
    // The backlight's scale of each channel value, and the blend of every OSD value with every
    // video value for this ratio, so that a pixel costs a few table reads.
    std::uint8_t scale[256];
    const int backlight = BacklightScale(state);
    for (int i = 0; i < 256; ++i) {
        scale[i] = static_cast<std::uint8_t>((i * backlight + 128) >> 8);
    }
    const int ratio = std::min<int>(state.blendRatio, 7);
    const bool keyed = state.transparency != 0;
    const std::uint32_t key = KeyAsPixel(state.colorKey);
    auto dim = [&](std::uint32_t pixel) {
        return (static_cast<std::uint32_t>(scale[(pixel >> 16) & 0xFF]) << 16) |
               (static_cast<std::uint32_t>(scale[(pixel >> 8) & 0xFF]) << 8) | scale[pixel & 0xFF];
    };
    for (std::size_t i = 0; i < kDisplayPixels; ++i) {
        std::uint32_t pixel = osd[i];
        if (hasVideo_[i] && (drawn[i] == 0 || ratio == 0 || (keyed && pixel == key))) {
            pixel = video_[i];
        } else if (hasVideo_[i] && ratio < 7) {
            const std::uint32_t video = video_[i];
            std::uint32_t mixed = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int o = static_cast<int>((pixel >> shift) & 0xFF);
                const int v = static_cast<int>((video >> shift) & 0xFF);
                mixed |= static_cast<std::uint32_t>((o * ratio + v * (8 - ratio) + 4) >> 3)
                         << shift;
            }
            pixel = mixed;
        }
        screen[i] = dim(pixel);
    }
}

void DisplayCompositor::DrawVideo(const DisplayDriver::State& state,
                                  std::span<const ShownOverlay> overlays) {
    for (const ShownOverlay& overlay : overlays) {
        if (overlay.locked) {
            return; // the last complete picture stays
        }
    }
    std::fill(hasVideo_.begin(), hasVideo_.end(), 0);
    if (state.vpss == 0) {
        return;
    }
    for (const ShownOverlay& overlay : overlays) {
        DrawOverlay(overlay);
    }
}

void DisplayCompositor::DrawOverlay(const ShownOverlay& overlay) {
    const RECT& src = overlay.source;
    const RECT& dst = overlay.destination;
    const int srcWidth = std::min<int>(src.right, static_cast<int>(overlay.width)) - src.left;
    const int srcHeight = std::min<int>(src.bottom, static_cast<int>(overlay.height)) - src.top;
    const int dstWidth = dst.right - dst.left;
    const int dstHeight = dst.bottom - dst.top;
    if (overlay.front == nullptr || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 ||
        dstHeight <= 0 || src.left < 0 || src.top < 0) {
        return;
    }
    const int left = std::max<int>(dst.left, 0);
    const int right = std::min<int>(dst.right, kScreenWidth);
    const int top = std::max<int>(dst.top, 0);
    const int bottom = std::min<int>(dst.bottom, kScreenHeight);
    // The source column under the centre of each destination column.
    columns_.resize(static_cast<std::size_t>(std::max(0, right - left)));
    for (int x = left; x < right; ++x) {
        const long long offset = 2LL * (x - dst.left) + 1;
        columns_[static_cast<std::size_t>(x - left)] =
            static_cast<int>(offset * srcWidth / (2LL * dstWidth));
    }
    // Each source row is turned to RGB once, a pair of pixels at a time (they share their
    // chroma), then picked from for the destination row.
    row_.resize(static_cast<std::size_t>(srcWidth) + 1);
    int convertedRow = -1;
    for (int y = top; y < bottom; ++y) {
        const long long offset = 2LL * (y - dst.top) + 1;
        const int sourceRow = src.top + static_cast<int>(offset * srcHeight / (2LL * dstHeight));
        if (sourceRow != convertedRow) {
            ConvertRow(overlay.front + static_cast<std::size_t>(sourceRow) * overlay.pitch,
                       src.left, srcWidth, row_.data());
            convertedRow = sourceRow;
        }
        const std::size_t out = static_cast<std::size_t>(y) * kScreenWidth;
        for (int x = left; x < right; ++x) {
            video_[out + static_cast<std::size_t>(x)] =
                row_[static_cast<std::size_t>(columns_[static_cast<std::size_t>(x - left)])];
        }
        std::fill(hasVideo_.begin() + static_cast<std::ptrdiff_t>(out + left),
                  hasVideo_.begin() + static_cast<std::ptrdiff_t>(out + right), 1);
    }
}

} // namespace host
