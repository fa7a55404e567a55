// The simulated video hardware's work per frame: the camera drawing its test pattern (plain, and
// with every image control acting) and the resizer scaling 720 x 480 to 320 x 240. Each is reported
// with the time of a memcpy of the same bytes measured in the same run ("memcpy_ns") and the ratio
// of the two ("x_memcpy").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/file_io.h"
#include "platform/host/drivers/camera_driver.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/test_pattern.h"
#include "platform/host/drivers/uyvy_scaler.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/memory_window.h"
#include "platform/host/runtime.h"
#include "platform/kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameBytes = host::TestPattern::kFrameBytes; // 691,200
constexpr std::size_t kScaledBytes = 320 * 240 * 2;                 // 153,600

// Memory from the window, like the driver's own buffers.
struct WindowBlock {
    explicit WindowBlock(std::size_t bytes)
        : data(static_cast<std::uint8_t*>(host::MemoryWindow::Instance().Allocate(bytes))) {
        std::memset(data, 0x80, bytes);
    }
    ~WindowBlock() { host::MemoryWindow::Instance().Free(data); }
    std::uint8_t* data;
};

// Nanoseconds of one memcpy of `bytes`, the best of several rounds.
double MemcpyNanoseconds(std::size_t bytes) {
    WindowBlock from(bytes);
    WindowBlock to(bytes);
    double best = 1e30;
    for (int round = 0; round < 20; ++round) {
        constexpr int kCopies = 50;
        const auto start = Clock::now();
        for (int i = 0; i < kCopies; ++i) {
            std::memcpy(to.data, from.data, bytes);
            benchmark::ClobberMemory();
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / kCopies);
    }
    return best;
}

// Runs `work` per iteration and reports it against memcpy of `bytes`.
template <class Work>
void AgainstMemcpy(benchmark::State& state, std::size_t bytes, Work&& work) {
    const double memcpyNs = MemcpyNanoseconds(bytes);
    const auto start = Clock::now();
    for (auto _ : state) {
        work();
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["memcpy_ns"] = memcpyNs;
    state.counters["x_memcpy"] = ns / memcpyNs;
}

void MemcpyFrame(benchmark::State& state) {
    WindowBlock from(kFrameBytes);
    WindowBlock to(kFrameBytes);
    AgainstMemcpy(state, kFrameBytes, [&] { std::memcpy(to.data, from.data, kFrameBytes); });
}
BENCHMARK(MemcpyFrame);

void CameraTestPatternFrame(benchmark::State& state) {
    host::TestPattern pattern;
    WindowBlock frame(kFrameBytes);
    std::uint32_t number = 1;
    AgainstMemcpy(state, kFrameBytes, [&] { pattern.Render(frame.data, number++); });
}
BENCHMARK(CameraTestPatternFrame);

// Every image control away from neutral, the sharpening at its strongest and ten digits: the
// dearest picture the camera draws.
void CameraTestPatternFrameWithEveryControl(benchmark::State& state) {
    host::TestPattern pattern;
    pattern.SetControls({.mirrorRows = true,
                         .mirrorColumns = true,
                         .specialEffect = 2,
                         .gamma = 1,
                         .contrast = 1,
                         .saturation = 200,
                         .autoWhiteBalance = false,
                         .autoExposure = true,
                         .brightnessTarget = 90,
                         .apertureGainEighths = host::TestPattern::kMaxApertureGainEighths});
    WindowBlock frame(kFrameBytes);
    std::uint32_t number = 1000000000;
    AgainstMemcpy(state, kFrameBytes, [&] { pattern.Render(frame.data, number++); });
}
BENCHMARK(CameraTestPatternFrameWithEveryControl);

// The driver's whole delivery: its lock, a buffer, the pattern and the frame-ready signal.
void CameraDriverDeliversFrame(benchmark::State& state) {
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::ReturnToController);
    auto& camera =
        *dynamic_cast<host::CameraDriver*>(host::DeviceRegistry::Instance().FindDevice("CAM1:"));
    camera.SetFrameRate(0); // no pacing: frames come only when asked for
    HANDLE device = CreateFileW(L"CAM1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::uint8_t> setup(host::CameraDriver::kSetupSize, 0);
    const std::uint32_t handle = host::ToValue(event);
    std::memcpy(setup.data() + host::CameraDriver::kSetupEventOffset, &handle, 4);
    std::uint8_t out[4];
    DeviceIoControl(device, host::CameraDriver::kInit, setup.data(), 324, out, 4, nullptr, nullptr);
    DeviceIoControl(device, host::CameraDriver::kStart, setup.data(), 324, out, 4, nullptr,
                    nullptr);
    AgainstMemcpy(state, kFrameBytes, [&] { camera.DeliverFrameNow(); });
    CloseHandle(device);
    CloseHandle(event);
}
BENCHMARK(CameraDriverDeliversFrame);

void MemcpyScaledFrame(benchmark::State& state) {
    WindowBlock from(kScaledBytes);
    WindowBlock to(kScaledBytes);
    AgainstMemcpy(state, kScaledBytes, [&] { std::memcpy(to.data, from.data, kScaledBytes); });
}
BENCHMARK(MemcpyScaledFrame);

// The resizer's scale of one frame, against a memcpy of the bytes it writes.
void ResizerScale720x480To320x240(benchmark::State& state) {
    host::UyvyScaler scaler;
    scaler.Configure(720, 480, 320, 240);
    WindowBlock source(kFrameBytes);
    WindowBlock destination(kScaledBytes);
    AgainstMemcpy(state, kScaledBytes,
                  [&] { scaler.Scale(source.data, 1440, destination.data, 640); });
    // Against a memcpy of the whole source frame too: the resizer reads from all of it.
    const double frameNs = MemcpyNanoseconds(kFrameBytes);
    state.counters["x_memcpy_frame"] =
        state.counters["x_memcpy"] * state.counters["memcpy_ns"] / frameNs;
}
BENCHMARK(ResizerScale720x480To320x240);

} // namespace
