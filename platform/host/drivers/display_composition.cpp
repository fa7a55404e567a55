#include "platform/host/drivers/display_composition.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One UYVY group (two pixels sharing U and V) as two 0x00RRGGBB pixels.
void ConvertGroup(const std::uint8_t* group, std::uint32_t* out) {
    const ClampTable& clamp = Clamped();
    const int d = static_cast<int>(group[0]) - 128;
    const int e = static_cast<int>(group[2]) - 128;
    const int red = 409 * e;
    const int green = -100 * d - 208 * e;
    const int blue = 516 * d;
    for (int half = 0; half < 2; ++half) {
        const int c = 298 * (static_cast<int>(group[1 + 2 * half]) - 16) + 128;
        out[half] = (static_cast<std::uint32_t>(clamp((c + red) >> 8)) << 16) |
                    (static_cast<std::uint32_t>(clamp((c + green) >> 8)) << 8) |
                    clamp((c + blue) >> 8);
    }
}

#if defined(__SSE2__)
// Four pixels (two groups, as 16-bit lanes U-128 Y-16 V-128 Y-16) to 32-bit sums in 256ths
// before the shift: the same integer arithmetic as ConvertGroup, four pixels at a time.
struct Sums {
    __m128i red, green, blue;
};

Sums GroupSums(__m128i lanes) {
    // [Y0 V Y1 V] per group: red is 298 Y + 409 V; [Y0 U Y1 U]: blue is 298 Y + 516 U and the
    // first two terms of green, 298 Y - 100 U; [V . V .]: the last, -208 V.
    const __m128i yv = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, _MM_SHUFFLE(2, 3, 2, 1)),
                                           _MM_SHUFFLE(2, 3, 2, 1));
    const __m128i yu = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, _MM_SHUFFLE(0, 3, 0, 1)),
                                           _MM_SHUFFLE(0, 3, 0, 1));
    const __m128i vv = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, _MM_SHUFFLE(0, 2, 0, 2)),
                                           _MM_SHUFFLE(0, 2, 0, 2));
    const __m128i round = _mm_set1_epi32(128);
    Sums sums;
    sums.red = _mm_add_epi32(
        _mm_madd_epi16(yv, _mm_setr_epi16(298, 409, 298, 409, 298, 409, 298, 409)), round);
    sums.blue = _mm_add_epi32(
        _mm_madd_epi16(yu, _mm_setr_epi16(298, 516, 298, 516, 298, 516, 298, 516)), round);
    sums.green = _mm_add_epi32(
        _mm_add_epi32(
            _mm_madd_epi16(yu, _mm_setr_epi16(298, -100, 298, -100, 298, -100, 298, -100)),
            _mm_madd_epi16(vv, _mm_setr_epi16(-208, 0, -208, 0, -208, 0, -208, 0))),
        round);
    return sums;
}

// Eight pixels (four groups) from 16 bytes.
void ConvertFourGroups(const std::uint8_t* groups, std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_setr_epi16(128, 16, 128, 16, 128, 16, 128, 16);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups));
    const Sums low = GroupSums(_mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias));
    const Sums high = GroupSums(_mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias));
    // Shifted, then clamped to 0..255 by the saturating packs.
    auto channel = [](__m128i a, __m128i b) {
        return _mm_packs_epi32(_mm_srai_epi32(a, 8), _mm_srai_epi32(b, 8));
    };
    const __m128i blueGreen =
        _mm_packus_epi16(channel(low.blue, high.blue), channel(low.green, high.green));
    const __m128i red = _mm_packus_epi16(channel(low.red, high.red), zero);
    const __m128i bg = _mm_unpacklo_epi8(blueGreen, _mm_srli_si128(blueGreen, 8));
    const __m128i r0 = _mm_unpacklo_epi8(red, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, r0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(bg, r0));
}
#endif

// `groups` UYVY groups from `row` as 2 * `groups` pixels 0x00RRGGBB.
void ConvertGroups(const std::uint8_t* row, std::size_t groups, std::uint32_t* out) {
    std::size_t g = 0;
#if defined(__SSE2__)
    for (; g + 4 <= groups; g += 4) {
        ConvertFourGroups(row + 4 * g, out + 2 * g);
    }
#endif
    for (; g < groups; ++g) {
        ConvertGroup(row + 4 * g, out + 2 * g);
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
    // Read before the overlays: a change made in between is seen next time.
    auto& directDraw = DirectDrawService::Instance();
    const std::uint64_t pictureChanges = directDraw.PictureChanges();
    if (!osdChanged && composedState_ && SameState(*composedState_, state) &&
        composedPictureChanges_ == pictureChanges) {
        return false; // the same OSD, the same driver state and the same video layer
    }
    bool video = false;
    directDraw.VisitShownOverlays([&](std::span<const ShownOverlay> overlays) {
        // Under DirectDraw's lock: no call can change the overlays or free their memory, and
        // an unlocked front buffer is not being written.
        video = !overlays.empty();
        if (video || composedVideo_) {
            DrawVideo(state, overlays);
        }
    });
    if (!osdChanged && !video && !composedVideo_ && composedState_ &&
        SameState(*composedState_, state)) {
        composedPictureChanges_ = pictureChanges;
        return false;
    }
    Blend(state, osd, drawn, screen);
    composedState_ = state;
    composedVideo_ = video;
    composedPictureChanges_ = pictureChanges;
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

namespace {

#if !defined(__SSE2__)
// What Blend does to one pixel; `scale` is the backlight's table.
std::uint32_t BlendOne(std::uint32_t osd, std::uint8_t drawn, std::uint8_t hasVideo,
                       std::uint32_t video, int ratio, bool keyed, std::uint32_t key,
                       const std::uint8_t* scale) {
    std::uint32_t pixel = osd;
    if (hasVideo && (drawn == 0 || ratio == 0 || (keyed && pixel == key))) {
        pixel = video;
    } else if (hasVideo && ratio < 7) {
        std::uint32_t mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int o = static_cast<int>((pixel >> shift) & 0xFF);
            const int v = static_cast<int>((video >> shift) & 0xFF);
            mixed |= static_cast<std::uint32_t>((o * ratio + v * (8 - ratio) + 4) >> 3) << shift;
        }
        pixel = mixed;
    }
    return (static_cast<std::uint32_t>(scale[(pixel >> 16) & 0xFF]) << 16) |
           (static_cast<std::uint32_t>(scale[(pixel >> 8) & 0xFF]) << 8) | scale[pixel & 0xFF];
}

#endif

#if defined(__SSE2__)
// Per byte: (value * weight + round) >> 8, on bytes widened to 16 bits.
__m128i Scaled(__m128i bytes, __m128i weight, __m128i round) {
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i x) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, weight), round), 8);
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(bytes, zero)),
                            half(_mm_unpackhi_epi8(bytes, zero)));
}

// Per 16-bit lane: (a * wa + b * wb + round) >> shift, on bytes widened to 16 bits.
__m128i Weighted(__m128i a, __m128i b, __m128i wa, __m128i wb, __m128i round, int shift) {
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i x, __m128i y) {
        const __m128i sum =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, wa), _mm_mullo_epi16(y, wb)), round);
        return _mm_srli_epi16(sum, shift);
    };
    const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    return _mm_packus_epi16(low, high);
}
#endif

} // namespace

void DisplayCompositor::Blend(const DisplayDriver::State& state, std::span<const std::uint32_t> osd,
                              std::span<const std::uint8_t> drawn,
                              std::span<std::uint32_t> screen) {
    const int backlight = BacklightScale(state);
    const int ratio = std::min<int>(state.blendRatio, 7);
    const bool keyed = state.transparency != 0;
    const std::uint32_t key = KeyAsPixel(state.colorKey);
#if defined(__SSE2__)
    static_assert(kDisplayPixels % 16 == 0);
    // Sixteen pixels' flags, then four pixels at a time with the same arithmetic: the choice of
    // video, blend or OSD as masks, the blend (only where a pixel blends) and the backlight (not
    // at full brightness, where it keeps every value) on 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi32(-1);
    const __m128i ratioZero = ratio == 0 ? all : zero;
    const __m128i mixes = ratio < 7 ? all : zero;
    const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
    const __m128i keyedMask = keyed ? all : zero;
    const __m128i osdWeight = _mm_set1_epi16(static_cast<short>(ratio));
    const __m128i videoWeight = _mm_set1_epi16(static_cast<short>(8 - ratio));
    const __m128i four = _mm_set1_epi16(4);
    const __m128i dimWeight = _mm_set1_epi16(static_cast<short>(backlight));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i channels = _mm_set1_epi32(0x00FFFFFF);
    const bool dims = backlight != 256;
    // The four 32-bit lane masks of sixteen byte masks.
    auto spread = [](__m128i bytes, __m128i(&lanes)[4]) {
        const __m128i low = _mm_unpacklo_epi8(bytes, bytes);
        const __m128i high = _mm_unpackhi_epi8(bytes, bytes);
        lanes[0] = _mm_unpacklo_epi16(low, low);
        lanes[1] = _mm_unpackhi_epi16(low, low);
        lanes[2] = _mm_unpacklo_epi16(high, high);
        lanes[3] = _mm_unpackhi_epi16(high, high);
    };
    for (std::size_t i = 0; i < kDisplayPixels; i += 16) {
        const __m128i hasBytes = _mm_andnot_si128(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hasVideo_.data() + i)),
                           zero),
            all);
        const __m128i undrawnBytes = _mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(drawn.data() + i)), zero);
        __m128i has[4];
        __m128i undrawn[4];
        spread(hasBytes, has);
        spread(undrawnBytes, undrawn);
        for (std::size_t q = 0; q < 4; ++q) {
            const std::size_t at = i + 4 * q;
            const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(osd.data() + at));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(video_.data() + at));
            const __m128i isKey = _mm_and_si128(_mm_cmpeq_epi32(o, keys), keyedMask);
            const __m128i showsVideo =
                _mm_and_si128(has[q], _mm_or_si128(undrawn[q], _mm_or_si128(ratioZero, isKey)));
            const __m128i blends = _mm_andnot_si128(showsVideo, _mm_and_si128(has[q], mixes));
            __m128i pixel =
                _mm_or_si128(_mm_and_si128(showsVideo, v), _mm_andnot_si128(showsVideo, o));
            if (_mm_movemask_epi8(blends) != 0) {
                const __m128i mixed = Weighted(o, v, osdWeight, videoWeight, four, 3);
                pixel = _mm_or_si128(_mm_and_si128(blends, mixed), _mm_andnot_si128(blends, pixel));
            }
            if (dims) {
                pixel = Scaled(pixel, dimWeight, half);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(screen.data() + at),
                             _mm_and_si128(pixel, channels));
        }
    }
#else
    // The backlight's scale of each channel value: (value * backlight + 128) / 256.
    std::uint8_t scale[256];
    for (int i = 0; i < 256; ++i) {
        scale[i] = static_cast<std::uint8_t>((i * backlight + 128) >> 8);
    }
    for (std::size_t i = 0; i < kDisplayPixels; ++i) {
        screen[i] = BlendOne(osd[i], drawn[i], hasVideo_[i], video_[i], ratio, keyed, key, scale);
    }
#endif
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
    // In 64 bits: a destination may be as wide as the whole range of its coordinates.
    const long long dstWidth = static_cast<long long>(dst.right) - dst.left;
    const long long dstHeight = static_cast<long long>(dst.bottom) - dst.top;
    if (overlay.front == nullptr || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 ||
        dstHeight <= 0 || src.left < 0 || src.top < 0) {
        return;
    }
    // Clipped to the screen; a destination wholly off it (DirectDraw takes one anywhere) shows
    // nothing.
    const int left = std::max<int>(dst.left, 0);
    const int right = std::min<int>(dst.right, kScreenWidth);
    const int top = std::max<int>(dst.top, 0);
    const int bottom = std::min<int>(dst.bottom, kScreenHeight);
    if (left >= right || top >= bottom) {
        return;
    }
    // The source column under the centre of each destination column.
    columns_.resize(static_cast<std::size_t>(right - left));
    for (int x = left; x < right; ++x) {
        const long long offset = 2 * (static_cast<long long>(x) - dst.left) + 1;
        columns_[static_cast<std::size_t>(x - left)] =
            static_cast<int>(offset * srcWidth / (2 * dstWidth));
    }
    // Each source row is turned to RGB once, a group of two pixels at a time (they share their
    // chroma) from the group holding the first source column, then picked from for the
    // destination row.
    const int firstColumn = src.left & ~1;
    const std::size_t groups = static_cast<std::size_t>(src.left + srcWidth - firstColumn + 1) / 2;
    const int skipped = src.left - firstColumn;
    for (int& column : columns_) {
        column += skipped;
    }
    row_.resize(2 * groups);
    int convertedRow = -1;
    for (int y = top; y < bottom; ++y) {
        const long long offset = 2 * (static_cast<long long>(y) - dst.top) + 1;
        const int sourceRow = src.top + static_cast<int>(offset * srcHeight / (2 * dstHeight));
        if (sourceRow != convertedRow) {
            ConvertGroups(overlay.front + static_cast<std::size_t>(sourceRow) * overlay.pitch +
                              static_cast<std::size_t>(firstColumn) * 2,
                          groups, row_.data());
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
