// The audio loopback in real time, where the capture and render threads, the devices' alarms
// and the main thread really run at once: what the thread sanitizer watches. Short and bounded:
// a few seconds in all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "audio/audio_loopback.h"
#include "audio/audio_ring.h"
#include "platform/host/runtime.h"
#include "platform/host/wave/wave_service.h"

namespace {

using host::WaveDirection;
using host::WaveService;

class RealTimeLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetPlatform(host::ClockMode::Real, host::IdlePolicy::ReturnToController);
        host::Scheduler::Instance().AdoptCurrentThread("main");
        char pattern[] = "/tmp/quorvix-loopback-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        previous_ = std::filesystem::current_path();
        ASSERT_EQ(chdir(directory_.c_str()), 0);
        handles_ = host::Scheduler::Instance().Handles().Count();
    }
    void TearDown() override {
        EXPECT_EQ(host::Scheduler::Instance().Handles().Count(), handles_);
        host::Scheduler::Instance().EndCurrentThread(0);
        host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::string directory_;
    std::filesystem::path previous_;
    std::size_t handles_ = 0;
};

TEST_F(RealTimeLoopback, RunsPlaysAndStopsCleanly) {
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(700);
    ASSERT_EQ(StopAudioLoopback(), 1u);
    EXPECT_GT(WaveService::Instance().PlayedBytes(), 0u) << "rendering began after the pre-roll";
    EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::In));
    EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::Out));
}

TEST_F(RealTimeLoopback, RingFillsWhileRenderReadsIt) {
    // Capture ten times too fast: it outruns playback, the ring fills in half a second and the
    // capture thread writes it out while the render thread goes on reading it.
    WaveService::Instance().SetSpeedPercent(WaveDirection::In, 1000);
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
    WaveService::Instance().SetSpeedPercent(1000);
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
