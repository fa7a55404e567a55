// What the console reads back, on its standard output: `state`'s records, `get`'s settings,
// `ids`' controls and the path a `snapshot` wrote. Headless on the simulated clock, through a
// file as standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/drivers/device_registry.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;

class ConsoleReadBack : public test::ScratchFolder {
protected:
    // The typed lines `input` at a console in the scratch folder; standard output in `out_`.
    test::ProgramResult Type(const std::string& input) {
        auto result = test::RunProgram({kBinary, "--console", "--headless", "--clock", "sim",
                                        "--log", Path("log.txt"), "--trace", Path("trace.txt")},
                                       input, scratch_, scratch_);
        out_ = test::ReadWholeFile(Path("stdout.txt"));
        return result;
    }
    // The trace's records whose text starts with `start`, without their times, a line each.
    std::string TraceRecords(const std::string& start) const {
        std::string records;
        const std::string trace = test::ReadWholeFile(Path("trace.txt"));
        for (std::size_t at = 0; at < trace.size();) {
            const std::size_t end = trace.find('\n', at);
            const std::string line = trace.substr(at, end - at);
            const std::size_t text = line.find(' ') + 1;
            if (line.compare(text, start.size(), start) == 0) {
                records += line.substr(text) + "\n";
            }
            at = end == std::string::npos ? trace.size() : end + 1;
        }
        return records;
    }

    std::string out_;
};

TEST_F(ConsoleReadBack, StatePrintsTheRecordsItWritesToTheTrace) {
    const auto result = Type("menu Camera/Mirror\nstate\nclose\nstate\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // Both looks, in order: the dialog with its buttons, then none.
    const std::string records = TraceRecords("state ");
    EXPECT_NE(records.find("state dialog 107 \"Image Mirror\""), std::string::npos) << records;
    EXPECT_NE(records.find("state control 1002 BUTTON \"Morror Row\"\n"), std::string::npos);
    EXPECT_NE(records.find("state dialog none\n"), std::string::npos);
    EXPECT_EQ(out_, records);
}

TEST_F(ConsoleReadBack, GetPrintsASettingOrEveryOneOfADeviceAsSetNamesThem) {
    const auto result = Type("get camera.gamma\nset camera.gamma 2\nget camera.gamma\n"
                             "set audio.tone_hz 440\nget audio\nget audio.nope\nget modem\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // What the driver holds now, before and after the `set`.
    EXPECT_TRUE(out_.starts_with("camera.gamma 0\ncamera.gamma 2\n")) << out_;
    // The whole device: every setting `set` takes, in the driver's order, one a line.
    std::string names;
    std::string wanted;
    for (const auto& entry : host::DeviceRegistry::Instance().FindSettings("audio")->Entries()) {
        wanted += "audio." + entry.name + "\n";
    }
    for (std::size_t at = out_.find("audio."); at < out_.size(); at = out_.find('\n', at) + 1) {
        names += out_.substr(at, out_.find(' ', at) - at) + "\n";
    }
    EXPECT_EQ(names, wanted);
    EXPECT_NE(out_.find("\naudio.tone_hz 440\n"), std::string::npos) << out_;
    // Names that are no setting say so, as `set`'s do.
    EXPECT_NE(result.standardError.find("<console>:6: unknown setting 'audio.nope'; audio has "),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("<console>:7: unknown device 'modem'; expected one of "),
              std::string::npos);
    // Reading back writes nothing to the trace.
    EXPECT_EQ(TraceRecords("script get"), "");
}

TEST_F(ConsoleReadBack, GetInAScriptPrintsOnStandardOutputAndIsNoLineForTheVerdict) {
    // The second expect looks at the same stretch as the first: the get between them is no line.
    const auto result = test::RunProgram(
        {kBinary, "--headless", "--script", "-", "--log", Path("log.txt")},
        "menu Camera/Start\nwait 1100\nexpect log FrameRate:31\nget camera.frame_rate\n"
        "expect log FrameRate:31\n",
        scratch_, scratch_);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(test::ReadWholeFile(Path("stdout.txt")), "camera.frame_rate 30\n");
}

TEST_F(ConsoleReadBack, IdsListsTheControlsOfTheDialogInFrontByTheirResourceNames) {
    const auto result = Type("ids\nmenu Camera/Brightness\nclick 1014\nids\nclose\n"
                             "menu Camera/Frame rate Control\nselect 1019 3\nids\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // Id, name, kind, text and state, one control a line, in the dialog's order.
    const std::string brightness =
        "dialog 112 IDD_EXPOSURE \"Brightness\"\n"
        "1014 IDC_AUTO_EXPOSURE check box \"Enable Auto Exposure\" checked focused\n"
        "65535 IDC_STATIC static \"Brightness Target:\"\n"
        "65535 IDC_STATIC static \"Stability:\"\n"
        "1015 IDC_BRIGHTNESS_DEFAULT push button \"Default\"\n"
        "1016 IDC_STABILITY_DEFAULT push button \"Default\"\n"
        "65535 IDC_STATIC static \"Notice: Brightness can only be adjusted when auto exposure is "
        "enabled.\"\n"
        "165 IDC_BRIGHTNESS_TARGET_SCROLLBAR scroll bar \"\" position 0 range 0..200\n"
        "181 IDC_BRIGHTNESS_TARGET_LABEL static \"0\"\n"
        "166 IDC_STABILITY_SCROLLBAR scroll bar \"\" position 0 range 0..31\n"
        "182 IDC_STABILITY_LABEL static \"0\"\n";
    // 1019 is IDC_COLOR_KEY_BLUE in another dialog: here it is the frame rate list.
    const std::string frameRate =
        "dialog 115 IDD_FRAME_RATE \"Frame rate control\"\n"
        "1019 IDC_FRAME_RATE_LIST list box \"\" entries 31 selected 3 \"3 fps\" focused\n"
        "1 IDOK push button \"OK\"\n";
    EXPECT_EQ(out_, "dialog none (the main window is in front, with its menu: "
                    "docs/menus_and_dialogs.md)\n" +
                        brightness + frameRate);
    EXPECT_EQ(TraceRecords("script ids"), "");
}

TEST_F(ConsoleReadBack, SnapshotPrintsThePathItWrote) {
    std::filesystem::create_directory(Path("shots"));
    const auto result = Type("snapshot shots/first.png\nsnapshot ../above.png\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_TRUE(std::filesystem::exists(Path("shots/first.png")));
    // The path of the file written, and nothing for the line refused.
    EXPECT_EQ(out_,
              "snapshot " + std::filesystem::canonical(Path("shots")).string() + "/first.png\n");
}

} // namespace
