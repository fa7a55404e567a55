// What a new user meets first: --help, and a display that is named but cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/run_program.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvix-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override {
        setenv("DISPLAY", "", 1);
        std::filesystem::remove_all(scratch_);
    }
    std::string scratch_;
};

TEST_F(CommandLine, HelpPrintsEveryOptionAndExitsZero) {
    for (const char* option : {"--help", "-h"}) {
        const auto result = test::RunProgram({kBinary, option}, "", scratch_);
        EXPECT_EQ(result.exitCode, 0) << option;
        EXPECT_EQ(result.standardError, "") << option;
        const std::string out = test::ReadWholeFile(scratch_ + "/stdout.txt");
        EXPECT_TRUE(out.starts_with("usage: quorvix [OPTION...]\n")) << out;
        for (const char* named : {"--script", "--log", "--trace", "--clock", "--headless",
                                  "--scale", "--snapshot-on-exit", "--junit", "--compare",
                                  "--camera", "--audio", "--console", "--help"}) {
            EXPECT_NE(out.find(std::string("  ") + named), std::string::npos) << named;
        }
    }
    // Nothing runs: no trace is written even when one is asked for.
    const auto result =
        test::RunProgram({kBinary, "--trace", scratch_ + "/t.txt", "--help"}, "", scratch_);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(scratch_ + "/t.txt"));
}

TEST_F(CommandLine, ADisplayThatCannotBeOpenedIsNamedAndTheRunGoesOnHeadless) {
    // A display number nobody serves.
    std::string display = ":31999";
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X31999"));
    setenv("DISPLAY", display.c_str(), 1);
    const auto result =
        test::RunProgram({kBinary, "--script", "-", "--log", scratch_ + "/log.txt"},
                         "menu Camera/Start\nwait 1100\nexpect log FrameRate:31\nquit\n", scratch_);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_NE(result.standardError.find("quorvix: no desktop window (the display " + display +
                                        " cannot be opened"),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("); running headless\n"), std::string::npos)
        << result.standardError;
}

} // namespace
