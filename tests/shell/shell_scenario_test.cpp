// The program's start-up, its ways out and its command table, played on the simulated phone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/script_lines.h"

namespace {

using test::Segment;

// Plays short scripts through Play and compares the trace records that come back, as plain strings
// and in order, with the ones expected. The start-up tests compare the whole trace; the others cut
// out the stretch belonging to one script line, with Segment or Between, and look at that alone.
// Most expected strings carry the bytes sent to or read from a driver, so a changed id, byte or
// order shows up as a differing record. Tests that put many commands into one script share the
// simulated state between them, so their order matters.
class Shell : public test::Scenario {};

// One record per blend ratio, in order: index 0 is menu id 40047 and index 7 is 40054. Each string
// has to end in its state digit, because BlendMarks rewrites that last character.
const std::vector<std::string> kUncheckedBlend = {
    "menu check 40047 0", "menu check 40048 0", "menu check 40049 0", "menu check 40050 0",
    "menu check 40051 0", "menu check 40052 0", "menu check 40053 0", "menu check 40054 0"};

// Works on a copy of the unchecked list and turns one entry's final digit into 1. BlendMarks(4)
// gives eight records in which "menu check 40051 1" is the one that differs. A number outside 0 to
// 7 returns the list with nothing checked.
std::vector<std::string> BlendMarks(int checked) {
    std::vector<std::string> marks = kUncheckedBlend;
    // The vector's subscript does no range check of its own, so a number outside the eight entries
    // must not reach it.
    if (checked >= 0 && checked < 8) {
        marks[checked].back() = '1';
    }
    return marks;
}

// Both values are chosen off the usual ones: transparency 5 shows that a value other than 1 still
// checks the mark, and ratio 9 lies past the last menu entry. Comparing the whole trace also pins
// the order, with the driver opened after the last mark.
TEST_F(Shell, StartUpReadsTheShowMarksFromTheDisplayBeforeOpeningTheAudioDriver) {
    // Settings and faults before the first action prepare the phone before it starts.
    const auto bodies = Play("set display.transparency 5\nset display.blend_ratio 9\nquit\n");
    // The bytes of "ret" stand lowest first, so the four-byte transparency 5 reads 05000000, while
    // the ratio is a single byte, 09.
    std::vector<std::string> expected = {
        "script set display.transparency 5",
        "script set display.blend_ratio 9",
        "escape 100026 DISPLAY_GET_TRANSPARENCY in=- out=4 -> 1 ret=05000000",
        "menu check 40044 1",
        "escape 100028 DISPLAY_GET_BLEND_RATIO in=- out=1 -> 1 ret=09",
    };
    // Ratio 9 matches none of the entries 0 to 7, yet all eight marks are still written, each as
    // unchecked.
    expected.insert(expected.end(), kUncheckedBlend.begin(), kUncheckedBlend.end());
    expected.push_back("open \"WAV1:\" ok");
    expected.push_back("script quit");
    EXPECT_EQ(bodies, expected);
}

// The armed fault hits the first display read alone: transparency fails and no record for mark
// 40044 follows, while the blend ratio read after it succeeds. Opening and closing the About
// dialog at the end shows that the program still answers commands after both failures.
TEST_F(Shell, StartUpGoesOnWithoutTheAudioDriverAndWithFailedDisplayReads) {
    const auto bodies = Play("set audio.present 0\nfault escape 1\nkey alt+/\nok\nquit\n");
    std::vector<std::string> expected = {
        "script set audio.present 0",
        "script fault escape 1",
        "fault escape",
        "escape 100026 DISPLAY_GET_TRANSPARENCY in=- out=4 -> 0 ret=-", // nothing read: the mark
                                                                        // stays as it is
        "escape 100028 DISPLAY_GET_BLEND_RATIO in=- out=1 -> 1 ret=04",
    };
    // The second read returned 04, so the entry at index 4, menu id 40051, is the checked one.
    const auto marks = BlendMarks(4);
    expected.insert(expected.end(), marks.begin(), marks.end());
    expected.insert(expected.end(),
                    {"open \"WAV1:\" fail", "script key alt+/", "dialog open 103 \"About Quorvix\"",
                     "script ok", "dialog end 103 1", "script quit"});
    EXPECT_EQ(bodies, expected);
}

// The records between two script lines of a run, the script's own records left out.
std::vector<std::string> Between(const std::vector<std::string>& bodies, const std::string& from,
                                 const std::string& to) {
    // Stays empty when the opening line is not in the trace. Callers therefore assert that the
    // result is not empty before they take its front.
    std::vector<std::string> records;
    auto it = std::find(bodies.begin(), bodies.end(), "script " + from);
    if (it == bodies.end()) {
        return records;
    }
    // Starts one past the opening line, so that line is not part of the result. If the closing
    // line does not come, everything up to the end of the trace is taken.
    for (++it; it != bodies.end() && *it != "script " + to; ++it) {
        if (!test::IsScriptRecord(*it)) {
            records.push_back(*it);
        }
    }
    return records;
}

// Each way of closing gets a run of its own. The first "state" must still find the dialog after
// the four stray commands, and the second must find none after the closer. The last number of the
// end record is the dialog's result: 1 for IDOK and the enter key, 2 for IDCANCEL, the close box
// and escape.
TEST_F(Shell, AboutOpensWithAltSlashAndEndsOnlyOnCommandsOneAndTwo) {
    const struct {
        std::string closer;
        const char* end;
    } cases[] = {
        {test::Send(IDOK), "dialog end 103 1"},
        {test::Send(IDCANCEL), "dialog end 103 2"},
        {"ok", "dialog end 103 1"},
        {"close", "dialog end 103 2"},
        {"key enter", "dialog end 103 1"},
        {"key escape", "dialog end 103 2"},
    };
    for (const auto& c : cases) {
        // Commands other than IDOK and IDCANCEL sent to the dialog itself leave it open: 0, 3
        // and 65535 are no control of it, and the menu's own command is none either.
        const auto bodies =
            Play(test::Script({"key alt+/", "send 0", "send 3", test::Send(IDM_HELP_ABOUT),
                               "send 65535", "state", c.closer, "state", "quit"}));
        const auto open = Between(bodies, "key alt+/", c.closer);
        ASSERT_FALSE(open.empty()) << c.closer;
        EXPECT_EQ(open.front(), "dialog open 103 \"About Quorvix\"") << c.closer;
        for (const std::string& record : open) {
            EXPECT_FALSE(record.starts_with("dialog end")) << c.closer << ": " << record;
        }
        // The script asks for the state once while the dialog is open, so exactly one such record
        // is due. Matching the beginning leaves room for whatever the record lists after the
        // title.
        EXPECT_EQ(std::count_if(open.begin(), open.end(),
                                [](const std::string& record) {
                                    return record.starts_with("state dialog 103 \"About Quorvix\"");
                                }),
                  1)
            << c.closer;
        // The end record has to be the first thing the closer causes; the state asked for
        // afterwards follows it in the same stretch.
        const auto closed = Between(bodies, c.closer, "quit");
        ASSERT_FALSE(closed.empty()) << c.closer;
        EXPECT_EQ(closed.front(), c.end) << c.closer;
        EXPECT_EQ(std::count(closed.begin(), closed.end(), "state dialog none"), 1) << c.closer;
    }
}

TEST_F(Shell, AltF4ExitAndTheCloseBoxEndTheProgramWithExitCodeZero) {
    const std::string ways[] = {"key alt+f4", test::Menu(IDM_FILE_EXIT), "close",
                                test::Command(IDM_FILE_EXIT)};
    for (const std::string& way : ways) {
        const auto bodies = Play(way + "\nwait 10\nquit\n", 0);
        EXPECT_NE(standardError_.find("the program ended before line 2"), std::string::npos)
            << way << ": " << standardError_;
        // A trace without "script quit" shows that the way out itself ended the program, not the
        // script's last line.
        EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "script quit"), 0) << way;
    }
}

// One row of the command table test. The records cover the command and its follow-up together:
// About expects both "dialog open" and the "dialog end 103 2" that its "close" brings. An empty
// list claims that the command leaves no record.
struct CommandCase {
    int id;
    const char* followUp; // script lines after the command, e.g. to close its dialog
    std::vector<std::string> records;
};

// All rows run in one script, in table order, so each depends on the state the rows before it
// left. The transparency row reads 0 and therefore sets 1, and the camera rows expect silence
// because no row starts the camera. A row added in between can change what later rows record.
TEST_F(Shell, EveryCommandReachesItsRowAndTheGapsReachNothing) {
    const std::vector<CommandCase> cases = {
        {IDM_WAVEIN_HANDSET,
         "",
         {"ioctl \"WAV1:\" 0x1d000d AUDIO_SET_WAVEIN_ROUTE in=00000000 out=0 -> ok ret=-"}},
        {IDM_WAVEIN_HEADSET,
         "",
         {"ioctl \"WAV1:\" 0x1d000d AUDIO_SET_WAVEIN_ROUTE in=01000000 out=0 -> ok ret=-"}},
        {IDM_WAVEIN_MICROPHONE,
         "",
         {"ioctl \"WAV1:\" 0x1d000d AUDIO_SET_WAVEIN_ROUTE in=02000000 out=0 -> ok ret=-"}},
        {IDM_WAVEOUT_HANDSET,
         "",
         {"ioctl \"WAV1:\" 0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=00000000 out=0 -> ok ret=-"}},
        {IDM_WAVEOUT_HEADSET,
         "",
         {"ioctl \"WAV1:\" 0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=01000000 out=0 -> ok ret=-"}},
        {IDM_WAVEOUT_SPEAKER,
         "",
         {"ioctl \"WAV1:\" 0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=02000000 out=0 -> ok ret=-"}},
        {IDM_WAVEOUT_STEREO,
         "",
         {"ioctl \"WAV1:\" 0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=03000000 out=0 -> ok ret=-"}},
        {IDM_AUDIO_ANALOG_LOOPBACK_START,
         "",
         {"ioctl \"WAV1:\" 0x1d0019 AUDIO_SET_ANALOG_LOOPBACK in=01000000 out=0 -> ok ret=-"}},
        {IDM_AUDIO_ANALOG_LOOPBACK_STOP,
         "",
         {"ioctl \"WAV1:\" 0x1d0019 AUDIO_SET_ANALOG_LOOPBACK in=00000000 out=0 -> ok ret=-"}},
        {IDM_VPSS_ON, "", {"escape 100019 DISPLAY_SET_VPSS in=01000000 out=0 -> 1 ret=-"}},
        {IDM_VPSS_OFF, "", {"escape 100019 DISPLAY_SET_VPSS in=00000000 out=0 -> 1 ret=-"}},
        {IDM_BACKLIGHT_ON,
         "",
         {"escape 100018 DISPLAY_SET_BACKLIGHT in=01000000 out=0 -> 1 ret=-"}},
        {IDM_BACKLIGHT_OFF,
         "",
         {"escape 100018 DISPLAY_SET_BACKLIGHT in=00000000 out=0 -> 1 ret=-"}},
        {IDM_SHOW_TRANSPARENT,
         "",
         {"escape 100026 DISPLAY_GET_TRANSPARENCY in=- out=4 -> 1 ret=00000000",
          "escape 100025 DISPLAY_SET_TRANSPARENCY in=01000000 out=0 -> 1 ret=-",
          "menu check 40044 1"}},
        // "Restart" and "OFF" end this run; the simulator's own tests cover them.
        {IDM_PM_POWER_STATUS,
         "ok",
         {"escape 100021 DISPLAY_GET_POWER_SOURCE in=- out=0 -> 1 ret=-",
          "msgbox \"Power\" \"DC\""}},
        {IDM_HELP_ABOUT, "close", {"dialog open 103 \"About Quorvix\"", "dialog end 103 2"}},
        {IDM_BACKLIGHT_LEVEL,
         "close",
         {"dialog open 104 \"Backlight Level Adjustment\"",
          "escape 100013 DISPLAY_GET_BACKLIGHT_LEVEL in=- out=4 -> 1 ret=50000000",
          "dialog end 104 2"}},
        {IDM_SHOW_COLOR_KEY,
         "close",
         {"dialog open 114 \"Color Key\"",
          "escape 100024 DISPLAY_GET_COLOR_KEY in=- out=4 -> 1 ret=7f7f7f00", "dialog end 114 2"}},
        // Before any camera start the camera dialogs read nothing from the camera.
        {IDM_CAMERA_FRAME_RATE,
         "close",
         {"dialog open 115 \"Frame rate control\"", "dialog end 115 2"}},
        {IDM_CAMERA_SPECIAL_EFFECTS,
         "close",
         {"dialog open 108 \"Special Effect\"", "dialog end 108 2"}},
        {IDM_CAMERA_MIRROR, "close", {"dialog open 107 \"Image Mirror\"", "dialog end 107 2"}},
        {IDM_CAMERA_GAMMA, "close", {"dialog open 109 \"Gamma\"", "dialog end 109 2"}},
        {IDM_CAMERA_BRIGHTNESS, "close", {"dialog open 112 \"Brightness\"", "dialog end 112 2"}},
        {IDM_CAMERA_CONTRAST, "close", {"dialog open 110 \"Contrast\"", "dialog end 110 2"}},
        {IDM_CAMERA_SATURATION, "close", {"dialog open 111 \"Saturation\"", "dialog end 111 2"}},
        {IDM_CAMERA_SHARPNESS, "close", {"dialog open 113 \"Sharpness\"", "dialog end 113 2"}},
        // With no camera started the flicker command and the PIP signals do nothing visible.
        {IDM_CAMERA_FLICKER_AVOIDANCE, "", {}},
        {IDM_CAMERA_PIP_START, "", {}},
        {IDM_CAMERA_PIP_STOP, "", {}},
        {IDM_CAMERA_STOP, "", {"debug \"Not start video loopback yet\\r\\n\""}},
        // Ids in the table's span without a row, and ids outside it.
        {40004, "", {}},
        {40007, "", {}},
        {40008, "", {}},
        {40023, "", {}},
        {40024, "", {}},
        {40025, "", {}},
        {40026, "", {}},
        {40030, "", {}},
        {40045, "", {}},
        {IDM_FIRST - 1, "", {}},
        {IDM_LAST + 1, "", {}},
        {0, "", {}},
        {65535, "", {}},
    };
    std::string script;
    for (const CommandCase& c : cases) {
        script += test::Command(c.id) + "\n";
        // An empty follow-up adds no line; otherwise an open dialog would still be there when the
        // next row's command arrives.
        if (*c.followUp != '\0') {
            script += std::string(c.followUp) + "\n";
        }
    }
    script += "quit\n";
    const auto bodies = Play(script);
    for (const CommandCase& c : cases) {
        // The whole list is compared, so for the ids without a row a single unexpected record is
        // enough to fail.
        EXPECT_EQ(Segment(bodies, test::Command(c.id)), c.records) << c.id;
    }
}

// Walks all eight ratios in one run. Each segment must repeat all eight marks, which shows that
// the mark set by the ratio before has been cleared again.
TEST_F(Shell, BlendRatioCommandsSendOneByteAndLeaveOnlyTheirOwnMark) {
    std::string script;
    for (int ratio = 0; ratio < 8; ++ratio) {
        // Counts up from the first entry's id, which holds as long as the eight blend ids stay
        // consecutive and in ratio order.
        script += test::Command(IDM_SHOW_FULL_VIDEO + ratio) + "\n";
    }
    const auto bodies = Play(script + "quit\n");
    for (int ratio = 0; ratio < 8; ++ratio) {
        // A leading zero and one digit make the byte as the trace writes it: ratio 3 becomes
        // "in=03".
        std::vector<std::string> expected = {"escape 100027 DISPLAY_SET_BLEND_RATIO in=0" +
                                             std::to_string(ratio) + " out=0 -> 1 ret=-"};
        const auto marks = BlendMarks(ratio);
        expected.insert(expected.end(), marks.begin(), marks.end());
        EXPECT_EQ(Segment(bodies, test::Command(IDM_SHOW_FULL_VIDEO + ratio)), expected) << ratio;
    }
}

} // namespace
