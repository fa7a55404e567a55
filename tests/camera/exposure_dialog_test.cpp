// The exposure dialog ("Brightness") with a camera connection: the values it shows as read, the
// requests of each scroll message and button, and the rule that keeps the stability no greater
// than the brightness target once a slider moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/camera/camera_scenario.h"
#include "tests/support/script_lines.h"

namespace {

using namespace cameratest;

class ExposureDialog : public CameraScenario {};

std::string Target(std::uint32_t value) {
    return Set(kSetBrightnessTarget, 1, value);
}
std::string Stability(std::uint32_t value) {
    return Set(kSetStability, 1, value);
}

// Sets the camera's three values and opens the dialog: what the opening records.
test::ScenarioCase Opening(const std::string& name, std::uint32_t autoExposure,
                           std::uint32_t target, std::uint32_t stability) {
    return {name,
            {"set camera.auto_exposure " + std::to_string(autoExposure),
             "set camera.brightness_target " + std::to_string(target),
             "set camera.stability " + std::to_string(stability), test::Menu(IDM_CAMERA_BRIGHTNESS),
             "state"},
            Join({{"dialog open 112 \"Brightness\"", Get(kGetAutoExposure, 4, autoExposure),
                   Get(kGetBrightnessTarget, 1, target), Get(kGetStability, 1, stability)},
                  ExposureState(autoExposure != 0 ? 1 : 0, static_cast<int>(target),
                                static_cast<int>(stability))})};
}

const test::ScenarioCase kClose = {"close", {"close"}, {"dialog end 112 2"}};

TEST_F(ExposureDialog, ValuesAreShownAsReadAndTheFirstMoveAppliesTheCoupling) {
    Check(kStartCamera,
          {
              // A flag of 2 is on; the stability above the target is left as read.
              Opening("flag 2, target 20 below stability 25", 2, 20, 25),
              // Line right, then end-scroll: the line step pulls the stability down to 21.
              {"one step right on the target",
               {test::Arrow(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "right"), "state"},
               Join({{Target(21), Stability(21), Target(21)}, ExposureState(1, 21, 21)})},
              {"unchecking writes 0, checking writes 1",
               {test::Click(IDC_AUTO_EXPOSURE), test::Click(IDC_AUTO_EXPOSURE)},
               {Set(kSetAutoExposure, 4, 0), Set(kSetAutoExposure, 4, 1)}},
              kClose,
              // A move of the stability pulls the target up to it.
              Opening("stability above target, then the stability moves", 0, 5, 9),
              {"one step left on the stability",
               {test::Scroll(IDC_STABILITY_SCROLLBAR, "lineleft"), "state"},
               Join({{Stability(8), Target(8)}, ExposureState(0, 8, 8)})},
              kClose,
          });
}

TEST_F(ExposureDialog, TargetStepsDownPullTheStabilityTargetFirstThenStability) {
    std::vector<test::ScenarioCase> cases = {Opening("target 30, stability 25", 1, 30, 25)};
    // Each click: the line step, then the end-of-scroll message, both sending the target.
    for (std::uint32_t target = 29; target >= 25; --target) {
        cases.push_back({"step to " + std::to_string(target),
                         {test::Arrow(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "left")},
                         {Target(target), Target(target)}});
    }
    cases.push_back({"step to 24: the stability follows",
                     {test::Arrow(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "left"), "state"},
                     Join({{Target(24), Stability(24), Target(24)}, ExposureState(1, 24, 24)})});
    // One message: the target's request, then the stability's.
    cases.push_back({"one line-left message at 24 and 24",
                     {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "lineleft")},
                     {Target(23), Stability(23)}});
    cases.push_back({"the target up again leaves the stability",
                     {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "pageright"), "state"},
                     Join({{Target(33)}, ExposureState(1, 33, 23)})});
    cases.push_back(kClose);
    Check(kStartCamera, cases);
}

TEST_F(ExposureDialog, ScrollCodesOfBothSliders) {
    Check(kStartCamera,
          {
              // Equal values: the stability's page step moves by 1 and pulls the target along.
              Opening("target 10, stability 10", 1, 10, 10),
              {"page right on the stability",
               {test::Trough(IDC_STABILITY_SCROLLBAR, "right")},
               {Stability(11), Target(11), Stability(11)}},
              {"page left on the stability moves by 1",
               {test::Scroll(IDC_STABILITY_SCROLLBAR, "pageleft")},
               {Stability(10)}},
              {"page right on the target moves by 10",
               {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "pageright")},
               {Target(21)}},
              {"page left on the target moves by 10",
               {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "pageleft")},
               {Target(11)}},
              {"line right on the stability to 11, equal to the target",
               {test::Scroll(IDC_STABILITY_SCROLLBAR, "lineright")},
               {Stability(11)}},
              // Codes that move nothing send the slider's value again.
              {"thumb tracking and end-of-scroll resend",
               {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "thumbtrack", 150),
                test::Scroll(IDC_STABILITY_SCROLLBAR, "thumbtrack", 3),
                test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "endscroll"),
                test::Scroll(IDC_STABILITY_SCROLLBAR, "8") /* end-scroll by its number */,
                test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "left"),
                test::Scroll(IDC_STABILITY_SCROLLBAR, "right"), "state"},
               Join({{Target(11), Stability(11), Target(11), Stability(11), Target(11),
                      Stability(11)},
                     ExposureState(1, 11, 11)})},
              // Thumb positions are clamped to each range.
              {"thumb positions beyond the range",
               {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "thumbposition", 250),
                test::Scroll(IDC_STABILITY_SCROLLBAR, "thumbposition", 150), "state"},
               Join({{Target(200), Stability(31)}, ExposureState(1, 200, 31)})},
              {"line right at 31 keeps 31",
               {test::Arrow(IDC_STABILITY_SCROLLBAR, "right")},
               {Stability(31), Stability(31)}},
              {"line left at 0 keeps 0",
               {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "thumbposition", 0),
                test::Arrow(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "left")},
               {Target(0), Stability(0), Target(0), Target(0)}},
              // Each tracking message resends the unchanged target; the release sends the new
              // one and the end of scrolling sends it again.
              {"a drag of the target",
               {test::Drag(IDC_BRIGHTNESS_TARGET_SCROLLBAR, {40, 50})},
               {Target(0), Target(0), Target(50), Target(50)}},
              kClose,
          });
}

TEST_F(ExposureDialog, DefaultsSetOnlyTheirOwnValue) {
    Check(kStartCamera,
          {
              Opening("target 5, stability 3", 1, 5, 3),
              {"stability Default",
               {test::Click(IDC_STABILITY_DEFAULT), "state"},
               Join({{Stability(10)}, ExposureState(1, 5, 10)})},
              {"target Default",
               {test::Click(IDC_BRIGHTNESS_DEFAULT), "state"},
               Join({{Target(60)}, ExposureState(1, 60, 10)})},
              {"target Default again", {test::Click(IDC_BRIGHTNESS_DEFAULT)}, {Target(60)}},
              kClose,
          });
}

TEST_F(ExposureDialog, TargetReadAbove200IsShownAndTheFirstStepComesBackInRange) {
    Check(kStartCamera,
          {
              Opening("target 230", 0, 230, 10),
              {"line right gives 200",
               {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "lineright"), "state"},
               Join({{Target(200)}, ExposureState(0, 200, 10)})},
              kClose,
              Opening("target 230 again", 0, 230, 10),
              {"line left gives 229",
               {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "lineleft")},
               {Target(229)}},
              kClose,
              Opening("target 255, stability 255", 1, 255, 255),
              // 254 is still below the stability: the stability follows to 254.
              {"line left from 255",
               {test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "lineleft"), "state"},
               Join({{Target(254), Stability(254)}, ExposureState(1, 254, 254)})},
              // A stability above its range steps down from where it is; the target stays.
              {"line left on a stability of 254",
               {test::Scroll(IDC_STABILITY_SCROLLBAR, "lineleft")},
               {Stability(253)}},
              kClose,
          });
}

TEST_F(ExposureDialog, FailedReadsLeaveTheCheckBoxClearAndTheSlidersAtZero) {
    Check(kStartCamera,
          {
              {"auto exposure and target fail",
               {"set camera.auto_exposure 1", "set camera.brightness_target 50",
                "set camera.stability 20", "set camera.get_auto_exposure_fails 1",
                "set camera.get_brightness_target_fails 1", test::Menu(IDM_CAMERA_BRIGHTNESS),
                "state"},
               Join({{"dialog open 112 \"Brightness\"", FailedGet(kGetAutoExposure, 4),
                      FailedGet(kGetBrightnessTarget, 1), Get(kGetStability, 1, 20)},
                     ExposureState(0, 0, 20)})},
              // A failed set leaves the value the user chose.
              {"a failed set",
               {"set camera.set_brightness_target_fails 1",
                test::Scroll(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "lineright"), "state"},
               Join({{"ioctl \"CAM1:\" 0x2208b0 CAMERA_SET_BRIGHTNESS_TARGET in=01 out=0 -> fail "
                      "ret=-",
                      Stability(1)},
                     ExposureState(0, 1, 1)})},
              kClose,
          });
}

} // namespace
