// The files a run names on its command line: an output that is another of the run's files is
// refused before anything runs, the golden trace is taken as it is at the start, the report's
// path is checked at the start and a late failure to write it is lost output, and an option
// is given once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// Starts the simulator as a separate process with different file options and judges it by its exit
// code, its standard error and the files left on disk. The fixture writes a short script into a
// scratch folder and makes that the working directory, so the bare file names in the tests' own
// calls resolve there. The tests tell four endings apart: 0 for a run that passes, 1 for a trace
// that differs, 2 for a command line refused before anything runs, and 3 for an output lost along
// the way. Where a refusal is expected, the tests also look for files that should be absent or
// unchanged.
const std::string kBinary = QUORVIX_BINARY;

// A short run with a few trace records and log lines.
constexpr const char* kScript = "menu Camera/Start\nwait 200\nmenu Camera/Stop\nwait 50\n";

// The working directory belongs to the whole process, so SetUp saves the old one and TearDown
// restores it before the base class tears down, which then does not run from inside the scratch
// folder.
class RunFiles : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a run reads it.
        std::ofstream("s.script", std::ios::binary) << kScript;
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        ScratchFolder::TearDown();
    }
    // Runs the simulator in the scratch folder, under a time limit so that a run that blocks
    // fails instead of hanging the suite.
    test::ProgramResult Run(const std::vector<std::string>& options, const std::string& in = "") {
        // On expiry `timeout` exits with 124, which no test here expects, so a blocked run shows
        // up as a wrong exit code.
        std::vector<std::string> arguments{"/usr/bin/timeout", "20", kBinary, "--headless"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test::RunProgram(arguments, in, scratch_);
    }
    // A golden trace of kScript, made by a run.
    void MakeGolden(const std::string& name) {
        // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on
        // without a usable golden trace.
        ASSERT_EQ(Run({"--script", "s.script", "--trace", name}).exitCode, 0);
    }

    std::filesystem::path previous_;
};

TEST_F(RunFiles, AnOutputThatIsAnotherFileOfTheRunIsRefusedAndNothingIsWritten) {
    MakeGolden("g.trace");
    const std::string golden = test::ReadWholeFile("g.trace");
    // With an empty golden trace, the later check that it is unchanged could not notice a run that
    // truncated it.
    ASSERT_FALSE(golden.empty());
    // Neither link can be matched by comparing names, and resolving paths does not expose the hard
    // link: only the identity of the file behind the name does.
    std::filesystem::create_symlink("g.trace", "link.trace");
    std::filesystem::create_hard_link("g.trace", "hard.trace");
    std::ofstream("s.png") << "not yet a picture";
    // Each message is only the start of what is expected, so some cases leave out the file names
    // in brackets. The out.txt cases name a file that does not exist yet, so "out.txt" and
    // "./out.txt" must be matched as paths. The last case shows that the message does not follow
    // the order of the command line: --trace is named first though given second.
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"--trace", "g.trace", "--compare", "g.trace"},
         "--trace and --compare name the same file (g.trace)"},
        {{"--trace", "./g.trace", "--compare", scratch_ + "/g.trace"},
         "--trace and --compare name the same file"},
        {{"--trace", "link.trace", "--compare", "g.trace"},
         "--trace and --compare name the same file (link.trace and g.trace)"},
        {{"--trace", "hard.trace", "--compare", "g.trace"},
         "--trace and --compare name the same file (hard.trace and g.trace)"},
        {{"--junit", "g.trace", "--compare", "g.trace"},
         "--junit and --compare name the same file"},
        {{"--log", "out.txt", "--trace", "out.txt"}, "--log and --trace name the same file"},
        {{"--log", "out.txt", "--trace", "./out.txt", "--junit", "out.txt"},
         "--log and --trace name the same file"},
        {{"--log", "s.script"}, "--log and --script name the same file (s.script)"},
        {{"--snapshot-on-exit", "s.png", "--trace", "s.png"},
         "--trace and --snapshot-on-exit name the same file (s.png)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options{"--script", "s.script"};
        // The script is given in every case, which is what makes `--log s.script` a clash.
        options.insert(options.end(), c.options.begin(), c.options.end());
        const auto result = Run(options);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_TRUE(result.standardError.starts_with(std::string("quorvix: ") + c.message))
            << result.standardError;
        EXPECT_EQ(test::ReadWholeFile("g.trace"), golden) << c.message;
        EXPECT_EQ(test::ReadWholeFile("s.script"), kScript) << c.message;
        EXPECT_EQ(test::ReadWholeFile("s.png"), "not yet a picture") << c.message;
        // Opening an output before the clash is found would already create this file.
        EXPECT_FALSE(std::filesystem::exists("out.txt")) << c.message;
    }
    // Devices are no files to clash on: both outputs may be thrown away.
    const auto discarded = Run({"--script", "s.script", "--log", "/dev/null", "--trace",
                                "/dev/null", "--compare", "g.trace"});
    // Passing also shows that the trace is still compared with the golden one when its written
    // copy is discarded.
    EXPECT_EQ(discarded.exitCode, 0) << discarded.standardError;
}

TEST_F(RunFiles, TheGoldenTraceMustBeARegularFileAndIsComparedByteForByte) {
    // Opening a FIFO for reading blocks until a writer comes, and none does here; a run that
    // simply opened it would hit the time limit instead of exiting with 2.
    ASSERT_EQ(::mkfifo("fifo.trace", 0644), 0);
    const auto fifo = Run({"--script", "s.script", "--compare", "fifo.trace", "--log", "l.txt"});
    EXPECT_EQ(fifo.exitCode, 2);
    EXPECT_EQ(fifo.standardError,
              "quorvix: cannot read the golden trace fifo.trace: not a regular file\n");
    EXPECT_FALSE(std::filesystem::exists("l.txt")) << "nothing ran";

    // The same records with CRLF line ends differ, and the message says why.
    MakeGolden("g.trace");
    std::ifstream lf("g.trace");
    std::ofstream crlf("crlf.trace", std::ios::binary);
    // getline drops the line feed, so each record is written back with only its line end changed.
    // Every line then differs, and as they are all adjacent the message counts one stretch.
    for (std::string line; std::getline(lf, line);) {
        crlf << line << "\r\n";
    }
    // This stream lives until the test ends, so without the close its buffered tail might not be
    // on disk when the run reads the file.
    crlf.close();
    const auto result = Run({"--script", "s.script", "--compare", "crlf.trace", "--log", "l.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.starts_with(
        "quorvix: the trace differs from crlf.trace: 1 stretch differs: "))
        << result.standardError;
    EXPECT_NE(result.standardError.find("crlf.trace ends its lines with a carriage return and a "
                                        "line feed (CRLF)"),
              std::string::npos)
        << result.standardError;
}

TEST_F(RunFiles, AReportThatCannotBeWrittenIsRefusedAtTheStartOrLostAtTheEnd) {
    std::filesystem::create_directory("folder.xml");
    const struct {
        const char* report;
        const char* reason;
    } refused[] = {
        {"none/r.xml", "No such file or directory"},
        {"folder.xml", "Is a directory"},
        {"", "No such file or directory"},
    };
    // The empty path is reported like the others, with nothing between the words and the colon:
    // "cannot write the report : No such file or directory".
    for (const auto& c : refused) {
        const auto result = Run({"--script", "s.script", "--junit", c.report, "--log", "l.txt"});
        EXPECT_EQ(result.exitCode, 2) << c.report;
        EXPECT_EQ(result.standardError, std::string("quorvix: cannot write the report ") +
                                            c.report + ": " + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists("l.txt")) << c.report << ": nothing ran";
    }
    // Checked at the start, lost at the end: as for the log and the trace.
    const auto full = Run({"--script", "s.script", "--junit", "/dev/full", "--log", "l.txt"});
    // /dev/full opens normally and fails only when written to, so it passes the check at the start
    // and the loss appears after the run.
    EXPECT_EQ(full.exitCode, 3);
    EXPECT_EQ(full.standardError,
              "quorvix: cannot write the report /dev/full: No space left on device\n");
    EXPECT_TRUE(std::filesystem::exists("l.txt")) << "the run ran";
}

TEST_F(RunFiles, AFailedExpectationWithTheTraceLostStillExitsThree) {
    std::ofstream("e.script") << kScript << "expect log never written\n";
    const auto result = Run({"--script", "e.script", "--trace", "/dev/full"});
    // The failed expectation and the lost trace are both reported, but the exit code is that of
    // the lost output.
    EXPECT_EQ(result.exitCode, 3) << result.standardError;
    EXPECT_NE(result.standardError.find("e.script:5: expected a log line"), std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("cannot write the trace /dev/full"), std::string::npos)
        << result.standardError;
}

TEST_F(RunFiles, AnOptionIsGivenOnceAndItsValueMayFollowAnEqualsSign) {
    for (const char* option : {"--trace", "--log", "--camera", "--junit", "--audio"}) {
        // Each value suits its option, so the refusal can only be for the repetition; giving the
        // same value twice does not excuse it.
        const std::string value = std::string(option) == "--camera"  ? "pattern"
                                  : std::string(option) == "--audio" ? "sim"
                                                                     : "x.txt";
        const auto result = Run({"--script", "s.script", option, value, option, value});
        EXPECT_EQ(result.exitCode, 2) << option;
        EXPECT_TRUE(result.standardError.starts_with("quorvix: option " + std::string(option) +
                                                     " given twice\n"))
            << result.standardError;
    }
    const auto equals = Run({"--script=s.script", "--trace=t.txt", "--clock=sim"});
    EXPECT_EQ(equals.exitCode, 0) << equals.standardError;
    // Finding records in t.txt shows that the text after the equals sign was taken as the file
    // name.
    EXPECT_NE(test::ReadWholeFile("t.txt").find("script menu"), std::string::npos);
    const auto flag = Run({"--script", "s.script", "--headless=1"});
    EXPECT_EQ(flag.exitCode, 2);
    EXPECT_TRUE(flag.standardError.starts_with("quorvix: option --headless takes no value\n"))
        << flag.standardError;
}

TEST_F(RunFiles, TheRestartsOwnScriptOptionIsRefusedFromAUserAndDeletesNothing) {
    std::ofstream("precious.txt") << "keep me";
    // A file name and plain numbers are refused alike, so the refusal does not depend on what the
    // value looks like.
    for (const char* value : {"precious.txt", "0", "3"}) {
        const auto result = Run({"--restart-script", value});
        EXPECT_EQ(result.exitCode, 2) << value;
        EXPECT_TRUE(result.standardError.starts_with(
            "quorvix: --restart-script is the simulator's own, given by its restart\n"))
            << result.standardError;
    }
    EXPECT_EQ(test::ReadWholeFile("precious.txt"), "keep me");
}

} // namespace
