// The simulator as a user runs it: the documented example, repeatability, and bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;
const std::string kSource = QUORVIX_SOURCE_DIR;

class SimulatorRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvix-sim-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    test::ProgramResult Run(const std::vector<std::string>& options, const std::string& input = "") {
        std::vector<std::string> arguments{kBinary};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test::RunProgram(arguments, input, scratch_);
    }
    std::string Path(const std::string& name) const { return scratch_ + "/" + name; }

    std::string scratch_;
};

TEST_F(SimulatorRun, DocumentedExampleGivesTheDocumentedTrace) {
    const auto result = Run({"--script", kSource + "/docs/examples/basics.script", "--trace",
                             Path("trace.txt"), "--log", Path("log.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(test::ReadWholeFile(Path("trace.txt")),
              test::ReadWholeFile(kSource + "/docs/examples/basics.trace"));
}

TEST_F(SimulatorRun, SameScriptGivesByteIdenticalLogAndTrace) {
    for (const char* run : {"1", "2"}) {
        const auto result =
            Run({"--script", kSource + "/docs/examples/demo.script", "--trace",
                 Path(std::string("trace") + run), "--log", Path(std::string("log") + run)});
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
    }
    const std::string trace = test::ReadWholeFile(Path("trace1"));
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(trace, test::ReadWholeFile(Path("trace2")));
    EXPECT_EQ(test::ReadWholeFile(Path("log1")), test::ReadWholeFile(Path("log2")));
}

TEST_F(SimulatorRun, ScriptFromStandardInputRuns) {
    const auto result = Run({"--script", "-", "--trace", Path("trace.txt")}, "wait 40\nquit\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    EXPECT_TRUE(trace.ends_with("\n40 script quit\n")) << trace;
}

TEST_F(SimulatorRun, BadInputStopsBeforeAnythingRunsWithExitCodeTwo) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string input;
        const char* message;
    } cases[] = {
        {"bad line", {"--script", "-"}, "set camera.present 0\nfault nothing 1\n",
         "quorvix: <stdin>:2: unknown service 'nothing'"},
        {"unknown option", {"--speed", "2"}, "", "quorvix: unknown option '--speed'"},
        {"bad clock", {"--clock", "fast"}, "", "quorvix: --clock takes real or sim, not 'fast'"},
        {"missing value", {"--script"}, "", "quorvix: option --script needs a value"},
        {"missing script", {"--script", "/nonexistent/x.script"}, "",
         "quorvix: cannot read script /nonexistent/x.script"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options{"--trace", Path("trace.txt")};
        options.insert(options.end(), c.options.begin(), c.options.end());
        std::filesystem::remove(Path("trace.txt"));
        const auto result = Run(options, c.input);
        EXPECT_EQ(result.exitCode, 2) << c.what;
        EXPECT_EQ(result.standardError.rfind(c.message, 0), 0u)
            << c.what << ": " << result.standardError;
        EXPECT_FALSE(std::filesystem::exists(Path("trace.txt"))) << c.what << ": nothing ran";
    }
}

} // namespace
