// The video loopback's frame path against the physical limit and against the library a user would
// otherwise pick:
// - DisplayFrame of one 720 x 480 UYVY frame against a memcpy of its 691,200 bytes, timed in
//   turns in the same loop ("x_memcpy"), for the packed pitch and for wider ones;
// - the floor of ten simulated minutes of video with the PIP: the program's 36,000 frame copies
//   as a memcpy loop, the same copies in the program's pattern, and what one hand-over of the
//   simulated turn costs the kernel;
// - the whole frame path of the video thread (frame-ready signal, CAMERA_GET_FRAME, DisplayFrame
//   into the main and the PIP overlay, CAMERA_RELEASE_FRAME) with the camera unpaced, in frames
//   a second, and the share of each frame's time outside the two copies;
// - the display driver's resizer, 720 x 480 to 320 x 240, against libyuv's fastest routes for
//   the same frame (libyuv scales planar 4:2:2 or 32-bit pixels, not UYVY; see
//   ResizerAgainstLibyuv).
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/host/ddraw/direct_draw.h"
#include "platform/host/drivers/camera_driver.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/test_pattern.h"
#include "platform/host/drivers/uyvy_scaler.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/turn_signals.h"
#include "platform/host/memory_window.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "video/camera_connection.h"
#include "video/overlay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameBytes = 691200; // 720 x 480 UYVY
constexpr std::size_t kScaledBytes = 320 * 240 * 2;

double Nanoseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::nano>(duration).count();
}

// Memory from the window, like the camera's buffers and the overlays' surfaces.
struct WindowBlock {
    explicit WindowBlock(std::size_t bytes, std::uint8_t fill = 0x80)
        : data(static_cast<std::uint8_t*>(host::MemoryWindow::Instance().Allocate(bytes))) {
        std::memset(data, fill, bytes);
    }
    ~WindowBlock() { host::MemoryWindow::Instance().Free(data); }
    WindowBlock(const WindowBlock&) = delete;
    WindowBlock& operator=(const WindowBlock&) = delete;
    std::uint8_t* data;
};

// This thread's processor time: what the copies cost, without the time other programs of a busy
// machine take the processor away.
std::chrono::nanoseconds ThreadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The processor time of the whole process: with the unpaced video thread the only busy one, its
// time, however many other programs share the machine.
std::chrono::nanoseconds ProcessTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The best over several rounds of the mean time of `work`.
template <class Work>
double BestNanoseconds(Work&& work) {
    double best = 1e30;
    for (int round = 0; round < 20; ++round) {
        constexpr int kCalls = 20;
        const auto start = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            work();
            benchmark::ClobberMemory();
        }
        best = std::min(best, Nanoseconds(Clock::now() - start) / kCalls);
    }
    return best;
}

// As in a run without --trace: no record is kept, so none is formatted.
void KeepNoRecords() {
    host::Trace::Instance().SetKeep(false);
    host::DebugLog::Instance().SetKeep(false);
}

// Drops what was kept (nothing once KeepNoRecords ran), so that neither grows.
void ForgetRecords() {
    host::Trace::Instance().Clear();
    host::DebugLog::Instance().Clear();
}

// ---- DisplayFrame against memcpy ----------------------------------------------------------------

// Argument: the overlay's pitch in bytes (1440 is the picture's own row). Three copies of the same
// frame take turns in each iteration, timed apart: DisplayFrame into the overlay; a plain memcpy
// of the 691,200 bytes ("x_memcpy" is DisplayFrame's time over this); and the bare copy into the
// overlay's other buffer at the same pitch, without DirectDraw's lock, unlock and flip around it
// ("x_bare_copy": what DisplayFrame adds to the copy its surface needs). The lock, unlock and flip
// are timed alone too ("ddraw_ns"): the simulated DirectDraw's share, driver calls on the phone,
// which "x_memcpy_less_ddraw" leaves out.
void DisplayFrameAgainstMemcpy(benchmark::State& state) {
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::ReturnToController);
    KeepNoRecords();
    host::DirectDrawService::Instance().SetOverlayPitch(static_cast<std::uint32_t>(state.range(0)));
    if (DDrawInit() != DD_OK) {
        state.SkipWithError("DDrawInit failed");
        return;
    }
    OverlayWindow* overlay = MainVideo(1);
    if (overlay == nullptr) {
        state.SkipWithError("MainVideo failed");
        ReleaseAllObjects();
        return;
    }
    WindowBlock frame(kFrameBytes, 0x5A);
    WindowBlock copy(kFrameBytes);
    double displayNs = 0;
    double memcpyNs = 0;
    double bareNs = 0;
    std::int64_t turns = 0;
    DDSURFACEDESC bare{};
    for (auto _ : state) {
        const auto start = ThreadTime();
        DisplayFrame(overlay, frame.data);
        const auto displayed = ThreadTime();
        std::memcpy(copy.data, frame.data, kFrameBytes);
        benchmark::ClobberMemory();
        const auto copied = ThreadTime();

        LockOverlay(overlay->surface, &bare);
        auto* memory = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(bare.lpSurface));
        const auto pitch = static_cast<std::size_t>(bare.lPitch);
        const auto bareStart = ThreadTime();
        if (pitch == 1440) {
            std::memcpy(memory, frame.data, kFrameBytes);
        } else {
            for (std::size_t row = 0; row < 480; ++row) {
                std::memcpy(memory + row * pitch, frame.data + row * 1440, 1440);
            }
        }
        benchmark::ClobberMemory();
        const auto bareEnd = ThreadTime();
        UnlockOverlay(overlay->surface);
        FlipOverlay(overlay);

        displayNs += static_cast<double>((displayed - start).count());
        memcpyNs += static_cast<double>((copied - displayed).count());
        bareNs += static_cast<double>((bareEnd - bareStart).count());
        state.SetIterationTime(static_cast<double>((displayed - start).count()) / 1e9);
        if (++turns % 2048 == 0) {
            ForgetRecords();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
    state.counters["memcpy_ns"] = memcpyNs / static_cast<double>(turns);
    state.counters["x_memcpy"] = displayNs / memcpyNs;
    state.counters["x_bare_copy"] = displayNs / bareNs;
    // The simulated DirectDraw's lock, unlock and flip alone, with no trace wanted.
    DDSURFACEDESC description{};
    const double ddrawNs = BestNanoseconds([&] {
        LockOverlay(overlay->surface, &description);
        UnlockOverlay(overlay->surface);
        FlipOverlay(overlay);
    });
    state.counters["ddraw_ns"] = ddrawNs;
    state.counters["x_memcpy_less_ddraw"] = (displayNs / static_cast<double>(turns) - ddrawNs) /
                                            (memcpyNs / static_cast<double>(turns));
    ReleaseOverlay(overlay->surface);
    HeapFree(GetProcessHeap(), 0, overlay);
    ReleaseAllObjects();
    ForgetRecords();
}
BENCHMARK(DisplayFrameAgainstMemcpy)->Arg(1440)->Arg(1536)->Arg(2048)->UseManualTime();

// ---- the floor of a simulated run ---------------------------------------------------------------

// What ten simulated minutes of video with the PIP must copy however fast the simulation is: the
// program's DisplayFrame copies each of the camera's 18,000 frames into both overlays, 36,000
// copies of 691,200 bytes. This is that many memcpys, one buffer into another, in one loop: the
// floor tools/speed.sh holds the ten-minute run against ("seconds"). The program's own copies
// write four overlay buffers in turn, a larger span of memory than these two, so they take
// longer than this floor even in a perfect simulation (TenMinutesOfCopiesIntoFourBuffers).
constexpr int kTenMinuteCopies = 36000;

// Times the ten minutes' copies from one buffer into the `count` buffers of `to` in turn.
void TimeTenMinutesOfCopies(benchmark::State& state, WindowBlock* to, int count) {
    WindowBlock from(kFrameBytes, 0x5A);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kTenMinuteCopies; ++i) {
            std::memcpy(to[i % count].data, from.data, kFrameBytes);
            benchmark::ClobberMemory();
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kTenMinuteCopies * kFrameBytes));
    state.counters["seconds"] = seconds;
}

void TenMinutesOfFrameCopies(benchmark::State& state) {
    WindowBlock to(kFrameBytes);
    TimeTenMinutesOfCopies(state, &to, 1);
}
BENCHMARK(TenMinutesOfFrameCopies)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same 36,000 copies in the pattern the program's run makes them (seen in its copies'
// addresses): every frame comes from the one camera buffer and goes into the back buffers of the
// two overlays, whose flips make four destinations in turn. Four buffers written in turn no
// longer fit the second-level cache beside the source as the floor's one does; what this takes
// above the floor is the part of the run's copying that no simulation can take off, shown beside
// the floor and not instead of it.
void TenMinutesOfCopiesIntoFourBuffers(benchmark::State& state) {
    WindowBlock to[4] = {WindowBlock(kFrameBytes), WindowBlock(kFrameBytes),
                         WindowBlock(kFrameBytes), WindowBlock(kFrameBytes)};
    TimeTenMinutesOfCopies(state, to, 4);
}
BENCHMARK(TenMinutesOfCopiesIntoFourBuffers)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the kernel takes for one hand-over of the turn as the simulated run makes them: two OS
// threads kept on one processor pass a turn back and forth through the scheduler's own
// TurnSignal (the giver's futex wake, the taker's futex wait, one switch). The run's thread
// switches (tools/soak_speed.sh counts them) times this are the part of its time that its
// threads taking turns costs however little the platform does around each turn ("ns" a
// hand-over).
void TurnHandOversOnOneProcessor(benchmark::State& state) {
    constexpr int kRounds = 20000; // two hand-overs each
    cpu_set_t before;
    CPU_ZERO(&before);
    (void)sched_getaffinity(0, sizeof before, &before);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    (void)pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    host::TurnSignal mine;
    host::TurnSignal theirs;
    double ns = 0;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            theirs.Take();
            mine.Give();
        }
    });
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            theirs.Give();
            mine.Take();
        }
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        ns = Nanoseconds(elapsed) / (2.0 * kRounds);
    }
    other.join();
    (void)pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    state.counters["ns"] = ns;
}
BENCHMARK(TurnHandOversOnOneProcessor)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- the whole frame path -----------------------------------------------------------------------

// The video thread itself runs, in real time, with the camera unpaced: a frame is ready at once
// whenever the last one is released, so the thread goes round its loop as fast as it can. A
// period lets it run for a tenth of a second and counts the frames it fetched against the
// processor time they took (the process's: this thread sleeps meanwhile).
class UnpacedVideo {
public:
    // The PIP overlay is asked for while the camera is still paced: an unpaced camera's frame is
    // always ready, and the frame event comes before the PIP events in the thread's wait.
    explicit UnpacedVideo(bool pip) : camera_(Camera()) {
        started_ = StartVideoLoopback() == TRUE;
        while (started_ && ReadCameraHandle(&g_cameraConnection.hStartPIP) == nullptr) {
            Sleep(1);
        }
        if (pip) {
            SignalCameraEvent(&g_cameraConnection.hStartPIP);
            while (host::DirectDrawService::Instance().ShownOverlays().size() < 2) {
                Sleep(1);
            }
        }
        camera_.SetPaced(false);
        camera_.DeliverFrameNow();
        Sleep(10);
    }
    ~UnpacedVideo() {
        DeInit_Camera();
        camera_.SetPaced(true);
        ForgetRecords();
    }
    bool Started() const { return started_; }

    // Frames and processor nanoseconds of one period.
    std::pair<std::uint64_t, double> Period() {
        const std::uint64_t before = camera_.Stats().captured;
        const auto start = ProcessTime();
        Sleep(100);
        const auto end = ProcessTime();
        const std::uint64_t frames = camera_.Stats().captured - before;
        ForgetRecords();
        return {frames, static_cast<double>((end - start).count())};
    }

private:
    static host::CameraDriver& Camera() {
        return *dynamic_cast<host::CameraDriver*>(
            host::DeviceRegistry::Instance().FindDevice("CAM1:"));
    }
    host::CameraDriver& camera_;
    bool started_ = false;
};

// The whole path with both overlays, each iteration one period. The same with the main overlay
// alone, measured before, gives what one DisplayFrame costs on the path ("copy_us"), and
// "outside_copies" is the share of a frame spent on everything else: the wait, the two requests,
// the camera drawing its next frame inside CAMERA_RELEASE_FRAME (no trace is wanted).
void FramePathUnpaced(benchmark::State& state) {
    host::ResetPlatform(host::ClockMode::Real, host::IdlePolicy::AdvanceClock);
    KeepNoRecords();
    auto& scheduler = host::Scheduler::Instance();
    scheduler.AdoptCurrentThread("main");

    WindowBlock from(kFrameBytes, 0x5A);
    WindowBlock to(kFrameBytes);
    const double memcpyNs = BestNanoseconds([&] { std::memcpy(to.data, from.data, kFrameBytes); });
    host::TestPattern pattern;
    std::uint32_t number = 1;
    const double drawNs = BestNanoseconds([&] { pattern.Render(to.data, number++); });

    std::uint64_t oneCopyFrames = 0;
    double oneCopyTime = 0;
    {
        UnpacedVideo video(false);
        for (int period = 0; period < 5 && video.Started(); ++period) {
            const auto [frames, ns] = video.Period();
            oneCopyFrames += frames;
            oneCopyTime += ns;
        }
    }
    std::uint64_t twoCopiesFrames = 0;
    double twoCopiesTime = 0;
    {
        UnpacedVideo video(true);
        if (!video.Started()) {
            state.SkipWithError("the video thread did not start");
        }
        for (auto _ : state) {
            const auto [frames, ns] = video.Period();
            twoCopiesFrames += frames;
            twoCopiesTime += ns;
            state.SetIterationTime(ns / 1e9);
        }
    }
    scheduler.EndCurrentThread(0);

    const double oneCopyNs =
        oneCopyTime / static_cast<double>(std::max<std::uint64_t>(oneCopyFrames, 1));
    const double twoCopiesNs =
        twoCopiesTime / static_cast<double>(std::max<std::uint64_t>(twoCopiesFrames, 1));
    const double copyNs = twoCopiesNs - oneCopyNs;
    state.counters["fps"] = 1e9 / twoCopiesNs;
    state.counters["fps_main_only"] = 1e9 / oneCopyNs;
    state.counters["frame_us"] = twoCopiesNs / 1000;
    state.counters["copy_us"] = copyNs / 1000;
    state.counters["memcpy_us"] = memcpyNs / 1000;
    state.counters["outside_copies"] = 1 - 2 * copyNs / twoCopiesNs;
    state.counters["camera_draw_us"] = drawNs / 1000;
}
BENCHMARK(FramePathUnpaced)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the resizer against libyuv -----------------------------------------------------------------

// The same 720 x 480 UYVY frame scaled to 320 x 240 by the display driver's resizer (nearest
// sample, UYVY in and out) and by libyuv, which has no UYVY scaler, with kFilterNone, its fastest
// filter here (linear, bilinear and box are slower on both routes):
// - "planar": UYVYToI422, I422Scale with kFilterNone (its nearest sample), I422ToUYVY: the same
//   picture in and out, with the conversions a user of libyuv must add;
// - "scale_only": that I422Scale alone, on planes converted beforehand;
// - "argb": ARGBScale with kFilterNone on the frame taken as 360 x 480 four-byte pixels (each a
//   UYVY pair), to 160 x 240: one pass, no conversion, but both pixels of a pair come from the
//   same source pair, where the resizer samples each luma on its own.
void ResizerAgainstLibyuv(benchmark::State& state) {
    WindowBlock source(kFrameBytes);
    for (std::size_t i = 0; i < kFrameBytes; ++i) {
        source.data[i] = static_cast<std::uint8_t>(i * 7 + i / 1440);
    }
    WindowBlock destination(kScaledBytes);
    host::UyvyScaler scaler;
    scaler.Configure(720, 480, 320, 240);
    auto resize = [&] { scaler.Scale(source.data, 1440, destination.data, 640); };

    std::vector<std::uint8_t> y(720 * 480), u(360 * 480), v(360 * 480);
    std::vector<std::uint8_t> sy(320 * 240), su(160 * 240), sv(160 * 240);
    std::vector<std::uint8_t> out(kScaledBytes);
    auto planar = [&] {
        libyuv::UYVYToI422(source.data, 1440, y.data(), 720, u.data(), 360, v.data(), 360, 720,
                           480);
        libyuv::I422Scale(y.data(), 720, u.data(), 360, v.data(), 360, 720, 480, sy.data(), 320,
                          su.data(), 160, sv.data(), 160, 320, 240, libyuv::kFilterNone);
        libyuv::I422ToUYVY(sy.data(), 320, su.data(), 160, sv.data(), 160, out.data(), 640, 320,
                           240);
    };
    auto scaleOnly = [&] {
        libyuv::I422Scale(y.data(), 720, u.data(), 360, v.data(), 360, 720, 480, sy.data(), 320,
                          su.data(), 160, sv.data(), 160, 320, 240, libyuv::kFilterNone);
    };
    auto argb = [&] {
        libyuv::ARGBScale(source.data, 1440, 360, 480, out.data(), 640, 160, 240,
                          libyuv::kFilterNone);
    };
    planar(); // the planes for scale_only

    for (auto _ : state) {
        resize();
        benchmark::ClobberMemory();
    }
    const double resizerNs = BestNanoseconds(resize);
    const double planarNs = BestNanoseconds(planar);
    const double scaleOnlyNs = BestNanoseconds(scaleOnly);
    const double argbNs = BestNanoseconds(argb);
    const double memcpyNs =
        BestNanoseconds([&] { std::memcpy(out.data(), destination.data, kScaledBytes); });
    state.counters["resizer_us"] = resizerNs / 1000;
    state.counters["planar_us"] = planarNs / 1000;
    state.counters["scale_only_us"] = scaleOnlyNs / 1000;
    state.counters["argb_us"] = argbNs / 1000;
    state.counters["x_planar"] = resizerNs / planarNs;
    state.counters["x_scale_only"] = resizerNs / scaleOnlyNs;
    state.counters["x_argb"] = resizerNs / argbNs;
    state.counters["x_memcpy_out"] = resizerNs / memcpyNs;
}
BENCHMARK(ResizerAgainstLibyuv);

} // namespace
