// The camera under real concurrency: its alarms fire on the alarm clock's thread while a video
// thread fetches frames and the main thread sends other requests on the same handle (image
// controls among them), and the capture is stopped and restarted meanwhile. Bounded in rounds;
// the thread sanitizer's test.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/host/runtime.h"
#include "tests/support/platform_fixture.h"
#include "tests/video_platform/camera_support.h"

namespace {

using namespace cameratest;
using host::CameraDriver;

struct VideoThreadState {
    HANDLE device;
    HANDLE frameReady;
    HANDLE exit;
    std::atomic<int> frames{0};
    std::atomic<int> emptyDescriptors{0};
};

DWORD VideoThread(LPVOID parameter) {
    auto* state = static_cast<VideoThreadState*>(parameter);
    const HANDLE events[] = {state->exit, state->frameReady};
    for (;;) {
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0 + 1) {
            return 0;
        }
        const Descriptor frame = GetFrame(state->device);
        if (FrameOf(frame) != nullptr) {
            // Read the frame as the program's copy would, while the driver writes others.
            volatile std::uint8_t sink = 0;
            for (std::size_t i = 0; i < 691200; i += 1440) {
                sink = static_cast<std::uint8_t>(sink + FrameOf(frame)[i]);
            }
            ++state->frames;
        } else {
            ++state->emptyDescriptors;
        }
        ReleaseFrame(state->device, frame);
    }
}

class CameraRealTime : public test::SimulatedPlatform {
protected:
    CameraRealTime() : SimulatedPlatform({host::ClockMode::Real}) {}
};

TEST_F(CameraRealTime, FramesFlowWhileTheMainThreadTalksAndRestarts) {
    Camera().SetFrameRate(500); // a 2 ms period keeps the rounds short
    for (int round = 0; round < 6; ++round) {
        VideoThreadState state{};
        state.device = OpenCamera();
        ASSERT_NE(state.device, INVALID_HANDLE_VALUE);
        state.frameReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        state.exit = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_TRUE(StartCapture(state.device, state.frameReady));
        HANDLE thread = CreateThread(nullptr, 0, VideoThread, &state, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // The main thread's requests on the same handle, as the camera dialogs send theirs: the
        // picture is rebuilt between frames. (Sharpening stays off: under the sanitizer its
        // frames would take longer than the 2 ms period.)
        for (int i = 0; i < 40; ++i) {
            Request(state.device, CameraDriver::kQuery, {}, 4, nullptr);
            Request(state.device, CameraDriver::kSetGamma, {static_cast<std::uint8_t>(i % 4)}, 0,
                    nullptr);
            Request(state.device, CameraDriver::kSetMirror, {1}, 0, nullptr);
            Request(state.device, CameraDriver::kSetApertureGain,
                    {8, static_cast<std::uint8_t>(0x12 + i)}, 0, nullptr);
            Request(state.device, CameraDriver::kGetBrightnessTarget, {}, 1, nullptr);
            if (i % 10 == 0) {
                Camera().SetFrameRate(i % 20 == 0 ? 500 : 250);
            }
            Sleep(1);
        }
        SetEvent(state.exit);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
        StopCapture(state.device, state.frameReady);
        CloseHandle(state.device);
        CloseHandle(state.frameReady);
        CloseHandle(state.exit);
        EXPECT_EQ(Camera().Stats().held, 0u);
        EXPECT_FALSE(Camera().Stats().capturing);
    }
    EXPECT_GT(Camera().Stats().captured, 0u);
}

} // namespace
