// The screen's work per picture: the display controller's composition of the OSD with the main
// overlay and the PIP (UYVY to RGB, scaled, blended, dimmed). Its reference is a memcpy of one
// 720 x 480 UYVY frame (691,200 bytes), measured in the same run ("frame_memcpy_ns", the ratio
// "x_frame_memcpy"); a memcpy of the composed screen's bytes (800 x 480 x 4) is shown beside it
// ("screen_memcpy_ns", "x_screen_memcpy"). The contenders take turns, a round of a few calls
// each, and each keeps its best round ("best_ns" for the composition), so that a loaded
// machine's stray slow rounds bend none of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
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
template <class Work>
void AgainstMemcpy(benchmark::State& state, Work&& work) {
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
    for (int round = 0; round < 30; ++round) {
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
}

// One picture as the program shows video: the main overlay on the whole screen, the PIP in the
// upper-left corner, the command bar blended at 4/8 over them, the backlight at its default 80.
void ComposeVideoWithPip(benchmark::State& state) {
    host::TestPattern pattern;
    std::vector<std::uint8_t> frame(kFrameBytes);
    pattern.Render(frame.data(), 1);
    const host::ShownOverlay overlays[] = {
        {"overlay1", frame.data(), 720, 480, 1440, RECT{0, 0, 720, 480}, RECT{0, 0, 800, 480}, 1,
         false},
        {"overlay2", frame.data(), 720, 480, 1440, RECT{0, 0, 720, 480}, RECT{0, 0, 180, 120}, 2,
         false},
    };
    std::vector<std::uint32_t> osd(host::kDisplayPixels, 0);
    std::vector<std::uint8_t> drawn(host::kDisplayPixels, 0);
    std::fill(osd.begin(), osd.begin() + 800 * 26, 0x00C0C0C0);
    std::fill(drawn.begin(), drawn.begin() + 800 * 26, 1);
    std::vector<std::uint32_t> screen(host::kDisplayPixels);
    host::DisplayDriver::State display{};
    display.blendRatio = 4;
    display.backlight = 1;
    display.backlightLevel = 80;
    display.vpss = 1;
    host::DisplayCompositor compositor;
    AgainstMemcpy(state, [&] { compositor.ComposeFrom(display, overlays, osd, drawn, screen); });
}
BENCHMARK(ComposeVideoWithPip);

} // namespace
