// Scripts as tests: the exit codes and messages of passing and failing expectations, the JUnit
// report read back by an XML parser, and the comparison with a golden trace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// Runs the built program as a child process on small scripts and judges it from outside, by its
// exit code, its standard error and the files it leaves. RunScript does this for every test: it
// writes the script into the scratch folder, makes that the working folder and starts the program
// there. Exit code 0 stands for a run whose expectations held, 1 for a failed or unchecked
// expectation or a differing trace, and 2 for a script or golden trace that was refused. Messages
// name script lines, so the line counts of the script pieces put together here matter.
const std::string kBinary = QUORVIX_BINARY;
const std::string kSource = QUORVIX_SOURCE_DIR;
const std::string kPython = QUORVIX_PYTHON;

class VerdictRun : public test::ScratchFolder {
protected:
    // Runs `script` (written to s.script) in the scratch folder with the extra options.
    test::ProgramResult RunScript(const std::string& script,
                                  const std::vector<std::string>& options = {}) {
        // The stream is a temporary that closes at the end of this statement, so the whole script
        // is on disk before the program opens it.
        std::ofstream(Path("s.script"), std::ios::binary) << script;
        // Names the script and the log relative to the working folder, which is why the messages
        // expected below begin with plain "s.script:".
        std::vector<std::string> arguments{kBinary, "--script", "s.script", "--log", "log.txt"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto previous = std::filesystem::current_path();
        // The child inherits the working folder, and `expect file` looks there. The setting
        // belongs to the whole test process, so the previous folder is put back after the run.
        std::filesystem::current_path(scratch_);
        auto result = test::RunProgram(arguments, "", scratch_);
        std::filesystem::current_path(previous);
        return result;
    }
};

// The start of video: the camera opens, and the video thread reports its frame rate.
constexpr const char* kVideo = "menu Camera/Start\nwait 2100\n";

TEST_F(VerdictRun, PassingExpectationsExitZeroAndSayNothing) {
    const char* scripts[] = {
        "expect log FrameRate:30\nexpect trace open \"CAM1:\"\nexpect no log error\n",
        "expect count 2 log FrameRate:\nexpect count 0 trace fault\n",
        "expect log FrameRate:30\nmenu Camera/Stop\nwait 100\nexpect log DeInit_Camera\n"
        "expect no log FrameRate\n",
        "menu Camera/Stop\nwait 100\nexpect within 500 log FrameRate:30\n",
    };
    for (const char* expectations : scripts) {
        const auto result = RunScript(std::string(kVideo) + expectations);
        EXPECT_EQ(result.exitCode, 0) << expectations << result.standardError;
        EXPECT_EQ(result.standardError, "") << expectations;
    }
}

TEST_F(VerdictRun, FailingExpectationsExitOneNamingLineWhatAndTheNearestLines) {
    const struct {
        const char* expectations; // after kVideo: the first is line 3
        const char* message;      // the start of standard error
        const char* alsoSeen;     // a line the message shows
    } cases[] = {
        {"expect log FrameRate:29\n",
         "quorvix: s.script:3: expected a log line containing \"FrameRate:29\" since the start; "
         "none came\n  the nearest seen:\n",
         "log line 6: FrameRate:30"},
        {"expect log FrameRate:30\nmenu Camera/Stop\nexpect log FrameRate:30\n",
         "quorvix: s.script:5: expected a log line containing \"FrameRate:30\" since line 3; none "
         "came",
         "DeInit_Camera : Enter"},
        {"expect no log FrameRate\n",
         "quorvix: s.script:3: expected no log line containing \"FrameRate\" since the start; "
         "there are 2:\n",
         "log line 5: FrameRate:31"},
        {"expect count 3 log FrameRate\n",
         "quorvix: s.script:3: expected 3 log lines containing \"FrameRate\" since the start; "
         "there are 2:\n",
         "log line 6: FrameRate:30"},
        {"expect within 1000 trace ioctl \"CAM9:\"\n",
         "quorvix: s.script:3: expected a trace record containing \"ioctl \"CAM9:\"\" within "
         "1000 ms since the start; none came",
         "ioctl \"CAM1:\""},
        {"expect file wavrec.wav\n",
         "quorvix: s.script:3: expected a file wavrec.wav in the working folder; there is none",
         ""},
        {"expect no file s.script\n",
         "quorvix: s.script:3: expected no file s.script in the working folder; there is one", ""},
        {"expect file s.script 1\n",
         "quorvix: s.script:3: expected s.script to hold 1 bytes; it holds", ""},
    };
    for (const auto& c : cases) {
        // The added wait puts a line after the expectation, so the failure is not simply met at
        // the end of the script.
        const auto result = RunScript(std::string(kVideo) + c.expectations + "wait 10\n");
        EXPECT_EQ(result.exitCode, 1) << c.expectations << result.standardError;
        // Compares only the start, since the lines shown after it depend on what the run happened
        // to log; the one line that must be among them is looked for separately.
        EXPECT_TRUE(result.standardError.starts_with(c.message)) << c.expectations << "\n"
                                                                 << result.standardError;
        EXPECT_NE(result.standardError.find(c.alsoSeen), std::string::npos)
            << c.expectations << "\n"
            << result.standardError;
    }
}

// `expect file` looks at the working folder under the program's rules: what a name leads to
// through a link, or a name that is not a file of the folder, fails with the reason; names that
// leave the folder are refused when the script is checked.
// A request's record carries the program's name of its code, so an expectation may name the
// request instead of its number: found where the request was sent, and nowhere else.
TEST_F(VerdictRun, TraceExpectationsFindARequestByTheProgramsName) {
    const std::string effect =
        std::string(kVideo) + "menu Camera/Special Effects\nclick 1006\nclose\n"; // sepia: 2
    const std::string passing[] = {
        "expect trace CAMERA_SET_SPECIAL_EFFECT in=02 out=0 -> ok\n",
        "expect count 1 trace CAMERA_GET_SPECIAL_EFFECT\nexpect no trace CAMERA_SET_GAMMA\n",
        "expect trace DISPLAY_GET_TRANSPARENCY in=- out=4 -> 1\nexpect trace "
        "DISPLAY_VIDEO_NOTIFY\n",
    };
    for (const std::string& expectations : passing) {
        const auto result = RunScript(effect + expectations);
        EXPECT_EQ(result.exitCode, 0) << expectations << result.standardError;
        EXPECT_EQ(result.standardError, "") << expectations;
    }
    // Turns the expectation round to make it fail: the message then has to quote the one matching
    // record, which shows the request's number, name, input and result together.
    const auto result = RunScript(effect + "expect no trace CAMERA_SET_SPECIAL_EFFECT\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.starts_with(
        "quorvix: s.script:6: expected no trace record containing \"CAMERA_SET_SPECIAL_EFFECT\" "
        "since the start; there is one:\n"))
        << result.standardError;
    EXPECT_NE(result.standardError.find(
                  "ioctl \"CAM1:\" 0x22086c CAMERA_SET_SPECIAL_EFFECT in=02 out=0 -> ok ret=-"),
              std::string::npos)
        << result.standardError;
}

TEST_F(VerdictRun, FileExpectationsKeepToTheWorkingFolder) {
    // A file that really exists outside the scratch folder, so a link to it is refused for being a
    // link and not for leading nowhere.
    const std::string outside = kSource + "/README.md";
    std::filesystem::create_directory(Path("sub"));
    std::filesystem::create_symlink(outside, Path("linked.txt"));
    std::filesystem::create_directory_symlink(kSource, Path("linkdir"));
    // Written without a line end, so the file holds exactly the 4 bytes that the first case asks
    // for.
    std::ofstream(Path("kept.txt")) << "kept";
    std::ofstream(Path("twice.txt")) << "twice";
    // Gives one file two names. Neither name is marked as the link; only the file's link count,
    // now 2, tells.
    std::filesystem::create_hard_link(Path("twice.txt"), Path("second.txt"));
    // Opening a FIFO for reading normally blocks until a writer comes, so a check that simply
    // opened the name would hang here instead of failing with a reason.
    ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0644), 0);
    // For a folder or a symbolic link both `expect file` and `expect no file` fail, so a wrong
    // kind of entry never passes as an absent file. Names that leave the folder give 2 instead of
    // 1, as they are judged from their text alone: in sub/../../x the first ".." only undoes "sub"
    // and the second climbs out, while sub/../kept.txt stays inside.
    const struct {
        const char* line;
        int exitCode;
        const char* message; // all of standard error
    } cases[] = {
        {"expect file sub/../kept.txt 4", 0, ""},
        {"expect no file missing/x", 0, ""},
        {"expect no file kept.txt/x", 0, ""},
        {"expect file sub", 1,
         "quorvix: s.script:1: expected a file sub in the working folder; sub is a folder\n"},
        {"expect no file sub", 1,
         "quorvix: s.script:1: expected no file sub in the working folder; sub is a folder\n"},
        {"expect file linked.txt", 1,
         "quorvix: s.script:1: expected a file linked.txt in the working folder; linked.txt is a "
         "symbolic link, and the working folder's files are never links\n"},
        {"expect no file linked.txt", 1,
         "quorvix: s.script:1: expected no file linked.txt in the working folder; linked.txt is "
         "a symbolic link, and the working folder's files are never links\n"},
        {"expect file linkdir/README.md", 1,
         "quorvix: s.script:1: expected a file linkdir/README.md in the working folder; its path "
         "goes through a symbolic link, and the working folder's files are never reached "
         "through links\n"},
        {"expect file second.txt", 1,
         "quorvix: s.script:1: expected a file second.txt in the working folder; second.txt has "
         "another link (a hard link), and the working folder's files have one name\n"},
        {"expect file fifo.wav", 1,
         "quorvix: s.script:1: expected a file fifo.wav in the working folder; fifo.wav is not "
         "a regular file (a FIFO, a device or a socket)\n"},
        {"expect file /etc/passwd", 2,
         "quorvix: s.script:1: expected a file of the working folder after 'expect file': "
         "'/etc/passwd' is an absolute path; a file's name is relative to the working folder\n"},
        {"expect file ../../etc/passwd", 2,
         "quorvix: s.script:1: expected a file of the working folder after 'expect file': "
         "'../../etc/passwd' climbs above the working folder with '..'\n"},
        {"expect no file sub/../../x", 2,
         "quorvix: s.script:1: expected a file of the working folder after 'expect no file': "
         "'sub/../../x' climbs above the working folder with '..'\n"},
    };
    for (const auto& c : cases) {
        const auto result = RunScript(std::string(c.line) + "\n");
        EXPECT_EQ(result.exitCode, c.exitCode) << c.line << "\n" << result.standardError;
        // Compares all of standard error, so a passing case must print nothing and a failing one
        // nothing beyond its reason.
        EXPECT_EQ(result.standardError, c.message) << c.line;
    }
}

TEST_F(VerdictRun, WithinGoesOnFromTheMillisecondTheLineCame) {
    const auto result = RunScript("menu Camera/Start\nexpect within 5000 log FrameRate:30\nquit\n",
                                  {"--trace", "trace.txt"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    // Takes the last such record, since the run should end in the very millisecond in which the
    // awaited line came.
    const std::size_t debug = trace.rfind(" debug \"FrameRate:30");
    ASSERT_NE(debug, std::string::npos) << trace;
    // Finds the start of the record's line. If it were the first line, rfind would give npos and
    // adding 1 would wrap to 0, which is still the right start.
    const std::size_t lineStart = trace.rfind('\n', debug) + 1;
    const std::string when = trace.substr(lineStart, debug - lineStart);
    // The quit must be the last record and carry the same time as the frame rate. Waiting out the
    // full 5000 ms, or going on in coarse steps, would give it a later one.
    EXPECT_TRUE(trace.ends_with("\n" + when + " script quit\n")) << when << "\n" << trace;
}

TEST_F(VerdictRun, ExpectationsTheRunNeverReachedFail) {
    // "PM/OFF" switches the phone off: the run ends there, and the line after is unchecked.
    const auto off = RunScript("menu PM/OFF\nexpect log anything\n");
    // An expectation that was never reached counts as failed; otherwise a script whose run ends
    // too early would pass without having checked anything.
    EXPECT_EQ(off.exitCode, 1) << off.standardError;
    EXPECT_EQ(off.standardError, "quorvix: s.script:2: not checked: the phone was switched off at "
                                 "line 1\n");
    // Without expectations switching off is a plain end.
    EXPECT_EQ(RunScript("menu PM/OFF\n").exitCode, 0);
}

TEST_F(VerdictRun, JunitReportReadBackByAnXmlParser) {
    // The second expectation is made of the characters that XML needs escaped, and it fails, so
    // they must survive both in the case's name and in the failure text. The third comes after the
    // failure and is reported as skipped.
    const auto result = RunScript(
        std::string(kVideo) + "expect log FrameRate:30\nexpect trace <&>\"'\nexpect log never\n",
        {"--junit", "report.xml"});
    ASSERT_EQ(result.exitCode, 1) << result.standardError;
    // Reading the report with a separate parser proves that it is well-formed XML, which a search
    // for pieces of text would not.
    const auto parsed = test::RunProgram(
        {kPython, kSource + "/tests/simulator/read_junit.py", Path("report.xml")}, "", scratch_);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.standardError;
    EXPECT_EQ(test::ReadWholeFile(Path("stdout.txt")),
              "suite s.script tests=3 failures=1 errors=0 skipped=1\n"
              "case line 3: expect log FrameRate:30: passed\n"
              "case line 4: expect trace <&>\"': failure expected a trace record containing "
              "\"<&>\"'\" since the start; none came\n"
              "case line 5: expect log never: skipped\n");

    // A bad script is an error of the report, with the reader's message.
    const auto bad = RunScript("wiat 5\n", {"--junit", "bad.xml"});
    // Even a script that is refused leaves a report, with one case for the script itself, counted
    // as an error and not as a failure.
    EXPECT_EQ(bad.exitCode, 2);
    const auto parsedBad = test::RunProgram(
        {kPython, kSource + "/tests/simulator/read_junit.py", Path("bad.xml")}, "", scratch_);
    ASSERT_EQ(parsedBad.exitCode, 0) << parsedBad.standardError;
    EXPECT_TRUE(test::ReadWholeFile(Path("stdout.txt"))
                    .starts_with("suite s.script tests=1 failures=0 errors=1 skipped=0\n"
                                 "case the script: error s.script:1: unknown verb 'wiat'"));
}

TEST_F(VerdictRun, CompareWithAGoldenTraceShowsEachDifferingStretchAsAUnifiedDiff) {
    const std::string script = std::string(kVideo) + "menu Camera/Stop\nwait 100\n";
    // The golden trace comes from the program itself; the comparison works because the same script
    // gives the same records, times included, on every run.
    ASSERT_EQ(RunScript(script, {"--trace", "golden.trace"}).exitCode, 0);
    const auto same = RunScript(script, {"--compare", "golden.trace"});
    EXPECT_EQ(same.exitCode, 0) << same.standardError;
    EXPECT_EQ(same.standardError, "");

    // A driver that answered one request differently, and one that made an extra request.
    std::ifstream in(Path("golden.trace"));
    std::vector<std::string> records;
    for (std::string line; std::getline(in, line);) {
        records.push_back(line);
    }
    // The tests below use records up to index 33, so a shorter trace has to stop here before it is
    // indexed out of range.
    ASSERT_GT(records.size(), 40u);
    // The change goes into the golden trace and not into the run, so the diff shows this text
    // behind "-" and the untouched record behind "+".
    const std::string changed = records[30] + " (changed)";
    {
        // Both streams live in this block, so they are flushed and closed before the program reads
        // the files.
        std::ofstream out(Path("changed.trace"));
        for (std::size_t i = 0; i < records.size(); ++i) {
            out << (i == 30 ? changed : records[i]) << "\n";
        }
        std::ofstream fewer(Path("fewer.trace"));
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i != 20) {
                fewer << records[i] << "\n";
            }
        }
    }
    // Each differing stretch as a unified diff, with three records of context numbered in both.
    auto context = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i <= to; ++i) {
            text += " " + records[i] + "\n";
        }
        return text;
    };
    const auto differs = RunScript(script, {"--compare", "changed.trace"});
    EXPECT_EQ(differs.exitCode, 1);
    EXPECT_EQ(differs.standardError,
              "quorvix: the trace differs from changed.trace: 1 stretch differs: 1 record "
              "changed\n--- changed.trace\n+++ this run\n@@ -28,7 +28,7 @@\n" +
                  context(27, 29) + "-" + changed + "\n+" + records[30] + "\n" + context(31, 33));
    const auto extra = RunScript(script, {"--compare", "fewer.trace"});
    EXPECT_EQ(extra.exitCode, 1);
    EXPECT_EQ(extra.standardError,
              "quorvix: the trace differs from fewer.trace: 1 stretch differs: 1 record "
              "added\n--- fewer.trace\n+++ this run\n@@ -18,6 +18,7 @@\n" +
                  context(17, 19) + "+" + records[20] + "\n" + context(21, 23));
}

TEST_F(VerdictRun, AGoldenTraceThatCannotBeReadEndsTheRunBeforeItStarts) {
    // On Linux a folder can be opened for reading and only the read itself fails, so this case
    // needs the program to try reading before the run starts.
    std::filesystem::create_directory(Path("folder.trace"));
    const struct {
        const char* golden;
        const char* message;
    } cases[] = {
        {"none.trace", "quorvix: cannot read the golden trace none.trace: No such file or "
                       "directory\n"},
        {"folder.trace", "quorvix: cannot read the golden trace folder.trace: Is a directory\n"},
        {"none/x.trace", "quorvix: cannot read the golden trace none/x.trace: No such file or "
                         "directory\n"},
    };
    for (const auto& c : cases) {
        // Clears the log so that finding none afterwards says something about this run; remove
        // does not complain when there is no such file.
        std::filesystem::remove(Path("log.txt"));
        // The expectation would fail if the script ran, giving exit code 1, so the 2 checked below
        // also shows that it was never judged.
        const auto result =
            RunScript(std::string(kVideo) + "expect file wavrec.wav\n",
                      {"--compare", c.golden, "--trace", "t.trace", "--junit", "r.xml"});
        EXPECT_EQ(result.exitCode, 2) << c.golden;
        EXPECT_EQ(result.standardError, c.message);
        // Nothing ran: neither the log nor the trace was begun, and no verdict was given.
        EXPECT_FALSE(std::filesystem::exists(Path("log.txt"))) << c.golden;
        EXPECT_FALSE(std::filesystem::exists(Path("t.trace"))) << c.golden;
        // Unlike a script that cannot be parsed, an unreadable golden trace leaves no JUnit report
        // behind.
        EXPECT_FALSE(std::filesystem::exists(Path("r.xml"))) << c.golden;
    }
}

} // namespace
