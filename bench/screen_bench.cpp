// The screen's work per picture: the display controller's composition of the OSD with the main
// overlay and the PIP (UYVY to RGB, scaled, blended, dimmed). Its reference is a memcpy of one
// 720 x 480 UYVY frame (691,200 bytes), measured in the same run ("frame_memcpy_ns", the ratio
// "x_frame_memcpy"); a memcpy of the composed screen's bytes (800 x 480 x 4) is shown beside it
// ("screen_memcpy_ns", "x_screen_memcpy"). The contenders take turns, a round of a few calls
// each, and each keeps its best round ("best_ns" for the composition), so that a loaded
// machine's stray slow rounds bend none of them.
//
// The composition runs on the path the processor is given at run time (AVX2 here where it has
// it) and on each path by name; and the same work is done with libyuv's functions as a further
// reference ("libyuv_ns", "x_libyuv"): its UYVY conversion rounds differently (not the pixels
// the display controller gives), so it can only show what the library's route costs.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/host/drivers/display_composition.h"
#include "platform/host/drivers/test_pattern.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kScreenBytes = host::kDisplayPixels * 4;
constexpr std::size_t kFrameBytes = host::TestPattern::kFrameBytes; // 720 x 480 UYVY

// Nanoseconds of one `work`, the mean of one round of `calls` calls.
template <class Work>
double RoundNanoseconds(int calls, Work&& work) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        work();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

// Runs `work` per iteration (Google Benchmark's own figure), then 30 rounds in which `work`, a
// memcpy of a frame and a memcpy of the screen take turns, and reports the best round of each.
template <class Work, class Reference = std::nullptr_t>
void AgainstMemcpy(benchmark::State& state, Work&& work, Reference&& libyuv = nullptr) {
    std::vector<std::uint8_t> frameFrom(kFrameBytes, 0x80);
    std::vector<std::uint8_t> frameTo(kFrameBytes);
    std::vector<std::uint8_t> screenFrom(kScreenBytes, 0x80);
    std::vector<std::uint8_t> screenTo(kScreenBytes);
    for (auto _ : state) {
        work();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
    double bestNs = 1e30;
    double frameNs = 1e30;
    double screenNs = 1e30;
    double libyuvNs = 1e30;
    for (int round = 0; round < 30; ++round) {
        if constexpr (!std::is_same_v<std::decay_t<Reference>, std::nullptr_t>) {
            libyuvNs = std::min(libyuvNs, RoundNanoseconds(5, libyuv));
        }
        bestNs = std::min(bestNs, RoundNanoseconds(5, work));
        frameNs = std::min(frameNs, RoundNanoseconds(20, [&] {
                               std::memcpy(frameTo.data(), frameFrom.data(), kFrameBytes);
                           }));
        screenNs = std::min(screenNs, RoundNanoseconds(20, [&] {
                                std::memcpy(screenTo.data(), screenFrom.data(), kScreenBytes);
                            }));
    }
    state.counters["best_ns"] = bestNs;
    state.counters["frame_memcpy_ns"] = frameNs;
    state.counters["x_frame_memcpy"] = bestNs / frameNs;
    state.counters["screen_memcpy_ns"] = screenNs;
    state.counters["x_screen_memcpy"] = bestNs / screenNs;
    if constexpr (!std::is_same_v<std::decay_t<Reference>, std::nullptr_t>) {
        state.counters["libyuv_ns"] = libyuvNs;
        state.counters["x_libyuv"] = bestNs / libyuvNs;
    }
}

// One picture as the program shows video: the main overlay on the whole screen, the PIP in the
// upper-left corner, the command bar blended at 4/8 over them, the backlight at its default 80.
struct VideoWithPip {
    VideoWithPip()
        : frame(kFrameBytes), osd(host::kDisplayPixels, 0), drawn(host::kDisplayPixels, 0),
          screen(host::kDisplayPixels) {
        host::TestPattern pattern;
        pattern.Render(frame.data(), 1);
        overlays.push_back({"overlay1", frame.data(), 720, 480, 1440, RECT{0, 0, 720, 480},
                            RECT{0, 0, 800, 480}, 1, false});
        overlays.push_back({"overlay2", frame.data(), 720, 480, 1440, RECT{0, 0, 720, 480},
                            RECT{0, 0, 180, 120}, 2, false});
        std::fill(osd.begin(), osd.begin() + kBarPixels, 0x00C0C0C0);
        std::fill(drawn.begin(), drawn.begin() + kBarPixels, 1);
        display.blendRatio = 4;
        display.backlight = 1;
        display.backlightLevel = 80;
        display.vpss = 1;
    }
    static constexpr std::size_t kBarPixels = 800 * 26;
    std::vector<std::uint8_t> frame;
    std::vector<host::ShownOverlay> overlays;
    std::vector<std::uint32_t> osd;
    std::vector<std::uint8_t> drawn;
    std::vector<std::uint32_t> screen;
    host::DisplayDriver::State display{};
};

// The same work with libyuv: the frame converted once, scaled to the screen and to the PIP's
// corner (nearest pixel), the bar's rows blended by its alpha (the OSD's 4/8), the screen
// shaded to the backlight's 85 %.
class LibyuvRoute {
public:
    explicit LibyuvRoute(const VideoWithPip& picture)
        : picture_(picture), argb_(720 * 480), video_(host::kDisplayPixels), pip_(180 * 120),
          bar_(picture.osd.begin(), picture.osd.begin() + VideoWithPip::kBarPixels) {
        for (std::uint32_t& pixel : bar_) {
            pixel |= 0x80000000;
        }
    }
    void operator()() {
        auto* argb = reinterpret_cast<std::uint8_t*>(argb_.data());
        auto* video = reinterpret_cast<std::uint8_t*>(video_.data());
        auto* pip = reinterpret_cast<std::uint8_t*>(pip_.data());
        auto* screen = reinterpret_cast<std::uint8_t*>(screen_.data());
        libyuv::UYVYToARGB(picture_.frame.data(), 1440, argb, 720 * 4, 720, 480);
        libyuv::ARGBScale(argb, 720 * 4, 720, 480, video, 800 * 4, 800, 480, libyuv::kFilterNone);
        libyuv::ARGBScale(argb, 720 * 4, 720, 480, pip, 180 * 4, 180, 120, libyuv::kFilterNone);
        libyuv::ARGBCopy(pip, 180 * 4, video, 800 * 4, 180, 120);
        libyuv::ARGBBlend(reinterpret_cast<const std::uint8_t*>(bar_.data()), 800 * 4, video,
                          800 * 4, video, 800 * 4, 800, 26);
        libyuv::ARGBShade(video, 800 * 4, screen, 800 * 4, 800, 480, 0xFFD9D9D9);
    }

private:
    const VideoWithPip& picture_;
    std::vector<std::uint32_t> argb_, video_, pip_, bar_;
    std::vector<std::uint32_t> screen_ = std::vector<std::uint32_t>(host::kDisplayPixels);
};

// On the path chosen at run time, against the memcpys and the libyuv route.
void ComposeVideoWithPip(benchmark::State& state) {
    VideoWithPip picture;
    LibyuvRoute libyuv(picture);
    host::DisplayCompositor compositor;
    state.SetLabel(compositor.Path() == host::CompositionPath::kAvx2   ? "AVX2"
                   : compositor.Path() == host::CompositionPath::kSse2 ? "SSE2"
                                                                       : "portable");
    AgainstMemcpy(
        state,
        [&] {
            compositor.ComposeFrom(picture.display, picture.overlays, picture.osd, picture.drawn,
                                   picture.screen);
        },
        libyuv);
}
BENCHMARK(ComposeVideoWithPip);

// On each path by name, where the processor has it.
void ComposeVideoWithPipOnPath(benchmark::State& state, host::CompositionPath path) {
    if (!host::CompositionPathAvailable(path)) {
        state.SkipWithError("this processor does not have the path");
        return;
    }
    VideoWithPip picture;
    host::DisplayCompositor compositor(path);
    AgainstMemcpy(state, [&] {
        compositor.ComposeFrom(picture.display, picture.overlays, picture.osd, picture.drawn,
                               picture.screen);
    });
}
BENCHMARK_CAPTURE(ComposeVideoWithPipOnPath, avx2, host::CompositionPath::kAvx2);
BENCHMARK_CAPTURE(ComposeVideoWithPipOnPath, sse2, host::CompositionPath::kSse2);
BENCHMARK_CAPTURE(ComposeVideoWithPipOnPath, portable, host::CompositionPath::kPortable);

// A new picture of the camera's pattern on the main overlay alone, the OSD as before: only the
// rows whose bytes changed (the counter's digits, the moving square) are composed again.
void ComposeNextPatternFrame(benchmark::State& state) {
    VideoWithPip picture;
    picture.overlays.pop_back();
    host::TestPattern pattern;
    std::vector<std::uint8_t> frames[2] = {std::vector<std::uint8_t>(kFrameBytes),
                                           std::vector<std::uint8_t>(kFrameBytes)};
    pattern.Render(frames[0].data(), 1);
    pattern.Render(frames[1].data(), 2);
    host::DisplayCompositor compositor;
    int next = 0;
    int rows = 0;
    AgainstMemcpy(state, [&] {
        picture.overlays[0].front = frames[next].data();
        next = 1 - next;
        compositor.ComposeChangesFrom(picture.display, picture.overlays, picture.osd, picture.drawn,
                                      picture.screen, RECT{0, 0, 0, 0});
        rows = compositor.RowsComposed();
    });
    state.counters["rows_composed"] = rows;
}
BENCHMARK(ComposeNextPatternFrame);

} // namespace
