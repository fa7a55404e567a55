// The screen as its viewers take it: the desktop window shows a picture again only when it
// changed since the window last looked, whoever composed it in between; and a picture composed
// again only where the OSD or the video changed is the whole picture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/ddraw.h"
#include "platform/host/ddraw/direct_draw.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/screen/screen_output.h"
#include "simulator/key_names.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/test_main_window.h"
#include "tests/user/user_fixture.h"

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

// The main window with its command bar over a full-screen overlay; the menus pulled down and
// closed and the overlay's rows rewritten in part. After each change the screen composed again
// where it changed is the screen a new ScreenOutput composes whole.
class ScreenOverVideo : public test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::string error;
        screen_ = host::ScreenOutput::Create(error);
        ASSERT_TRUE(screen_) << error;
    }
    void TearDown() override {
        if (overlay_ != nullptr) {
            overlay_->Release();
            primary_->Release();
            draw_->Release();
        }
        GuiTest::TearDown();
    }
    void ShowOverlay() {
        ASSERT_EQ(DirectDrawCreate(nullptr, &draw_, nullptr), DD_OK);
        ASSERT_EQ(
            draw_->SetCooperativeLevel(reinterpret_cast<HWND>(std::uintptr_t{0x1a4}), DDSCL_NORMAL),
            DD_OK);
        DDSURFACEDESC primaryDesc{};
        primaryDesc.dwSize = sizeof primaryDesc;
        primaryDesc.dwFlags = DDSD_CAPS;
        primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(draw_->CreateSurface(&primaryDesc, &primary_, nullptr), DD_OK);
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags =
            DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
        desc.dwWidth = 720;
        desc.dwHeight = 480;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps =
            DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        desc.ddpfPixelFormat.dwFourCC = host::kFourCcUyvy;
        ASSERT_EQ(draw_->CreateSurface(&desc, &overlay_, nullptr), DD_OK);
        RECT source{0, 0, 720, 480};
        RECT destination{0, 0, 800, 480};
        ASSERT_EQ(overlay_->UpdateOverlay(&source, primary_, &destination, DDOVER_SHOW, nullptr),
                  DD_OK);
        Paint(0, 480, 3);
    }
    // Rows `from` to `to` of the front buffer with bytes made from `seed`.
    void Paint(int from, int to, int seed) {
        DDSURFACEDESC lock{};
        lock.dwSize = sizeof lock;
        ASSERT_EQ(overlay_->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
        auto* memory = reinterpret_cast<std::uint8_t*>(static_cast<ULONG_PTR>(lock.lpSurface));
        for (int y = from; y < to; ++y) {
            for (int i = 0; i < 1440; ++i) {
                memory[static_cast<std::size_t>(y) * static_cast<std::size_t>(lock.lPitch) +
                       static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(i * 7 + y * 3 + seed * 101);
            }
        }
        ASSERT_EQ(overlay_->Unlock(nullptr), DD_OK);
    }
    void ExpectTheWholePicture(const char* after) {
        const std::vector<std::uint32_t> composed = screen_->Compose().pixels;
        std::string error;
        auto fresh = host::ScreenOutput::Create(error);
        ASSERT_TRUE(fresh) << error;
        const std::vector<std::uint32_t>& whole = fresh->Compose().pixels;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            differing += composed[i] != whole[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << after;
    }

    std::unique_ptr<host::ScreenOutput> screen_;
    LPDIRECTDRAW draw_ = nullptr;
    LPDIRECTDRAWSURFACE primary_ = nullptr;
    LPDIRECTDRAWSURFACE overlay_ = nullptr;
};

TEST_F(ScreenOverVideo, APictureComposedAgainWhereItChangedIsTheWholePicture) {
    StartGui([] { return test::RunTestMainWindow(test::kModule); });
    auto& display = host::DeviceRegistry::Instance().Display();
    host::DisplayDriver::State state = display.GetState();
    state.blendRatio = 4;
    display.SetState(state);
    ShowOverlay();
    ExpectTheWholePicture("the first picture");
    Act(host::user::PullDown(L"Camera"));
    ExpectTheWholePicture("a menu pulled down");
    Act(host::user::PressKeys(*sim::ParseKeyCombo("escape")));
    ExpectTheWholePicture("the menu closed");
    Paint(100, 140, 5);
    ExpectTheWholePicture("forty rows of the overlay rewritten");
    Act(host::user::PullDown(L"Camera"));
    Paint(0, 20, 9);
    ExpectTheWholePicture("a menu pulled down over rewritten rows");
    Act(host::user::PressKeys(*sim::ParseKeyCombo("escape")));
    ExpectTheWholePicture("the menu closed again");
}

} // namespace
