// The screen as its viewers take it: the desktop window shows a picture again only when it
// changed since the window last looked, whoever composed it in between.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/host/drivers/device_registry.h"
#include "platform/host/screen/screen_output.h"
#include "tests/support/platform_fixture.h"

namespace {

class ScreenViewers : public test::SimulatedPlatform {
protected:
    void SetUp() override {
        SimulatedPlatform::SetUp();
        char pattern[] = "/tmp/quorvix-screen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::string error;
        screen_ = host::ScreenOutput::Create(error);
        ASSERT_TRUE(screen_) << error;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        SimulatedPlatform::TearDown();
    }
    static void DimTheBacklight() {
        auto& display = host::DeviceRegistry::Instance().Display();
        host::DisplayDriver::State state = display.GetState();
        state.backlight = 0;
        display.SetState(state);
    }

    std::string folder_;
    std::unique_ptr<host::ScreenOutput> screen_;
};

TEST_F(ScreenViewers, ASnapshotBetweenTwoFramesDoesNotHideAChangeFromTheWindow) {
    std::uint64_t window = 0;
    screen_->Compose();
    EXPECT_TRUE(screen_->ChangedSince(window)); // the first picture
    screen_->Compose();
    EXPECT_FALSE(screen_->ChangedSince(window));

    // The picture changes (the backlight goes off), and a snapshot composes it before the
    // window's next frame.
    DimTheBacklight();
    std::string error;
    ASSERT_TRUE(screen_->WriteSnapshot(folder_ + "/dim.png", error)) << error;
    screen_->Compose();
    EXPECT_TRUE(screen_->ChangedSince(window)) << "the window would keep the lit picture";
    screen_->Compose();
    EXPECT_FALSE(screen_->ChangedSince(window));

    // Each viewer counts for itself: one that has seen nothing yet is told of the picture.
    std::uint64_t another = 0;
    EXPECT_TRUE(screen_->ChangedSince(another));
    EXPECT_FALSE(screen_->ChangedSince(another));
}

} // namespace
