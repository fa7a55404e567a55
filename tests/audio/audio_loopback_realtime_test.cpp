// The audio loopback in real time, where the capture and render threads, the devices' alarms
// and the main thread really run at once: what the thread sanitizer watches. Short and bounded:
// a few seconds in all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "audio/audio_loopback.h"
#include "audio/audio_ring.h"
#include "platform/host/runtime.h"
#include "platform/host/wave/simulated_wave_backend.h"
#include "platform/host/wave/wave_service.h"
#include "tests/support/scratch_platform.h"

namespace {

using host::SimulatedWaveBackend;
using host::WaveDirection;
using host::WaveService;

// On the real clock, whose waits other threads do not run ahead.
class RealTimeLoopback : public test::ScratchPlatform {
protected:
    RealTimeLoopback()
        : ScratchPlatform({host::ClockMode::Real, host::IdlePolicy::ReturnToController, "main"}) {}
};

TEST_F(RealTimeLoopback, RunsPlaysAndStopsCleanly) {
    ASSERT_EQ(StartAudioLoopback(), 1u);
    // Rendering begins once the pre-roll is captured; a loaded machine may take longer than
    // its 400 ms, so the test waits for the first played bytes rather than for a fixed time.
    Sleep(700);
    for (int look = 0; look < 200 && SimulatedWaveBackend::Instance().PlayedBytes() == 0; ++look) {
        Sleep(50);
    }
    ASSERT_EQ(StopAudioLoopback(), 1u);
    EXPECT_GT(SimulatedWaveBackend::Instance().PlayedBytes(), 0u)
        << "rendering began after the pre-roll";
    EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::In));
    EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::Out));
}

TEST_F(RealTimeLoopback, RingFillsWhileRenderReadsIt) {
    // Capture ten times too fast: it outruns playback, the ring fills in half a second and the
    // capture thread writes it out while the render thread goes on reading it.
    SimulatedWaveBackend::Instance().SetSpeedPercent(WaveDirection::In, 1000);
    ASSERT_EQ(StartAudioLoopback(), 1u);
    // The capture thread closes its device once the file is written. A loaded machine (the
    // sanitizer builds' tests run side by side) may take longer than the half second.
    Sleep(500);
    for (int look = 0; look < 100 && WaveService::Instance().IsOpen(WaveDirection::In); ++look) {
        Sleep(50);
    }
    ASSERT_EQ(StopAudioLoopback(), 1u);
    ASSERT_TRUE(std::filesystem::exists("wavrec.wav"));
    EXPECT_EQ(std::filesystem::file_size("wavrec.wav"), 882046u);
}

TEST_F(RealTimeLoopback, TwoHundredQuickStartStopCycles) {
    // Ten times the format's rate: the pre-roll is complete after 40 ms. Most stops come while
    // the render thread still waits for it, every tenth while both threads run their loops.
    SimulatedWaveBackend::Instance().SetSpeedPercent(1000);
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_EQ(StartAudioLoopback(), 1u);
        Sleep(cycle % 10 == 9 ? 60 : static_cast<DWORD>(cycle % 4) * 3);
        ASSERT_EQ(StopAudioLoopback(), 1u);
        ASSERT_EQ(g_audioRing.storage, nullptr);
        ASSERT_FALSE(WaveService::Instance().IsOpen(WaveDirection::In));
        ASSERT_FALSE(WaveService::Instance().IsOpen(WaveDirection::Out));
    }
}

} // namespace
