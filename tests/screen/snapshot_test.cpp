// The phone's screens as the program shows them, compared with the reference pictures in
// tests/screen/reference: the main window and its menus, every dialog as the program opens it,
// the message box, video with the PIP, each blend ratio, the colour key and the backlight.
//
// Each group plays one script on the simulator (simulated clock) that takes a snapshot of each
// screen in turn. A pixel matches when each channel is within kChannelTolerance of the
// reference; a screen matches when at most kOffPixelsPerMille of its pixels do not (another
// FreeType build may smooth a few glyph edges differently). With QUORVIX_UPDATE_SNAPSHOTS=1 the
// pictures taken become the references instead (docs/screen.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/screen/png_file.h"
#include "simulator/script.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/script_lines.h"

namespace {

// The tests here run the program as a child process, feed it a script on standard input and look
// at the files, messages and exit code it leaves. The picture tests describe their screens as a
// list; Check turns the list into a single script, plays it once, and hands the names to Compare,
// which reads the pictures back from the scratch folder. Screens in a list share that one run, so
// whatever a screen leaves open or switched on is still there for the next. The remaining tests
// call the script parser directly, or check how a run ends when its script finishes or a line
// fails.
const std::string kBinary = QUORVIX_BINARY;
const std::string kReferences = QUORVIX_SOURCE_DIR "/tests/screen/reference";
const std::string kFailures = QUORVIX_FAILURE_DIR;

// A channel that differs by exactly 16 still matches; 17 makes the pixel count as off.
constexpr int kChannelTolerance = 16;
// At 800 by 480 there are 384,000 pixels, so 384,000 * 2 / 1000 = 768 of them may be off.
constexpr int kOffPixelsPerMille = 2;

// A named screen: the script's lines that lead to it from the screen before, and those that
// leave it again.
struct Screen {
    // Names the PNG in the scratch folder, the reference and the failure pictures alike. Two
    // screens with the same name in one list would overwrite each other's picture before either is
    // compared.
    std::string name;
    std::vector<std::string> to;
    // May stay empty when the next screen builds on this one: dialog-115-frame-rate leaves its
    // dialog open, and dialog-115-frame-rate-end selects in it and then closes it.
    std::vector<std::string> after = {};
};

// Just the exact value "1" switches to updating; an unset variable, an empty one, "0" or "true"
// all leave the tests comparing.
bool Updating() {
    const char* update = std::getenv("QUORVIX_UPDATE_SNAPSHOTS");
    return update != nullptr && std::string(update) == "1";
}

class Snapshots : public test::ScratchFolder {
protected:
    // Plays the screens in order, one snapshot each, and compares every picture.
    void Check(const std::vector<Screen>& screens) {
        std::string script;
        for (const Screen& screen : screens) {
            for (const std::string& line : screen.to) {
                script += line + "\n";
            }
            script += "snapshot " + screen.name + ".png\n";
            for (const std::string& line : screen.after) {
                script += line + "\n";
            }
        }
        script += "quit\n";
        const auto result = test::RunProgram(
            {kBinary, "--script", "-", "--log", scratch_ + "/log.txt"}, script, scratch_, scratch_);
        ASSERT_EQ(result.exitCode, 0) << result.standardError << "\n" << script;
        for (const Screen& screen : screens) {
            Compare(screen.name);
        }
    }

    void Compare(const std::string& name) {
        const std::string taken = scratch_ + "/" + name + ".png";
        const std::string reference = kReferences + "/" + name + ".png";
        // Updating copies the picture without reading or comparing it, so a wrong screen becomes
        // the reference just as easily as a right one. The overwrite option is needed because
        // copy_file otherwise reports an error when the reference already exists.
        if (Updating()) {
            std::filesystem::create_directories(kReferences);
            std::filesystem::copy_file(taken, reference,
                                       std::filesystem::copy_options::overwrite_existing);
            return;
        }
        std::string error;
        const auto actual = host::ReadPng(taken, error);
        ASSERT_TRUE(actual) << name << ": " << error;
        const auto expected = host::ReadPng(reference, error);
        ASSERT_TRUE(expected) << name << ": no reference picture " << reference << " (" << error
                              << "); make it with QUORVIX_UPDATE_SNAPSHOTS=1";
        // The loop below uses one index for both pixel arrays, so the sizes must agree before it
        // starts; a picture of another size ends the comparison here.
        ASSERT_EQ(actual->width, expected->width) << name;
        ASSERT_EQ(actual->height, expected->height) << name;
        // The copy supplies the size; the loop then replaces each pixel. Shifting a matching pixel
        // right by 2 quarters its channels, and the mask 0x3F3F3F removes the bits that slid in
        // from the neighbouring channel, so white 0xFFFFFF becomes 0x3F3F3F.
        host::RgbImage difference = *actual;
        std::size_t off = 0;
        for (std::size_t i = 0; i < actual->pixels.size(); ++i) {
            int worst = 0;
            // The shifts 0, 8 and 16 pick the three colour bytes; the top byte is ignored. The
            // largest difference decides, not the sum: 0x102030 against 0x102041 gives 0, 0 and
            // 17, so worst is 17 and the pixel is off.
            for (int shift = 0; shift <= 16; shift += 8) {
                const int a = static_cast<int>((actual->pixels[i] >> shift) & 0xFF);
                const int e = static_cast<int>((expected->pixels[i] >> shift) & 0xFF);
                worst = std::max(worst, std::abs(a - e));
            }
            // The difference picture: the screen faded, the pixels that are off in red.
            difference.pixels[i] =
                worst > kChannelTolerance ? 0x00FF0000 : (actual->pixels[i] >> 2) & 0x003F3F3F;
            off += worst > kChannelTolerance ? 1 : 0;
        }
        // Multiplying before dividing keeps the precision, and the division rounds down: a picture
        // of fewer than 500 pixels allows none to be off.
        const std::size_t allowed = actual->pixels.size() * kOffPixelsPerMille / 1000;
        // Exactly the allowed number still passes. Above it, the picture as taken and the
        // difference picture are put in the failure folder under the screen's name, replacing
        // those of an earlier run.
        if (off > allowed) {
            std::filesystem::create_directories(kFailures);
            const std::string got = kFailures + "/" + name + ".png";
            const std::string diff = kFailures + "/" + name + ".diff.png";
            std::filesystem::copy_file(taken, got,
                                       std::filesystem::copy_options::overwrite_existing);
            host::WritePng(diff, difference, error);
            ADD_FAILURE() << name << ": " << off << " pixels differ from " << reference
                          << " (at most " << allowed << " may); got " << got << ", differences in "
                          << diff;
        }
    }
};

// The first screen has no lines, so it shows the window as it starts. The leaving lines close
// whatever was pulled down; Blend Ratio is a menu inside Show and therefore needs two escapes.
TEST_F(Snapshots, MainWindowAndItsMenus) {
    Check({
        {"main-window", {}},
        {"menu-camera", {"pulldown Camera", "key down", "key down"}, {"key escape"}},
        {"menu-show-blend-ratio",
         {"pulldown Show", "pulldown Blend Ratio", "key down"},
         {"key escape", "key escape"}},
        {"menu-help", {"pulldown &Help"}, {"key escape"}},
    });
}

// The number in a dialog's picture name is the dialog's own number. Some entries change controls
// before the picture is taken, such as typing 300 into the red field of the colour key. Apart from
// the frame rate pair, each entry closes what it opened, so that the next command starts from the
// main window.
TEST_F(Snapshots, EveryDialogAsTheProgramOpensIt) {
    Check({
        {"dialog-103-about", {"key alt+/"}, {"ok"}},
        {"dialog-104-backlight-level", {test::Menu(IDM_BACKLIGHT_LEVEL)}, {"close"}},
        {"dialog-105-audio-in-volume", {test::Menu(IDM_WAVEIN_VOLUME)}, {"close"}},
        {"dialog-106-audio-out-volume", {test::Menu(IDM_WAVEOUT_VOLUME)}, {"close"}},
        {"dialog-107-mirror", {test::Menu(IDM_CAMERA_MIRROR)}, {"close"}},
        {"dialog-108-special-effect", {test::Menu(IDM_CAMERA_SPECIAL_EFFECTS)}, {"close"}},
        {"dialog-109-gamma", {test::Menu(IDM_CAMERA_GAMMA)}, {"close"}},
        {"dialog-110-contrast", {test::Menu(IDM_CAMERA_CONTRAST)}, {"close"}},
        {"dialog-111-saturation", {test::Menu(IDM_CAMERA_SATURATION)}, {"close"}},
        {"dialog-112-brightness",
         {test::Menu(IDM_CAMERA_BRIGHTNESS), test::Arrow(IDC_BRIGHTNESS_TARGET_SCROLLBAR, "right"),
          test::Drag(IDC_STABILITY_SCROLLBAR, {20})},
         {"close"}},
        {"dialog-113-sharpness", {test::Menu(IDM_CAMERA_SHARPNESS)}, {"close"}},
        {"dialog-114-color-key",
         {test::Menu(IDM_SHOW_COLOR_KEY), test::Type(IDC_COLOR_KEY_RED, "300")},
         {"close"}},
        {"dialog-115-frame-rate", {test::Menu(IDM_CAMERA_FRAME_RATE)}},
        {"dialog-115-frame-rate-end", {test::Select(IDC_FRAME_RATE_LIST, 30)}, {"close"}},
        {"msgbox-power", {test::Menu(IDM_PM_POWER_STATUS)}, {"ok"}},
    });
}

// The camera and the PIP are started by the first screen and not stopped by a later one, so
// video-pip must stay first: the other pictures depend on the video it leaves running.
TEST_F(Snapshots, VideoWithPipBlendedColourKeyedAndDimmed) {
    std::vector<Screen> screens = {
        {"video-pip",
         {test::Menu(IDM_CAMERA_START), "wait 500", test::Menu(IDM_CAMERA_PIP_START), "wait 500"}},
    };
    // The commands 40047 to 40054 select the ratios 0 to 7, so ratio 3 is sent as "menu 40050".
    // The submenu is then opened to show the mark next to the video. Nothing resets the ratio
    // afterwards, so 7 is still set when the loop ends.
    for (int ratio = 0; ratio < 8; ++ratio) {
        screens.push_back(
            {"blend-ratio-" + std::to_string(ratio),
             {"menu " + std::to_string(40047 + ratio), "pulldown Show", "pulldown Blend Ratio"},
             {"key escape", "key escape"}});
    }
    screens.push_back(
        {"video-dialog",
         {test::Menu(IDM_SHOW_4_8_OSD), test::Menu(IDM_CAMERA_SATURATION), "wait 100"},
         {"close"}});
    // Transparency on: the colour key dialog's background is the key's colour.
    screens.push_back({"video-color-key-transparent",
                       {test::Menu(IDM_SHOW_TRANSPARENT), test::Menu(IDM_SHOW_COLOR_KEY)},
                       {"close", test::Menu(IDM_SHOW_TRANSPARENT)}});
    // The setting is switched back by the opposite command after the picture; otherwise the VPSS
    // screen that follows would be taken with the backlight off.
    screens.push_back(
        {"video-backlight-off", {test::Menu(IDM_BACKLIGHT_OFF)}, {test::Menu(IDM_BACKLIGHT_ON)}});
    screens.push_back({"video-vpss-off", {test::Menu(IDM_VPSS_OFF)}, {test::Menu(IDM_VPSS_ON)}});
    Check(screens);
}

TEST(SnapshotVerbs, ParseAndRefuseWhatCannotBeAPicture) {
    const auto good = sim::ParseScript("pulldown Blend  Ratio\nsnapshot out/screen.png\n", "s");
    ASSERT_EQ(good.error, "");
    ASSERT_EQ(good.actions.size(), 2u);
    EXPECT_EQ(good.actions[0].Name(), "pulldown");
    EXPECT_EQ(good.actions[0].As<sim::TextLine>().text, "Blend Ratio");
    EXPECT_EQ(good.actions[1].Name(), "snapshot");
    EXPECT_EQ(good.actions[1].As<sim::SnapshotLine>().file, "out/screen.png");
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"pulldown", "s:1: expected 'pulldown TITLE'"},
        {"snapshot", "s:1: expected 'snapshot FILE.png'"},
        {"snapshot a.png b.png", "s:1: expected 'snapshot FILE.png'"},
        {"snapshot screen.jpg", "s:1: expected a .png file after 'snapshot', not 'screen.jpg'"},
        {"snapshot /abs/x.png", "s:1: expected a .png file of the working folder after "
                                "'snapshot': '/abs/x.png' is an absolute path; a file's name is "
                                "relative to the working folder"},
        {"snapshot ../up.png", "s:1: expected a .png file of the working folder after "
                               "'snapshot': '../up.png' climbs above the working folder with '..'"},
        {"snapshot out/./../../up.png",
         "s:1: expected a .png file of the working folder after 'snapshot': "
         "'out/./../../up.png' climbs above the working folder with '..'"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(sim::ParseScript(c.text, "s").error, c.error);
    }
}

class SnapshotRuns : public test::ScratchFolder {};

TEST_F(SnapshotRuns, TheScreenIsWrittenAtTheEndAndAFailedSnapshotStopsTheScript) {
    const std::string atEnd = scratch_ + "/end.png";
    auto result = test::RunProgram(
        {kBinary, "--script", "-", "--snapshot-on-exit", atEnd, "--trace", scratch_ + "/trace.txt"},
        "pulldown Camera\nwait 10\n", scratch_);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    std::string error;
    const auto picture = host::ReadPng(atEnd, error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 800);
    EXPECT_EQ(picture->height, 480);
    EXPECT_NE(test::ReadWholeFile(scratch_ + "/trace.txt").find("0 script pulldown \"Camera\"\n"),
              std::string::npos);

    result =
        test::RunProgram({kBinary, "--script", "-"},
                         "wait 10\nsnapshot nonexistent/folder/x.png\nquit\n", scratch_, scratch_);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.standardError.find("quorvix: <stdin>:2: cannot write the snapshot "
                                        "nonexistent/folder/x.png: No such file or directory"),
              std::string::npos)
        << result.standardError;

    result = test::RunProgram({kBinary, "--script", "-"}, "pulldown Tools\n", scratch_);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.standardError.find("quorvix: <stdin>:1: the menu has no title \"Tools\""),
              std::string::npos)
        << result.standardError;
}

// A snapshot is a file of the working folder, as the program's are: a name that leaves the
// folder is refused before the run, and a link or a folder under the name stops the script
// when the line comes, the file outside untouched. A hard-linked name gets a picture of its own.
TEST_F(SnapshotRuns, SnapshotsStayInTheWorkingFolder) {
    const std::string work = Path("work");
    std::filesystem::create_directories(work + "/dir.png");
    std::ofstream(Path("outside.png")) << "keep";
    std::filesystem::create_symlink(Path("outside.png"), work + "/link.png");
    std::filesystem::create_symlink(Path("gone.png"), work + "/dangling.png");
    std::filesystem::create_directory_symlink(scratch_, work + "/up");
    std::filesystem::create_hard_link(Path("outside.png"), work + "/hard.png");
    const std::string linkReason = "it is, or its path goes through, a symbolic link, and the "
                                   "working folder's files are never reached through links";
    const struct {
        const char* name;
        int exitCode;
        std::string message; // in standard error after "quorvix: <stdin>:2: "
    } cases[] = {
        {"../up.png", 2,
         "expected a .png file of the working folder after 'snapshot': '../up.png' climbs above "
         "the working folder with '..'"},
        {"/abs/x.png", 2,
         "expected a .png file of the working folder after 'snapshot': '/abs/x.png' is an "
         "absolute path; a file's name is relative to the working folder"},
        {"link.png", 2, "cannot write the snapshot link.png: " + linkReason},
        {"dangling.png", 2, "cannot write the snapshot dangling.png: " + linkReason},
        {"up/outside.png", 2, "cannot write the snapshot up/outside.png: " + linkReason},
        {"dir.png", 2, "cannot write the snapshot dir.png: it is a folder"},
        {"hard.png", 0, ""},
    };
    for (const auto& c : cases) {
        const auto result = test::RunProgram(
            {kBinary, "--script", "-"}, std::string("wait 10\nsnapshot ") + c.name + "\nquit\n",
            scratch_, work);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.standardError;
        if (c.exitCode != 0) {
            EXPECT_EQ(result.standardError, "quorvix: <stdin>:2: " + c.message + "\n") << c.name;
        }
        EXPECT_TRUE(test::ReadWholeFile(Path("outside.png")) == "keep")
            << c.name << ": the file outside was written";
    }
    EXPECT_FALSE(std::filesystem::exists(Path("gone.png")));
    EXPECT_FALSE(std::filesystem::exists(Path("up.png")));
    EXPECT_EQ(std::filesystem::hard_link_count(work + "/hard.png"), 1u);
    std::string error;
    EXPECT_TRUE(host::ReadPng(work + "/hard.png", error)) << error;
}

// The shell changes into the scratch folder first, so the relative file names in the tour script
// and the log land there. With exec the program takes the shell's place, and the exit code is its
// own. The single quotes allow spaces in the paths, but not a single quote.
TEST_F(SnapshotRuns, TheTourLeavesAPictureOfEachStepAndTheRecording) {
    const auto result =
        test::RunProgram({"/bin/sh", "-c",
                          "cd '" + scratch_ + "' && exec '" + kBinary + "' --headless --script '" +
                              QUORVIX_SOURCE_DIR "/docs/examples/tour.script' --log log.txt"},
                         "", scratch_);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    // These pictures just have to exist and be readable; they are not compared with references.
    // The check is not fatal, so one missing picture does not hide the others.
    for (const char* picture :
         {"01-main-window.png", "02-camera-menu.png", "03-video-with-pip.png",
          "04-brightness-dialog.png", "05-sliders-moved.png", "06-after-recording.png"}) {
        std::string error;
        EXPECT_TRUE(host::ReadPng(scratch_ + "/" + picture, error)) << picture << ": " << error;
    }
    // Five seconds of 16-bit stereo at 44,100 Hz after a header with the 18-byte format record.
    EXPECT_EQ(std::filesystem::file_size(scratch_ + "/wavrec.wav"), 46u + 882000u);
    EXPECT_NE(test::ReadWholeFile(scratch_ + "/log.txt").find("PipVideo successful"),
              std::string::npos);
}

// A new overlay's memory is black until the program's frames reach the screen: the first is
// written into the buffer on screen and its flip shows the other, unwritten one, so two frame
// periods pass after Start (and after PIP Start, for the PIP) before a frame shows.
TEST_F(SnapshotRuns, ANewOverlayShowsBlackUntilItsFirstFrameIsOnScreen) {
    const auto result = test::RunProgram(
        {kBinary, "--script", "-"},
        "wait 100\n" + test::Menu(IDM_CAMERA_START) +
            "\nsnapshot start.png\nwait 40\nsnapshot first-flip.png\nwait 500\n" +
            test::Menu(IDM_CAMERA_PIP_START) +
            "\nsnapshot pip-start.png\nwait 40\nsnapshot pip-first-flip.png\nquit\n",
        scratch_, scratch_);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    auto pixel = [&](const std::string& name, int x, int y) -> std::uint32_t {
        std::string error;
        const auto picture = host::ReadPng(scratch_ + "/" + name, error);
        EXPECT_TRUE(picture) << name << ": " << error;
        return picture ? picture->pixels[static_cast<std::size_t>(y) * 800 + x] : 0xFFFFFFFFu;
    };
    constexpr int kMainX = 400, kMainY = 300; // main video under the main window's background
    constexpr int kPipX = 90, kPipY = 90;     // inside the PIP, below the command bar
    EXPECT_EQ(pixel("start.png", kMainX, kMainY), 0x00000000u);
    EXPECT_EQ(pixel("first-flip.png", kMainX, kMainY), 0x00000000u);
    EXPECT_NE(pixel("pip-start.png", kMainX, kMainY), 0x00000000u); // the camera's frames by now
    EXPECT_EQ(pixel("pip-start.png", kPipX, kPipY), 0x00000000u);
    EXPECT_EQ(pixel("pip-first-flip.png", kPipX, kPipY), 0x00000000u);
}

} // namespace
