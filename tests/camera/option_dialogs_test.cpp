// The frame rate, mirror, special effect, gamma and contrast dialogs with a camera connection:
// what each reads at opening, what it shows for it, and the exact request of each button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/camera/camera_scenario.h"
#include "tests/support/script_lines.h"

namespace {

using namespace cameratest;

class OptionDialogs : public CameraScenario {};

// Rebuilds the record that an opening dialog leaves: Opened(115, "Frame rate control") gives the
// number 115 followed by the caption in double quotes. The caption is inserted as it stands,
// without escaping.
std::string Opened(int templateId, const std::string& caption) {
    return "dialog open " + std::to_string(templateId) + " \"" + caption + "\"";
}

TEST_F(OptionDialogs, FrameRateListHoldsEveryRateAndOkSendsTheSelectionAndStaysOpen) {
    // All cases run in order on a single open dialog: the first one opens it, and the later ones
    // work only because OK leaves it open. A case put in between must not close it.
    std::vector<test::ScenarioCase> cases = {
        {"12 read at opening selects \"12 fps\"",
         {"set camera.frame_rate_selection 12", test::Menu(IDM_CAMERA_FRAME_RATE), "state"},
         Join(
             {{Opened(115, "Frame rate control"), Get(kGetFrameRate, 4, 12)}, FrameRateState(12)})},
        {"OK sends what was read", {test::Click(IDOK)}, {Set(kSetFrameRate, 4, 12)}},
        // A click on an entry only selects it; OK sends it.
        {"selecting sends nothing",
         {test::Select(IDC_FRAME_RATE_LIST, 5), test::Select(IDC_FRAME_RATE_LIST, 6)},
         {}},
    };
    // The index of an entry is itself the value sent, so entry 12, shown as "12 fps", sends 12.
    // The state taken after OK shows that the selection survives the click.
    for (int entry = 0; entry <= 30; ++entry) {
        cases.push_back({"entry " + std::to_string(entry),
                         {test::Select(IDC_FRAME_RATE_LIST, entry), test::Click(IDOK), "state"},
                         Join({{Set(kSetFrameRate, 4, static_cast<std::uint32_t>(entry))},
                               FrameRateState(entry)})});
    }
    // The loop leaves entry 30 selected, so the click and the Enter key each send 30. The second
    // request is expected although nothing has changed since the first.
    cases.push_back(
        {"OK twice sends twice",
         {test::Click(IDOK), "key enter", "state"},
         Join({{Set(kSetFrameRate, 4, 30), Set(kSetFrameRate, 4, 30)}, FrameRateState(30)})});
    // The 2 is IDCANCEL. This is the first end record the script expects, so an OK that closed the
    // dialog would already have failed an earlier case.
    cases.push_back({"cancel ends it", {"close"}, {"dialog end 115 2"}});
    Check(kStartCamera, cases);
}

TEST_F(OptionDialogs, FrameRateWithoutAnEntryForTheValueSelectsNothingAndOkThenSendsNothing) {
    std::vector<test::ScenarioCase> cases;
    // The list ends at 30, so 31 is the nearest value above it; the others lie further out, below
    // zero or at the limits of a signed 32-bit number. Each value needs its own opening, because
    // the dialog reads the camera at that moment.
    for (const char* value : {"45", "31", "-1", "-2147483648", "0x7fffffff"}) {
        // Base 0 lets stoll take the decimal strings and the 0x one alike. The cast then wraps
        // negatives to the unsigned form used in the record: -1 becomes 4294967295.
        const std::uint32_t sent = static_cast<std::uint32_t>(std::stoll(value, nullptr, 0));
        // OK is clicked twice but one request is expected: the first click finds nothing selected
        // and sends nothing, the second sends 0 once entry 0 is selected. The -1 given to
        // FrameRateState means no selection.
        cases.push_back({std::string("value ") + value,
                         {std::string("set camera.frame_rate_selection ") + value,
                          test::Menu(IDM_CAMERA_FRAME_RATE), "state", test::Click(IDOK),
                          test::Select(IDC_FRAME_RATE_LIST, 0), test::Click(IDOK), "close"},
                         Join({{Opened(115, "Frame rate control"), Get(kGetFrameRate, 4, sent)},
                               FrameRateState(-1),
                               {Set(kSetFrameRate, 4, 0), "dialog end 115 2"}})});
    }
    // The value 7 does have an entry, so the empty selection must come from the failed read. No
    // opening follows in this script, so the failure setting affects no other case.
    cases.push_back({"a failed read",
                     {"set camera.frame_rate_selection 7", "set camera.get_frame_rate_fails 1",
                      test::Menu(IDM_CAMERA_FRAME_RATE), "state", test::Click(IDOK), "close"},
                     Join({{Opened(115, "Frame rate control"), FailedGet(kGetFrameRate, 4)},
                           FrameRateState(-1),
                           {"dialog end 115 2"}})});
    Check(kStartCamera, cases);
}

TEST_F(OptionDialogs, MirrorButtonsSendOneOrTwoOnEveryPress) {
    // Row sends 1 and column sends 2, each as one byte. A repeated press is not dropped as
    // unchanged: it must produce the same request again.
    Check(kStartCamera, {
                            {"opening reads nothing",
                             {test::Menu(IDM_CAMERA_MIRROR), "state"},
                             Join({{Opened(107, "Image Mirror")}, MirrorState()})},
                            {"row", {test::Click(IDC_MIRROR_ROW)}, {Set(kSetMirror, 1, 1)}},
                            {"row again", {test::Click(IDC_MIRROR_ROW)}, {Set(kSetMirror, 1, 1)}},
                            {"column, twice",
                             {test::Click(IDC_MIRROR_COLUMN), test::Click(IDC_MIRROR_COLUMN)},
                             {Set(kSetMirror, 1, 2), Set(kSetMirror, 1, 2)}},
                            {"closing sends nothing", {"close"}, {"dialog end 107 2"}},
                        });
}

TEST_F(OptionDialogs, RadioDialogsCheckTheButtonOfTheValueReadAndSendEachButtonsIndex) {
    // The setting text completes two script names, such as camera.gamma for the value and
    // camera.get_gamma_fails for its failure switch. The odd value must lie outside the button
    // indexes, or a button would be checked where none is expected.
    const struct {
        const RadioDialog* dialog;
        const char* setting;
        int odd; // a value with no button
    } dialogs[] = {
        {&kSpecialEffect, "special_effect", 7},
        {&kGamma, "gamma", 4},
        {&kContrast, "contrast", 255},
    };
    std::vector<test::ScenarioCase> cases;
    for (const auto& d : dialogs) {
        const RadioDialog& dialog = *d.dialog;
        const std::string caption = std::string(dialog.caption) + ": ";
        const int buttons = static_cast<int>(dialog.buttons.size());
        const std::string open = Opened(dialog.templateId, dialog.caption);
        const std::string end = "dialog end " + std::to_string(dialog.templateId) + " 2";
        const std::string menu = test::Menu(dialog.menu);
        const std::string set = std::string("set camera.") + d.setting + " ";
        // A button's index equals the value it stands for, so the same number is set, read and
        // expected as checked. The value is set before the menu line because the dialog reads it
        // while opening.
        for (int value = 0; value < buttons; ++value) {
            cases.push_back({caption + "value " + std::to_string(value) + " read",
                             {set + std::to_string(value), menu, "state", "close"},
                             Join({{open, Get(dialog.get, 1, static_cast<std::uint32_t>(value))},
                                   RadioState(dialog, value),
                                   {end}})});
        }
        Records clicks;
        std::vector<std::string> lines = {set + "0", menu};
        // Clicking downwards ends on button 0, so the extra click added after the loop hits a
        // button that is already checked and must still send 0. Four buttons would give 3, 2, 1,
        // 0, 0.
        for (int button = buttons - 1; button >= 0; --button) {
            lines.push_back(test::Click(IDC_OPTION_FIRST + button));
            clicks.push_back(Set(dialog.set, 1, static_cast<std::uint32_t>(button)));
        }
        lines.insert(lines.end(), {test::Click(IDC_OPTION_FIRST), "state", "close"});
        clicks.push_back(Set(dialog.set, 1, 0));
        cases.push_back(
            {caption + "every button, and the checked one again", lines,
             Join({{open, Get(dialog.get, 1, 0)}, clicks, RadioState(dialog, 0), {end}})});
        // The keyboard: Space clicks the button clicked last, and the arrows check their way
        // round the buttons, each sending its index.
        const auto last = static_cast<std::uint32_t>(buttons - 1);
        // From button 1, Space sends 1 again, down gives 2, up 1, left 0, up wraps to the last
        // button and right wraps back to 0. This needs at least three buttons, or down from 1
        // would wrap instead of reaching 2.
        cases.push_back(
            {caption + "Space and the arrows after a click",
             {set + "0", menu, test::Click(IDC_OPTION_FIRST + 1), "key space", "key down", "key up",
              "key left", "key up", "key right", "state", "close"},
             Join({{open, Get(dialog.get, 1, 0)},
                   {Set(dialog.set, 1, 1), Set(dialog.set, 1, 1), Set(dialog.set, 1, 2),
                    Set(dialog.set, 1, 1), Set(dialog.set, 1, 0), Set(dialog.set, 1, last),
                    Set(dialog.set, 1, 0)},
                   RadioState(dialog, 0),
                   {end}})});
        // With nothing checked, a click checks its button and sends its index.
        cases.push_back({caption + "value " + std::to_string(d.odd) + " checks none",
                         {set + std::to_string(d.odd), menu, "state",
                          test::Click(IDC_OPTION_FIRST + 2), "state", "close"},
                         Join({{open, Get(dialog.get, 1, static_cast<std::uint32_t>(d.odd))},
                               RadioState(dialog, -1),
                               {Set(dialog.set, 1, 2)},
                               RadioState(dialog, 2),
                               {end}})});
        // The value 1 would check a button if it were read, so the clear state must come from the
        // failure. The switch belongs to this dialog's setting alone, and the next dialog uses
        // another.
        cases.push_back({caption + "a failed read checks none",
                         {set + "1", std::string("set camera.get_") + d.setting + "_fails 1", menu,
                          "state", "close"},
                         Join({{open, FailedGet(dialog.get, 1)}, RadioState(dialog, -1), {end}})});
    }
    Check(kStartCamera, cases);
}

} // namespace
