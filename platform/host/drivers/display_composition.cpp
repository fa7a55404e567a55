#include "platform/host/drivers/display_composition.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVIX_COMPOSITION_X86 1
#define QUORVIX_SSE2 __attribute__((target("sse2")))
#define QUORVIX_AVX2 __attribute__((target("avx2")))
#endif

#include "platform/host/drivers/device_registry.h"

namespace host {

// The parts of the driver's state that one composed row depends on.
struct DisplayCompositor::RowSettings {
    int ratio;         // 0 to 7
    bool keyed;        // transparency on
    std::uint32_t key; // as a pixel 0x00RRGGBB
    int backlight;     // in 256ths: 16, 64 to 254, or 256
};

namespace {

static_assert(kScreenWidth % 8 == 0, "rows go eight pixels at a time");

// The top byte of a video pixel: 0xFF where an overlay shows, 0 where none does.
constexpr std::uint32_t kShown = 0xFF000000;
constexpr std::uint32_t kChannels = 0x00FFFFFF;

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

// ---- the portable path ------------------------------------------------------------------------

// One UYVY group (two pixels sharing U and V) as two video pixels 0xFFRRGGBB.
void ConvertGroup(const std::uint8_t* group, std::uint32_t* out) {
    const ClampTable& clamp = Clamped();
    const int d = static_cast<int>(group[0]) - 128;
    const int e = static_cast<int>(group[2]) - 128;
    const int red = 409 * e;
    const int green = -100 * d - 208 * e;
    const int blue = 516 * d;
    for (int half = 0; half < 2; ++half) {
        const int c = 298 * (static_cast<int>(group[1 + 2 * half]) - 16) + 128;
        out[half] = kShown | (static_cast<std::uint32_t>(clamp((c + red) >> 8)) << 16) |
                    (static_cast<std::uint32_t>(clamp((c + green) >> 8)) << 8) |
                    clamp((c + blue) >> 8);
    }
}

void ConvertGroupsPortable(const std::uint8_t* row, std::size_t groups, std::uint32_t* out) {
    for (std::size_t g = 0; g < groups; ++g) {
        ConvertGroup(row + 4 * g, out + 2 * g);
    }
}

// The screen pixels of one layer's row from its converted row.
void ScalePortable(const std::vector<int>& columns, const std::uint32_t* rgb, std::uint32_t* to) {
    const std::size_t count = columns.size();
    for (std::size_t x = 0; x < count; ++x) {
        to[x] = rgb[columns[x]];
    }
}

// What the blend does to one pixel; `scale` is the backlight's table.
std::uint32_t BlendOne(std::uint32_t osd, std::uint8_t drawn, std::uint32_t video, int ratio,
                       bool keyed, std::uint32_t key, const std::uint8_t* scale) {
    std::uint32_t pixel = osd;
    const bool hasVideo = (video & kShown) != 0;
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

// One screen row; `video` is null where no overlay shows on the row.
void BlendRowPortable(int ratio, bool keyed, std::uint32_t key, int backlight,
                      const std::uint32_t* osd, const std::uint8_t* drawn,
                      const std::uint32_t* video, std::uint32_t* screen) {
    // The backlight's scale of each channel value: (value * backlight + 128) / 256.
    std::uint8_t scale[256];
    for (int i = 0; i < 256; ++i) {
        scale[i] = static_cast<std::uint8_t>((i * backlight + 128) >> 8);
    }
    for (int x = 0; x < kScreenWidth; ++x) {
        screen[x] =
            BlendOne(osd[x], drawn[x], video == nullptr ? 0 : video[x], ratio, keyed, key, scale);
    }
}

// Whether no window drew any pixel of the row: then every pixel with video shows the video.
bool Undrawn(const std::uint8_t* drawn) {
    std::uint64_t any = 0;
    for (int x = 0; x < kScreenWidth; x += 8) {
        std::uint64_t word;
        std::memcpy(&word, drawn + x, sizeof word);
        any |= word;
    }
    return any == 0;
}

// A row of video alone (video on every pixel, no window drawn): the backlight's scale of it.
void VideoRowPortable(int backlight, const std::uint32_t* video, std::uint32_t* screen) {
    std::uint8_t scale[256];
    for (int i = 0; i < 256; ++i) {
        scale[i] = static_cast<std::uint8_t>((i * backlight + 128) >> 8);
    }
    for (int x = 0; x < kScreenWidth; ++x) {
        const std::uint32_t pixel = video[x];
        screen[x] = (static_cast<std::uint32_t>(scale[(pixel >> 16) & 0xFF]) << 16) |
                    (static_cast<std::uint32_t>(scale[(pixel >> 8) & 0xFF]) << 8) |
                    scale[pixel & 0xFF];
    }
}

#if QUORVIX_COMPOSITION_X86

// ---- SSE2: four to sixteen pixels at a time ---------------------------------------------------

// Four pixels (two groups, as 16-bit lanes U-128 Y-16 V-128 Y-16) to 32-bit sums in 256ths
// before the shift: the same integer arithmetic as ConvertGroup, four pixels at a time.
struct Sums {
    __m128i red, green, blue;
};

QUORVIX_SSE2 Sums GroupSums(__m128i lanes) {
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

// Two groups of sums shifted to 16-bit values.
QUORVIX_SSE2 __m128i Channel(__m128i low, __m128i high) {
    return _mm_packs_epi32(_mm_srai_epi32(low, 8), _mm_srai_epi32(high, 8));
}

// Eight pixels (four groups) from 16 bytes.
QUORVIX_SSE2 void ConvertFourGroupsSse2(const std::uint8_t* groups, std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_setr_epi16(128, 16, 128, 16, 128, 16, 128, 16);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups));
    const Sums low = GroupSums(_mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias));
    const Sums high = GroupSums(_mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias));
    // Shifted, then clamped to 0..255 by the saturating packs; the top byte marks the video.
    const __m128i blueGreen =
        _mm_packus_epi16(Channel(low.blue, high.blue), Channel(low.green, high.green));
    const __m128i red = _mm_packus_epi16(Channel(low.red, high.red), zero);
    const __m128i bg = _mm_unpacklo_epi8(blueGreen, _mm_srli_si128(blueGreen, 8));
    const __m128i ra = _mm_unpacklo_epi8(red, _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(bg, ra));
}

QUORVIX_SSE2 void ConvertGroupsSse2(const std::uint8_t* row, std::size_t groups,
                                    std::uint32_t* out) {
    std::size_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        ConvertFourGroupsSse2(row + 4 * g, out + 2 * g);
    }
    for (; g < groups; ++g) {
        ConvertGroup(row + 4 * g, out + 2 * g);
    }
}

// Per byte: (value * weight + round) >> 8, on bytes widened to 16 bits.
QUORVIX_SSE2 __m128i ScaledHalf(__m128i x, __m128i weight, __m128i round) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, weight), round), 8);
}

QUORVIX_SSE2 __m128i Scaled(__m128i bytes, __m128i weight, __m128i round) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(ScaledHalf(_mm_unpacklo_epi8(bytes, zero), weight, round),
                            ScaledHalf(_mm_unpackhi_epi8(bytes, zero), weight, round));
}

// Per 16-bit lane: (a * wa + b * wb + 4) >> 3, on bytes widened to 16 bits.
QUORVIX_SSE2 __m128i WeightedHalf(__m128i x, __m128i y, __m128i wa, __m128i wb) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, wa), _mm_mullo_epi16(y, wb)),
                                      _mm_set1_epi16(4));
    return _mm_srli_epi16(sum, 3);
}

QUORVIX_SSE2 __m128i Weighted(__m128i a, __m128i b, __m128i wa, __m128i wb) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        WeightedHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wa, wb);
    const __m128i high =
        WeightedHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wa, wb);
    return _mm_packus_epi16(low, high);
}

// The four 32-bit lane masks of sixteen byte masks.
QUORVIX_SSE2 void Spread(__m128i bytes, __m128i (&lanes)[4]) {
    const __m128i low = _mm_unpacklo_epi8(bytes, bytes);
    const __m128i high = _mm_unpackhi_epi8(bytes, bytes);
    lanes[0] = _mm_unpacklo_epi16(low, low);
    lanes[1] = _mm_unpackhi_epi16(low, low);
    lanes[2] = _mm_unpacklo_epi16(high, high);
    lanes[3] = _mm_unpackhi_epi16(high, high);
}

// Sixteen pixels' flags, then four pixels at a time: the choice of video, blend or OSD as
// masks, the blend (only where a pixel blends) and the backlight (not at full brightness,
// where it keeps every value) on 16-bit lanes.
QUORVIX_SSE2 void BlendRowSse2(int ratio, bool keyed, std::uint32_t key, int backlight,
                               const std::uint32_t* osd, const std::uint8_t* drawn,
                               const std::uint32_t* video, std::uint32_t* screen) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi32(-1);
    const __m128i dimWeight = _mm_set1_epi16(static_cast<short>(backlight));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i channels = _mm_set1_epi32(static_cast<int>(kChannels));
    const bool dims = backlight != 256;
    if (video == nullptr) {
        for (int x = 0; x < kScreenWidth; x += 4) {
            __m128i pixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(osd + x));
            if (dims) {
                pixel = Scaled(pixel, dimWeight, half);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + x),
                             _mm_and_si128(pixel, channels));
        }
        return;
    }
    const __m128i ratioZero = ratio == 0 ? all : zero;
    const __m128i mixes = ratio < 7 ? all : zero;
    const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
    const __m128i keyedMask = keyed ? all : zero;
    const __m128i osdWeight = _mm_set1_epi16(static_cast<short>(ratio));
    const __m128i videoWeight = _mm_set1_epi16(static_cast<short>(8 - ratio));
    for (int i = 0; i < kScreenWidth; i += 16) {
        const __m128i undrawnBytes =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(drawn + i)), zero);
        __m128i undrawn[4];
        Spread(undrawnBytes, undrawn);
        for (int q = 0; q < 4; ++q) {
            const int at = i + 4 * q;
            const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(osd + at));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(video + at));
            const __m128i has = _mm_srai_epi32(v, 31);
            const __m128i isKey = _mm_and_si128(_mm_cmpeq_epi32(o, keys), keyedMask);
            const __m128i showsVideo =
                _mm_and_si128(has, _mm_or_si128(undrawn[q], _mm_or_si128(ratioZero, isKey)));
            const __m128i blends = _mm_andnot_si128(showsVideo, _mm_and_si128(has, mixes));
            __m128i pixel =
                _mm_or_si128(_mm_and_si128(showsVideo, v), _mm_andnot_si128(showsVideo, o));
            if (_mm_movemask_epi8(blends) != 0) {
                const __m128i mixed = Weighted(o, v, osdWeight, videoWeight);
                pixel = _mm_or_si128(_mm_and_si128(blends, mixed), _mm_andnot_si128(blends, pixel));
            }
            if (dims) {
                pixel = Scaled(pixel, dimWeight, half);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + at),
                             _mm_and_si128(pixel, channels));
        }
    }
}

QUORVIX_SSE2 void VideoRowSse2(int backlight, const std::uint32_t* video, std::uint32_t* screen) {
    const __m128i dimWeight = _mm_set1_epi16(static_cast<short>(backlight));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i channels = _mm_set1_epi32(static_cast<int>(kChannels));
    const bool dims = backlight != 256;
    for (int x = 0; x < kScreenWidth; x += 4) {
        __m128i pixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(video + x));
        if (dims) {
            pixel = Scaled(pixel, dimWeight, half);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + x), _mm_and_si128(pixel, channels));
    }
}

QUORVIX_SSE2 bool UndrawnSse2(const std::uint8_t* drawn) {
    __m128i any = _mm_setzero_si128();
    for (int x = 0; x < kScreenWidth; x += 16) {
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(drawn + x)));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

// ---- AVX2: eight pixels at a time -------------------------------------------------------------

// Byte shuffles of four UYVY groups, held in both 128-bit lanes: lane 0 makes pixels 0 to 3,
// lane 1 pixels 4 to 7, each a pair of 16-bit values (a byte and a zero byte each) for one
// multiply-add.
enum class Part { kLuma, kU, kV, kNone };

struct ByteShuffle {
    alignas(32) std::array<std::int8_t, 32> bytes;
};

constexpr std::int8_t ByteOf(Part part, int pixel) {
    const int group = 4 * (pixel / 2);
    switch (part) {
    case Part::kLuma:
        return static_cast<std::int8_t>(group + 1 + 2 * (pixel % 2));
    case Part::kU:
        return static_cast<std::int8_t>(group);
    case Part::kV:
        return static_cast<std::int8_t>(group + 2);
    case Part::kNone:
        break;
    }
    return -128; // a zero byte
}

constexpr ByteShuffle PairsOf(Part first, Part second) {
    ByteShuffle shuffle{};
    for (int lane = 0; lane < 2; ++lane) {
        for (int q = 0; q < 4; ++q) {
            const int pixel = 4 * lane + q;
            const int at = 16 * lane + 4 * q;
            shuffle.bytes[at] = ByteOf(first, pixel);
            shuffle.bytes[at + 1] = -128;
            shuffle.bytes[at + 2] = ByteOf(second, pixel);
            shuffle.bytes[at + 3] = -128;
        }
    }
    return shuffle;
}

// Per lane, bytes B0-B3 G0-G3 R0-R3 A0-A3 to four pixels B G R A.
constexpr ByteShuffle Interleaved() {
    ByteShuffle shuffle{};
    for (int lane = 0; lane < 2; ++lane) {
        for (int i = 0; i < 16; ++i) {
            shuffle.bytes[16 * lane + i] = static_cast<std::int8_t>(4 * (i % 4) + i / 4);
        }
    }
    return shuffle;
}

constexpr ByteShuffle kLumaV = PairsOf(Part::kLuma, Part::kV);
constexpr ByteShuffle kLumaU = PairsOf(Part::kLuma, Part::kU);
constexpr ByteShuffle kVNone = PairsOf(Part::kV, Part::kNone);
constexpr ByteShuffle kInterleaved = Interleaved();

QUORVIX_AVX2 __m256i Load(const ByteShuffle& shuffle) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffle.bytes.data()));
}

QUORVIX_AVX2 __m256i Pairs(int a, int b) {
    return _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(b) << 16) |
                                              (static_cast<std::uint32_t>(a) & 0xFFFF)));
}

// The same sums as ConvertGroup on the bytes as they are, the offsets of Y - 16, U - 128 and
// V - 128 and the rounding folded into one constant per channel.
QUORVIX_AVX2 void ConvertGroupsAvx2(const std::uint8_t* row, std::size_t groups,
                                    std::uint32_t* out) {
    const __m256i lumaV = Load(kLumaV);
    const __m256i lumaU = Load(kLumaU);
    const __m256i vNone = Load(kVNone);
    const __m256i interleaved = Load(kInterleaved);
    const __m256i redWeights = Pairs(298, 409);
    const __m256i blueWeights = Pairs(298, 516);
    const __m256i greenWeights = Pairs(298, -100);
    const __m256i greenV = Pairs(-208, 0);
    const __m256i redBase = _mm256_set1_epi32(128 - 298 * 16 - 409 * 128);
    const __m256i blueBase = _mm256_set1_epi32(128 - 298 * 16 - 516 * 128);
    const __m256i greenBase = _mm256_set1_epi32(128 - 298 * 16 + 100 * 128 + 208 * 128);
    const __m256i opaque = _mm256_set1_epi32(255);
    std::size_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        const __m256i bytes = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * g)));
        const __m256i yv = _mm256_shuffle_epi8(bytes, lumaV);
        const __m256i yu = _mm256_shuffle_epi8(bytes, lumaU);
        const __m256i v0 = _mm256_shuffle_epi8(bytes, vNone);
        const __m256i red =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(yv, redWeights), redBase), 8);
        const __m256i blue =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(yu, blueWeights), blueBase), 8);
        const __m256i green =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(yu, greenWeights),
                                                                _mm256_madd_epi16(v0, greenV)),
                                               greenBase),
                              8);
        // Clamped to 0..255 by the saturating packs: per lane B0-3 G0-3 R0-3 A0-3.
        const __m256i channels =
            _mm256_packus_epi16(_mm256_packs_epi32(blue, green), _mm256_packs_epi32(red, opaque));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * g),
                            _mm256_shuffle_epi8(channels, interleaved));
    }
    for (; g < groups; ++g) {
        ConvertGroup(row + 4 * g, out + 2 * g);
    }
}

// Eight screen pixels at a time: from eight source pixels moved into place where every eight
// columns lie within eight (enlarging, or shrinking a little), else gathered.
QUORVIX_AVX2 void ScaleAvx2(const std::vector<int>& columns, bool shuffles,
                            const std::uint32_t* rgb, std::uint32_t* to) {
    const int* at = columns.data();
    const std::size_t count = columns.size();
    std::size_t x = 0;
    if (shuffles) {
        for (; x + 8 <= count; x += 8) {
            const int first = at[x];
            const __m256i offsets =
                _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + x)),
                                 _mm256_set1_epi32(first));
            const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgb + first));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x),
                                _mm256_permutevar8x32_epi32(from, offsets));
        }
    } else {
        for (; x + 8 <= count; x += 8) {
            const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + x));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(to + x),
                _mm256_i32gather_epi32(reinterpret_cast<const int*>(rgb), indices, 4));
        }
    }
    for (; x < count; ++x) {
        to[x] = rgb[at[x]];
    }
}

// Per byte: (value * backlight + 128) >> 8, as the rounding high multiply of the value by
// backlight * 128 (exact for backlights below 256).
QUORVIX_AVX2 __m256i DimmedAvx2(__m256i pixels, __m256i weight) {
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packus_epi16(_mm256_mulhrs_epi16(_mm256_unpacklo_epi8(pixels, zero), weight),
                               _mm256_mulhrs_epi16(_mm256_unpackhi_epi8(pixels, zero), weight));
}

static_assert(kScreenWidth % 32 == 0, "the drawn flags go 32 at a time");

QUORVIX_AVX2 bool UndrawnAvx2(const std::uint8_t* drawn) {
    __m256i any = _mm256_setzero_si256();
    for (int x = 0; x < kScreenWidth; x += 32) {
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drawn + x)));
    }
    return _mm256_testz_si256(any, any) != 0;
}

// DimmedAvx2's weight; backlights are 16, 64 to 254 or 256, which keeps every value.
QUORVIX_AVX2 __m256i DimWeightAvx2(int backlight) {
    return _mm256_set1_epi16(static_cast<short>(backlight != 256 ? backlight * 128 : 0));
}

// Per byte: (osd * ratio + video * (8 - ratio) + 4) >> 3, the two bytes side by side in one
// multiply-add with the weights `weights` (ratio and 8 - ratio).
QUORVIX_AVX2 __m256i MixedAvx2(__m256i osd, __m256i video, __m256i weights) {
    const __m256i four = _mm256_set1_epi16(4);
    const __m256i low = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(osd, video), weights), four), 3);
    const __m256i high = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(osd, video), weights), four), 3);
    return _mm256_packus_epi16(low, high);
}

QUORVIX_AVX2 void BlendRowAvx2(int ratio, bool keyed, std::uint32_t key, int backlight,
                               const std::uint32_t* osd, const std::uint8_t* drawn,
                               const std::uint32_t* video, std::uint32_t* screen) {
    const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannels));
    const bool dims = backlight != 256;
    const __m256i dimWeight = DimWeightAvx2(backlight);
    if (video == nullptr) {
        for (int x = 0; x < kScreenWidth; x += 8) {
            __m256i pixel = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(osd + x));
            if (dims) {
                pixel = DimmedAvx2(pixel, dimWeight);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(screen + x),
                                _mm256_and_si256(pixel, channels));
        }
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i all = _mm256_set1_epi32(-1);
    const __m256i ratioZero = ratio == 0 ? all : zero;
    const __m256i mixes = ratio < 7 ? all : zero;
    const __m256i keys = _mm256_set1_epi32(static_cast<int>(key));
    const __m256i keyedMask = keyed ? all : zero;
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(((8 - ratio) << 8) | ratio));
    for (int x = 0; x < kScreenWidth; x += 8) {
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(osd + x));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(video + x));
        const __m256i d =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(drawn + x)));
        const __m256i has = _mm256_srai_epi32(v, 31);
        const __m256i undrawn = _mm256_cmpeq_epi32(d, zero);
        const __m256i isKey = _mm256_and_si256(_mm256_cmpeq_epi32(o, keys), keyedMask);
        const __m256i showsVideo =
            _mm256_and_si256(has, _mm256_or_si256(undrawn, _mm256_or_si256(ratioZero, isKey)));
        const __m256i blends = _mm256_andnot_si256(showsVideo, _mm256_and_si256(has, mixes));
        __m256i pixel = _mm256_blendv_epi8(o, v, showsVideo);
        if (!_mm256_testz_si256(blends, blends)) {
            pixel = _mm256_blendv_epi8(pixel, MixedAvx2(o, v, weights), blends);
        }
        if (dims) {
            pixel = DimmedAvx2(pixel, dimWeight);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(screen + x),
                            _mm256_and_si256(pixel, channels));
    }
}

QUORVIX_AVX2 void VideoRowAvx2(int backlight, const std::uint32_t* video, std::uint32_t* screen) {
    const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannels));
    const bool dims = backlight != 256;
    const __m256i dimWeight = DimWeightAvx2(backlight);
    for (int x = 0; x < kScreenWidth; x += 8) {
        __m256i pixel = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(video + x));
        if (dims) {
            pixel = DimmedAvx2(pixel, dimWeight);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(screen + x),
                            _mm256_and_si256(pixel, channels));
    }
}

// The same for a row that one layer covers from edge to edge, scaled straight into the screen.
QUORVIX_AVX2 void ScaledVideoRowAvx2(const std::vector<int>& columns, bool shuffles,
                                     const std::uint32_t* rgb, int backlight,
                                     std::uint32_t* screen) {
    const int* at = columns.data();
    const __m256i channels = _mm256_set1_epi32(static_cast<int>(kChannels));
    const bool dims = backlight != 256;
    const __m256i dimWeight = DimWeightAvx2(backlight);
    for (int x = 0; x < kScreenWidth; x += 8) {
        const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + x));
        __m256i pixel;
        if (shuffles) {
            const int first = at[x];
            pixel = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgb + first)),
                _mm256_sub_epi32(indices, _mm256_set1_epi32(first)));
        } else {
            pixel = _mm256_i32gather_epi32(reinterpret_cast<const int*>(rgb), indices, 4);
        }
        if (dims) {
            pixel = DimmedAvx2(pixel, dimWeight);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(screen + x),
                            _mm256_and_si256(pixel, channels));
    }
}

#endif // QUORVIX_COMPOSITION_X86

void ConvertGroups(CompositionPath path, const std::uint8_t* row, std::size_t groups,
                   std::uint32_t* out) {
#if QUORVIX_COMPOSITION_X86
    if (path == CompositionPath::kAvx2) {
        ConvertGroupsAvx2(row, groups, out);
        return;
    }
    if (path == CompositionPath::kSse2) {
        ConvertGroupsSse2(row, groups, out);
        return;
    }
#endif
    (void)path;
    ConvertGroupsPortable(row, groups, out);
}

// Whether the destination and source rectangles of `overlay` show any of it on the screen, and
// where: the rules of the composition's scaling, in 64 bits where a destination may be as wide
// as the whole range of its coordinates.
struct Placement {
    int srcWidth, srcHeight;
    long long dstWidth, dstHeight;
    int left, right, top, bottom;
};

bool Place(const ShownOverlay& overlay, Placement& place) {
    const RECT& src = overlay.source;
    const RECT& dst = overlay.destination;
    place.srcWidth = std::min<int>(src.right, static_cast<int>(overlay.width)) - src.left;
    place.srcHeight = std::min<int>(src.bottom, static_cast<int>(overlay.height)) - src.top;
    place.dstWidth = static_cast<long long>(dst.right) - dst.left;
    place.dstHeight = static_cast<long long>(dst.bottom) - dst.top;
    if (overlay.front == nullptr || place.srcWidth <= 0 || place.srcHeight <= 0 ||
        place.dstWidth <= 0 || place.dstHeight <= 0 || src.left < 0 || src.top < 0) {
        return false;
    }
    // Clipped to the screen; a destination wholly off it (DirectDraw takes one anywhere) shows
    // nothing.
    place.left = std::max<int>(dst.left, 0);
    place.right = std::min<int>(dst.right, kScreenWidth);
    place.top = std::max<int>(dst.top, 0);
    place.bottom = std::min<int>(dst.bottom, kScreenHeight);
    return place.left < place.right && place.top < place.bottom;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

bool CompositionPathAvailable(CompositionPath path) {
    switch (path) {
    case CompositionPath::kPortable:
        return true;
    case CompositionPath::kSse2:
#if QUORVIX_COMPOSITION_X86
        return __builtin_cpu_supports("sse2");
#else
        return false;
#endif
    case CompositionPath::kAvx2:
#if QUORVIX_COMPOSITION_X86
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

CompositionPath FastestCompositionPath() {
    static const CompositionPath fastest = [] {
        for (CompositionPath path : {CompositionPath::kAvx2, CompositionPath::kSse2}) {
            if (CompositionPathAvailable(path)) {
                return path;
            }
        }
        return CompositionPath::kPortable;
    }();
    return fastest;
}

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

DisplayCompositor::DisplayCompositor(CompositionPath path)
    : path_(CompositionPathAvailable(path) ? path : CompositionPath::kPortable),
      video_(kScreenWidth), dirty_(kScreenHeight) {}

bool DisplayCompositor::Compose(std::span<const std::uint32_t> osd,
                                std::span<const std::uint8_t> drawn,
                                std::span<std::uint32_t> screen, bool osdChanged) {
    const RECT everything{0, 0, kScreenWidth, kScreenHeight};
    return Compose(osd, drawn, screen, osdChanged ? everything : RECT{0, 0, 0, 0});
}

bool DisplayCompositor::Compose(std::span<const std::uint32_t> osd,
                                std::span<const std::uint8_t> drawn,
                                std::span<std::uint32_t> screen, const RECT& osdChanged) {
    const bool osdDrawn = osdChanged.left < osdChanged.right && osdChanged.top < osdChanged.bottom;
    const DisplayDriver::State state = DeviceRegistry::Instance().Display().GetState();
    // Read before the overlays: a change made in between is seen next time.
    auto& directDraw = DirectDrawService::Instance();
    const std::uint64_t pictureChanges = directDraw.PictureChanges();
    if (!osdDrawn && composedState_ && SameState(*composedState_, state) &&
        composedPictureChanges_ == pictureChanges) {
        return false; // the same OSD, the same driver state and the same video layer
    }
    bool video = false;
    bool moved = false;
    directDraw.VisitShownOverlays([&](std::span<const ShownOverlay> overlays) {
        // Under DirectDraw's lock: no call can change the overlays or free their memory, and
        // an unlocked front buffer is not being written. What is shown is copied here and
        // composed from the copies after the lock.
        video = !overlays.empty();
        moved = TakeVideo(state, overlays);
    });
    if (!osdDrawn && !video && !composedVideo_ && composedState_ &&
        SameState(*composedState_, state)) {
        composedPictureChanges_ = pictureChanges;
        return false;
    }
    ComposeRows(state, osd, drawn, screen, moved, osdChanged);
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
    TakeVideo(state, overlays);
    ComposeRows(state, osd, drawn, screen, true, RECT{0, 0, 0, 0});
}

void DisplayCompositor::ComposeChangesFrom(const DisplayDriver::State& state,
                                           std::span<const ShownOverlay> overlays,
                                           std::span<const std::uint32_t> osd,
                                           std::span<const std::uint8_t> drawn,
                                           std::span<std::uint32_t> screen,
                                           const RECT& osdChanged) {
    const bool moved = TakeVideo(state, overlays);
    ComposeRows(state, osd, drawn, screen, moved, osdChanged);
}

bool DisplayCompositor::TakeVideo(const DisplayDriver::State& state,
                                  std::span<const ShownOverlay> overlays) {
    for (const ShownOverlay& overlay : overlays) {
        if (overlay.locked) {
            // The last complete picture stays: the layers and their copies as they are.
            for (Layer& layer : layers_) {
                std::fill(layer.changed.begin(), layer.changed.end(), 0);
            }
            return false;
        }
    }
    // The overlays that show (none with VPSS off), lowest first; the same places as before
    // keep their layers, whose copies then tell which rows changed.
    std::size_t shown = 0;
    bool same = true;
    Placement place{};
    if (state.vpss != 0) {
        for (const ShownOverlay& overlay : overlays) {
            if (!Place(overlay, place)) {
                continue;
            }
            same = same && shown < layers_.size() &&
                   SameRect(layers_[shown].source, overlay.source) &&
                   SameRect(layers_[shown].destination, overlay.destination) &&
                   layers_[shown].width == overlay.width && layers_[shown].height == overlay.height;
            ++shown;
        }
    }
    same = same && shown == layers_.size();
    if (!same) {
        layers_.resize(shown);
    }
    std::size_t next = 0;
    if (state.vpss != 0) {
        for (const ShownOverlay& overlay : overlays) {
            if (!Place(overlay, place)) {
                continue;
            }
            Layer& layer = layers_[next++];
            if (!same) {
                Plan(layer, overlay);
            }
            Refresh(layer, overlay, !same);
        }
    }
    return !same;
}

void DisplayCompositor::Plan(Layer& layer, const ShownOverlay& overlay) {
    Placement place{};
    Place(overlay, place);
    const RECT& src = overlay.source;
    const RECT& dst = overlay.destination;
    layer.source = src;
    layer.destination = dst;
    layer.width = overlay.width;
    layer.height = overlay.height;
    layer.left = place.left;
    layer.right = place.right;
    layer.top = place.top;
    layer.bottom = place.bottom;
    // Each sampled source row is copied and turned to RGB a group of two pixels at a time
    // (they share their chroma), from the group holding the first source column.
    layer.firstColumn = src.left & ~1;
    const std::size_t groups =
        static_cast<std::size_t>(src.left + place.srcWidth - layer.firstColumn + 1) / 2;
    layer.groupBytes = 4 * groups;
    const int skipped = src.left - layer.firstColumn;
    // The source column under the centre of each destination column, in the converted row.
    layer.columns.resize(static_cast<std::size_t>(place.right - place.left));
    for (int x = place.left; x < place.right; ++x) {
        const long long offset = 2 * (static_cast<long long>(x) - dst.left) + 1;
        layer.columns[static_cast<std::size_t>(x - place.left)] =
            static_cast<int>(offset * place.srcWidth / (2 * place.dstWidth)) + skipped;
    }
    layer.shuffles = true;
    for (std::size_t x = 0; x + 8 <= layer.columns.size(); x += 8) {
        layer.shuffles = layer.shuffles && layer.columns[x + 7] - layer.columns[x] < 8;
    }
    // The source row under the centre of each destination row; rows that share one share its
    // copy.
    layer.sampleOf.resize(static_cast<std::size_t>(place.bottom - place.top));
    layer.sourceRows.clear();
    for (int y = place.top; y < place.bottom; ++y) {
        const long long offset = 2 * (static_cast<long long>(y) - dst.top) + 1;
        const int sourceRow =
            src.top + static_cast<int>(offset * place.srcHeight / (2 * place.dstHeight));
        if (layer.sourceRows.empty() || layer.sourceRows.back() != sourceRow) {
            layer.sourceRows.push_back(sourceRow);
        }
        layer.sampleOf[static_cast<std::size_t>(y - place.top)] =
            static_cast<int>(layer.sourceRows.size()) - 1;
    }
    layer.bytes.resize(layer.sourceRows.size() * layer.groupBytes);
    layer.changed.resize(layer.sourceRows.size());
    // Eight pixels past the row: the shuffles read eight source pixels from the first column
    // of each eight.
    layer.rgb.assign(2 * groups + 8, 0);
    layer.converted = -1;
}

void DisplayCompositor::Refresh(Layer& layer, const ShownOverlay& overlay, bool all) {
    for (std::size_t k = 0; k < layer.sourceRows.size(); ++k) {
        const std::uint8_t* from = overlay.front +
                                   static_cast<std::size_t>(layer.sourceRows[k]) * overlay.pitch +
                                   static_cast<std::size_t>(layer.firstColumn) * 2;
        std::uint8_t* to = layer.bytes.data() + k * layer.groupBytes;
        const bool differs = all || std::memcmp(to, from, layer.groupBytes) != 0;
        if (differs) {
            std::memcpy(to, from, layer.groupBytes);
        }
        layer.changed[k] = differs ? 1 : 0;
    }
    layer.converted = -1;
}

void DisplayCompositor::ComposeRows(const DisplayDriver::State& state,
                                    std::span<const std::uint32_t> osd,
                                    std::span<const std::uint8_t> drawn,
                                    std::span<std::uint32_t> screen, bool allRows,
                                    const RECT& osdChanged) {
    allRows =
        allRows || rowsScreen_ != screen.data() || !rowsState_ || !SameState(*rowsState_, state);
    std::fill(dirty_.begin(), dirty_.end(), allRows ? 1 : 0);
    if (!allRows) {
        if (osdChanged.left < osdChanged.right && osdChanged.top < osdChanged.bottom &&
            osdChanged.right > 0 && osdChanged.left < kScreenWidth) {
            const int top = std::max<int>(osdChanged.top, 0);
            const int bottom = std::min<int>(osdChanged.bottom, kScreenHeight);
            for (int y = top; y < bottom; ++y) {
                dirty_[static_cast<std::size_t>(y)] = 1;
            }
        }
        for (const Layer& layer : layers_) {
            for (int y = layer.top; y < layer.bottom; ++y) {
                if (layer.changed[static_cast<std::size_t>(
                        layer.sampleOf[static_cast<std::size_t>(y - layer.top)])] != 0) {
                    dirty_[static_cast<std::size_t>(y)] = 1;
                }
            }
        }
    }
    const RowSettings settings{std::min<int>(state.blendRatio, 7), state.transparency != 0,
                               KeyAsPixel(state.colorKey), BacklightScale(state)};
    rowsComposed_ = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        if (dirty_[static_cast<std::size_t>(y)] != 0) {
            const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth;
            ComposeRow(y, settings, osd.data() + at, drawn.data() + at, screen.data() + at);
            ++rowsComposed_;
        }
    }
    rowsScreen_ = screen.data();
    rowsState_ = state;
}

void DisplayCompositor::ComposeRow(int y, const RowSettings& settings, const std::uint32_t* osd,
                                   const std::uint8_t* drawn, std::uint32_t* screen) {
    // The layers on the row, and whether one covers it from edge to edge.
    Layer* only = nullptr;
    int onRow = 0;
    bool covered = false;
    for (Layer& layer : layers_) {
        if (y < layer.top || y >= layer.bottom) {
            continue;
        }
        const int sample = layer.sampleOf[static_cast<std::size_t>(y - layer.top)];
        if (layer.converted != sample) {
            ConvertGroups(path_,
                          layer.bytes.data() + static_cast<std::size_t>(sample) * layer.groupBytes,
                          layer.groupBytes / 4, layer.rgb.data());
            layer.converted = sample;
        }
        only = &layer;
        ++onRow;
        covered = covered || (layer.left == 0 && layer.right == kScreenWidth);
    }
    // Video under every pixel and no window drawn on the row: the video alone shows.
    bool videoAlone = covered;
    if (videoAlone) {
#if QUORVIX_COMPOSITION_X86
        videoAlone = path_ == CompositionPath::kAvx2   ? UndrawnAvx2(drawn)
                     : path_ == CompositionPath::kSse2 ? UndrawnSse2(drawn)
                                                       : Undrawn(drawn);
#else
        videoAlone = Undrawn(drawn);
#endif
    }
#if QUORVIX_COMPOSITION_X86
    if (videoAlone && onRow == 1 && path_ == CompositionPath::kAvx2) {
        ScaledVideoRowAvx2(only->columns, only->shuffles, only->rgb.data(), settings.backlight,
                           screen);
        return;
    }
#endif
    // The video row: every layer on it from the lowest up.
    std::uint32_t* video = nullptr;
    if (onRow != 0) {
        video = video_.data();
        if (!covered) {
            std::fill(video_.begin(), video_.end(), 0);
        }
        for (Layer& layer : layers_) {
            if (y < layer.top || y >= layer.bottom) {
                continue;
            }
            std::uint32_t* to = video + layer.left;
#if QUORVIX_COMPOSITION_X86
            if (path_ == CompositionPath::kAvx2) {
                ScaleAvx2(layer.columns, layer.shuffles, layer.rgb.data(), to);
                continue;
            }
#endif
            ScalePortable(layer.columns, layer.rgb.data(), to);
        }
    }
    const int ratio = settings.ratio;
#if QUORVIX_COMPOSITION_X86
    if (path_ == CompositionPath::kAvx2) {
        if (videoAlone) {
            VideoRowAvx2(settings.backlight, video, screen);
        } else {
            BlendRowAvx2(ratio, settings.keyed, settings.key, settings.backlight, osd, drawn, video,
                         screen);
        }
        return;
    }
    if (path_ == CompositionPath::kSse2) {
        if (videoAlone) {
            VideoRowSse2(settings.backlight, video, screen);
        } else {
            BlendRowSse2(ratio, settings.keyed, settings.key, settings.backlight, osd, drawn, video,
                         screen);
        }
        return;
    }
#endif
    if (videoAlone) {
        VideoRowPortable(settings.backlight, video, screen);
    } else {
        BlendRowPortable(ratio, settings.keyed, settings.key, settings.backlight, osd, drawn, video,
                         screen);
    }
}

} // namespace host
