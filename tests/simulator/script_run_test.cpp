// The simulator as a user runs it: the documented example, repeatability, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/script_lines.h"
#include "tests/support/trace_bodies.h"

namespace {

// The build passes both values in as macros: the simulator to start, and the source tree whose
// docs/examples folder holds the scripts and the expected trace.
const std::string kBinary = QUORVIX_BINARY;
const std::string kSource = QUORVIX_SOURCE_DIR;

class SimulatorRun : public test::ScratchFolder {
protected:
    // Puts the simulator first, then the options in the order given, and starts it with the
    // scratch folder and `input` as its standard input. The input matters where the script is
    // named "-".
    test::ProgramResult Run(const std::vector<std::string>& options,
                            const std::string& input = "") {
        std::vector<std::string> arguments{kBinary};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test::RunProgram(arguments, input, scratch_);
    }
};

TEST_F(SimulatorRun, DocumentedExampleGivesTheDocumentedTrace) {
    const auto result = Run({"--script", kSource + "/docs/examples/basics.script", "--trace",
                             Path("trace.txt"), "--log", Path("log.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // The two files must match byte for byte, so a change to the text, time or order of a record
    // also needs the documented trace brought up to date.
    EXPECT_EQ(test::ReadWholeFile(Path("trace.txt")),
              test::ReadWholeFile(kSource + "/docs/examples/basics.trace"));
}

TEST_F(SimulatorRun, SameScriptGivesByteIdenticalLogAndTrace) {
    // The tour runs video with the PIP, moves sliders and records: every thread of the program.
    for (const char* run : {"1", "2"}) {
        const auto result =
            Run({"--script", kSource + "/docs/examples/tour.script", "--trace",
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
    // The clock starts at 0 and "wait 40" moves it to 40, the time in front of the quit record.
    // The leading line break makes 40 the whole number, so a record at 140 would not pass, and
    // ends_with makes quit the last record.
    EXPECT_TRUE(trace.ends_with("\n40 script quit\n")) << trace;
}

// Counts the records whose whole body equals `record`; a body that merely contains it does not
// count. The cast turns the signed result of std::count into the unsigned type that 1u and 2u are
// compared with.
std::size_t CountOf(const std::vector<std::string>& bodies, const std::string& record) {
    return static_cast<std::size_t>(std::count(bodies.begin(), bodies.end(), record));
}

TEST_F(SimulatorRun, RestartStartsTheProgramAfreshAndTheScriptGoesOn) {
    // The lines behind the restart show that the script is resumed: the dialog they bring up and
    // close, and the quit, can be found only if playing goes on in the new start.
    const std::string script = "set camera.present 0\nwait 10\n" + test::Menu(IDM_PM_RESTART) +
                               "\nwait 5\nkey alt+/\n"
                               "ok\nquit\n";
    const auto result =
        Run({"--script", "-", "--trace", Path("trace.txt"), "--log", Path("log")}, script);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    const auto bodies = test::RecordBodies(trace);
    // The checks below are placed relative to this record: what the old program did lies before
    // it, what the new one did behind it.
    const auto restart = std::find(bodies.begin(), bodies.end(), "restart");
    ASSERT_NE(restart, bodies.end()) << trace;
    // The two records just before the restart are read next, and stepping back two from an earlier
    // position would leave the vector.
    ASSERT_GE(restart - bodies.begin(), 2);
    EXPECT_EQ(*(restart - 2), "hal prepare");
    EXPECT_EQ(*(restart - 1), "hal 0x0101003c");
    // A fresh start-up after the restart: the bench's setting again, the display read, the audio
    // driver opened; the clock starts again at 0; the script goes on after the restarting line.
    EXPECT_EQ(CountOf(bodies, "open \"WAV1:\" ok"), 2u) << trace;
    EXPECT_EQ(CountOf(bodies, "script set camera.present 0"), 2u) << trace;
    // The setting is played again but the restart line is not: playing it a second time would
    // restart the program once more, and the run would go round without reaching quit.
    EXPECT_EQ(CountOf(bodies, "script " + test::Menu(IDM_PM_RESTART)), 1u) << trace;
    ASSERT_NE(restart + 1, bodies.end());
    EXPECT_EQ(*(restart + 1), "script set camera.present 0") << "the hardware stays as set";
    // Searching from `restart` and not from the beginning makes sure that the dialog was closed in
    // the new start.
    EXPECT_NE(std::find(restart, bodies.end(), "dialog end 103 1"), bodies.end()) << trace;
    EXPECT_EQ(bodies.back(), "script quit");
}

TEST_F(SimulatorRun, PowerOffKeyEndsTheRunWithExitCodeZeroAfterBothKeys) {
    const auto result = Run({"--script", "-", "--trace", Path("trace.txt")},
                            test::Menu(IDM_PM_OFF) + "\nwait 10\nquit\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const auto bodies = test::RecordBodies(test::ReadWholeFile(Path("trace.txt")));
    // Takes the last four records, so the comparison also shows that nothing comes behind "power
    // off": the wait and quit lines still left in the script leave no record.
    const std::vector<std::string> tail(bodies.end() - 4, bodies.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"script " + test::Menu(IDM_PM_OFF), "key 0xdf down flags=4",
                                        "key 0xdf up flags=6", "power off"}));
}

TEST_F(SimulatorRun, PowerKeySwitchesThePhoneOffWithADialogInFront) {
    // The About dialog is in front, where "PM/OFF" cannot be chosen: the hard key still acts,
    // with the same key events as the program's own power-off.
    const auto result = Run({"--script", "-", "--trace", Path("trace.txt")},
                            "key alt+/\nwait 100\npower\nwait 10\nquit\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const auto bodies = test::RecordBodies(test::ReadWholeFile(Path("trace.txt")));
    ASSERT_GE(bodies.size(), 4u);
    const std::vector<std::string> tail(bodies.end() - 4, bodies.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"script power", "key 0xdf down flags=4",
                                              "key 0xdf up flags=6", "power off"}));
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "dialog open 103 \"About Quorvix\""),
              bodies.end())
        << test::ReadWholeFile(Path("trace.txt"));
}

TEST_F(SimulatorRun, DocumentedHookExampleSendsAndReceivesThroughTheClient) {
    const auto result = Run({"--script", "-", "--trace", Path("trace.txt"), "--log", Path("log")},
                            "hook init\nhook send 0x6e\nheadset send 0x5d\nwait 10\nquit\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const auto bodies = test::RecordBodies(test::ReadWholeFile(Path("trace.txt")));
    EXPECT_EQ(CountOf(bodies, "script hook init -> table"), 1u);
    EXPECT_EQ(CountOf(bodies, "ioctl \"EHK1:\" 0x220944 EHOOK_SEND_CODE in=6e out=0 -> ok ret=-"),
              1u);
    EXPECT_EQ(test::ReadWholeFile(Path("log")),
              "+++++jabraHalSendCode 0x6e +++++\r\ndrvMonitor:receive code 0x5d!\r\n");
}

TEST_F(SimulatorRun, BadInputStopsBeforeAnythingRunsWithExitCodeTwo) {
    // In "bad line" the first line is valid and the second is not: if lines were run as they are
    // read, the set line would already have left a trace. `message` holds the beginning of the
    // error text, so more may follow it.
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string input;
        const char* message;
    } cases[] = {
        {"bad line",
         {"--script", "-"},
         "set camera.present 0\nfault nothing 1\n",
         "quorvix: <stdin>:2: unknown service 'nothing'"},
        {"unknown option", {"--speed", "2"}, "", "quorvix: unknown option '--speed'"},
        {"bad clock", {"--clock", "fast"}, "", "quorvix: --clock takes real or sim, not 'fast'"},
        {"missing value", {"--script"}, "", "quorvix: option --script needs a value"},
        {"missing script",
         {"--script", "/nonexistent/x.script"},
         "",
         "quorvix: cannot read script /nonexistent/x.script"},
        {"a directory as the script",
         {"--script", "/tmp"},
         "",
         "quorvix: cannot read script /tmp: Is a directory"},
        {"a second script",
         {"--script", "-", "--script", "-"},
         "quit\n",
         "quorvix: option --script given twice"},
        {"snapshot not a PNG",
         {"--script", "-", "--snapshot-on-exit", "last.jpg"},
         "quit\n",
         "quorvix: --snapshot-on-exit takes a .png file, not 'last.jpg'"},
        {"snapshot where none can be written",
         {"--script", "-", "--snapshot-on-exit", "/nonexistent/last.png"},
         "quit\n",
         "quorvix: cannot write the snapshot /nonexistent/last.png: No such file or directory"},
    };
    for (const auto& c : cases) {
        // The trace option is added to every case, so that a run that did begin would leave
        // trace.txt as evidence.
        std::vector<std::string> options{"--trace", Path("trace.txt")};
        options.insert(options.end(), c.options.begin(), c.options.end());
        // The cases share one scratch folder, and a trace left by an earlier case would be taken
        // for one written by this case.
        std::filesystem::remove(Path("trace.txt"));
        const auto result = Run(options, c.input);
        EXPECT_EQ(result.exitCode, 2) << c.what;
        // With position 0, rfind can match at the very start alone: it gives 0 if the text begins
        // with the message and npos otherwise.
        EXPECT_EQ(result.standardError.rfind(c.message, 0), 0u)
            << c.what << ": " << result.standardError;
        EXPECT_FALSE(std::filesystem::exists(Path("trace.txt"))) << c.what << ": nothing ran";
    }
}

// A script is read no further than its first NUL byte, where its check stops it, and no longer
// than 64 MiB: a stream without end (/dev/zero, `yes`) is refused with one line instead of
// taking the machine's memory. The streams here end, after more than is read of them; a writer
// that could write everything says so ("all written"), which a script stopped early never lets
// it do.
TEST_F(SimulatorRun, ScriptsAreReadToTheirFirstNulAndAtMost64MiB) {
    constexpr std::size_t kLongest = std::size_t{64} << 20;
    const std::string tooLong =
        ": it is longer than 64 MiB (67108864 bytes), the most a script may hold\n";
    const std::string quorvix = "'" + kBinary + "' --script ";
    const struct {
        const char* what;
        std::string command; // for /bin/sh
        int exitCode;
        std::string message; // all of standard error
    } cases[] = {
        {"a NUL, then 32 MiB more",
         "{ printf 'wait 0\\nwa\\0it 0\\n'; if yes '# more' | head -c 33554432; then echo 'all "
         "written' >&2; fi; } | " +
             quorvix + "-",
         2, "quorvix: <stdin>:2: a NUL byte at column 3; a script is text\n"},
        {"100 MB of comments from a pipe", "yes '# wait 0' | head -c 100000000 | " + quorvix + "-",
         2, "quorvix: cannot read script -" + tooLong},
        {"a file of 64 MiB", quorvix + "'" + Path("longest.script") + "'", 0, ""},
        {"a file of 64 MiB and a byte", quorvix + "'" + Path("too-long.script") + "'", 2,
         "quorvix: cannot read script " + Path("too-long.script") + tooLong},
    };
    {
        std::ofstream longest(Path("longest.script"), std::ios::binary);
        longest << std::string(kLongest, '#');
    }
    std::filesystem::copy_file(Path("longest.script"), Path("too-long.script"));
    std::ofstream(Path("too-long.script"), std::ios::binary | std::ios::app) << "#";
    for (const auto& c : cases) {
        const auto result = test::RunProgram({"/bin/sh", "-c", c.command}, "", scratch_);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.standardError;
        EXPECT_EQ(result.standardError, c.message) << c.what;
    }
}

// An output that cannot be written whole is never a silent success: the run says which one in a
// single line and ends with exit code 3, at every end of a run.
TEST_F(SimulatorRun, OutputThatCannotBeWrittenIsReportedOnceWithExitCodeThree) {
    // Live video for two seconds: log lines and a long trace.
    const std::string video = test::Menu(IDM_CAMERA_START) + "\nwait 2000\nquit\n";
    // /dev/full refuses writes with "No space left on device". The prlimit cases instead let a
    // regular file grow to 4096 or 120 bytes before writes fail with "File too large", so the
    // error comes while the run is under way. That needs the simulator to outlive SIGXFSZ, whose
    // default action ends the process. The last three cases repeat the failure for runs with a
    // power off, a restart and Alt+F4.
    const struct {
        const char* what;
        std::vector<std::string> prefix; // runs the simulator under a limit
        std::vector<std::string> options;
        std::string input;
        std::string message;
    } cases[] = {
        {"trace on a full device",
         {},
         {"--script", "-", "--trace", "/dev/full"},
         video,
         "quorvix: cannot write the trace /dev/full: No space left on device\n"},
        {"log on a full device",
         {},
         {"--script", "-", "--log", "/dev/full"},
         video,
         "quorvix: cannot write the log /dev/full: No space left on device\n"},
        {"trace filling the disk mid-run",
         {"/usr/bin/prlimit", "--fsize=4096"},
         {"--script", "-", "--trace", Path("trace.txt")},
         video,
         "quorvix: cannot write the trace " + Path("trace.txt") + ": File too large\n"},
        {"log filling the disk mid-run",
         {"/usr/bin/prlimit", "--fsize=120"},
         {"--script", "-", "--log", Path("log.txt")},
         video,
         "quorvix: cannot write the log " + Path("log.txt") + ": File too large\n"},
        {"power off",
         {},
         {"--script", "-", "--trace", "/dev/full"},
         test::Menu(IDM_PM_OFF) + "\nwait 10\nquit\n",
         "quorvix: cannot write the trace /dev/full: No space left on device\n"},
        {"restart",
         {},
         {"--script", "-", "--trace", "/dev/full"},
         "wait 10\n" + test::Menu(IDM_PM_RESTART) + "\nwait 5\nquit\n",
         "quorvix: cannot write the trace /dev/full: No space left on device\n"},
        {"the program's own end",
         {},
         {"--script", "-", "--trace", "/dev/full"},
         "wait 10\nkey alt+f4\n",
         "quorvix: cannot write the trace /dev/full: No space left on device\n"},
    };
    for (const auto& c : cases) {
        // The prefix has to stand before the simulator, because prlimit starts the command that
        // follows its own options. Run puts the simulator first, so it cannot be used here.
        std::vector<std::string> arguments = c.prefix;
        arguments.push_back(kBinary);
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto result = test::RunProgram(arguments, c.input, scratch_);
        EXPECT_EQ(result.exitCode, 3) << c.what << ": " << result.standardError;
        // The program's own lines go to stderr where there is no --log.
        EXPECT_TRUE(result.standardError.ends_with(c.message))
            << c.what << ": " << result.standardError;
        // The check above has shown that there is at least one "quorvix:", and the first and the
        // last one share a position only if there is no second.
        EXPECT_EQ(result.standardError.find("quorvix:"), result.standardError.rfind("quorvix:"))
            << c.what << ": one line";
    }
}

// On the real clock the key-down of Alt+F4 can end the program's window thread before the key-up
// is posted. That is the program ending, not a line that does not fit: every run ends with the
// program's exit code 0 and nothing on stderr. Several runs at a time load the machine so that
// the window thread's end falls between the two keys now and then.
TEST_F(SimulatorRun, AltF4OnTheRealClockEndsEveryRunCleanly) {
    constexpr int kRunners = 4;
    constexpr int kRunsEach = 50;
    // Sized before the threads start, with one list for each runner. A thread appends to its own
    // list alone and the outer vector is not resized, so no lock is needed.
    std::vector<std::vector<std::string>> failures(kRunners);
    std::vector<std::thread> runners;
    for (int runner = 0; runner < kRunners; ++runner) {
        // `runner` is captured by value because the loop changes it while the thread runs.
        // `failures` is captured by reference and outlives the threads, which are joined below.
        runners.emplace_back([this, runner, &failures] {
            // Each runner has its own folder because RunProgram leaves captured output there, and
            // runs going on at the same time would overwrite one another's.
            const std::string folder = Path("runner" + std::to_string(runner));
            std::filesystem::create_directory(folder);
            for (int run = 0; run < kRunsEach; ++run) {
                const auto result =
                    test::RunProgram({kBinary, "--script", "-", "--clock", "real", "--headless"},
                                     "wait 20\nkey alt+f4\n", folder);
                if (result.exitCode != 0 || !result.standardError.empty()) {
                    failures[runner].push_back("exit " + std::to_string(result.exitCode) + ": " +
                                               result.standardError);
                }
            }
        });
    }
    // The lists may be read only after the threads that fill them have finished, and a thread
    // destroyed without being joined would end the test program.
    for (std::thread& runner : runners) {
        runner.join();
    }
    for (const auto& failed : failures) {
        // The streamed text is evaluated only when the check fails, so failed[0] is read only from
        // a list that has an element.
        EXPECT_TRUE(failed.empty()) << failed.size() << " runs failed, the first: " << failed[0];
    }
}

// A script longer than the batches it is played in: settings at the top that fill more than a
// batch still all prepare the phone before it starts, and every line after them is played.
TEST_F(SimulatorRun, LongScriptIsPlayedWholeInItsOrder) {
    std::string script;
    for (int i = 0; i < 1500; ++i) {
        script += "set camera.present 1\n";
    }
    // The 2500 waits of 1 ms add up to a clock of 2500 at quit, which the last check reads from
    // the trace. A wait lost or played twice would change that time.
    for (int i = 0; i < 2500; ++i) {
        script += "wait 1\n";
    }
    script += "quit\n";
    const auto result = Run({"--script", "-", "--trace", Path("trace.txt")}, script);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    const auto bodies = test::RecordBodies(test::ReadWholeFile(Path("trace.txt")));
    EXPECT_EQ(CountOf(bodies, "script set camera.present 1"), 1500u);
    const auto lastSet = std::find(bodies.rbegin(), bodies.rend(), "script set camera.present 1");
    const auto firstOpen = std::find(bodies.begin(), bodies.end(), "open \"WAV1:\" ok");
    ASSERT_NE(firstOpen, bodies.end());
    // Both sides are positions counted from the front. `lastSet` is a reverse iterator, so its
    // distance to rend less 1 is the forward index: among ten records, the last one gives 10 - 1 =
    // 9.
    EXPECT_LT(bodies.rend() - lastSet - 1, firstOpen - bodies.begin())
        << "every setting at the top comes before the program starts";
    EXPECT_EQ(bodies.back(), "script quit");
    EXPECT_TRUE(test::ReadWholeFile(Path("trace.txt")).ends_with("\n2500 script quit\n"));
}

} // namespace
