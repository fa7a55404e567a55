// The live console fed through a pipe: each line acts while the phone runs, before the next is
// sent; a bad line prints its message and the run goes on; the end of input ends the run.
// On the real clock these check content and order only, never how long anything took.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/script_lines.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;

class ConsoleRun : public test::ScratchFolder {
protected:
    void TearDown() override {
        if (input_ >= 0) {
            close(input_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ScratchFolder::TearDown();
    }

    // Starts the simulator with its standard input the write end of a pipe that we keep.
    void Start(const std::vector<std::string>& options) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        const std::string err = Path("stderr.txt");
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> arguments{kBinary, "--console", "--headless"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[0]);
        input_ = pipeEnds[1];
    }
    void Type(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Waits until `file` holds `text`; false if the simulator ended first or a minute passed
    // (a bound on a hang, not a measure of speed).
    bool SeenIn(const std::string& file, const std::string& text) {
        for (int tries = 0; tries < 6000; ++tries) {
            if (test::ReadWholeFile(Path(file)).find(text) != std::string::npos) {
                return true;
            }
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = 0;
                return test::ReadWholeFile(Path(file)).find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int EndOfInputAndExitCode() {
        close(input_);
        input_ = -1;
        if (pid_ > 0) {
            waitpid(pid_, &status_, 0);
            pid_ = 0;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    bool Running() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }
    // Waits until the simulator has read everything typed (a minute at most, a bound on a hang).
    bool AllRead() {
        for (int tries = 0; tries < 6000 && Running(); ++tries) {
            int unread = 0;
            if (ioctl(input_, FIONREAD, &unread) == 0 && unread == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    pid_t pid_ = 0;
    int input_ = -1;
    int status_ = 0;
};

TEST_F(ConsoleRun, EachLineActsBeforeTheNextAndABadLineDoesNotEndTheRun) {
    Start({"--clock", "real", "--trace", Path("trace.txt"), "--log", Path("log.txt")});
    // The log is written line by line as it comes, so it shows when a line has acted.
    Type("menu Camera/Start");
    ASSERT_TRUE(SeenIn("log.txt", "MainVideo successful"));

    Type("nonsense 5");
    ASSERT_TRUE(SeenIn("stderr.txt", "quorvix: <console>:2: unknown verb 'nonsense'"));
    Type(test::Click(IDC_MIRROR_ROW)); // no dialog in front: it does not fit, the phone runs on
    ASSERT_TRUE(SeenIn("stderr.txt", "quorvix: <console>:3: "));
    EXPECT_TRUE(Running());

    // The expectation waits on the running phone; the line after it comes after its answer.
    Type("expect within 5000 log FrameRate:");
    Type("menu Camera/Stop");
    ASSERT_TRUE(SeenIn("log.txt", "Close Camera and VID_DEV MAF"));
    Type("state");
    EXPECT_EQ(EndOfInputAndExitCode(), 0);

    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    const std::size_t started = trace.find("script menu 40005\n");
    const std::size_t rate = trace.find("debug \"FrameRate:");
    const std::size_t stopped = trace.find("script menu 40006\n");
    const std::size_t state = trace.find("script state\n");
    ASSERT_NE(state, std::string::npos) << trace;
    EXPECT_LT(started, rate);
    EXPECT_LT(rate, stopped);
    EXPECT_LT(stopped, state);
    const std::string err = test::ReadWholeFile(Path("stderr.txt"));
    EXPECT_EQ(err.find("<console>:4"), std::string::npos) << err; // the expectation passed
    EXPECT_EQ(err.find("<console>:5"), std::string::npos) << err;
}

TEST_F(ConsoleRun, CtrlCCutsTheWaitOfAnExpectationShortWhichThenFailsAndTheRunGoesOn) {
    Start({"--clock", "real", "--log", Path("log.txt")});
    Type("expect within 3600000 log NEVER WRITTEN");
    ASSERT_TRUE(AllRead());
    kill(pid_, SIGINT);
    ASSERT_TRUE(SeenIn("stderr.txt", "<console>:1: expected a log line containing \"NEVER "
                                     "WRITTEN\" within 3600000 ms"));
    ASSERT_TRUE(SeenIn("stderr.txt", "before its wait was cut short"));
    // The run goes on: a line after it is played, and the failed expectation is its verdict.
    Type("nonsense");
    ASSERT_TRUE(SeenIn("stderr.txt", "<console>:2: unknown verb 'nonsense'"));
    EXPECT_EQ(EndOfInputAndExitCode(), 1);
}

TEST_F(ConsoleRun, StrictABadLineEndsTheRunWithTwoAtOnceAFailedExpectationDoesNot) {
    const struct {
        const char* bad;
        const char* said;
    } kCases[] = {
        {"nonsense 5", "quorvix: <console>:2: unknown verb 'nonsense'"},
        {"wait -1", "quorvix: <console>:2: expected a number of milliseconds"},
        {"click 1014", "quorvix: <console>:2: "}, // no dialog in front: it does not fit
    };
    for (const auto& c : kCases) {
        const auto result = test::RunProgram(
            {kBinary, "--console-strict", "--headless", "--clock", "sim", "--log", Path("log.txt"),
             "--trace", Path("trace.txt"), "--junit", Path("report.xml")},
            std::string("menu Camera/Start\n") + c.bad + "\nmenu Camera/Stop\n", scratch_);
        EXPECT_EQ(result.exitCode, 2) << c.bad;
        EXPECT_NE(result.standardError.find(c.said), std::string::npos) << result.standardError;
        EXPECT_TRUE(result.standardError.ends_with(
            "\nquorvix: a bad line ends the run (--console-strict)\n"))
            << result.standardError;
        // Nothing after the bad line was played, and the report names it.
        const std::string trace = test::ReadWholeFile(Path("trace.txt"));
        EXPECT_NE(trace.find("script menu 40005"), std::string::npos);
        EXPECT_EQ(trace.find("script menu 40006"), std::string::npos) << c.bad;
        EXPECT_NE(test::ReadWholeFile(Path("report.xml")).find("name=\"&lt;console&gt; line 2\""),
                  std::string::npos);
    }
    // A failed expectation is the verdict, not a bad line: the run goes on and ends with 1.
    const auto result =
        test::RunProgram({kBinary, "--console-strict", "--headless", "--clock", "sim", "--log",
                          Path("log.txt"), "--trace", Path("trace.txt")},
                         "expect log NEVER WRITTEN\nmenu Camera/Start\n", scratch_);
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    EXPECT_NE(test::ReadWholeFile(Path("trace.txt")).find("script menu 40005"), std::string::npos);
    EXPECT_TRUE(result.standardError.ends_with("quorvix: end of input\n")) << result.standardError;
}

TEST_F(ConsoleRun, QuitEndsTheRunAndTheSimulatedClockMovesOnlyWithWait) {
    const auto result = test::RunProgram(
        {kBinary, "--console", "--headless", "--clock", "sim", "--trace", Path("trace.txt"),
         "--log", Path("log.txt")},
        "menu Camera/Start\nwait 1100\nexpect log FrameRate:31\nexpect no log FrameRate:30\n"
        "state\nquit\nmenu Camera/Stop\n",
        scratch_);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    EXPECT_TRUE(trace.ends_with("\n1100 script quit\n")) << trace.substr(trace.size() - 200);
    EXPECT_NE(trace.find("\n1100 script state\n"), std::string::npos);
    EXPECT_EQ(trace.find("script menu 40006"), std::string::npos); // after quit, nothing
}

TEST_F(ConsoleRun, EveryVerbWorksHeadlessTheSnapshotAndTheBenchsOwnToo) {
    const std::string picture = "typed.png"; // in the working folder, "work" of the scratch
    std::filesystem::create_directory(Path("work"));
    const auto result = test::RunProgram(
        {kBinary, "--console", "--headless", "--clock", "sim", "--trace", Path("trace.txt"),
         "--log", Path("log.txt")},
        "set camera.special_effect 1\nfault device_open 1\nmenu Camera/Start\nwait 100\n"
        "hook init\nheadset send 0x5d\nwait 10\npulldown Camera\nkey escape\nstate\n"
        "snapshot " +
            picture +
            "\nexpect log Failed to open camera\nexpect log "
            "drvMonitor:receive code 0x5d!\nexpect file " +
            picture + "\nsnapshot ../up.png\n",
        scratch_, Path("work"));
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError,
              "quorvix: <console>:15: expected a .png file of the working folder after "
              "'snapshot': '../up.png' climbs above the working folder with '..'\n"
              "quorvix: end of input\n");
    EXPECT_FALSE(std::filesystem::exists(Path("up.png")));
    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    for (const char* record :
         {"script set camera.special_effect 1", "script fault device_open 1", "script menu 40005",
          "script hook init", "script headset send 0x5d", "script pulldown \"Camera\"",
          "script key escape", "script state", "script snapshot \""}) {
        EXPECT_NE(trace.find(record), std::string::npos) << record;
    }
}

TEST_F(ConsoleRun, AFailedExpectationIsReportedTheRunGoesOnAndItsVerdictIsOne) {
    const auto result = test::RunProgram(
        {kBinary, "--console", "--headless", "--clock", "sim", "--trace", Path("trace.txt"),
         "--log", Path("log.txt")},
        "expect log FrameRate\nmenu Camera/Start\nwait 1100\nexpect log FrameRate:31\n", scratch_);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.starts_with(
        "quorvix: <console>:1: expected a log line containing \"FrameRate\" since the start; none "
        "came"))
        << result.standardError;
    EXPECT_NE(test::ReadWholeFile(Path("trace.txt")).find("1000 debug \"FrameRate:31"),
              std::string::npos);
}

TEST_F(ConsoleRun, ATypedExpectationFindsARequestByTheProgramsName) {
    const auto result = test::RunProgram(
        {kBinary, "--console", "--headless", "--clock", "sim", "--trace", Path("trace.txt"),
         "--log", Path("log.txt")},
        "menu Camera/Start\nwait 100\nmenu Camera/Special Effects\nclick 1006\nclose\n"
        "expect trace CAMERA_SET_SPECIAL_EFFECT in=02\nexpect trace CAMERA_SET_MIRROR\n",
        scratch_);
    EXPECT_EQ(result.exitCode, 1); // the mirror was never sent
    EXPECT_NE(result.standardError.find(
                  "quorvix: <console>:7: expected a trace record containing \"CAMERA_SET_MIRROR\""),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(result.standardError.find("<console>:6"), std::string::npos) << result.standardError;
}

TEST_F(ConsoleRun, EveryWayTheRunEndsSaysWhyInOneLineAndAScriptsRunKeepsQuiet) {
    std::ofstream(Path("quits.script")) << "wait 10\nquit\n";
    const struct {
        std::vector<std::string> options; // besides --headless --clock sim --log
        const char* typed;
        std::string said; // the last line on stderr
    } kCases[] = {
        {{"--console"}, "quit\n", "quorvix: quit\n"},
        {{"--console"}, "wait 10\n", "quorvix: end of input\n"},
        {{"--console"}, "menu File/Exit\nwait 100\n", "quorvix: the program ended: exit code 0\n"},
        {{"--console"}, "menu PM/OFF\n", "quorvix: switched off\n"},
        {{"--console", "--script", Path("quits.script")},
         "",
         "quorvix: quit at " + Path("quits.script") + ":2\n"},
        // No console, no script: on the simulated clock the phone stops when nothing is due.
        {{}, "", "quorvix: the phone waits for nothing more on the simulated clock\n"},
        // A script's run keeps its standard error for its own messages.
        {{"--script", Path("quits.script")}, "", ""},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> arguments{kBinary, "--headless", "--clock",
                                           "sim",   "--log",      Path("log.txt")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto result = test::RunProgram(arguments, c.typed, scratch_);
        EXPECT_EQ(result.exitCode, 0) << c.typed;
        const std::string& err = result.standardError;
        const std::size_t last = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
        const std::string lastLine = err.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(lastLine, c.said) << c.typed << "\n" << err;
    }
}

TEST_F(ConsoleRun, HeadlessItSaysWhatThePhoneIsDoingAsItChanges) {
    // In the scratch folder: the recording's wavrec.wav is written where the phone runs.
    const auto result = test::RunProgram(
        {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", scratch_, kBinary, "--console", "--headless",
         "--clock", "sim", "--log", Path("log.txt")},
        "menu WaveIn/Record Wave\nwait 2500\nwait 3000\nmenu Audio/Start Loopback\nwait 500\n"
        "menu Audio/Stop Loopback\nwait 100\nmenu Camera/Start\nwait 1100\nmenu PM/OFF\n",
        scratch_);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "quorvix: recording 0 s\n"
                                    "quorvix: recording 2 s\n"
                                    "quorvix: idle\n"
                                    "quorvix: loopback running\n"
                                    "quorvix: idle\n"
                                    "quorvix: video starting\n"
                                    "quorvix: video 31 fps\n"
                                    "quorvix: switched off\n");
    EXPECT_EQ(std::filesystem::file_size(Path("wavrec.wav")), 882046u);
}

TEST_F(ConsoleRun, HeadlessItSaysRestartingWhenThePhoneRestarts) {
    // The restart hands the run to a fresh process, which reads the console's input on; here
    // there is no more, and the new process's run ends there.
    const auto result =
        test::RunProgram({kBinary, "--console", "--headless", "--clock", "sim", "--log",
                          Path("log.txt"), "--trace", Path("trace.txt")},
                         "menu Audio/Start Loopback\nwait 500\nmenu PM/Restart\n", scratch_);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "quorvix: loopback running\n"
                                    "quorvix: restarting\n"
                                    "quorvix: end of input\n");
    // It was the restart: the program started again after it.
    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    const std::size_t restart = trace.find(" restart\n");
    ASSERT_NE(restart, std::string::npos) << trace;
    EXPECT_NE(trace.find("\n0 ", restart), std::string::npos) << "no fresh start after it";
}

} // namespace

namespace {

// A shell pipeline feeds the console as CI would: every line is in the pipe before the phone
// reads the first.
test::ProgramResult RunPiped(const std::string& input, const std::vector<std::string>& options,
                             const std::string& scratch) {
    std::string command = "printf '%s' \"$0\" | exec";
    for (const std::string& option : options) {
        command += " '" + option + "'";
    }
    return test::RunProgram({"/bin/sh", "-c", command, input}, "", scratch);
}

} // namespace

TEST_F(ConsoleRun, LinesAfterARestartArePlayedByTheNewProcessFromAPipeAndAFile) {
    // The lines after the restart come in the same read as the restart itself: the new process
    // plays them, the failing expectation included.
    const std::string input = "menu PM/Restart\nwait 10\nexpect log NEVER WRITTEN\n";
    const std::vector<std::string> options{kBinary, "--console", "--headless", "--clock",
                                           "sim",   "--log",     "/dev/null"};
    const auto piped = RunPiped(input, options, scratch_);
    EXPECT_EQ(piped.exitCode, 1) << piped.standardError;
    EXPECT_NE(piped.standardError.find("<console>:2: expected a log line containing \"NEVER "
                                       "WRITTEN\""),
              std::string::npos)
        << piped.standardError;
    const auto file = test::RunProgram(options, input, scratch_); // standard input is a file
    EXPECT_EQ(file.exitCode, 1) << file.standardError;
    EXPECT_NE(file.standardError.find("expected a log line containing \"NEVER WRITTEN\""),
              std::string::npos)
        << file.standardError;
}

TEST_F(ConsoleRun, APipedLastLineWithoutItsEndIsPlayed) {
    const auto result = RunPiped(
        "wait 10\nexpect log NEVER WRITTEN",
        {kBinary, "--console", "--headless", "--clock", "sim", "--log", "/dev/null"}, scratch_);
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("<console>:2: expected a log line"), std::string::npos)
        << result.standardError;
}
