// --record-script in runs of the simulator: a script's run and a console session written down
// replay to the same trace and state, `mark` turns the screen into an `expect screen` of the
// recording, a restart goes on recording into the same file, and the recording's path is checked
// before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;

class SessionRecordingRun : public test::ScratchFolder {
protected:
    test::ProgramResult Run(const std::vector<std::string>& options, const std::string& in = "") {
        std::vector<std::string> arguments{"/usr/bin/timeout", "60", kBinary, "--headless"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test::RunProgram(arguments, in, scratch_, scratch_);
    }
    // `script` played with its session recorded into r.script and its trace in live.trace.
    test::ProgramResult RecordScriptRun(const std::string& script) {
        Write("s.script", script);
        return Run(
            {"--script", "s.script", "--record-script", "r.script", "--trace", "live.trace"});
    }
    // The console's lines `typed`, recorded into c.script, the trace in live.trace.
    test::ProgramResult RecordConsole(const std::string& typed) {
        return Run({"--console", "--record-script", "c.script", "--trace", "live.trace"}, typed);
    }
    // The recording played as a script, its trace in replay.trace.
    test::ProgramResult Replay(const std::string& recording,
                               const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{"--script", recording, "--trace", "replay.trace"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Run(arguments);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) { return test::ReadWholeFile(Path(name)); }
    // The trace's `state` records, without their times.
    std::vector<std::string> States(const std::string& trace) {
        std::vector<std::string> states;
        std::istringstream lines(Read(trace));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t space = line.find(' ');
            if (space != std::string::npos && line.compare(space + 1, 6, "state ") == 0) {
                states.push_back(line.substr(space + 1));
            }
        }
        return states;
    }
};

// The lines of a recording but its waits, and its waits.
std::string WithoutWaits(const std::string& recorded) {
    std::istringstream lines(recorded);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("wait ")) {
            kept += line + "\n";
        }
    }
    return kept;
}

// For each line of a recording but its waits, the waits before it added up.
std::vector<int> WaitsBefore(const std::string& recorded) {
    std::istringstream lines(recorded);
    std::vector<int> waits;
    int sum = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("wait ")) {
            sum += std::stoi(line.substr(5));
        } else {
            waits.push_back(sum);
            sum = 0;
        }
    }
    return waits;
}

// Settings before the start, a fault, menus, a dialog with a check box, a slider's arrow and
// drag, typing, a list, the headset, a snapshot and expectations.
constexpr const char* kSession = "set camera.special_effect 1\n"
                                 "fault escape 40\n"
                                 "menu Camera/Start\n"
                                 "wait 1200\n"
                                 "expect within 2000 log FrameRate\n"
                                 "menu Camera/Brightness\n"
                                 "click 1014\n"
                                 "arrow 165 right\n"
                                 "drag 166 20 31\n"
                                 "state\n"
                                 "close\n"
                                 "menu Show/Color Key\n"
                                 "type 1017 200\n"
                                 "click 1\n"
                                 "key escape\n"
                                 "menu Camera/Frame rate Control\n"
                                 "select 1019 3\n"
                                 "click 1\n"
                                 "close\n"
                                 "headset send 0x5d\n"
                                 "wait 30\n"
                                 "snapshot end.png\n"
                                 "state\n";

TEST_F(SessionRecordingRun, AScriptsRunWrittenDownReplaysToTheSameTrace) {
    const auto live = RecordScriptRun(kSession);
    ASSERT_EQ(live.exitCode, 0) << live.standardError;
    // Each line is written as it was, its waits the time that passed between the lines.
    EXPECT_EQ(Read("r.script"), kSession);
    const auto replay = Replay("r.script");
    ASSERT_EQ(replay.exitCode, 0) << replay.standardError;
    EXPECT_EQ(Read("replay.trace"), Read("live.trace"));
    EXPECT_FALSE(States("live.trace").empty());
}

TEST_F(SessionRecordingRun, AConsoleSessionIsWrittenWithItsWaitsAndItsMarks) {
    // A typed wait is the time between two lines; the time an `expect within` waited is its own;
    // a line with a mistake did nothing and is not written; `mark` is an `expect screen` with a
    // fresh reference.
    const std::string typed = "menu Camera/Start\n"
                              "wait 1234\n"
                              "expect within 2000 log FrameRate:3\n"
                              "wait 500\n"
                              "menu Camera/Stopp\n"
                              "menu Camera/Stop\n"
                              "wait 100\n"
                              "mark\n"
                              "menu Show/Transparent\n"
                              "mark own.png\n"
                              "state\n"
                              "quit\n";
    const auto live = RecordConsole(typed);
    ASSERT_EQ(live.exitCode, 0) << live.standardError;
    // The clock of a headless console moves a little with the time some lines take (a picture
    // taken): the waits are the clock's, in tens of milliseconds.
    const std::string recorded = Read("c.script");
    EXPECT_EQ(WithoutWaits(recorded), "menu Camera/Start\n"
                                      "expect within 2000 log FrameRate:3\n"
                                      "menu Camera/Stop\n"
                                      "expect screen c.references/mark-001.png\n"
                                      "menu Show/Transparent\n"
                                      "expect screen own.png\n"
                                      "state\n"
                                      "quit\n");
    // The waits before each action, added up: the typed ones are there, to the 10 ms.
    const std::vector<int> waits = WaitsBefore(recorded);
    ASSERT_EQ(waits.size(), 8u) << recorded;
    EXPECT_GE(waits[1], 1230) << recorded;
    EXPECT_LT(waits[1], 1400) << recorded;
    EXPECT_GE(waits[2], 500) << recorded;
    EXPECT_LT(waits[2], 600) << recorded;
    EXPECT_GE(waits[3], 100) << recorded;
    for (int wait : waits) {
        EXPECT_EQ(wait % 10, 0) << recorded;
    }
    EXPECT_NE(live.standardError.find("quorvix: mark c.references/mark-001.png\n"),
              std::string::npos)
        << live.standardError;
    ASSERT_TRUE(std::filesystem::is_regular_file(Path("c.references/mark-001.png")));
    // Played as a script, the marks' pictures are what the screen shows again.
    const auto replay = Replay("c.script");
    EXPECT_EQ(replay.exitCode, 0) << replay.standardError;
    EXPECT_EQ(States("replay.trace"), States("live.trace"));
    // A second mark finds the first number taken.
    const auto again = Run({"--console", "--record-script", "c.script"}, "mark\nquit\n");
    EXPECT_EQ(again.exitCode, 0) << again.standardError;
    EXPECT_EQ(WithoutWaits(Read("c.script")), "expect screen c.references/mark-002.png\nquit\n");
}

TEST_F(SessionRecordingRun, ARecordingReplaysOnTheRealClockToo) {
    const std::string typed = "menu Show/Transparent\n"
                              "wait 200\n"
                              "menu WaveOut/Volume\n"
                              "arrow 162 left\n"
                              "drag 162 30 40\n"
                              "state\n"
                              "close\n"
                              "state\n";
    const auto live = RecordConsole(typed);
    ASSERT_EQ(live.exitCode, 0) << live.standardError;
    const auto replay = Replay("c.script", {"--clock", "real"});
    ASSERT_EQ(replay.exitCode, 0) << replay.standardError;
    EXPECT_EQ(States("replay.trace"), States("live.trace"));
    EXPECT_GE(States("live.trace").size(), 4u); // the dialog with its slider, then none
}

TEST_F(SessionRecordingRun, MarkWithoutARecordingFailsItsLine) {
    Write("m.script", "mark\n");
    const auto run = Run({"--script", "m.script"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.standardError,
              "quorvix: m.script:1: this run records no script (--record-script) to mark\n");
}

TEST_F(SessionRecordingRun, ARestartGoesOnRecordingIntoTheSameFile) {
    const std::string script = "set camera.special_effect 2\n"
                               "menu Show/Transparent\n"
                               "wait 100\n"
                               "menu PM/Restart\n"
                               "wait 200\n"
                               "set camera.mirror 1\n"
                               "state\n";
    const auto live = RecordScriptRun(script);
    ASSERT_EQ(live.exitCode, 0) << live.standardError;
    // The settings the new process applies again were the first process's lines.
    EXPECT_EQ(Read("r.script"), script);
    const auto replay = Replay("r.script");
    ASSERT_EQ(replay.exitCode, 0) << replay.standardError;
    EXPECT_EQ(Read("replay.trace"), Read("live.trace"));
}

TEST_F(SessionRecordingRun, ARecordingThatCannotBeWrittenIsRefusedBeforeAnythingRuns) {
    Write("s.script", "wait 10\n");
    std::filesystem::create_directory(Path("folder.script"));
    const struct {
        std::vector<std::string> options;
        std::string message;
    } kCases[] = {
        {{"--record-script", "r.txt"},
         "quorvix: --record-script takes a .script file, not 'r.txt'\n"},
        {{"--record-script", ".script"},
         "quorvix: --record-script takes a .script file, not '.script'\n"},
        {{"--record-screen", "v.mkv"}, "quorvix: --record-screen takes a .mp4 file, not 'v.mkv'\n"},
        {{"--record-script", "none/r.script"},
         "quorvix: cannot write the recorded script none/r.script: No such file or directory\n"},
        {{"--record-script", "folder.script"},
         "quorvix: cannot write the recorded script folder.script: Is a directory\n"},
        {{"--record-screen", "none/v.mp4"},
         "quorvix: cannot record the screen to none/v.mp4: No such file or directory\n"},
        {{"--script", "s.script", "--record-script", "s.script"},
         "quorvix: --record-script and --script name the same file (s.script)\n"},
        {{"--trace", "r.script", "--record-script", "./r.script"},
         "quorvix: --trace and --record-script name the same file (r.script and ./r.script)\n"},
        {{"--record-script", "v.script", "--record-screen", "v.mp4", "--log", "v.mp4"},
         "quorvix: --log and --record-screen name the same file (v.mp4)\n"},
    };
    for (const auto& test : kCases) {
        const auto run = Run(test.options);
        EXPECT_EQ(run.exitCode, 2) << test.message;
        EXPECT_TRUE(run.standardError.starts_with(test.message)) << run.standardError;
        EXPECT_FALSE(std::filesystem::exists(Path("r.script"))) << test.message;
        EXPECT_FALSE(std::filesystem::exists(Path("v.mp4"))) << test.message;
    }
}

} // namespace
