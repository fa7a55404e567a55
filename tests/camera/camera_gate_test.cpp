// The camera connection gate: without an open camera device every camera dialog still opens,
// moves its controls and answers its buttons, and no image-control request reaches the driver;
// the first request after a new start goes to the newly opened device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/camera/camera_scenario.h"
#include "tests/support/script_lines.h"

namespace {

using namespace cameratest;
using test::SameRecords;

// Every dialog and the flicker command, played without a camera connection: what each shows
// before and after its controls are used. Nothing read leaves sliders at 0, check boxes clear,
// no radio button checked and no list entry selected.
std::vector<test::ScenarioCase> UsesWithoutAConnection() {
    // The cases are played in one run, so their order counts. In each case the expected records
    // follow the steps: a "state" step yields the dialog's line and its controls, "close" ends a
    // dialog with 2 (IDCANCEL) and "key enter" with 1 (IDOK). Expecting no ioctl record among them
    // is what proves that a control was used without a request. In the exposure case the target
    // goes 0 to 1 by the arrow, then 5 when the stability is dragged to 5. The defaults give 60
    // and 10, and one trough click takes the stability to 9.
    std::vector<test::ScenarioCase> cases = {
        {"frame rate: a selection and OK",
         {test::Menu(IDM_CAMERA_FRAME_RATE), "state", test::Select(IDC_FRAME_RATE_LIST, 12),
          test::Click(IDOK), test::Click(IDOK), "state", "close"},
         Join({{"dialog open 115 \"Frame rate control\""},
               FrameRateState(-1),
               FrameRateState(12),
               {"dialog end 115 2"}})},
        {"mirror: both buttons",
         {test::Menu(IDM_CAMERA_MIRROR), test::Click(IDC_MIRROR_ROW),
          test::Click(IDC_MIRROR_COLUMN), test::Click(IDC_MIRROR_ROW), "state", "key enter"},
         Join({{"dialog open 107 \"Image Mirror\""}, MirrorState(), {"dialog end 107 1"}})},
        {"exposure: check box, both sliders with their coupling, both defaults",
         {test::Menu(IDM_CAMERA_BRIGHTNESS), "state", test::Click(IDC_AUTO_EXPOSURE),
          test::Arrow(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "right"),
          test::Drag(IDC_STABILITY_SCROLLBAR, {5}), "state", test::Click(IDC_BRIGHTNESS_DEFAULT),
          test::Click(IDC_STABILITY_DEFAULT), "state", test::Click(IDC_AUTO_EXPOSURE),
          test::Trough(IDC_STABILITY_SCROLLBAR, "left"), "state", "close"},
         Join({{"dialog open 112 \"Brightness\""},
               ExposureState(0, 0, 0),
               ExposureState(1, 5, 5), // the stability's move pulled the target up
               ExposureState(1, 60, 10),
               ExposureState(0, 60, 9),
               {"dialog end 112 2"}})},
        {"saturation: slider and check box",
         {test::Menu(IDM_CAMERA_SATURATION), "state",
          test::Trough(IDC_SATURATION_SCROLLBAR, "right"),
          test::Arrow(IDC_SATURATION_SCROLLBAR, "right"), test::Click(IDC_AUTO_WHITE_BALANCE),
          "state", "close"},
         Join({{"dialog open 111 \"Saturation\""},
               SaturationState(0, 0),
               SaturationState(1, 11),
               {"dialog end 111 2"}})},
        {"sharpness: slider, Default and check box",
         {test::Menu(IDM_CAMERA_SHARPNESS), "state",
          test::Arrow(IDC_APERTURE_GAIN_SCROLLBAR, "right"), "state",
          test::Click(IDC_APERTURE_DEFAULT), test::Click(IDC_APERTURE_CORRECTION), "state",
          "close"},
         Join({{"dialog open 113 \"Sharpness\""},
               SharpnessState(0, 0, "0.000"),
               SharpnessState(0, 1, "0.125"),
               SharpnessState(1, 10, "1.000"),
               {"dialog end 113 2"}})},
        // The flicker setting still toggles: three commands leave 60 for the next one.
        {"flicker three times",
         {test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE), test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE),
          test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)},
         {}},
    };
    // The three option dialogs differ only in their table entry, so one pattern covers them.
    // Pointers avoid copying the entries with their button lists.
    for (const RadioDialog* dialog : {&kSpecialEffect, &kGamma, &kContrast}) {
        // Index of the last button: 5 for the six special effects, 3 for the four gamma and the
        // four contrast choices.
        const int last = static_cast<int>(dialog->buttons.size()) - 1;
        // The button ids run on without gaps from IDC_OPTION_FIRST, so adding the index gives the
        // id to click. The three states expected are no button checked, only the first, then only
        // the last, which also shows that a click clears the button checked before it.
        cases.push_back({std::string(dialog->caption) + ": first and last button",
                         {test::Menu(dialog->menu), "state", test::Click(IDC_OPTION_FIRST), "state",
                          test::Click(IDC_OPTION_FIRST + last), "state", "close"},
                         Join({{"dialog open " + std::to_string(dialog->templateId) + " \"" +
                                dialog->caption + "\""},
                               RadioState(*dialog, -1),
                               RadioState(*dialog, 0),
                               RadioState(*dialog, last),
                               {"dialog end " + std::to_string(dialog->templateId) + " 2"}})});
    }
    return cases;
}

// Position of a record equal to the whole of `record`, not just starting with it. `occurrence`
// counts from 0, so 1 asks for the second match. If there are too few matches the result is
// bodies.size(), which is no valid index.
std::size_t IndexOf(const std::vector<std::string>& bodies, const std::string& record,
                    std::size_t occurrence = 0) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The count goes up on a match only, since && skips the right side otherwise. For
        // occurrence 1 the first match compares 0 with 1 and goes on; the second compares 1 with 1
        // and returns.
        if (bodies[i] == record && found++ == occurrence) {
            return i;
        }
    }
    return bodies.size();
}

// Adds nothing to the base fixture; it gives these tests their own suite name and access to Check.
class CameraGate : public CameraScenario {};

TEST_F(CameraGate, BeforeTheFirstStartEveryDialogWorksAndNothingReachesTheCamera) {
    // With no preparation there is no start command, so the whole run passes without a connection.
    const auto bodies = Check({}, UsesWithoutAConnection());
    // The records compared case by case leave out "open" lines, as CameraDialogRecord does not
    // accept them. The count therefore has to be made on the full trace that Check returns.
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "open \"CAM1:\" ok"), 0);
    EXPECT_TRUE(std::none_of(bodies.begin(), bodies.end(), IsImageControlRequest));
}

// The preparation opens and closes a first device, the shared cases run with none, and the two
// cases added at the end run with a second one. The new start has to stay behind the shared cases,
// because the value it expects depends on how many flicker commands they gave.
TEST_F(CameraGate, AfterAStopNothingIsSentUntilANewStartWhoseDeviceGetsTheNextRequest) {
    auto cases = UsesWithoutAConnection();
    // After three flicker commands without a connection, the first over the new one carries 60.
    cases.push_back(
        {"a new start",
         {test::Menu(IDM_CAMERA_START), "wait 0", test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)},
         {Set(kSetFlickerAvoidance, 1, 60)}});
    // The simulated camera's effect is changed before the dialog opens, so the 3 can only come
    // from a fresh read. One read answers 3, and the button with index 3 is shown checked.
    cases.push_back(
        {"the dialogs read the new device",
         {"set camera.special_effect 3", test::Menu(IDM_CAMERA_SPECIAL_EFFECTS), "state", "close"},
         Join({{"dialog open 108 \"Special Effect\"", Get(kGetSpecialEffect, 1, 3)},
               RadioState(kSpecialEffect, 3),
               {"dialog end 108 2"}})});
    // The wait lets the first connection run for a while before the stop closes it, all before the
    // first case begins.
    const auto bodies =
        Check({test::Menu(IDM_CAMERA_START), "wait 100", test::Menu(IDM_CAMERA_STOP)}, cases);
    // Nothing between the first device's close and the second device's open.
    const std::size_t closed = IndexOf(bodies, "close \"CAM1:\"");
    // Occurrence 1, because the open at index 0 belongs to the start in the preparation.
    const std::size_t reopened = IndexOf(bodies, "open \"CAM1:\" ok", 1);
    // An assertion that ends the test, since the iterator range below needs its start before its
    // end. A close that is not found gives bodies.size() and fails here too.
    ASSERT_LT(closed, reopened);
    // The range runs from the close up to, but not including, the second open. The casts are there
    // because iterator offsets are signed.
    EXPECT_TRUE(std::none_of(bodies.begin() + static_cast<std::ptrdiff_t>(closed),
                             bodies.begin() + static_cast<std::ptrdiff_t>(reopened),
                             IsImageControlRequest));
    // A prefix comparison: rfind from position 0 can match only at the start of the record. The
    // code 0x220850 lies below the image controls, so IsImageControlRequest does not count it.
    EXPECT_EQ(bodies[reopened + 1].rfind("ioctl \"CAM1:\" 0x220850 ", 0), 0u)
        << "the new device's set-up comes first";
}

TEST_F(CameraGate, AFailedOpenKeepsTheGateClosedUntilAStartThatOpens) {
    // The camera is made absent before the start command, so that the open fails. The brightness
    // dialog then behaves as if never started: no read is expected, the arrow moves the target
    // from 0 to 1 and the check box changes. The one flicker command uses up 50 unsent, which is
    // why 60 is the first value sent after the start that opens.
    Check({"set camera.present 0", test::Menu(IDM_CAMERA_START), "wait 100"},
          {
              {"exposure after the failed open",
               {test::Menu(IDM_CAMERA_BRIGHTNESS),
                test::Arrow(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "right"),
                test::Click(IDC_AUTO_EXPOSURE), "state", "close"},
               Join({{"dialog open 112 \"Brightness\""},
                     ExposureState(1, 1, 0),
                     {"dialog end 112 2"}})},
              {"flicker after the failed open", {test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)}, {}},
              // The flicker command above toggled the setting without sending it.
              {"stop, and a start that opens",
               {test::Menu(IDM_CAMERA_STOP), "set camera.present 1", test::Menu(IDM_CAMERA_START),
                "wait 0", test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)},
               {Set(kSetFlickerAvoidance, 1, 60)}},
          });
}

TEST_F(CameraGate, FlickerCommandAlternatesFromFiftyAndTogglesWithoutAConnection) {
    // The cases build on each other, so none can be moved or dropped alone. The eight flicker
    // commands step through 50, 60 / 50, 60, 50 / 60 / 50, 60. Those of the first and third case
    // have no device to go to, yet they still advance the setting; the other five are sent with
    // just these values.
    Check({},
          {
              {"with no camera, twice",
               {test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE), test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)},
               {}},
              {"after an even number, the first sent is 50",
               {test::Menu(IDM_CAMERA_START), "wait 0", test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE),
                test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE), test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)},
               {Set(kSetFlickerAvoidance, 1, 50), Set(kSetFlickerAvoidance, 1, 60),
                Set(kSetFlickerAvoidance, 1, 50)}},
              {"stopped, once more",
               {test::Menu(IDM_CAMERA_STOP), test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)},
               {}},
              {"started again, the toggling went on",
               {test::Menu(IDM_CAMERA_START), "wait 0", test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE),
                test::Menu(IDM_CAMERA_FLICKER_AVOIDANCE)},
               {Set(kSetFlickerAvoidance, 1, 50), Set(kSetFlickerAvoidance, 1, 60)}},
          });
}

} // namespace
