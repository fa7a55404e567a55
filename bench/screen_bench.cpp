// The screen's work per picture: the display controller's composition of the OSD with the main
// overlay and the PIP (UYVY to RGB, scaled, blended, dimmed), and the OSD redrawn in full. Each
// is reported with the time of a memcpy of the composed screen's bytes (800 x 480 x 4) measured
// in the same run ("memcpy_ns") and the ratio of the two ("x_memcpy").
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

double MemcpyNanoseconds(std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 0x80);
    std::vector<std::uint8_t> to(bytes);
    double best = 1e30;
    for (int round = 0; round < 20; ++round) {
        constexpr int kCopies = 50;
        const auto start = Clock::now();
        for (int i = 0; i < kCopies; ++i) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / kCopies);
    }
    return best;
}

template <class Work>
void AgainstMemcpy(benchmark::State& state, Work&& work) {
    const double memcpyNs = MemcpyNanoseconds(kScreenBytes);
    const auto start = Clock::now();
    for (auto _ : state) {
        work();
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
    state.counters["memcpy_ns"] = memcpyNs;
    state.counters["x_memcpy"] = ns / memcpyNs;
}

// One picture as the program shows video: the main overlay on the whole screen, the PIP in the
// upper-left corner, the command bar blended at 4/8 over them.
void ComposeVideoWithPip(benchmark::State& state) {
    host::TestPattern pattern;
    std::vector<std::uint8_t> frame(host::TestPattern::kFrameBytes);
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
