// The `expect` lines and the menu paths of `menu` and `command`, as the script reader takes
// them and as it refuses them.
#include <gtest/gtest.h>

#include "resources/resource_ids.h"
#include "simulator/menu_paths.h"
#include "simulator/script.h"

namespace {

using Source = sim::Expectation::Source;

TEST(ExpectParse, EachFormBecomesItsExpectation) {
    const struct {
        const char* line;
        Source source;
        bool none;
        std::optional<std::uint64_t> within;
        std::optional<std::uint64_t> count;
        const char* text;
        const char* file;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"expect log Camera Start", Source::Log, false, {}, {}, "Camera Start", "", {}},
        {"expect trace  ioctl 0x220800  # a comment",
         Source::Trace,
         false,
         {},
         {},
         " ioctl 0x220800",
         "",
         {}},
        {"expect within 2000 log fps", Source::Log, false, 2000, {}, "fps", "", {}},
        {"expect within 3600000 log fps", Source::Log, false, 3600000, {}, "fps", "", {}},
        {"expect within 0x10 trace open \"CAM1:\"",
         Source::Trace,
         false,
         16,
         {},
         "open \"CAM1:\"",
         "",
         {}},
        {"expect no log error", Source::Log, true, {}, {}, "error", "", {}},
        {"expect no trace fault", Source::Trace, true, {}, {}, "fault", "", {}},
        {"expect count 3 log frame rate", Source::Log, false, {}, 3, "frame rate", "", {}},
        {"expect count 0 trace x", Source::Trace, false, {}, 0, "x", "", {}},
        {"expect file wavrec.wav", Source::File, false, {}, {}, "", "wavrec.wav", {}},
        {"expect file wavrec.wav 882046", Source::File, false, {}, {}, "", "wavrec.wav", 882046},
        {"expect no file wavplay.pcm", Source::File, true, {}, {}, "", "wavplay.pcm", {}},
        {"expect file ./sub/../out/x.png",
         Source::File,
         false,
         {},
         {},
         "",
         "./sub/../out/x.png",
         {}},
    };
    for (const auto& c : cases) {
        const auto script = sim::ParseScript(c.line, "e.script");
        ASSERT_EQ(script.error, "") << c.line;
        ASSERT_EQ(script.actions.size(), 1u) << c.line;
        const sim::Action& action = script.actions[0];
        EXPECT_EQ(action.Name(), "expect") << c.line;
        const sim::Expectation& e = action.As<sim::ExpectLine>().expectation;
        EXPECT_EQ(e.source, c.source) << c.line;
        EXPECT_EQ(e.none, c.none) << c.line;
        EXPECT_EQ(e.withinMs, c.within) << c.line;
        EXPECT_EQ(e.count, c.count) << c.line;
        EXPECT_EQ(e.text, c.text) << c.line;
        EXPECT_EQ(e.file, c.file) << c.line;
        EXPECT_EQ(e.bytes, c.bytes) << c.line;
    }
}

TEST(ExpectParse, PictureFormsBecomeTheirExpectation) {
    const struct {
        const char* line;
        Source source;
        sim::Expectation::Picture picture;
    } cases[] = {
        {"expect screen tour/03.png", Source::Screen, {"tour/03.png"}},
        {"expect screen 03.png within 4", Source::Screen, {"03.png", false, 0, 0, 0, 0, 0, 4}},
        {"expect screen pip.png at 0 26 240 180 within 2  # the PIP",
         Source::Screen,
         {"pip.png", true, 0, 26, 240, 180, 0, 2}},
        {"expect screen all.png at 0 0 800 480", Source::Screen, {"all.png", true, 0, 0, 800, 480}},
        {"expect pixel 799 479 #00FF7f", Source::Pixel, {"", false, 799, 479, 0, 0, 0x00ff7f, 0}},
        {"expect pixel 90 90 #000000 within 3 # black",
         Source::Pixel,
         {"", false, 90, 90, 0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        const auto script = sim::ParseScript(c.line, "e.script");
        ASSERT_EQ(script.error, "") << c.line;
        ASSERT_EQ(script.actions.size(), 1u) << c.line;
        const sim::Expectation& e = script.actions[0].As<sim::ExpectLine>().expectation;
        EXPECT_EQ(e.source, c.source) << c.line;
        const auto& p = e.picture;
        EXPECT_EQ(p.reference, c.picture.reference) << c.line;
        EXPECT_EQ(p.region, c.picture.region) << c.line;
        EXPECT_EQ(std::vector<int>({p.x, p.y, p.width, p.height, p.tolerance}),
                  std::vector<int>({c.picture.x, c.picture.y, c.picture.width, c.picture.height,
                                    c.picture.tolerance}))
            << c.line;
        EXPECT_EQ(p.color, c.picture.color) << c.line;
    }
}

TEST(ExpectParse, MalformedLinesSayWhatWasExpected) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"expect", "e.script:1: expected 'expect [no|within MS|count N] log|trace TEXT', 'expect "
                   "[no] file NAME [BYTES]', "
                   "'expect screen FILE.png [at X Y W H] [within N]', 'expect pixel X Y #RRGGBB "
                   "[within N]', 'expect wave FILE CHECK' or 'expect pcm FILE RATE CHANNELS BITS "
                   "CHECK'"},
        {"expect log", "e.script:1: expected the text a log line contains after 'log'"},
        {"expect trace   ", "e.script:1: expected the text a trace line contains after 'trace'"},
        {"expect screen OK",
         "e.script:1: expected 'expect screen FILE.png [at X Y W H] [within N]', not 'OK'"},
        {"expect screen a.png at 10 10 900 5",
         "e.script:1: expected the rectangle's width (1 to 790), not '900'"},
        {"expect screen a.png at 10 10", "e.script:1: expected the rectangle's width (1 to 790)"},
        {"expect screen a.png within 256",
         "e.script:1: expected how far a channel may be off (0 to 255), not '256'"},
        {"expect screen a.png please", "e.script:1: expected nothing more after the screen, not "
                                       "'please'"},
        {"expect screen /tmp/a.png", "e.script:1: expected a .png file of the working folder "
                                     "after 'expect screen': '/tmp/a.png' is an absolute path; "
                                     "a file's name is relative to the working folder"},
        {"expect no screen a.png",
         "e.script:1: 'no', 'within MS' and 'count' are for log and trace lines, not the screen"},
        {"expect pixel 800 0 #000000", "e.script:1: expected the pixel's x (0 to 799), not '800'"},
        // A '#' that starts no colour starts a comment.
        {"expect pixel 1 2 #12345", "e.script:1: expected a colour #RRGGBB after 'expect pixel 1 "
                                    "2'"},
        {"expect pixel 1 2 #12345g", "e.script:1: expected a colour #RRGGBB after 'expect pixel "
                                     "1 2'"},
        {"expect pixel 1 2 red", "e.script:1: expected a colour #RRGGBB after 'expect pixel 1 2', "
                                 "not 'red'"},
        {"expect within log x", "e.script:1: expected a number of milliseconds (0 or more) "
                                "after 'expect within', not 'log'"},
        {"expect within -5 log x", "e.script:1: expected a number of milliseconds (0 or more) "
                                   "after 'expect within', not '-5'"},
        // As long as the longest `wait`, and not a millisecond more.
        {"expect within 3600001 log x", "e.script:1: expected at most 3600000 milliseconds (an "
                                        "hour) after 'expect within', not '3600001'"},
        {"expect within 5000000000 log x", "e.script:1: expected at most 3600000 milliseconds "
                                           "(an hour) after 'expect within', not '5000000000'"},
        {"expect within 86400000 log x", "e.script:1: expected at most 3600000 milliseconds (an "
                                         "hour) after 'expect within', not '86400000'"},
        {"expect within 9223372036854775808 trace x",
         "e.script:1: expected a number of milliseconds (0 or more) after 'expect within', not "
         "'9223372036854775808'"},
        {"expect count many log x",
         "e.script:1: expected a number of lines (0 or more) after 'expect count', not 'many'"},
        {"expect no within 5 log x",
         "e.script:1: expected 'expect [no|within MS|count N] log|trace TEXT', 'expect [no] file "
         "NAME [BYTES]', "
         "'expect screen FILE.png [at X Y W H] [within N]', 'expect pixel X Y #RRGGBB "
         "[within N]', 'expect wave FILE CHECK' or 'expect pcm FILE RATE CHANNELS BITS "
         "CHECK', not 'within'"},
        {"expect within 5 file a.wav",
         "e.script:1: 'within' and 'count' are for log and trace lines, not files"},
        {"expect file", "e.script:1: expected 'expect file NAME [BYTES]'"},
        {"expect file a b c", "e.script:1: expected 'expect file NAME [BYTES]'"},
        {"expect no file a.wav 10", "e.script:1: expected 'expect no file NAME'"},
        {"expect file a.wav big",
         "e.script:1: expected the file's size in bytes after 'expect file a.wav', not 'big'"},
        {"expect file /etc/passwd",
         "e.script:1: expected a file of the working folder after 'expect file': '/etc/passwd' "
         "is an absolute path; a file's name is relative to the working folder"},
        {"expect file sub/../../etc/passwd 10",
         "e.script:1: expected a file of the working folder after 'expect file': "
         "'sub/../../etc/passwd' climbs above the working folder with '..'"},
        {"expect no file ..",
         "e.script:1: expected a file of the working folder after 'expect no file': '..' climbs "
         "above the working folder with '..'"},
    };
    for (const auto& c : cases) {
        const auto script = sim::ParseScript(c.line, "e.script");
        EXPECT_EQ(script.error, c.error) << c.line;
        EXPECT_TRUE(script.actions.empty()) << c.line;
    }
}

TEST(MenuPathParse, PathsAsShownOrAsHeldInAnyCaseGiveTheCommand) {
    const struct {
        const char* line;
        std::string_view verb;
        int id;
    } cases[] = {
        {"menu Camera/Start", "menu", IDM_CAMERA_START},
        {"menu camera/&start", "menu", IDM_CAMERA_START},
        {"menu CAMERA/S&TOP", "menu", IDM_CAMERA_STOP},
        {"menu Camera/Brightness", "menu", IDM_CAMERA_BRIGHTNESS},
        {"menu &File/E&xit", "menu", IDM_FILE_EXIT},
        {"menu File/Exit", "menu", IDM_FILE_EXIT},
        {"menu Show/Blend Ratio/Full OSD", "menu", IDM_SHOW_FULL_OSD},
        {"menu show/blend ratio/1/8 osd  # a slash inside an item's text", "menu",
         IDM_SHOW_1_8_OSD},
        {"menu WaveIn/Headset", "menu", IDM_WAVEIN_HEADSET},
        {"menu WaveOut/Headset", "menu", IDM_WAVEOUT_HEADSET},
        {"menu Help/About", "menu", IDM_HELP_ABOUT},
        {"command PM/Power Status", "command", IDM_PM_POWER_STATUS},
        // The id itself, in decimal or hex, as an id is written in any line.
        {"menu 40005", "menu", IDM_CAMERA_START},
        {"command 0x9c45", "command", IDM_CAMERA_START},
    };
    for (const auto& c : cases) {
        const auto script = sim::ParseScript(c.line, "m.script");
        ASSERT_EQ(script.error, "") << c.line;
        ASSERT_EQ(script.actions.size(), 1u) << c.line;
        EXPECT_EQ(script.actions[0].Name(), c.verb) << c.line;
        EXPECT_EQ(script.actions[0].As<sim::IdLine>().id, c.id) << c.line;
    }
}

// The message lists the choices at the deepest menu that matched: the command bar for "Camra", the
// Camera menu for "Begin". "Camera/Start/Now" goes on past a command, so it too gets Camera's
// list, and a path that stops at a submenu gets that submenu's items.
TEST(MenuPathParse, UnknownPathsNameWhatTheMenuHas) {
    const struct {
        const char* line;
        // The lists are spelled out in menu order and without the & marks, so adding, renaming or
        // moving an item in these menus means changing these strings too.
        const char* error;
    } cases[] = {
        {"menu Camera/Begin",
         "m.script:1: no menu command 'Camera/Begin': the menu 'Camera' has Start, Stop, PIP "
         "Start, PIP Stop, Frame rate Control, Special Effects, Mirror, Gamma, Brightness, "
         "Contrast, Saturation, Sharpness, Flick Avoidance"},
        {"menu Camra/Start", "m.script:1: no menu command 'Camra/Start': the command bar's menu "
                             "has File, WaveIn, WaveOut, Audio, Camera, Show, VPSS, Backlight, "
                             "PM, Help"},
        {"menu Show/Blend Ratio", "m.script:1: no menu command 'Show/Blend Ratio': 'Show/Blend "
                                  "Ratio' is a menu, not a command; it has Full Video, 1/8 OSD, "
                                  "2/8 OSD, 3/8 OSD, 4/8 OSD, 5/8 OSD, 6/8 OSD, Full OSD"},
        {"menu Camera/Start/Now",
         "m.script:1: no menu command 'Camera/Start/Now': the menu 'Camera' has Start, Stop, PIP "
         "Start, PIP Stop, Frame rate Control, Special Effects, Mirror, Gamma, Brightness, "
         "Contrast, Saturation, Sharpness, Flick Avoidance"},
        {"menu", "m.script:1: expected 'menu ID' or 'menu MENU/ITEM'"},
        {"command 70000",
         "m.script:1: expected a command id (0 to 65535) after 'command', not '70000'"},
    };
    for (const auto& c : cases) {
        const auto script = sim::ParseScript(c.line, "m.script");
        EXPECT_EQ(script.error, c.error) << c.line;
    }
}

// Takes the paths from the menu table itself, so a new command is covered without a new row. Were
// two commands to share a path, the lookup could give only one id and the other command would fail
// here.
TEST(MenuPathParse, EveryCommandOfTheMenuIsFoundByItsOwnPath) {
    // With an empty table the loop below would check nothing and still pass.
    ASSERT_FALSE(sim::MenuCommands().empty());
    for (const sim::MenuCommand& command : sim::MenuCommands()) {
        // Both spellings of a path have to lead to the same id.
        for (const std::string& path : {command.path, command.heldPath}) {
            // Fresh for each lookup, so the text printed on a failure belongs to this path.
            std::string error;
            EXPECT_EQ(sim::FindMenuCommand(path, error), command.id) << path << ": " << error;
        }
    }
}

} // namespace
