// The video loopback in real time, where the main thread's commands, the video thread and the
// camera's and resizer's alarms really run at once: what the thread sanitizer watches. A fast
// camera and millisecond pauses keep it to a second or two.
#include <gtest/gtest.h>

#include "camera/camera_control.h"
#include "tests/video/start_stop_cycles.h"
#include "tests/video/video_fixture.h"

namespace videotest {
namespace {

class RealTimeVideo : public Phone {
protected:
    RealTimeVideo() : Phone(host::ClockMode::Real) {}
};

TEST_F(RealTimeVideo, TwoHundredStartStopCyclesWithPipWhileFramesArrive) {
    Camera().SetFrameRate(250); // the first frame 4 ms after each start
    StartStopCycles(200, 2, [](WPARAM id) { Command(id); });
    EXPECT_GT(DirectDraw().Flips(), 0u) << "no frame reached an overlay";
}

TEST_F(RealTimeVideo, PipCommandsAndImageControlRequestsMeetRunningFrames) {
    Camera().SetFrameRate(100);
    Command(IDM_CAMERA_START);
    for (int i = 0; i < 100; ++i) {
        Command(i % 2 == 0 ? IDM_CAMERA_PIP_START : IDM_CAMERA_PIP_STOP);
        // The camera dialogs' requests go to the device the video thread sends its frame
        // requests on, from the main thread.
        DWORD rate = 0;
        GetCameraValue(CAMERA_GET_FRAME_RATE, sizeof rate, &rate);
        SetCameraByte(CAMERA_SET_GAMMA, static_cast<BYTE>(i % 3));
        Sleep(1);
    }
    Command(IDM_CAMERA_STOP);
    EXPECT_GT(DirectDraw().Flips(), 0u) << "no frame reached an overlay";
    EXPECT_EQ(DirectDraw().LiveSurfaces(), 0u);
    EXPECT_EQ(Handles(), HandlesAtStart());
}

} // namespace
} // namespace videotest
