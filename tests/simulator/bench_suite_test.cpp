// tools/bench.sh on a folder of scripts: every script runs, the failing ones are named, one
// JUnit report holds them all, and the exit code is 1 when any failed.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// Runs tools/bench.sh as a separate bash process on small scripts written into a scratch folder,
// then judges it by its exit code, its messages on standard error, the files it leaves and the
// JUnit report. The script finds the simulator through the QUORVIX environment variable: the
// fixture sets it to the real program before each test, and tests that need a hanging, crashing or
// killed run point it at a shell stub afterwards. Reports are parsed by a Python process, whose
// output is read back from stdout.txt in the scratch folder, so it must be read before the next
// program runs.
const std::string kBinary = QUORVIX_BINARY;
const std::string kSource = QUORVIX_SOURCE_DIR;
const std::string kPython = QUORVIX_PYTHON;

// Gives each test an empty "suite" folder inside the scratch folder and the helpers to fill it,
// run the suite on it and look for processes left behind. The helpers share the scratch folder and
// the QUORVIX variable of the test process, which the programs it starts inherit.
class BenchSuite : public test::ScratchFolder {
protected:
    void SetUp() override {
        // The base class goes first because create_directory makes one level only and needs the
        // scratch folder to exist.
        test::ScratchFolder::SetUp();
        std::filesystem::create_directory(Path("suite"));
        // The last argument replaces an existing value, so a stub chosen by an earlier test in the
        // same process does not carry over.
        setenv("QUORVIX", kBinary.c_str(), 1);
    }

    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the suite starts. Writing to a name again replaces the old text.
        std::ofstream(scratch_ + "/suite/" + name, std::ios::binary) << text;
    }
    // A stand-in for the simulator, chosen by the script's name: "_fails.script" exits 1,
    // "_endless.script" never ends and has a child process that never ends either, and
    // "_stubborn.script" is endless and ignores SIGTERM, with its child, "_crash.script" writes
    // XML's special characters, a control character and a byte that is not UTF-8 to stderr and
    // ends by a signal, "_orphan.script" kills the suite's shell that waits for it (as something
    // outside the suite might) and exits 0, "_leaves.script" exits 0 and leaves an endless
    // child running; any other exits 0.
    // Every process of it has the scratch folder in its command line.
    std::string WriteStubSimulator() {
        const std::string stub = Path("stub-quorvix");
        // The stub calls itself by "$0" with the argument "child", which keeps the scratch path in
        // the child's command line, where Leftovers looks. Ignoring TERM is set up before the
        // child starts, and an ignored signal stays ignored in it. The orphan branch takes the
        // fourth field of its parent's stat, the parent's own parent, and kills that. The endless
        // branch creates "started" in its current folder once its child is launched, the sign the
        // stop test waits for.
        std::ofstream(stub)
            << "#!/bin/sh\n"
               "[ \"$1\" = child ] && while :; do sleep 1; done\n"
               "case \"$*\" in *_stubborn.script*) trap '' TERM ;; esac\n"
               "case \"$*\" in\n"
               "*_fails.script*) exit 1 ;;\n"
               "*_leaves.script*) \"$0\" child & exit 0 ;;\n"
               "*_orphan.script*)\n"
               "    read -r _ _ _ job _ </proc/$PPID/stat; kill -KILL $job ;;\n"
               "*_crash.script*)\n"
               "    printf 'at <0x10> & \"up\" \\033[1m\\377\\n' >&2; kill -USR1 $$ ;;\n"
               "*_endless.script*|*_stubborn.script*)\n"
               "    \"$0\" child & : >started; while :; do sleep 1; done ;;\n"
               "esac\n"
               "exit 0\n";
        // A file made by a stream has no execute permission, and both the suite and the stub
        // itself start this file as a program.
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        return stub;
    }
    // The processes still running with the scratch folder in their command line.
    std::vector<std::string> Leftovers() const {
        // Walks /proc and keeps each process whose command line holds the scratch path, as "pid:
        // command", so that a failed comparison prints what was left running.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            // Process folders are named by digits alone; other entries of /proc are passed over.
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::string command = test::ReadWholeFile(entry.path().string() + "/cmdline");
            // The arguments in cmdline are separated by NUL bytes; spaces make them readable in a
            // failure message.
            std::replace(command.begin(), command.end(), '\0', ' ');
            // The state letter in stat follows the command name's closing bracket, so ") Z " marks
            // a process that has ended and waits to be collected. Such a process no longer runs
            // and is not counted.
            if (command.find(scratch_) != std::string::npos &&
                test::ReadWholeFile(entry.path().string() + "/stat").find(") Z ") ==
                    std::string::npos) {
                found.push_back(name + ": " + command);
            }
        }
        return found;
    }
    // Runs the suite to its end with the scratch folder as the last argument to RunProgram. The
    // options are passed on unchanged and the script folders are part of them, so a test can also
    // leave the folder out or give it twice.
    test::ProgramResult Suite(const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"/bin/bash", kSource + "/tools/bench.sh"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test::RunProgram(arguments, "", scratch_);
    }
};

// Four scripts cover the outcomes: a and b expect the same log line, but b gives it 100 where a
// allows 1100, so b fails; c names a menu command that does not exist and exits 2; d must leave a
// file. The report has to tell b's failure from c's error.
TEST_F(BenchSuite, AFailingScriptFailsTheSuiteAndEveryScriptIsInOneReport) {
    Write("a_passes.script", "menu Camera/Start\nexpect within 1100 log FrameRate:31\n");
    Write("b_fails.script", "menu Camera/Start\nwait 100\nexpect log FrameRate:31\n");
    Write("c_bad.script", "menu Camera/Begin\n");
    Write("d_writes.script", "menu WaveIn/Record Wave\nwait 5500\nexpect file wavrec.wav 882046\n");
    // Does not end in .script, so the totals below stay at four although the folder holds five
    // files.
    Write("notes.txt", "not a script\n");
    const std::string out = scratch_ + "/out";
    // Two scripts at a time may end in any order, yet the report is expected in the order of their
    // names, as the fixed text further down requires.
    const auto result = Suite({"-j", "2", "-o", out, scratch_ + "/suite"});
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    const std::string& err = result.standardError;
    // The last progress line has to count the script that exited 2 as failed along with the one
    // that exited 1.
    EXPECT_NE(err.find("4/4 done, 2 failed\n"), std::string::npos) << err;
    EXPECT_NE(err.find("FAILED suite/b_fails.script (exit 1"), std::string::npos) << err;
    EXPECT_NE(err.find("    quorvix: suite/b_fails.script:3: expected a log line containing "
                       "\"FrameRate:31\" since the start; none came"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("FAILED suite/c_bad.script (exit 2"), std::string::npos) << err;
    EXPECT_EQ(err.find("FAILED suite/a_passes"), std::string::npos) << err;
    EXPECT_EQ(err.find("FAILED suite/d_writes"), std::string::npos) << err;
    EXPECT_NE(err.find("4 scripts: 2 passed, 2 failed; 4 test cases, 2 failed; report " + out +
                       "/junit.xml\n"),
              std::string::npos)
        << err;
    // Each script ran in a folder of its own: the recording is where its script ran.
    EXPECT_EQ(std::filesystem::file_size(out + "/suite/d_writes/wavrec.wav"), 882046u);
    // The script that records nothing has no recording in its folder, as it would if the runs
    // shared one.
    EXPECT_FALSE(std::filesystem::exists(out + "/suite/a_passes/wavrec.wav"));

    // Going through a parser checks that the report is well-formed as well as what it says; the
    // assertion on the exit code comes first so that a parse error is shown with its message.
    const auto parsed = test::RunProgram(
        {kPython, kSource + "/tests/simulator/read_junit.py", out + "/junit.xml"}, "", scratch_);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.standardError;
    EXPECT_EQ(test::ReadWholeFile(scratch_ + "/stdout.txt"),
              "suite suite/a_passes.script tests=1 failures=0 errors=0 skipped=0\n"
              "case line 2: expect within 1100 log FrameRate:31: passed\n"
              "suite suite/b_fails.script tests=1 failures=1 errors=0 skipped=0\n"
              "case line 3: expect log FrameRate:31: failure expected a log line containing "
              "\"FrameRate:31\" since the start; none came\n"
              "suite suite/c_bad.script tests=1 failures=0 errors=1 skipped=0\n"
              "case the script: error suite/c_bad.script:1: no menu command 'Camera/Begin': the "
              "menu 'Camera' has Start, Stop, PIP Start, PIP Stop, Frame rate Control, Special "
              "Effects, Mirror, Gamma, Brightness, Contrast, Saturation, Sharpness, Flick "
              "Avoidance\n"
              "suite suite/d_writes.script tests=1 failures=0 errors=0 skipped=0\n"
              "case line 3: expect file wavrec.wav 882046: passed\n");
}

// A .trace file with the script's base name beside it is the golden trace. It is recorded by
// running the program directly, the suite must then pass, and a changed script compared with the
// unchanged trace must fail.
TEST_F(BenchSuite, AGoldenTraceBesideAScriptIsComparedAndAllPassingExitsZero) {
    const std::string script = "menu Camera/Start\nwait 200\nmenu Camera/Stop\n";
    Write("video.script", script);
    // Writes the trace straight to the place where the suite looks for it. The assertion that
    // follows stops the test if this run fails, as there would be nothing sound to compare with.
    const auto golden =
        test::RunProgram({kBinary, "--headless", "--script", scratch_ + "/suite/video.script",
                          "--trace", scratch_ + "/suite/video.trace", "--log", "/dev/null"},
                         "", scratch_);
    ASSERT_EQ(golden.exitCode, 0) << golden.standardError;
    const auto same = Suite({"-o", scratch_ + "/out", scratch_ + "/suite"});
    EXPECT_EQ(same.exitCode, 0) << same.standardError;
    EXPECT_NE(same.standardError.find("1 scripts: 1 passed, 0 failed"), std::string::npos)
        << same.standardError;

    // The driver answers differently now: the golden trace catches it.
    Write("video.script", "set camera.mirror 1\n" + script);
    // Uses the same output folder as the run before, so the suite also has to cope with run
    // folders that already exist.
    const auto changed = Suite({"-o", scratch_ + "/out", scratch_ + "/suite"});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_NE(changed.standardError.find("the trace differs from " + scratch_ +
                                         "/suite/video.trace: 1 stretch differs: 1 record added"),
              std::string::npos)
        << changed.standardError;
}

// A script still running at its limit is stopped with every process it started, even one that
// ignores SIGTERM, and fails in the summary and in the report; the others are not held up. A
// process a script leaves running when it ends is stopped too.
TEST_F(BenchSuite, AScriptsReferencePicturesBesideItAreFilesOfItsRun) {
    // The reference is made in the suite's folder as a user would, with --renew-references.
    const std::string script = "wait 100\nexpect screen pictures.references/start.png\n";
    Write("pictures.script", script);
    // The folder carries the script's base name with ".references" after it, and it must exist
    // under the name the script itself uses in its expect line.
    std::filesystem::create_directory(Path("suite/pictures.references"));
    // Runs with the suite folder as its working folder, because both the script and the picture
    // are named by relative paths.
    const auto renewed = test::RunProgram({kBinary, "--headless", "--script", "pictures.script",
                                           "--renew-references", "--log", "/dev/null"},
                                          "", scratch_, Path("suite"));
    ASSERT_EQ(renewed.exitCode, 0) << renewed.standardError;
    // The suite gives each script a run folder under OUT, yet the relative picture path must still
    // resolve there.
    const auto passes = Suite({"-o", Path("out"), Path("suite")});
    EXPECT_EQ(passes.exitCode, 0) << passes.standardError;
    // Without the folder the reference is missing, and the run says so before it starts.
    std::filesystem::remove_all(Path("suite/pictures.references"));
    const auto missing = Suite({"-o", Path("out"), Path("suite")});
    // Exit code 1 files this under failed scripts; 2 is kept for calls the suite refuses.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.standardError.find("the reference pictures.references/start.png cannot be "
                                         "read"),
              std::string::npos)
        << missing.standardError;
}

// Two scripts run past the one-second limit, one of them ignoring SIGTERM, and two exit 0 at once,
// one of these leaving a child behind. The first two must be stopped and counted as failed, the
// others must pass, and no process of any of the four may remain.
TEST_F(BenchSuite, AScriptPastItsTimeLimitIsStoppedWithItsProcessesAndFails) {
    Write("a_endless.script", "wait 1\n");
    Write("b_passes.script", "wait 1\n");
    Write("c_stubborn.script", "wait 1\n");
    Write("d_leaves.script", "wait 1\n");
    // Has to come after the fixture's set-up, which points the variable at the real program.
    setenv("QUORVIX", WriteStubSimulator().c_str(), 1);
    const auto result = Suite({"--timeout", "1", "-o", Path("out"), Path("suite")});
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    const std::string& err = result.standardError;
    EXPECT_NE(err.find("4/4 done, 2 failed\n"), std::string::npos) << err;
    EXPECT_NE(err.find("FAILED suite/a_endless.script (did not end within its 1 s, stopped; " +
                       Path("out") + "/suite/a_endless)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("FAILED suite/c_stubborn.script (did not end within its 1 s, stopped;"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("FAILED suite/b_passes"), std::string::npos) << err;
    EXPECT_EQ(err.find("FAILED suite/d_leaves"), std::string::npos) << err;
    // Scripts and test cases are counted apart. The stub writes no report, so the suite makes one
    // case for each script: a failure for the two stopped at the limit, an error for the two that
    // exited 0. That makes two failed scripts but four failed cases.
    EXPECT_NE(err.find("4 scripts: 2 passed, 2 failed; 4 test cases, 4 failed;"), std::string::npos)
        << err;
    // Covers the children as well: those of the two stopped scripts and the one that d_leaves left
    // running when it exited.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});

    const auto parsed = test::RunProgram(
        {kPython, kSource + "/tests/simulator/read_junit.py", Path("out/junit.xml")}, "", scratch_);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.standardError;
    // Both stopped scripts must get the same case text, which names the limit that was given, 1 s.
    const std::string stopped = "case the script ends within its time limit: failure the script "
                                "did not end within 1 s of wall time (tools/bench.sh --timeout); "
                                "it was stopped\n";
    // The error cases for b and d show that an exit code of 0 without a report does not count as a
    // passed test case, even though the script counts as passed.
    EXPECT_EQ(test::ReadWholeFile(Path("stdout.txt")),
              "suite suite/a_endless.script tests=1 failures=1 errors=0 skipped=0\n" + stopped +
                  "suite suite/b_passes.script tests=1 failures=0 errors=1 skipped=0\n"
                  "case the script runs: error the simulator ended with exit code 0 and no "
                  "report\n"
                  "suite suite/c_stubborn.script tests=1 failures=1 errors=0 skipped=0\n" +
                  stopped +
                  "suite suite/d_leaves.script tests=1 failures=0 errors=1 skipped=0\n"
                  "case the script runs: error the simulator ended with exit code 0 and no "
                  "report\n");
}

// Stopping the suite (Ctrl+C, a CI's cancel) stops every script it has running, although each
// runs in a process group of its own, out of reach of the terminal's signals.
TEST_F(BenchSuite, AStoppedSuiteStopsEveryScriptItHasRunning) {
    // One round for each signal. The suite is started with posix_spawn and not through Suite,
    // because the test needs its process id while it is still running.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // The "started" files of the round before would otherwise end the wait below before the
        // new scripts run.
        std::filesystem::remove_all(Path("out"));
        Write("a_endless.script", "wait 1\n");
        Write("b_endless.script", "wait 1\n");
        setenv("QUORVIX", WriteStubSimulator().c_str(), 1);
        // These strings stay alive in named variables because the argument array below holds bare
        // pointers into them.
        const std::string bench = kSource + "/tools/bench.sh";
        const std::string out = Path("out");
        const std::string suite = Path("suite");
        const std::string err = Path("suite-stderr.txt");
        // posix_spawn finds the end of the arguments by the null pointer, so it has to stay last.
        std::vector<const char*> argv{"/bin/bash", bench.c_str(), "-j",          "2",
                                      "-o",        out.c_str(),   suite.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input comes from /dev/null and standard error goes to a file, which is read
        // once the suite has ended.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The signal is caught, whatever the test's own parent left ignored.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        // A signal that is ignored when a process starts stays ignored across exec, and a
        // non-interactive shell cannot set a trap for it. Resetting both to their default action
        // lets the suite's traps take effect.
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // The signal set has no effect unless this flag is set as well.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes,
                              const_cast<char* const*>(argv.data()), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // Both scripts are running once both have said so.
        for (int tries = 0;
             tries < 600 && !(std::filesystem::exists(out + "/suite/a_endless/started") &&
                              std::filesystem::exists(out + "/suite/b_endless/started"));
             ++tries) {
            // Waits 100 ms at a time for up to 600 tries, about 60 seconds, so a suite that does
            // not get going cannot hold the test for ever.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Goes to the suite's process alone, not to a group, so whatever happens to the scripts is
        // the suite's own doing.
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The suite has to end by exiting; a shell killed by the signal would fail here, before
        // the exit code is looked at.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        // Follows the shell's custom of 128 plus the signal number: 130 for SIGINT, 143 for
        // SIGTERM.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_NE(test::ReadWholeFile(err).find(std::string("tools/bench.sh: stopped by SIG") +
                                                (signal == SIGINT ? "INT" : "TERM") +
                                                " after 0 of 2 scripts"),
                  std::string::npos)
            << test::ReadWholeFile(err);
        // Each of the two scripts also had a child running, so this checks four processes and
        // whatever the suite itself started.
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// Scripts of the same name in folders of the same name run in folders of their own, and are
// named apart in the report; a folder given twice, under any path, is refused.
TEST_F(BenchSuite, FoldersOfTheSameNameRunApartAndAFolderGivenTwiceIsRefused) {
    // The two take.script files are meant to end differently: this one makes a recording and
    // passes, the other just waits and fails for want of the file. If their folders or results
    // were mixed up, one of the checks below would show it.
    Write("take.script", "menu WaveIn/Record Wave\nwait 5500\nexpect file wavrec.wav 882046\n");
    std::filesystem::create_directories(Path("other/suite"));
    std::ofstream(Path("other/suite/take.script")) << "wait 6000\nexpect file wavrec.wav\n";
    const auto result = Suite({"-j", "2", "-o", Path("out"), Path("suite"), Path("other/suite")});
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    const std::string& err = result.standardError;
    // The folder given first keeps its plain name and the second gets "-2"; the message tells the
    // user which is which.
    EXPECT_NE(err.find("tools/bench.sh: the scripts of " + Path("other/suite") +
                       " run as suite-2/ (" + Path("suite") + " is named suite too)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("FAILED suite-2/take.script (exit 1, " + Path("out/suite-2/take") + ")"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("FAILED suite/take.script"), std::string::npos) << err;
    // The recording has to be in the first script's folder and absent from the second's, which
    // shows that they did not share a run folder.
    EXPECT_EQ(std::filesystem::file_size(Path("out/suite/take/wavrec.wav")), 882046u);
    EXPECT_FALSE(std::filesystem::exists(Path("out/suite-2/take/wavrec.wav")));
    const auto parsed = test::RunProgram(
        {kPython, kSource + "/tests/simulator/read_junit.py", Path("out/junit.xml")}, "", scratch_);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.standardError;
    const std::string suites = test::ReadWholeFile(Path("stdout.txt"));
    EXPECT_NE(suites.find("suite suite/take.script tests=1 failures=0"), std::string::npos)
        << suites;
    EXPECT_NE(suites.find("suite suite-2/take.script tests=1 failures=1"), std::string::npos)
        << suites;

    // Sets up a second name for the same folder that no comparison of path texts would recognise.
    std::filesystem::create_directory_symlink(Path("suite"), Path("link"));
    // Four spellings of one folder: the same text, a trailing "/.", a detour through "..", and the
    // symbolic link.
    for (const std::string& again :
         {Path("suite"), Path("suite/."), Path("other/../suite/"), Path("link")}) {
        SCOPED_TRACE(again);
        const auto twice = Suite({"-o", Path("out"), Path("suite"), again});
        EXPECT_EQ(twice.exitCode, 2);
        // The message repeats the second spelling as it was typed and names the first beside it.
        // Being the whole of standard error, it also shows that no script was started: no progress
        // line follows.
        EXPECT_EQ(twice.standardError, "tools/bench.sh: the folder " + again +
                                           " is given twice (also as " + Path("suite") + ")\n");
    }
}

// Each script's run folder is made afresh: an OUT that is, lies in or holds a folder of scripts
// is refused before anything is written, as is a report that would replace a script or a golden
// trace.
TEST_F(BenchSuite, AnOutputThatOverlapsTheScriptsIsRefusedAndTheScriptsStayAsTheyWere) {
    // Run folders are named OUT/suite/keep here, so with the scratch folder itself as OUT the run
    // folder of keep.script would be suite/keep, the folder with the user's data.txt. The cases
    // try such overlaps, and after each one the list of files must be the same as before.
    Write("keep.script", "wait 1\n");
    Write("keep.trace", "golden\n");
    std::filesystem::create_directory(Path("suite/keep"));
    std::ofstream(Path("suite/keep/data.txt")) << "the user's own\n";
    std::filesystem::create_directory_symlink(Path("suite"), Path("link"));
    // Lists the paths under the scratch folder but not the contents of the files. The three files
    // skipped hold the input and output of the programs the test runs, and they may come and go.
    // The iterator does not follow directory links, so "link" appears as a single entry.
    auto listing = [&] {
        std::string files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_)) {
            if (entry.path().filename() != "stderr.txt" &&
                entry.path().filename() != "stdout.txt" && entry.path().filename() != "stdin.txt") {
                files += entry.path().string() + "\n";
            }
        }
        return files;
    };
    const std::string before = listing();
    // The options that go before the script folder, and the text that must come right after
    // "tools/bench.sh: ".
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // The first six cases have an OUT that is, lies in or holds the script folder, each once by
    // its plain path and once through the link or "..". The last two aim the report at an existing
    // script and an existing trace; the message gives the path as typed and then the file it
    // resolves to.
    const std::vector<Case> cases{
        {{"-o", Path("suite")}, "-o " + Path("suite") + " is the folder of scripts"},
        {{"-o", Path("link")}, "-o " + Path("link") + " is the folder of scripts"},
        {{"-o", Path("suite/out")}, "-o " + Path("suite/out") + " lies in the folder of scripts"},
        {{"-o", Path("link/keep")}, "-o " + Path("link/keep") + " lies in the folder of scripts"},
        {{"-o", scratch_}, "-o " + scratch_ + " holds the folder of scripts"},
        {{"-o", Path("suite/..")}, "-o " + Path("suite/..") + " holds the folder of scripts"},
        {{"-o", Path("out"), "--junit", Path("link/keep.script")},
         "--junit " + Path("link/keep.script") + " is " + Path("suite/keep.script")},
        {{"-o", Path("out"), "--junit", Path("suite/keep.trace")},
         "--junit " + Path("suite/keep.trace") + " is " + Path("suite/keep.trace")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.message);
        std::vector<std::string> options = each.options;
        options.push_back(Path("suite"));
        const auto result = Suite(options);
        EXPECT_EQ(result.exitCode, 2);
        // Position 0 means that the refusal is the first thing said, before any progress line.
        EXPECT_EQ(result.standardError.find("tools/bench.sh: " + each.message), 0u)
            << result.standardError;
        EXPECT_EQ(listing(), before);
    }
}

// A script that ended without a report (a crash, its time limit) has one made for it in the
// suite's report, well-formed whatever its name and its messages hold.
TEST_F(BenchSuite, TheReportOfAScriptWithoutOneIsWellFormedWhateverItsNameAndMessages) {
    // Holds the characters that XML reserves and both kinds of quote. It becomes part of two file
    // names, so it has to pass unharmed through the shell code as well as through the report.
    const std::string specials = "a&b<c>\"d'e";
    Write(specials + "_crash.script", "wait 1\n");
    Write(specials + "_endless.script", "wait 1\n");
    setenv("QUORVIX", WriteStubSimulator().c_str(), 1);
    const auto result = Suite({"--timeout", "1", "-o", Path("out"), Path("suite")});
    EXPECT_EQ(result.exitCode, 1) << result.standardError;
    // The stub ends itself with SIGUSR1, number 10 on common Linux machines, and the shell reports
    // that as 128 + 10 = 138.
    EXPECT_NE(result.standardError.find("FAILED suite/" + specials + "_crash.script (exit 138, "),
              std::string::npos)
        << result.standardError;
    // Prints names, class names and text after parsing, so the values compared below have their
    // escapes undone and must match the raw file names again.
    const auto parsed =
        test::RunProgram({kPython, "-c",
                          "import sys, xml.etree.ElementTree as E\n"
                          "for e in E.parse(sys.argv[1]).iter():\n"
                          "    for k, v in sorted(e.attrib.items()):\n"
                          "        if k in ('name', 'classname'): print(k, v)\n"
                          "    if e.text and e.text.strip(): print('text', e.text)\n",
                          Path("out/junit.xml")},
                         "", scratch_);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.standardError
                                  << test::ReadWholeFile(Path("out/junit.xml"));
    // The stub's message comes back with its brackets, ampersand and quotes intact, the escape
    // character turned into "?" and the byte 0xFF gone. The script stopped at its limit prints no
    // text line, as its failure element holds no text of its own.
    EXPECT_EQ(test::ReadWholeFile(Path("stdout.txt")),
              "name quorvix bench\n"
              "name suite/" +
                  specials +
                  "_crash.script\n"
                  "classname suite/" +
                  specials +
                  "_crash.script\n"
                  "name the script runs\n"
                  "text at <0x10> & \"up\" ?[1m\n"
                  "name suite/" +
                  specials +
                  "_endless.script\n"
                  "classname suite/" +
                  specials +
                  "_endless.script\n"
                  "name the script ends within its time limit\n");
}

// The name of the `i`th script whose job is killed from outside the suite: "a3_orphan".
std::string OrphanName(int i) {
    std::string name = "a";
    name.append(std::to_string(i)).append("_orphan");
    return name;
}

// A script whose job is killed from outside the suite is counted with the code its job ended
// with, although bash then lets the job go without `wait -n` seeing it end.
TEST_F(BenchSuite, AScriptWhoseJobIsKilledFromOutsideIsStillCounted) {
    // Twelve such scripts, run four at a time, make the kill fall at different moments beside jobs
    // that are starting or ending. Losing count of a single one would change the totals.
    for (int i = 0; i < 12; ++i) {
        Write(OrphanName(i) + ".script", "wait 1\n");
    }
    Write("b_passes.script", "wait 1\n");
    Write("c_passes.script", "wait 1\n");
    setenv("QUORVIX", WriteStubSimulator().c_str(), 1);
    const auto result = Suite({"-j", "4", "-o", Path("out"), Path("suite")});
    EXPECT_EQ(result.exitCode, 1);
    const std::string& err = result.standardError;
    // Fourteen is the twelve killed jobs and the two that pass; a job missed by the count would
    // leave this line short.
    EXPECT_NE(err.find("14/14 done, 12 failed\n"), std::string::npos) << err;
    for (int i = 0; i < 12; ++i) {
        const std::string name = OrphanName(i);
        // The stub itself goes on to exit 0, but the job around it was ended by SIGKILL, so the
        // code reported is 128 + 9 = 137.
        EXPECT_NE(err.find("FAILED suite/" + name + ".script (exit 137, " + Path("out/suite/") +
                           name + ")"),
                  std::string::npos)
            << err;
    }
    EXPECT_NE(err.find("14 scripts: 2 passed, 12 failed;"), std::string::npos) << err;
}

// With one script at a time the order is fixed by the names, so the whole progress text can be
// compared. The stub fails the second and the fourth, which lifts the failed count at exactly
// those lines.
TEST_F(BenchSuite, TheProgressLineCountsEachScriptOnceAsItEnds) {
    for (const char* name : {"a_passes", "b_fails", "c_passes", "d_fails"}) {
        Write(std::string(name) + ".script", "wait 1\n");
    }
    setenv("QUORVIX", WriteStubSimulator().c_str(), 1);
    const auto result = Suite({"-j", "1", "-o", Path("out"), Path("suite")});
    EXPECT_EQ(result.exitCode, 1);
    // Cuts the text at the first "FAILED", where the summary of failures begins, and leaves the
    // progress lines alone.
    EXPECT_EQ(result.standardError.substr(0, result.standardError.find("FAILED")),
              "1/4 done, 0 failed\n2/4 done, 1 failed\n3/4 done, 1 failed\n4/4 done, 2 failed\n");
}

// The processes the suite starts grow with the number of its scripts, not with its square: four
// times the scripts, fewer than five times the processes.
TEST_F(BenchSuite, TheProcessesStartedGrowInProportionToTheScripts) {
    const std::string strace = "/usr/bin/strace";
    // Tries strace on /bin/true first. Tracing may be missing or forbidden on a machine, and the
    // test is then skipped, not failed.
    if (test::RunProgram({strace, "-f", "-q", "-e", "trace=none", "-o", "/dev/null", "/bin/true"},
                         "", scratch_)
            .exitCode != 0) {
        GTEST_SKIP() << "strace cannot trace here (tools/deps.sh installs it; ptrace allowed?)";
    }
    const std::string stub = WriteStubSimulator();
    // Runs the suite on a fresh folder of the given number of scripts and returns how many
    // processes ended during the run. The -f option follows children, and with no system calls
    // traced the log is left with the lines about signals and endings.
    auto processes = [&](int scripts) {
        const std::string folder = Path("suite" + std::to_string(scripts));
        std::filesystem::create_directory(folder);
        for (int i = 0; i < scripts; ++i) {
            std::ofstream(folder + "/s" + std::to_string(i) + ".script") << "wait 1\n";
        }
        const std::string log = Path("processes.txt");
        setenv("QUORVIX", stub.c_str(), 1);
        const auto run =
            test::RunProgram({strace, "-f", "-q", "-e", "trace=none", "-o", log, "/bin/bash",
                              kSource + "/tools/bench.sh", "-j", "4", "-o", Path("out"), folder},
                             "", scratch_);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        std::ifstream lines(log);
        // Each traced process leaves one line at its end, either "exited with" or "killed by"; the
        // comparison yields 1 for such a line and 0 for others.
        int ended = 0;
        for (std::string line; std::getline(lines, line);) {
            ended += line.find("+++ exited with") != std::string::npos ||
                     line.find("+++ killed by") != std::string::npos;
        }
        return ended;
    };
    // Sizes 8 and 32 are a factor of four apart. A fixed cost plus a cost per script grows by at
    // most four, while a cost for each pair of scripts grows towards sixteen; the limit of five
    // lies between the two.
    const int few = processes(8);
    const int many = processes(32);
    // More endings than scripts shows that the trace followed the children and did not record just
    // the suite's own shell.
    EXPECT_GT(few, 8);
    EXPECT_LT(many, 5 * few) << few << " processes for 8 scripts, " << many << " for 32";
}

// Shell arithmetic takes a leading zero for octal, where 08 and 009 are not valid numbers, so the
// suite must read them as 8 and 9. 256 is the greatest number allowed.
TEST_F(BenchSuite, TheNumberOfScriptsAtOnceIsReadAsDecimal) {
    Write("a.script", "wait 1\n");
    setenv("QUORVIX", WriteStubSimulator().c_str(), 1);
    for (const std::string jobs : {"-j", "-j08", "-j256"}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> options{jobs};
        if (jobs == "-j") {
            // The bare "-j" takes its value from the next argument; the other two spellings have
            // it attached.
            options.push_back("009");
        }
        options.insert(options.end(), {"-o", Path("out"), Path("suite")});
        const auto result = Suite(options);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        // Progress has to be the first output; a complaint from the shell about the number would
        // come before it.
        EXPECT_EQ(result.standardError.find("1/1 done, 0 failed\n"), 0u) << result.standardError;
    }
}

// The help goes to standard output, starts with the usage line and ends with the pointer to the
// docs. Words of shell code such as "pipefail" and the comment sign must not appear in it.
TEST_F(BenchSuite, HelpPrintsItsTextOnly) {
    for (const std::string option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const auto result = Suite({option});
        EXPECT_EQ(result.exitCode, 0);
        const std::string help = test::ReadWholeFile(Path("stdout.txt"));
        EXPECT_EQ(help.find("usage: tools/bench.sh [-j N] [-o OUT] [--junit FILE] [--timeout "
                            "SECONDS] DIR...\n\n"),
                  0u)
            << help;
        EXPECT_EQ(help.find("pipefail"), std::string::npos) << help;
        EXPECT_EQ(help.find('#'), std::string::npos) << help;
        // The expected closing line is 23 characters long with its line break, hence the offset
        // from the end.
        EXPECT_EQ(help.substr(help.size() - 23), "More in docs/bench.md.\n") << help;
    }
}

// A report that cannot be written is found before anything runs, with the system's reason; one
// that fails at the end (a full disk) is said with its reason too, and exits 3.
TEST_F(BenchSuite, AReportThatCannotBeWrittenSaysTheSystemsReason) {
    Write("a.script", "wait 1\n");
    setenv("QUORVIX", WriteStubSimulator().c_str(), 1);
    // A folder that does not exist, a path that is a folder, and an empty name. The first two must
    // carry the system's own wording, the last is refused as a usage error.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/nonexistent/r.xml", "cannot write the report /nonexistent/r.xml: No such file or "
                               "directory"},
        {scratch_, "cannot write the report " + scratch_ + ": Is a directory"},
        {"", "--junit takes a file"},
    };
    for (const auto& [report, message] : cases) {
        SCOPED_TRACE(report);
        const auto result = Suite({"--junit", report, "-o", Path("out"), Path("suite")});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.standardError.find("tools/bench.sh: " + message + "\n"), 0u)
            << result.standardError;
        // No output folder was made, so the refusal came before any script had a run folder. This
        // can be checked here because the run that does create the folder comes after the loop.
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
    }
    // /dev/full can be opened but refuses each write for lack of space, so the early check passes
    // and the error appears when the report is written. The script still counts as passed, its one
    // case is the error for a missing report, and exit code 3 sets this apart from failed scripts
    // and bad usage.
    const auto full = Suite({"--junit", "/dev/full", "-o", Path("out"), Path("suite")});
    EXPECT_EQ(full.exitCode, 3);
    EXPECT_NE(full.standardError.find("tools/bench.sh: cannot write the report /dev/full: No "
                                      "space left on device\n1 scripts: 1 passed, 0 failed; 1 "
                                      "test cases, 1 failed; no report\n"),
              std::string::npos)
        << full.standardError;
}

// An endless script makes the time limit visible: the message with "1 s" and the path under OUT
// proves that both values were taken, and the report file proves the third.
TEST_F(BenchSuite, EveryOptionWithAValueTakesItAfterAnEqualsSignToo) {
    Write("a_endless.script", "wait 1\n");
    Write("b.script", "wait 1\n");
    setenv("QUORVIX", WriteStubSimulator().c_str(), 1);
    // Long names with an equals sign, short ones with the value attached, and long ones with the
    // value as the next argument. The final "--" ends the options, and the folder added after it
    // must still be read as a folder.
    const std::vector<std::vector<std::string>> spellings{
        {"--jobs=2", "--out=" + Path("out"), "--junit=" + Path("r.xml"), "--timeout=1"},
        {"-j2", "-o" + Path("out"), "--junit", Path("r.xml"), "--timeout", "1"},
        {"--jobs", "2", "--out", Path("out"), "--junit=" + Path("r.xml"), "--timeout=1", "--"},
    };
    for (std::vector<std::string> options : spellings) {
        SCOPED_TRACE(options.front());
        // Clears the results of the spelling before, so the report found below was written by this
        // run.
        std::filesystem::remove_all(Path("out"));
        std::filesystem::remove(Path("r.xml"));
        options.push_back(Path("suite"));
        const auto result = Suite(options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.standardError.find("FAILED suite/a_endless.script (did not end within "
                                            "its 1 s, stopped; " +
                                            Path("out") + "/suite/a_endless)"),
                  std::string::npos)
            << result.standardError;
        EXPECT_NE(test::ReadWholeFile(Path("r.xml")).find("<testsuites "), std::string::npos);
    }
    // A value for an option that takes none, a missing value and an unknown option are each
    // refused as bad usage.
    for (const std::string option : {"--help=1", "--jobs", "--bogus=1"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Suite({option}).exitCode, 2);
    }
}

// Calls that cannot run anything exit 2, which keeps them apart from the 1 of a suite with failed
// scripts.
TEST_F(BenchSuite, BadUsageAndEmptyFoldersExitTwo) {
    EXPECT_EQ(Suite({}).exitCode, 2);
    // Just below and just above the range, empty, not a number, negative, and one too large for 64
    // bits, which must be refused and not wrap round to an allowed value.
    for (const std::string jobs : {"0", "", "4x", "-1", "257", "99999999999999999999"}) {
        SCOPED_TRACE(jobs);
        const auto bad = Suite({"-j", jobs, scratch_ + "/suite"});
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_EQ(bad.standardError,
                  "tools/bench.sh: -j takes a number of scripts at once, 1 to 256\n");
    }
    // This test writes no script, so the fixture's folder exists but is empty; the last call names
    // a folder that does not exist at all.
    const auto empty = Suite({scratch_ + "/suite"});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.standardError.find("no *.script in"), std::string::npos) << empty.standardError;
    EXPECT_EQ(Suite({scratch_ + "/missing"}).exitCode, 2);
}

} // namespace
