// Camera dialogs used while the video loopback runs: the main thread's image-control requests
// share the device handle with the video thread's frame requests. On the simulated clock not
// one frame is lost by them; in real time (the thread sanitizer's run) nothing races.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/camera/camera_scenario.h"
#include "tests/support/script_lines.h"

namespace {

using namespace cameratest;

// Dialog actions of every camera dialog but the frame rate one (whose request paces the frames
// anew), each followed by `pause`; `total` gets the time they take.
std::string DialogUse(int pause, int& total) {
    const std::vector<std::vector<std::string>> dialogs = {
        {test::Menu(IDM_CAMERA_SATURATION),
         test::Drag(IDC_SATURATION_SCROLLBAR, {20, 60, 100, 140, 180}),
         test::Arrow(IDC_SATURATION_SCROLLBAR, "left"),
         test::Trough(IDC_SATURATION_SCROLLBAR, "left"), test::Click(IDC_AUTO_WHITE_BALANCE),
         test::Click(IDC_AUTO_WHITE_BALANCE), "close"},
        {test::Menu(IDM_CAMERA_BRIGHTNESS), test::Click(IDC_AUTO_EXPOSURE),
         test::Drag(IDC_BRIGHTNESS_TARGET_SCROLLBAR, {10, 40, 90}),
         test::Arrow(IDC_STABILITY_SCROLLBAR, "right"),
         test::Trough(IDC_STABILITY_SCROLLBAR, "right"), test::Click(IDC_BRIGHTNESS_DEFAULT),
         test::Click(IDC_STABILITY_DEFAULT), "close"},
        {test::Menu(IDM_CAMERA_SHARPNESS), test::Drag(IDC_APERTURE_GAIN_SCROLLBAR, {5, 15, 25, 35}),
         test::Click(IDC_APERTURE_DEFAULT), test::Arrow(IDC_APERTURE_GAIN_SCROLLBAR, "left"),
         test::Click(IDC_APERTURE_CORRECTION), "close"},
        {test::Menu(IDM_CAMERA_SPECIAL_EFFECTS), test::Click(IDC_SPECIAL_EFFECT_MONOCHROME),
         test::Click(IDC_SPECIAL_EFFECT_SOLARIZATION_UV), test::Click(IDC_SPECIAL_EFFECT_NONE),
         "close"},
        {test::Menu(IDM_CAMERA_GAMMA), test::Click(IDC_GAMMA_0_45), test::Click(IDC_GAMMA_1_0),
         "close"},
        {test::Menu(IDM_CAMERA_CONTRAST), test::Click(IDC_CONTRAST_NOISE_REDUCTION),
         test::Click(IDC_CONTRAST_NONE), "close"},
        {test::Menu(IDM_CAMERA_MIRROR), test::Click(IDC_MIRROR_ROW), test::Click(IDC_MIRROR_COLUMN),
         test::Click(IDC_MIRROR_COLUMN), test::Click(IDC_MIRROR_ROW), "close"},
        {test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE), test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)},
    };
    std::string script;
    for (const auto& dialog : dialogs) {
        for (const std::string& line : dialog) {
            script += line + "\nwait " + std::to_string(pause) + "\n";
            total += pause;
        }
    }
    return script;
}

std::string FrameLine(const std::vector<std::string>& bodies) {
    const auto line = std::find_if(bodies.begin(), bodies.end(), [](const std::string& body) {
        return body.rfind("debug \"camera driver frames:", 0) == 0;
    });
    return line == bodies.end() ? "" : *line;
}

class CameraDialogsWithVideo : public test::Scenario {};

TEST_F(CameraDialogsWithVideo, NoFrameIsLostWhileTheDialogsSendTheirRequests) {
    int elapsed = 0;
    const std::string use = DialogUse(25, elapsed);
    ASSERT_GE(elapsed, 1000);
    const auto withDialogs = Play(test::Menu(IDM_CAMERA_START) + "\nwait 0\n" + use +
                                  test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
    const auto withoutDialogs =
        Play(test::Menu(IDM_CAMERA_START) + "\nwait " + std::to_string(elapsed) + "\n" +
             test::Menu(IDM_CAMERA_STOP) + "\nquit\n");

    // The requests reached the camera while the video ran.
    const auto requests =
        std::count_if(withDialogs.begin(), withDialogs.end(), [](const std::string& r) {
            return IsImageControlRequest(r) && r.find(" -> ok ") != std::string::npos;
        });
    EXPECT_GT(requests, 50);
    EXPECT_TRUE(test::SameRecords(test::RefusedRequests(withDialogs), {}));
    // Frame for frame the same as without the dialogs: every frame at 30 a second fetched,
    // shown and given back, none overwritten or dropped.
    const std::string getFrame = "ioctl \"CAM1:\" 0x22084c ";
    const std::string releaseFrame = "ioctl \"CAM1:\" 0x22085c ";
    EXPECT_TRUE(test::SameRecords(test::RecordsStartingWith(withDialogs, getFrame),
                                  test::RecordsStartingWith(withoutDialogs, getFrame)));
    EXPECT_TRUE(test::SameRecords(test::RecordsStartingWith(withDialogs, releaseFrame),
                                  test::RecordsStartingWith(withoutDialogs, releaseFrame)));
    const int frames = elapsed * 30 / 1000;
    const std::string counts = "debug \"camera driver frames:" + std::to_string(frames) +
                               ", received frames:" + std::to_string(frames) + "\\r\\n\"";
    EXPECT_EQ(FrameLine(withDialogs), counts);
    EXPECT_EQ(FrameLine(withoutDialogs), counts);
    EXPECT_EQ(std::count(withDialogs.begin(), withDialogs.end(),
                         "camera frame dropped: every buffer held"),
              0);
}

// Real time: the video thread fetches frames at the camera's full 30 a second while the main
// thread works the dialogs. Short and bounded; under the thread sanitizer a race ends the
// program with a report.
TEST_F(CameraDialogsWithVideo, DialogRequestsAndFrameRequestsRunAtOnceWithoutARace) {
    int elapsed = 0;
    const std::string use = DialogUse(20, elapsed);
    const auto bodies = Play(test::Menu(IDM_CAMERA_START) + "\nwait 30\n" + use +
                                 test::Menu(IDM_CAMERA_STOP) + "\nquit\n",
                             0, {"--clock", "real", "--headless"});
    EXPECT_EQ(standardError_.find("ThreadSanitizer"), std::string::npos) << standardError_;
    const auto first = std::find_if(bodies.begin(), bodies.end(), IsImageControlRequest);
    const auto last = std::find_if(bodies.rbegin(), bodies.rend(), IsImageControlRequest).base();
    ASSERT_LT(first, last);
    const auto requests = std::count_if(first, last, [](const std::string& r) {
        return IsImageControlRequest(r) && r.find(" -> ok ") != std::string::npos;
    });
    EXPECT_GT(requests, 50);
    const auto frames = std::count_if(first, last, [](const std::string& r) {
        return r.rfind("ioctl \"CAM1:\" 0x22084c ", 0) == 0;
    });
    EXPECT_GE(frames, 10) << "frames flowed while the dialogs sent their requests";
    EXPECT_TRUE(test::SameRecords(test::RefusedRequests(bodies), {}));
}

} // namespace
