// Picture verdicts in runs of the simulator: the screen against a reference made by `snapshot`
// or --renew-references, a rectangle of it, one pixel; a failure names what differs and leaves
// the actual picture and the difference beside the run's outputs, attached to the JUnit report;
// a reference that cannot serve stops the run before it starts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/screen/png_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;
const std::string kPython = QUORVIX_PYTHON;
const std::string kSource = QUORVIX_SOURCE_DIR;

// Video with the PIP, as the tour shows it.
constexpr const char* kVideoWithPip =
    "menu Camera/Start\nwait 1000\nmenu Camera/PIP Start\nwait 1000\n";

class PictureVerdictRun : public test::ScratchFolder {
protected:
    test::ProgramResult RunScript(const std::string& script,
                                  const std::vector<std::string>& options = {}) {
        std::ofstream(Path("p.script"), std::ios::binary) << script;
        std::vector<std::string> arguments{kBinary,    "--headless", "--script",
                                           "p.script", "--log",      "log.txt"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test::RunProgram(arguments, "", scratch_, scratch_);
    }
    host::RgbImage Read(const std::string& name) {
        std::string error;
        auto picture = host::ReadPng(Path(name), error);
        EXPECT_TRUE(picture) << name << ": " << error;
        return picture.value_or(host::RgbImage{});
    }
    void Write(const std::string& name, const host::RgbImage& picture) {
        std::string error;
        ASSERT_TRUE(host::WritePng(Path(name), picture, error)) << error;
    }
};

TEST_F(PictureVerdictRun, TheScreenEqualsItsReferenceAndADifferentBlendFailsWithItsPictures) {
    const auto blend = [](const char* ratio) {
        return std::string(kVideoWithPip) + "menu Show/Blend Ratio/" + ratio + "\nwait 100\n";
    };
    ASSERT_EQ(RunScript(blend("Full OSD") + "snapshot pip.png\n").exitCode, 0);
    // The same run passes against it, whole and for the PIP's corner with a reference of the
    // screen's size.
    const auto same = RunScript(blend("Full OSD") +
                                "expect screen pip.png\nexpect screen pip.png at 0 26 240 180\n");
    EXPECT_EQ(same.exitCode, 0) << same.standardError;
    EXPECT_EQ(same.standardError, "");

    // The OSD blended at another ratio: the command bar differs, and only it.
    const auto blended =
        RunScript(blend("2/8 OSD") + "expect screen pip.png\n", {"--junit", "r.xml"});
    EXPECT_EQ(blended.exitCode, 1);
    EXPECT_TRUE(
        blended.standardError.starts_with("quorvix: p.script:7: the screen differs from pip.png: "))
        << blended.standardError;
    EXPECT_NE(blended.standardError.find(" of 384000 pixels differ, by up to "), std::string::npos)
        << blended.standardError;
    EXPECT_NE(blended.standardError.find("(within 0); see pip.actual.png and pip.diff.png"),
              std::string::npos)
        << blended.standardError;
    const host::RgbImage actual = Read("pip.actual.png");
    const host::RgbImage diff = Read("pip.diff.png");
    EXPECT_EQ(actual.width, 800);
    EXPECT_EQ(diff.height, 480);
    // The differing pixels are marked: the command bar's rows, 26 of them, and nothing below.
    std::size_t marked = 0;
    std::size_t markedBelowTheBar = 0;
    for (std::size_t i = 0; i < diff.pixels.size(); ++i) {
        const bool mark = diff.pixels[i] == 0x00FF0000;
        marked += mark ? 1 : 0;
        markedBelowTheBar += mark && i / 800 >= 26 ? 1 : 0;
    }
    EXPECT_GT(marked, 10000u);
    EXPECT_EQ(markedBelowTheBar, 0u);
    // The report attaches both pictures, by their full paths.
    const std::string report = test::ReadWholeFile(Path("r.xml"));
    EXPECT_NE(report.find("<system-out>[[ATTACHMENT|" + Path("pip.actual.png") + "]]\n" +
                          "[[ATTACHMENT|" + Path("pip.diff.png") + "]]\n</system-out>"),
              std::string::npos)
        << report;
    const auto parsed = test::RunProgram(
        {kPython, kSource + "/tests/simulator/read_junit.py", Path("r.xml")}, "", scratch_);
    EXPECT_EQ(parsed.exitCode, 0) << parsed.standardError;

    // Within a tolerance as large as the difference, it passes.
    const auto tolerant = RunScript(blend("2/8 OSD") + "expect screen pip.png within 255\n");
    EXPECT_EQ(tolerant.exitCode, 0) << tolerant.standardError;
}

TEST_F(PictureVerdictRun, ARectangleIsComparedWithAReferenceOfItsSizeAndAPixelWithItsColour) {
    // --renew-references makes the rectangle's own reference; then it is the check.
    const std::string script =
        std::string(kVideoWithPip) + "expect screen corner.png at 10 30 64 48\n";
    const auto renewed = RunScript(script, {"--renew-references"});
    EXPECT_EQ(renewed.exitCode, 0) << renewed.standardError;
    EXPECT_EQ(renewed.standardError, "quorvix: renewed corner.png\n");
    const host::RgbImage corner = Read("corner.png");
    EXPECT_EQ(corner.width, 64);
    EXPECT_EQ(corner.height, 48);
    EXPECT_EQ(RunScript(script).exitCode, 0);

    // One pixel changed by 10 in its red: found, and allowed within 10.
    host::RgbImage changed = corner;
    changed.pixels[5 * 64 + 7] ^= 0x000A0000;
    Write("corner.png", changed);
    const auto one = RunScript(script);
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_NE(one.standardError.find("the screen at 10 30 64 48 differs from corner.png: 1 of "
                                     "3072 pixels differ"),
              std::string::npos)
        << one.standardError;
    EXPECT_EQ(RunScript(std::string(kVideoWithPip) +
                        "expect screen corner.png at 10 30 64 48 within 10\n")
                  .exitCode,
              0);

    // A pixel of that corner, as the reference has it.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06x", corner.pixels[0] & 0xFFFFFFu);
    EXPECT_EQ(
        RunScript(std::string(kVideoWithPip) + "expect pixel 10 30 " + colour + "\n").exitCode, 0);
    const auto wrong = RunScript(std::string(kVideoWithPip) + "expect pixel 10 30 #fe01fe\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.standardError.find(std::string("pixel 10 30 is ") + colour +
                                       ", expected #fe01fe within 0"),
              std::string::npos)
        << wrong.standardError;
}

// A PNG whose header says `width` x `height`, with no picture after it worth decoding.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    auto word = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        return word(static_cast<std::uint32_t>(data.size())) + body + word(crc);
    };
    const std::string header = word(width) + word(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", std::string("\x78\x9c", 2)) + chunk("IEND", "");
}

TEST_F(PictureVerdictRun, AReferenceThatCannotServeStopsTheRunBeforeItStarts) {
    std::ofstream(Path("text.png")) << "not a picture";
    std::ofstream(Path("huge.png"), std::ios::binary) << PngHeaderOnly(16000, 16000);
    Write("small.png", host::RgbImage{4, 4, std::vector<std::uint32_t>(16, 0)});
    std::filesystem::create_symlink("small.png", Path("link.png"));
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"expect screen none.png", "the reference none.png cannot be read: "},
        {"expect screen text.png", "the reference text.png is no picture of the screen: not a "
                                   "PNG file"},
        {"expect screen huge.png", "the reference huge.png is no picture of the screen: a "
                                   "picture of 16000 x 16000, larger than 800 x 480"},
        {"expect screen small.png", "the reference small.png measures 4 x 4, not 800 x 480"},
        {"expect screen small.png at 0 0 8 8",
         "the reference small.png measures 4 x 4, not 8 x 8 or the screen's 800 x 480"},
        {"expect screen link.png", "the reference link.png cannot be read: "},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Path("log.txt"));
        const auto result = RunScript(std::string("wait 10\n") + c.line + "\n");
        EXPECT_EQ(result.exitCode, 2) << c.line;
        EXPECT_TRUE(
            result.standardError.starts_with(std::string("quorvix: p.script:2: ") + c.message))
            << result.standardError;
        EXPECT_FALSE(std::filesystem::exists(Path("log.txt"))) << c.line << ": nothing ran";
    }
    // A reference that an earlier line of the script writes is not looked at before the run.
    const auto made = RunScript("wait 10\nsnapshot none.png\nexpect screen ./none.png\n");
    EXPECT_EQ(made.exitCode, 0) << made.standardError;
}

} // namespace
