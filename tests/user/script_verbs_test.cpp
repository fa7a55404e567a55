// The script's verbs for the user's actions: checked when the script is read, and played on a
// small test program under the simulator (test_phone.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "simulator/script.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/script_lines.h"
#include "tests/support/trace_bodies.h"

namespace {

// The first two tests call the script parser directly and compare the actions it yields or the
// exact error text. The others run the test program through `PhoneRun`: `Run` hands it a script on
// standard input and has it write a trace into the scratch folder, and `Seen` reads that trace
// back, keeping the records of what the user did and what the program answered. `Run` therefore
// has to come before `Seen`. Most comparisons are of whole strings, so a changed id or wording in
// the output shows up here.
const std::string kPhone = QUORVIX_TEST_PHONE;

// The indexes below follow the order of the script's lines, so a line added in the middle shifts
// those after it.
TEST(ScriptVerbs, EachUserActionParsesIntoItsAction) {
    const auto script = sim::ParseScript(
        test::Script({test::Menu(IDM_CAMERA_BRIGHTNESS), "key alt+/", "close", "ok",
                      test::Click(IDC_AUTO_EXPOSURE),
                      test::Arrow(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "left"),
                      "trough 0xA5 right", // an id may be written in hex: 165
                      test::Drag(IDC_BRIGHTNESS_TARGET_SCROLLBAR, {50, 80}),
                      test::Scroll(IDC_STABILITY_SCROLLBAR, "thumbposition", 150),
                      test::Scroll(IDC_STABILITY_SCROLLBAR, "8"), // a scroll code by its number
                      test::Type(IDC_COLOR_KEY_RED, "  two  words  # a comment"),
                      test::Select(IDC_FRAME_RATE_LIST, 12), "state"}),
        "good.script");
    ASSERT_EQ(script.error, "");
    // An `ASSERT`, because the checks below index up to 12 and would run past the end of a shorter
    // list.
    ASSERT_EQ(script.actions.size(), 13u);
    const auto& a = script.actions;
    EXPECT_EQ(a[0].Name(), "menu");
    EXPECT_EQ(a[0].As<sim::IdLine>().id, IDM_CAMERA_BRIGHTNESS);
    EXPECT_EQ(a[1].Name(), "key");
    EXPECT_TRUE(a[1].As<sim::KeyLine>().keys.alt);
    // `VK_OEM_2` is the key that carries "/" on a US keyboard.
    EXPECT_EQ(a[1].As<sim::KeyLine>().keys.key, VK_OEM_2);
    EXPECT_EQ(a[2].Name(), "close");
    EXPECT_EQ(a[3].Name(), "ok");
    EXPECT_EQ(a[4].Name(), "click");
    EXPECT_EQ(a[4].As<sim::IdLine>().id, IDC_AUTO_EXPOSURE);
    EXPECT_EQ(a[5].Name(), "arrow");
    EXPECT_EQ(a[5].As<sim::SideLine>().side, host::user::Side::Left);
    EXPECT_EQ(a[6].Name(), "trough");
    // The hex form in the script has to give the same id as the constant used for the arrow line:
    // 0xA5 = 10 * 16 + 5 = 165.
    EXPECT_EQ(a[6].As<sim::SideLine>().control, IDC_BRIGHTNESS_TARGET_SCROLLBAR);
    EXPECT_EQ(a[6].As<sim::SideLine>().side, host::user::Side::Right);
    EXPECT_EQ(a[7].As<sim::DragLine>().positions, (std::vector<int>{50, 80}));
    EXPECT_EQ(a[8].As<sim::ScrollLine>().code, SB_THUMBPOSITION);
    EXPECT_EQ(a[8].As<sim::ScrollLine>().position, std::optional<WORD>(150));
    // The line gave the bare number 8, which is the value of `SB_ENDSCROLL`, so names and numbers
    // end up in the same field.
    EXPECT_EQ(a[9].As<sim::ScrollLine>().code, SB_ENDSCROLL);
    // A position that is left out stays empty, which keeps it apart from a position of 0.
    EXPECT_FALSE(a[9].As<sim::ScrollLine>().position);
    EXPECT_EQ(a[10].Name(), "type");
    // Blanks at the front and between the words are kept, while the comment goes together with the
    // two blanks before it.
    EXPECT_EQ(a[10].As<sim::TextLine>().text,
              "  two  words"); // the rest of the line after one blank
    EXPECT_EQ(a[11].As<sim::SelectLine>().index, 12);
    EXPECT_EQ(a[12].Name(), "state");
}

// Ids have to fit 16 bits, hence 65535 as the upper limit and 70000 as the value beyond it. A menu
// word that is not a number is looked up among the titles instead, so "forty" gets a different
// message from "70000".
TEST(ScriptVerbs, MalformedActionsAreRefusedBeforeAnythingRuns) {
    // The lines as a user would mistype them, numbers and all: reading checks only their form,
    // and each message quotes the words it could not take.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"menu", "bad.script:1: expected 'menu ID' or 'menu MENU/ITEM'"},
        {"menu 70000",
         "bad.script:1: expected a command id (0 to 65535) after 'menu', not '70000'"},
        {"menu forty", "bad.script:1: no menu command 'forty': the command bar's menu has File, "
                       "WaveIn, WaveOut, Audio, Camera, Show, VPSS, Backlight, PM, Help"},
        {"key alt+q+", "bad.script:1: unknown key combination 'alt+q+'; expected for example "
                       "alt+/, alt+f4, enter, escape"},
        {"close now", "bad.script:1: expected 'close'"},
        {"click 70000", "bad.script:1: expected a control id (0 to 65535) after 'click', not "
                        "'70000'"},
        {"arrow 165 up", "bad.script:1: expected left or right after 'arrow 165', not 'up'"},
        {"trough 165", "bad.script:1: expected 'trough ID left|right'"},
        {"drag 165", "bad.script:1: expected 'drag ID POS [POS...]'"},
        {"drag 165 x", "bad.script:1: expected a thumb position after 'drag 165', not 'x'"},
        {"scroll 165 sideways", "bad.script:1: unknown scroll code 'sideways'; expected a number "
                                "or one of lineleft, lineright, pageleft, pageright, "
                                "thumbposition, thumbtrack, left, right, endscroll"},
        {"scroll 165 4 -1", "bad.script:1: expected a position (0 to 65535) after 'scroll 165 4', "
                            "not '-1'"},
        {"select 1019 -1", "bad.script:1: expected an entry index (0 or more) after 'select "
                           "1019', not '-1'"},
        {"type", "bad.script:1: expected 'type ID TEXT'"},
    };
    for (const auto& c : cases) {
        // The second argument is only the name the messages begin with; no such file is read.
        const auto script = sim::ParseScript(c.text, "bad.script");
        EXPECT_EQ(script.error, c.error) << c.text;
        // An error leaves no actions behind, so a caller cannot play part of a refused script.
        EXPECT_TRUE(script.actions.empty()) << c.text;
    }
}

class PhoneRun : public test::ScratchFolder {
protected:
    // "-" makes the program read the script from standard input, which its messages call <stdin>.
    // The trace has the same path in each run, so a test that runs several scripts has to read it
    // before the next run.
    test::ProgramResult Run(const std::string& script) {
        return test::RunProgram(
            {kPhone, "--script", "-", "--trace", Path("trace.txt"), "--log", Path("log.txt")},
            script, scratch_);
    }
    // The records of the trace that are the script's or the program's debug lines, without the
    // clock: what the user did and what the program saw.
    std::vector<std::string> Seen() const {
        std::vector<std::string> kept;
        for (std::string& body : test::RecordBodies(test::ReadWholeFile(Path("trace.txt")))) {
            for (const char* kind :
                 {"script ", "debug ", "dialog ", "msgbox ", "state ", "menu "}) {
                // The blank at the end of each kind makes it match a whole word at the start of
                // the record.
                if (body.starts_with(kind)) {
                    kept.push_back(std::move(body));
                    // Needed after the move: the string's content is gone, and it must not be
                    // compared with the remaining kinds.
                    break;
                }
            }
        }
        return kept;
    }
};

// In the debug lines, code 1 marks a command that came from an accelerator; the same command
// chosen in a menu shows code 0. Command 1 is the dialog's OK, and the dialog ends with that value
// as its result.
TEST_F(PhoneRun, AltSlashOpensTheAboutDialogAndItsOkBoxEndsIt) {
    const auto result = Run("key alt+/\nok\nkey alt+f4\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          "script key alt+/",
                          "debug \"" + test::Menu(IDM_HELP_ABOUT) + " code 1\\r\\n\"",
                          "dialog open 103 \"About Quorvix\"",
                          "debug \"init\\r\\n\"",
                          "script ok",
                          "debug \"command 1 code 0\\r\\n\"",
                          "dialog end 103 1",
                          "script key alt+f4",
                          "debug \"" + test::Menu(IDM_FILE_EXIT) + " code 1\\r\\n\"",
                      }));
}

TEST_F(PhoneRun, AltWithATitlesLetterOpensItsMenuButNotBehindADialog) {
    // Alt+F is pressed twice, first with the About dialog open and then after "ok" has closed it.
    // Only the second may open the File menu, where "x" then chooses Exit and ends the program.
    const auto result = Run("key alt+h\nstate\nkey enter\nkey alt+f\nstate\nok\n"
                            "key alt+f\nstate\nkey x\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    std::vector<std::string> seen;
    // State records are dropped unless they tell of an open menu or a dialog, so lines such as
    // "state menu checked" do not clutter the list. Records of other kinds pass unchanged.
    for (const std::string& record : Seen()) {
        // What the user did, what the program heard, and which menus were open.
        if (record.rfind("state ", 0) != 0 || record.rfind("state menu open", 0) == 0 ||
            record.rfind("state dialog", 0) == 0) {
            // The window's position is cut off, so the test does not depend on the layout. Where a
            // record has no " rect=", `find` gives `npos` and `substr` keeps the whole record.
            seen.push_back(record.substr(0, record.find(" rect=")));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "script key alt+h",
                        "script state",
                        "state dialog none",
                        "state menu open \"Help\"",
                        "script key enter", // its first item, "&About"
                        "debug \"" + test::Menu(IDM_HELP_ABOUT) + " code 0\\r\\n\"",
                        "dialog open 103 \"About Quorvix\"",
                        "debug \"init\\r\\n\"",
                        "script key alt+f", // the About dialog is in front: no menu opens
                        "script state",
                        "state dialog 103 \"About Quorvix\"",
                        "script ok",
                        "debug \"command 1 code 0\\r\\n\"",
                        "dialog end 103 1",
                        "script key alt+f",
                        "script state",
                        "state dialog none",
                        "state menu open \"File\"",
                        "script key x", // "E&xit"
                        "debug \"" + test::Menu(IDM_FILE_EXIT) + " code 0\\r\\n\"",
                    }));
}

TEST_F(PhoneRun, ScrollBarGesturesReachTheDialogAsScrollMessages) {
    const auto result = Run(test::Script(
        {test::Menu(IDM_BACKLIGHT_LEVEL), test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "left"),
         test::Trough(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "right"),
         test::Drag(IDC_BACKLIGHT_LEVEL_SCROLLBAR, {50}),
         test::Scroll(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "thumbposition", 150), "close", "close"}));
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // The first number of a scroll line is the scroll code. An arrow sends 0 (line left) and then
    // 8 (end of scroll), the trough sends 3 (page right) and 8, and a drag tracks with 5, settles
    // with 4 and ends with 8. The plain "scroll" verb sends just its one message, with no end
    // after it. In the trace the name "thumbposition" appears as its number, 4.
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          "script " + test::Menu(IDM_BACKLIGHT_LEVEL),
                          "debug \"" + test::Menu(IDM_BACKLIGHT_LEVEL) + " code 0\\r\\n\"",
                          "dialog open 104 \"Backlight Level Adjustment\"",
                          "debug \"init\\r\\n\"",
                          "script arrow 170 left",
                          "debug \"scroll 0 37\\r\\n\"",
                          "debug \"scroll 8 37\\r\\n\"",
                          "script trough 170 right",
                          "debug \"scroll 3 37\\r\\n\"",
                          "debug \"scroll 8 37\\r\\n\"",
                          "script drag 170 50",
                          "debug \"scroll 5 50\\r\\n\"",
                          "debug \"scroll 4 50\\r\\n\"",
                          "debug \"scroll 8 50\\r\\n\"",
                          "script scroll 170 4 150",
                          "debug \"scroll 4 150\\r\\n\"",
                          "script close",
                          "debug \"command 2 code 0\\r\\n\"",
                          "dialog end 104 2",
                          "script close", // the command bar's close box ends the program
                      }));
}

TEST_F(PhoneRun, StateShowsTheDialogInFrontAndTheMenusMarks) {
    // The color key dialog is closed before the next menu command, since a dialog in front blocks
    // the menu. The frame rate dialog stays open at "quit", and the exit code is still expected to
    // be 0.
    const auto result = Run(test::Script(
        {test::Menu(IDM_SHOW_TRANSPARENT), test::Menu(IDM_SHOW_COLOR_KEY),
         test::Type(IDC_COLOR_KEY_RED, "300"), "state", "close", test::Menu(IDM_CAMERA_FRAME_RATE),
         test::Select(IDC_FRAME_RATE_LIST, 1), "state", "quit"}));
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const auto seen = Seen();
    // This looks for an exact record anywhere in the run and says nothing about order, so it does
    // not tell which of the two "state" lines produced a record.
    auto has = [&](const std::string& record) {
        return std::find(seen.begin(), seen.end(), record) != seen.end();
    };
    EXPECT_TRUE(has("menu check 40044 1"));
    EXPECT_TRUE(has("script type 1017 \"300\""));
    EXPECT_TRUE(has("debug \"command 1017 code 768\\r\\n\"")); // EN_CHANGE
    EXPECT_TRUE(has("state control 1017 EDIT \"300\""));
    EXPECT_TRUE(has("state control 1 BUTTON \"OK\""));
    EXPECT_TRUE(has("state menu checked 40044"));
    EXPECT_TRUE(has("debug \"command 1019 code 1\\r\\n\"")); // LBN_SELCHANGE
    // Entries count from 0, so "sel=1" is the second of the two.
    EXPECT_TRUE(has("state control 1019 LISTBOX count=2 sel=1 \"1 fps\""));
}

TEST_F(PhoneRun, TheMessageBoxTakesEnter) {
    const auto result = Run(test::Menu(IDM_PM_POWER_STATUS) + "\nstate\nkey enter\nstate\nquit\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const auto seen = Seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "msgbox \"Power\" \"DC\""), seen.end());
    // The script asks for the state twice, before and after Enter. Exactly one record of the
    // message box means it was there the first time and gone the second.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& r) { return r.rfind("state msgbox", 0) == 0; }),
              1);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "state dialog none"), seen.end());
}

// These scripts are well formed and pass the parser; they fail only when the line meets the
// screen. The number in the message is that of the failing line, mostly 2, because the line before
// it has been played successfully.
TEST_F(PhoneRun, AnActionThatDoesNotFitTheScreenStopsTheScriptWithExitCodeTwo) {
    const struct {
        std::string script;
        const char* message;
    } cases[] = {
        {test::Script({"wait 10", test::Click(IDC_AUTO_EXPOSURE)}),
         "quorvix: <stdin>:2: no dialog is open\n"},
        // 999: an id that no control of the dialog has.
        {test::Script({test::Menu(IDM_CAMERA_BRIGHTNESS), "click 999"}),
         "quorvix: <stdin>:2: the dialog in front (\"Brightness\") has no control 999\n"},
        {test::Script(
             {test::Menu(IDM_CAMERA_BRIGHTNESS), test::Scroll(IDC_AUTO_EXPOSURE, "lineleft")}),
         "quorvix: <stdin>:2: control 1014 is a BUTTON, not a scroll bar\n"},
        {test::Script({test::Menu(IDM_CAMERA_BRIGHTNESS), test::Select(IDC_AUTO_EXPOSURE, 0)}),
         "quorvix: <stdin>:2: control 1014 is a BUTTON, not a list box\n"},
        {test::Menu(IDM_CAMERA_BRIGHTNESS) + "\n" + test::Menu(IDM_HELP_ABOUT) + "\n",
         "quorvix: <stdin>:2: a dialog (\"Brightness\") is in front of the menu\n"},
        {test::Menu(IDM_CAMERA_BRIGHTNESS) + "\nok\n",
         "quorvix: <stdin>:2: the dialog in front (\"Brightness\") has no OK box in its caption\n"},
        // 40004: a gap of the command table, an id that no menu item has.
        {"menu 40004\n", "quorvix: <stdin>:1: the menu has no item 40004\n"},
    };
    for (const auto& c : cases) {
        // Each script gets a run of its own, as a refused action ends the program.
        const auto result = Run(c.script);
        EXPECT_EQ(result.exitCode, 2) << c.script;
        EXPECT_EQ(result.standardError, c.message) << c.script;
    }
}

// The test program registers no entry points for the bench: the hook-switch client is then out
// of the script's reach (the simulator knows the client only through what the program hands
// it), while the headset, a device of the platform, is there as always.
TEST_F(PhoneRun, HookLinesReachOnlyAClientTheProgramRegistered) {
    for (const char* line : {"hook init", "hook send 0x6e"}) {
        const auto result = Run(std::string("headset send 0x5d\n") + line + "\n");
        EXPECT_EQ(result.exitCode, 2) << line;
        EXPECT_EQ(result.standardError, "quorvix: <stdin>:2: the program has not registered the "
                                        "hook-switch client's entry points\n")
            << line;
        // The full list is read here instead of `Seen`, which would drop the "open" records the
        // loop below looks for.
        const auto bodies = test::RecordBodies(test::ReadWholeFile(Path("trace.txt")));
        EXPECT_NE(std::find(bodies.begin(), bodies.end(), "script headset send 0x5d"), bodies.end())
            << line;
        // The refusal must also leave no trace of the client's device being opened.
        for (const std::string& body : bodies) {
            EXPECT_FALSE(body.starts_with("open \"EHK1:\"")) << line << ": " << body;
        }
    }
}

} // namespace
