// What a new user meets first: --help, a display that is named but cannot be opened, a headless
// run on the real clock, and tools/run.sh.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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

const std::string kBinary = QUORVIX_BINARY;
const std::string kSource = QUORVIX_SOURCE_DIR;

class CommandLine : public test::ScratchFolder {
protected:
    void TearDown() override {
        setenv("DISPLAY", "", 1);
        ScratchFolder::TearDown();
    }
};

TEST_F(CommandLine, HelpPrintsEveryOptionAndExitsZero) {
    for (const char* option : {"--help", "-h"}) {
        const auto result = test::RunProgram({kBinary, option}, "", scratch_);
        EXPECT_EQ(result.exitCode, 0) << option;
        EXPECT_EQ(result.standardError, "") << option;
        const std::string out = test::ReadWholeFile(scratch_ + "/stdout.txt");
        EXPECT_TRUE(out.starts_with("usage: quorvix [OPTION...]\n")) << out;
        for (const char* named :
             {"--script", "--log", "--trace", "--clock", "--headless", "--scale",
              "--snapshot-on-exit", "--junit", "--compare", "--camera", "--audio", "--console",
              "--console-strict", "--help"}) {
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

// tools/run.sh, copied into a repository of its own where the build is already there (a stub
// stands for the set-up and the build, so that the test builds nothing): it makes out/, runs the
// phone there, and takes the files the arguments name from where the command was typed.
TEST_F(CommandLine, AHeadlessRealClockRunSaysItRunsUntilCtrlCAndCtrlCEndsItWhole) {
    // No script, no console: nothing else would show that it runs, or how it ends.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string err = Path("stderr.txt");
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> arguments{kBinary,         "--headless", "--log",
                                       Path("log.txt"), "--trace",    Path("trace.txt")};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const std::string notice = "quorvix: headless on the real clock, the phone runs until the "
                               "program ends or Ctrl+C (--console to type lines)\n";
    // A minute at most: a bound on a hang, not a measure of anything.
    for (int tries = 0; tries < 6000 && test::ReadWholeFile(err) != notice; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(test::ReadWholeFile(err), notice);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::ReadWholeFile(err), notice + "quorvix: interrupted with Ctrl+C\n");
    // It ended as a run ends: the trace written out whole.
    const std::string trace = test::ReadWholeFile(Path("trace.txt"));
    EXPECT_NE(trace.find(" open \"WAV1:\" ok\n"), std::string::npos) << trace;
    EXPECT_TRUE(trace.ends_with("\n"));
}

TEST_F(CommandLine, RunShRunsThePhoneInOutWithItsOutputsThereAndItsScriptFromWhereItWasTyped) {
    namespace fs = std::filesystem;
    const std::string repository = scratch_ + "/repo";
    const std::string typedIn = scratch_ + "/here";
    const std::string stubs = scratch_ + "/stubs";
    for (const std::string& folder :
         {repository + "/tools", repository + "/build/dev/simulator", typedIn, stubs}) {
        fs::create_directories(folder);
    }
    fs::copy_file(kSource + "/tools/run.sh", repository + "/tools/run.sh");
    fs::create_symlink(kBinary, repository + "/build/dev/simulator/quorvix");
    for (const std::string& stub : {repository + "/tools/deps.sh", stubs + "/cmake"}) {
        std::ofstream(stub) << "#!/bin/sh\nexit 0\n";
        fs::permissions(stub, fs::perms::owner_all);
    }
    std::ofstream(typedIn + "/record.script")
        << "menu WaveIn/Record Wave\nwait 6000\nexpect file wavrec.wav 882046\n";
    const std::string path = "PATH=" + stubs + ":" + std::getenv("PATH");
    const auto runSh = [&](std::vector<std::string> arguments, const std::string& input) {
        std::vector<std::string> command{"/bin/sh",
                                         "-c",
                                         "cd \"$0\" && exec \"$@\"",
                                         typedIn,
                                         "/usr/bin/env",
                                         path,
                                         "DISPLAY=",
                                         "WAYLAND_DISPLAY=",
                                         "bash",
                                         repository + "/tools/run.sh"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test::RunProgram(command, input, scratch_);
    };

    // A script's run: out/ made, the script found where the command was typed, the recording
    // and the trace it names in out/.
    ASSERT_FALSE(fs::exists(repository + "/out"));
    const auto scripted = runSh({"--script", "record.script", "--trace", "record.trace"}, "");
    EXPECT_EQ(scripted.exitCode, 0) << scripted.standardError;
    EXPECT_EQ(fs::file_size(repository + "/out/wavrec.wav"), 882046u);
    EXPECT_FALSE(fs::exists(repository + "/wavrec.wav"));
    EXPECT_FALSE(fs::exists(typedIn + "/wavrec.wav"));
    EXPECT_NE(test::ReadWholeFile(repository + "/out/record.trace").find("script menu 40022"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(typedIn + "/record.trace"));
    EXPECT_FALSE(fs::exists(repository + "/out/quorvix.trace")) << "a script's run names its own";

    // An interactive run, out/ there already: its trace and log go to out/ unless named.
    const auto typed = runSh({"--console", "--headless", "--clock", "sim"}, "wait 10\nquit\n");
    EXPECT_EQ(typed.exitCode, 0) << typed.standardError;
    EXPECT_TRUE(typed.standardError.starts_with("The trace and the log go to out/quorvix.trace "
                                                "and out/quorvix.log (tail -f them).\n"))
        << typed.standardError;
    EXPECT_TRUE(test::ReadWholeFile(repository + "/out/quorvix.trace").ends_with(" script quit\n"));
    EXPECT_TRUE(fs::exists(repository + "/out/quorvix.log"));
    const auto named =
        runSh({"--console", "--headless", "--clock", "sim", "--log", "typed.log"}, "quit\n");
    EXPECT_EQ(named.exitCode, 0) << named.standardError;
    EXPECT_TRUE(fs::exists(repository + "/out/typed.log"));
    EXPECT_TRUE(named.standardError.starts_with("The trace and the log go to out/quorvix.trace "
                                                "and out/typed.log (tail -f them).\n"))
        << named.standardError;
}

} // namespace
