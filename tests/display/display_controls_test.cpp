// The "Show" menu's blending controls with their check marks, and the backlight, VPSS and power
// commands, played on the simulated phone through its menu and dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/hex_text.h"
#include "tests/support/scenario.h"
#include "tests/support/script_lines.h"

namespace {

using test::SameRecords;
using Records = std::vector<std::string>;

// A 32-bit value as the trace shows it: its four bytes in memory order.
std::string Le32(std::uint32_t value) {
    // The low byte comes first: 0x00123456 lies in memory as 56 34 12 00, so in a colour key red
    // is the first byte of the record.
    return test::MemoryHex(value);
}

// The start of an escape's record: its code and the program's name of it.
std::string Escape(int escape) {
    // The lookup below uses at(), which throws for a code that is not listed, so a test of another
    // escape needs an entry here first. The power source escape 100021 is not listed; its test
    // writes the record out in full.
    static const std::map<int, std::string> kNames = {
        {100012, "DISPLAY_SET_BACKLIGHT_LEVEL"}, {100013, "DISPLAY_GET_BACKLIGHT_LEVEL"},
        {100018, "DISPLAY_SET_BACKLIGHT"},       {100019, "DISPLAY_SET_VPSS"},
        {100023, "DISPLAY_SET_COLOR_KEY"},       {100024, "DISPLAY_GET_COLOR_KEY"},
        {100025, "DISPLAY_SET_TRANSPARENCY"},    {100026, "DISPLAY_GET_TRANSPARENCY"},
        {100027, "DISPLAY_SET_BLEND_RATIO"},     {100028, "DISPLAY_GET_BLEND_RATIO"},
    };
    return "escape " + std::to_string(escape) + " " + kNames.at(escape);
}

// An escape that carries data to the driver and succeeds: it offers no room for an answer (out=0),
// so nothing comes back (ret=-).
std::string Sent(int escape, const std::string& input) {
    return Escape(escape) + " in=" + input + " out=0 -> 1 ret=-";
}

// The reverse of Sent: no input, and size is the room offered in bytes. The output is hex text,
// two digits a byte, so a size of 4 goes with eight digits and a size of 1 with two.
std::string Read(int escape, int size, const std::string& output) {
    return Escape(escape) + " in=- out=" + std::to_string(size) + " -> 1 ret=" + output;
}

// A failed read still shows the room it offered; the result 0 and the missing answer tell it from
// a read that returned zero bytes of value.
std::string FailedRead(int escape, int size) {
    return Escape(escape) + " in=- out=" + std::to_string(size) + " -> 0 ret=-";
}

// Records are compared in order, so the parts must be given in the order the program produces
// them. Loose records go in braces of their own to form one part beside the lists that the helpers
// return.
Records Join(std::initializer_list<Records> parts) {
    Records all;
    for (const Records& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The eight blend-ratio marks as `SetBlendRatio` writes them; `checked` outside 0 to 7 clears all.
Records BlendMarks(int checked) {
    // All eight items get a record in rising order, the cleared ones too. For a ratio of 4 that is
    // 40047 to 40050 with 0, 40051 with 1 and 40052 to 40054 with 0; for -1 all eight have 0.
    Records marks;
    for (int ratio = 0; ratio < 8; ++ratio) {
        marks.push_back("menu check " + std::to_string(40047 + ratio) + " " +
                        (ratio == checked ? "1" : "0"));
    }
    return marks;
}

// Nothing in front; `checked` is the state record's list of marked items ("-" for none).
Records NoDialogState(const std::string& checked) {
    // A state with 40051 is the usual one in these tests: it is 40047 + 4, the mark for the ratio
    // of 4 that the driver reports when a test has not set another. Item 40044 joins it while
    // transparency is on.
    return {"state dialog none", "state menu checked " + checked};
}

// The fields are given as text apart from the background, because the dialog keeps what was typed
// while the colour uses the low 8 bits: a field may read 300 when its part of the background is
// 0x2C. The last record assumes that the test leaves transparency off and the ratio at 4.
Records ColorKeyState(std::uint32_t background, const std::string& red, const std::string& green,
                      const std::string& blue) {
    return {"state dialog 114 \"Color Key\" background=" + test::Hex(background, 8),
            "state control 65535 STATIC \"R:\"",
            "state control 1017 EDIT \"" + red + "\"",
            "state control 65535 STATIC \"G:\"",
            "state control 1018 EDIT \"" + green + "\"",
            "state control 65535 STATIC \"B:\"",
            "state control 1019 EDIT \"" + blue + "\"",
            "state control 1 BUTTON \"OK\"",
            "state menu checked 40051"};
}

// Position and label are separate because they can differ: after a thumb position of 150 the
// scroll bar stands at its limit of 100 while the label says 150.
Records BacklightState(int position, const std::string& label) {
    return {"state dialog 104 \"Backlight Level Adjustment\" background=0x00c0c0c0",
            "state control 170 SCROLLBAR range=0..100 pos=" + std::to_string(position),
            "state control 187 STATIC \"" + label + "\"", "state menu checked 40051"};
}

class DisplayControls : public test::Scenario {
protected:
    // The cases share one run, so menu marks, open dialogs, typed text and driver values carry
    // over from one case to the next, and moving a case can change what the later ones must
    // expect.
    void Check(const std::vector<std::string>& preparation, const std::vector<Case>& cases) {
        const auto bodies = PlayCases(preparation, cases);
        // This looks at the records of the whole run, so an escape sent with a wrong size fails
        // the test whichever case caused it.
        EXPECT_TRUE(SameRecords(test::RefusedRequests(bodies), {})) << "escapes of a wrong size";
    }
};

// A toggle reads the driver's flag, writes the opposite and then marks the menu from the value
// written, not from the one read. The flag is tested for non-zero: 5 leads to a write of 0, never
// to 4 or another changed bit pattern.
TEST_F(DisplayControls, TransparentTogglesWhatTheDriverReadsAndMarksTheNewFlag) {
    const int get = 100026;
    const int set = 100025;
    Check({},
          {
              {"flag 0 turns on",
               {"set display.transparency 0", test::Menu(IDM_SHOW_TRANSPARENT), "state"},
               Join({{Read(get, 4, Le32(0)), Sent(set, Le32(1)), "menu check 40044 1"},
                     NoDialogState("40044 40051")})},
              {"flag 1 turns off",
               {"set display.transparency 1", test::Menu(IDM_SHOW_TRANSPARENT), "state"},
               Join({{Read(get, 4, Le32(1)), Sent(set, Le32(0)), "menu check 40044 0"},
                     NoDialogState("40051")})},
              {"flag 5 counts as on and turns off",
               {"set display.transparency 5", test::Menu(IDM_SHOW_TRANSPARENT), "state"},
               Join({{Read(get, 4, Le32(5)), Sent(set, Le32(0)), "menu check 40044 0"},
                     NoDialogState("40051")})},
              {"the next toggle reads the flag the last one wrote",
               {test::Menu(IDM_SHOW_TRANSPARENT), test::Menu(IDM_SHOW_TRANSPARENT)},
               {Read(get, 4, Le32(0)), Sent(set, Le32(1)), "menu check 40044 1",
                Read(get, 4, Le32(1)), Sent(set, Le32(0)), "menu check 40044 0"}},
              // Nothing read counts as off: the toggle switches transparency on.
              {"a failed read turns on",
               {"set display.transparency 1", "fault escape 1", test::Menu(IDM_SHOW_TRANSPARENT)},
               {"fault escape", FailedRead(get, 4), Sent(set, Le32(1)), "menu check 40044 1"}},
          });
}

// Unlike the transparency flag, the ratio travels as a single byte. The driver is not read first,
// so the item chosen alone decides what is sent.
TEST_F(DisplayControls, EachBlendRatioItemSendsItsByteAndLeavesOnlyItsMark) {
    std::vector<Case> cases;
    for (int ratio = 0; ratio < 8; ++ratio) {
        // This needs the eight menu ids to be consecutive and to start at 40047, since BlendMarks
        // counts from that number and the state is expected to show this id. Ratio 3, for example,
        // sends 03 and marks 40050.
        const int item = IDM_SHOW_FULL_VIDEO + ratio;
        cases.push_back({"ratio " + std::to_string(ratio),
                         {test::Menu(item), "state"},
                         Join({{Sent(100027, "0" + std::to_string(ratio))},
                               BlendMarks(ratio),
                               NoDialogState(std::to_string(item))})});
    }
    // Choosing the marked item again sends it again.
    cases.push_back({"the same item again",
                     {test::Menu(IDM_SHOW_FULL_OSD)},
                     Join({{Sent(100027, "07")}, BlendMarks(7)})});
    Check({}, cases);
}

// Start-up happens once in a run, so these cases cannot share one as those given to Check do. The
// program reads the transparency flag and marks it, then reads the ratio and rewrites all eight
// marks. A ratio outside 0 to 7, such as 8 or 9, matches no item and leaves none marked.
TEST_F(DisplayControls, StartUpMarksFollowTheDriverAndSurviveFailedReads) {
    const struct {
        const char* name;
        std::vector<std::string> preparation;
        Records marks; // the start-up's records between the two reads and after the second
        const char* checked;
    } cases[] = {
        {"flag 5 and ratio 9",
         {"set display.transparency 5", "set display.blend_ratio 9"},
         Join({{Read(100026, 4, Le32(5)), "menu check 40044 1", Read(100028, 1, "09")},
               BlendMarks(-1)}),
         "40044"},
        {"ratio 0",
         {"set display.blend_ratio 0"},
         Join({{Read(100026, 4, Le32(0)), "menu check 40044 0", Read(100028, 1, "00")},
               BlendMarks(0)}),
         "40047"},
        {"ratio 7",
         {"set display.blend_ratio 7"},
         Join({{Read(100026, 4, Le32(0)), "menu check 40044 0", Read(100028, 1, "07")},
               BlendMarks(7)}),
         "40054"},
        {"ratio 8, one past full OSD",
         {"set display.blend_ratio 8"},
         Join({{Read(100026, 4, Le32(0)), "menu check 40044 0", Read(100028, 1, "08")},
               BlendMarks(-1)}),
         "-"},
        // A transparency read that fails leaves the mark as the menu has it: clear.
        {"failed transparency read",
         {"set display.transparency 1", "set display.get_transparency_result 0"},
         Join({{FailedRead(100026, 4), Read(100028, 1, "04")}, BlendMarks(4)}),
         "40051"},
        // A blend-ratio read that fails clears all eight marks.
        {"failed blend-ratio read",
         {"set display.get_blend_ratio_result 0"},
         Join({{Read(100026, 4, Le32(0)), "menu check 40044 0", FailedRead(100028, 1)},
               BlendMarks(-1)}),
         "-"},
    };
    // The whole run is compared here, so the list also holds the script's own echo and the opening
    // of the wave device, which the tables for Check leave out.
    for (const auto& c : cases) {
        std::string script;
        Records expected;
        for (const std::string& line : c.preparation) {
            // The settings stand at the head of the script and are carried out before the
            // program's first read, which is how a start-up can meet a flag of 5 or a failing
            // read.
            script += line + "\n";
            expected.push_back("script " + line);
        }
        expected.insert(expected.end(), c.marks.begin(), c.marks.end());
        // The wave device opens after the start-up marks and before the first command that follows
        // the settings, so its record belongs exactly here.
        expected.push_back("open \"WAV1:\" ok");
        expected.push_back("script state");
        const auto state = NoDialogState(c.checked);
        expected.insert(expected.end(), state.begin(), state.end());
        expected.push_back("script quit");
        EXPECT_TRUE(SameRecords(Play(script + "state\nquit\n"), expected)) << c.name;
    }
}

// The key holds red in its low byte, then green, then blue. 0x00123456 therefore fills the fields
// with 0x56 = 86, 0x34 = 52 and 0x12 = 18, and OK puts them together again in the same order.
TEST_F(DisplayControls, ColorKeyShowsTheDriversKeyAndSendsOneKeyPerOk) {
    // The top byte is never sent: a driver key of 0xAB010203 shows as 3, 2 and 1 and goes back as
    // 0x00010203.
    const int set = 100023;
    // The order of the cases matters. The second OK and Enter resend 0x0000002C from text typed
    // earlier, and the failed read expects 0x00FF0807 because that was the last key sent: 7, 8,
    // and 511 cut to its low 8 bits, 255. Reopening fills the fields from the key, so 511 comes
    // back as 255. The last case first restores the read result that the one before it had set to
    // fail.
    Check({"set display.color_key 0x00123456"},
          {
              {"the driver's key in three fields",
               {test::Menu(IDM_SHOW_COLOR_KEY), "state"},
               Join({{"dialog open 114 \"Color Key\"", Read(100024, 4, Le32(0x00123456))},
                     ColorKeyState(0x00123456, "86", "52", "18")})},
              // Each field keeps its low 8 bits: 300 is 44, 256 is 0. The dialog stays open and
              // repaints in the new key.
              {"red 300, green 0, blue 256",
               {test::Type(IDC_COLOR_KEY_RED, "300"), test::Type(IDC_COLOR_KEY_GREEN, "0"),
                test::Type(IDC_COLOR_KEY_BLUE, "256"), test::Click(IDOK), "state"},
               Join({{Sent(set, Le32(0x0000002C))}, ColorKeyState(0x0000002C, "300", "0", "256")})},
              {"OK again sends the same key again",
               {test::Click(IDOK)},
               {Sent(set, Le32(0x0000002C))}},
              {"Enter is OK too", {"key enter"}, {Sent(set, Le32(0x0000002C))}},
              // Typing alone sends nothing.
              {"typing sends nothing",
               {test::Type(IDC_COLOR_KEY_RED, "1"), test::Type(IDC_COLOR_KEY_GREEN, "2"),
                test::Type(IDC_COLOR_KEY_BLUE, "3")},
               {}},
              // Text that is not an unsigned number reads as 0, in each field.
              {"letters, a sign and digits with letters",
               {test::Type(IDC_COLOR_KEY_RED, "abc"), test::Type(IDC_COLOR_KEY_GREEN, "-1"),
                test::Type(IDC_COLOR_KEY_BLUE, "12abc"), test::Click(IDOK), "state"},
               Join({{Sent(set, Le32(0))}, ColorKeyState(0, "abc", "-1", "12abc")})},
              {"empty fields",
               {test::Type(IDC_COLOR_KEY_RED), test::Type(IDC_COLOR_KEY_GREEN),
                test::Type(IDC_COLOR_KEY_BLUE, "255"), test::Click(IDOK)},
               {Sent(set, Le32(0x00FF0000))}},
              // The edit control reads numbers up to 32 bits; one more reads as 0.
              {"numbers at and past 32 bits",
               {test::Type(IDC_COLOR_KEY_RED, "4294967295"),
                test::Type(IDC_COLOR_KEY_GREEN, "4294967296"),
                test::Type(IDC_COLOR_KEY_BLUE, "99999999999999999999"), test::Click(IDOK)},
               {Sent(set, Le32(0x000000FF))}},
              {"blanks around a number",
               {test::Type(IDC_COLOR_KEY_RED, " 7"), test::Type(IDC_COLOR_KEY_GREEN, "8 "),
                test::Type(IDC_COLOR_KEY_BLUE, "511"), test::Click(IDOK), "state"},
               Join({{Sent(set, Le32(0x00FF0807))}, ColorKeyState(0x00FF0807, " 7", "8", "511")})},
              {"cancel ends with 2 and sends nothing", {"close"}, {"dialog end 114 2"}},
              // When the driver answers nothing, the dialog shows the key it last sent.
              {"a failed read shows the key last sent",
               {"set display.get_color_key_result 0", test::Menu(IDM_SHOW_COLOR_KEY), "state",
                "key escape"},
               Join({{"dialog open 114 \"Color Key\"", FailedRead(100024, 4)},
                     ColorKeyState(0x00FF0807, "7", "8", "255"),
                     {"dialog end 114 2"}})},
              {"a key with its top byte set shows its colours",
               {"set display.get_color_key_result 1", "set display.color_key 0xAB010203",
                test::Menu(IDM_SHOW_COLOR_KEY), test::Click(IDOK), "close"},
               {"dialog open 114 \"Color Key\"", Read(100024, 4, Le32(0xAB010203)),
                Sent(set, Le32(0x00010203)), "dialog end 114 2"}},
          });
}

// Each scroll message sends the current level, whether or not it changed. An arrow or trough click
// therefore yields two records, the step and the end of the scroll, while a bare thumb position
// yields one.
TEST_F(DisplayControls, BacklightDialogOpensAtTheDriversLevelAndSendsEveryScrollMessage) {
    // Line steps move by 1 and page steps by 10, and both are held to 0..100: a page left from 5
    // would be -5 and gives 0, and a line right from 150 gives 100.
    const int set = 100012;
    // The level runs on through the cases. The drag starts from the 100 that the step after 150
    // left, so its two tracking messages send 100 and the release and the end send 30; reopening
    // then reads that 30 from the driver. The failed read comes last because its setting is not
    // undone. Enter ends this dialog with 1, closing it with 2.
    Check({"set display.backlight_level 37"},
          {
              {"level 37 shows 37 and sends nothing",
               {test::Menu(IDM_BACKLIGHT_LEVEL), "state"},
               Join({{"dialog open 104 \"Backlight Level Adjustment\"", Read(100013, 4, Le32(37))},
                     BacklightState(37, "37")})},
              // The line step, then the end-of-scroll message with the level unchanged.
              {"one arrow click sends the level twice",
               {test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "right"), "state"},
               Join({{Sent(set, Le32(38)), Sent(set, Le32(38))}, BacklightState(38, "38")})},
              {"line right at 100 keeps 100",
               {test::Scroll(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "thumbposition", 100),
                test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "right")},
               {Sent(set, Le32(100)), Sent(set, Le32(100)), Sent(set, Le32(100))}},
              {"page left from 5 gives 0",
               {test::Scroll(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "thumbposition", 5),
                test::Trough(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "left"),
                test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "left")},
               {Sent(set, Le32(5)), Sent(set, Le32(0)), Sent(set, Le32(0)), Sent(set, Le32(0)),
                Sent(set, Le32(0))}},
              {"page right moves by 10",
               {test::Trough(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "right")},
               {Sent(set, Le32(10)), Sent(set, Le32(10))}},
              // The thumb position is not limited to the range; the next step brings it back.
              {"a thumb position of 150 is taken as it comes",
               {test::Scroll(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "thumbposition", 150), "state",
                test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "right")},
               Join({{Sent(set, Le32(150))},
                     BacklightState(100, "150"),
                     {Sent(set, Le32(100)), Sent(set, Le32(100))}})},
              // Thumb tracking sends the unchanged level; the release sends the new one.
              {"a drag",
               {test::Drag(IDC_BACKLIGHT_LEVEL_SCROLLBAR, {20, 30})},
               {Sent(set, Le32(100)), Sent(set, Le32(100)), Sent(set, Le32(30)),
                Sent(set, Le32(30))}},
              {"closing sends nothing", {"close"}, {"dialog end 104 2"}},
              // The driver kept the last level sent, and the dialog reads it afresh.
              {"reopening reads the level anew",
               {test::Menu(IDM_BACKLIGHT_LEVEL), "key enter"},
               {"dialog open 104 \"Backlight Level Adjustment\"", Read(100013, 4, Le32(30)),
                "dialog end 104 1"}},
              // A level that cannot be read opens the slider at 0.
              {"a failed read opens at 0",
               {"set display.get_backlight_level_result 0", test::Menu(IDM_BACKLIGHT_LEVEL),
                "state", test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "left"),
                test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "right"), "close"},
               Join({{"dialog open 104 \"Backlight Level Adjustment\"", FailedRead(100013, 4)},
                     BacklightState(0, "0"),
                     {Sent(set, Le32(0)), Sent(set, Le32(0)), Sent(set, Le32(1)),
                      Sent(set, Le32(1)), "dialog end 104 2"}})},
          });
}

// The level is the driver's 32-bit word taken as signed; a step from either end of that range
// lands at the end of the slider's range it moves toward, and the level sent is that one.
TEST_F(DisplayControls, BacklightLevelAtEitherEndOfThe32BitRangeStepsIntoTheRange) {
    // Adding 1 or 10 to 0x7FFFFFFF does not fit in a signed 32-bit number, nor does subtracting
    // from 0x80000000, which is -2147483648. A step that wrapped round would land at the opposite
    // end of the slider, 0 in place of 100 or the reverse.
    const int set = 100012;
    // The level is read when the dialog opens, so each case sets it before the menu command and
    // closes the dialog at the end; otherwise the next case would not start from its own level.
    Check({},
          {
              {"the highest level, line right, gives 100",
               {"set display.backlight_level 0x7FFFFFFF", test::Menu(IDM_BACKLIGHT_LEVEL),
                test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "right"), "close"},
               {"dialog open 104 \"Backlight Level Adjustment\"", Read(100013, 4, Le32(0x7FFFFFFF)),
                Sent(set, Le32(100)), Sent(set, Le32(100)), "dialog end 104 2"}},
              {"the highest level, page right, gives 100",
               {"set display.backlight_level 0x7FFFFFFF", test::Menu(IDM_BACKLIGHT_LEVEL),
                test::Trough(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "right"), "close"},
               {"dialog open 104 \"Backlight Level Adjustment\"", Read(100013, 4, Le32(0x7FFFFFFF)),
                Sent(set, Le32(100)), Sent(set, Le32(100)), "dialog end 104 2"}},
              {"the lowest level, line left, gives 0",
               {"set display.backlight_level 0x80000000", test::Menu(IDM_BACKLIGHT_LEVEL),
                test::Arrow(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "left"), "close"},
               {"dialog open 104 \"Backlight Level Adjustment\"", Read(100013, 4, Le32(0x80000000)),
                Sent(set, Le32(0)), Sent(set, Le32(0)), "dialog end 104 2"}},
              {"the lowest level, page left, gives 0",
               {"set display.backlight_level 0x80000000", test::Menu(IDM_BACKLIGHT_LEVEL),
                test::Trough(IDC_BACKLIGHT_LEVEL_SCROLLBAR, "left"), "close"},
               {"dialog open 104 \"Backlight Level Adjustment\"", Read(100013, 4, Le32(0x80000000)),
                Sent(set, Le32(0)), Sent(set, Le32(0)), "dialog end 104 2"}},
          });
}

// On is the 32-bit value 1 and off is 0, low byte first. The backlight switch has its own escape,
// 100018, apart from the level's 100012, so switching must not send a level.
TEST_F(DisplayControls, BacklightAndVpssSwitchesSendTheirFourBytes) {
    Check({}, {
                  {"Backlight On", {test::Menu(IDM_BACKLIGHT_ON)}, {Sent(100018, "01000000")}},
                  {"Backlight Off", {test::Menu(IDM_BACKLIGHT_OFF)}, {Sent(100018, "00000000")}},
                  {"VPSS on", {test::Menu(IDM_VPSS_ON)}, {Sent(100019, "01000000")}},
                  {"VPSS off", {test::Menu(IDM_VPSS_OFF)}, {Sent(100019, "00000000")}},
                  // No mark, no dialog: the screen is as before.
                  {"nothing else changes",
                   {test::Menu(IDM_BACKLIGHT_ON), "state"},
                   Join({{Sent(100018, "01000000")}, NoDialogState("40051")})},
              });
}

// The answer is the escape's own result and not returned data, hence out=0 and ret=- in the
// records. The values around 1 rule out looser tests: 2 and -1 would pass a check for non-zero,
// and 257, which is 0x101, would pass a check of the low byte alone.
TEST_F(DisplayControls, PowerStatusShowsDcOnlyForAnAnswerOfExactlyOne) {
    const struct {
        const char* answer;
        const char* text;
    } answers[] = {{"1", "DC"},   {"0", "POE"},   {"2", "POE"},
                   {"-1", "POE"}, {"257", "POE"}, {"-2147483647", "POE"}};
    std::vector<Case> cases;
    for (const auto& a : answers) {
        const std::string text = a.text;
        // The message box has to be closed by the final ok before the next case can choose from
        // the menu. Sent and Read do not fit this record, as they fix the result at 1 while here
        // it is the answer itself.
        cases.push_back({std::string("answer ") + a.answer,
                         {std::string("set display.power_source ") + a.answer,
                          test::Menu(IDM_PM_POWER_STATUS), "state", "ok"},
                         {std::string("escape 100021 DISPLAY_GET_POWER_SOURCE in=- out=0 -> ") +
                              a.answer + " ret=-",
                          "msgbox \"Power\" \"" + text + "\"",
                          "state msgbox \"Power\" \"" + text + "\" background=0x00c0c0c0",
                          "state control 65535 STATIC \"" + text + "\"",
                          "state control 1 BUTTON \"OK\"", "state menu checked 40051"}});
    }
    // An escape that cannot be sent answers 0.
    cases.push_back(
        {"the escape fails",
         {"set display.power_source 1", "fault escape 1", test::Menu(IDM_PM_POWER_STATUS), "close"},
         {"fault escape", "escape 100021 DISPLAY_GET_POWER_SOURCE in=- out=0 -> 0 ret=-",
          "msgbox \"Power\" \"POE\""}});
    // The failing escape runs last, with the source set to 1, so POE there can come only from the
    // failure's 0 and not from the driver's value.
    Check({}, cases);
}

// This plays its own script, because the claim covers the entire run: no other key event may occur
// before or after the pair.
TEST_F(DisplayControls, OffSendsOneSilentKeyDownAndOneKeyUpOfThePowerKey) {
    const auto bodies = Play(test::Menu(IDM_PM_OFF) + "\nwait 10\nquit\n");
    // The script's echo of the menu command marks the place from which the records that follow are
    // counted.
    const auto after = std::find(bodies.begin(), bodies.end(), "script " + test::Menu(IDM_PM_OFF));
    // Without the echo the iterator would be the end of the list and must not be indexed, so the
    // test stops here.
    ASSERT_NE(after, bodies.end());
    const Records keys = test::RecordsStartingWith(bodies, "key ");
    // The flags are bits: 4 makes the event silent and 2 makes it a key-up, so the release carries
    // 4 + 2 = 6.
    EXPECT_TRUE(SameRecords(keys, {"key 0xdf down flags=4", "key 0xdf up flags=6"}));
    // Three records are needed, the echo and the two events, before after[1] and after[2] can be
    // read.
    ASSERT_GE(bodies.end() - after, 3);
    // The filtered list shows that there are just two key events; these lines show that they come
    // directly after the command, with nothing between.
    EXPECT_EQ(after[1], "key 0xdf down flags=4");
    EXPECT_EQ(after[2], "key 0xdf up flags=6");
}

// The order is the point: the preparation has to be finished before the reboot request, since
// nothing can be prepared once the device goes down.
TEST_F(DisplayControls, RestartPreparesAndThenAsksTheHalToReboot) {
    const auto bodies = Play(test::Menu(IDM_PM_RESTART) + "\nwait 10\nquit\n");
    const auto after =
        std::find(bodies.begin(), bodies.end(), "script " + test::Menu(IDM_PM_RESTART));
    ASSERT_NE(after, bodies.end());
    const Records hal = test::RecordsStartingWith(bodies, "hal ");
    // Comparing all hal records of the run makes a second reboot request, or one sent at start-up,
    // fail the test.
    EXPECT_TRUE(SameRecords(hal, {"hal prepare", "hal 0x0101003c"}));
    // As with the power key, the echo and two records must exist before they are indexed.
    ASSERT_GE(bodies.end() - after, 3);
    EXPECT_EQ(after[1], "hal prepare");
    EXPECT_EQ(after[2], "hal 0x0101003c");
}

} // namespace
