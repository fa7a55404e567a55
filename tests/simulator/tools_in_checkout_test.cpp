// tools/run.sh and tools/test.sh in a checkout of their own, with stand-ins for CMake, CTest,
// tools/deps.sh and the simulator: what they build and say, where the simulator runs with which
// arguments, and how the tests are run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kSource = QUORVIX_SOURCE_DIR;

class RunTool : public test::ScratchFolder {
protected:
    void SetUp() override {
        test::ScratchFolder::SetUp();
        for (const char* folder : {"repo/tools", "repo/build/dev/simulator", "bin", "typed"}) {
            std::filesystem::create_directories(Path(folder));
        }
        for (const char* tool : {"run.sh", "test.sh"}) {
            std::filesystem::copy_file(kSource + "/tools/" + tool, Path("repo/tools/") + tool);
        }
        Executable("repo/tools/deps.sh", "#!/bin/sh\nexit 0\n");
        // CMake: the dry run and the build both print what Ninja would, which depends on
        // whether the file "work" exists.
        Executable("bin/cmake", "#!/bin/sh\n"
                                "case \"$*\" in *--build*) ;; *) exit 0 ;; esac\n"
                                "if [ -e '" +
                                    Path("work") +
                                    "' ]; then\n"
                                    "    echo '[1/1] Linking CXX executable simulator/quorvix'\n"
                                    "else\n"
                                    "    echo 'ninja: no work to do.'\n"
                                    "fi\n");
        Executable("bin/ctest", "#!/bin/sh\necho \"$*\" >'" + Path("ctest-run.txt") + "'\n");
        // The simulator: its folder, then each argument on a line.
        Executable("repo/build/dev/simulator/quorvix",
                   "#!/bin/sh\n{ echo \"in $PWD\"; for a in \"$@\"; do echo \"$a\"; done; } >'" +
                       Path("simulator-run.txt") + "'\n");
    }

    void Executable(const std::string& name, const std::string& text) {
        std::ofstream(Path(name)) << text;
        std::filesystem::permissions(Path(name), std::filesystem::perms::owner_all);
    }

    // tools/TOOL ARGUMENTS, typed in the folder "typed", with the environment's own
    // variables and those of `environment`.
    test::ProgramResult Tool(const std::string& tool, const std::vector<std::string>& options,
                             const std::vector<std::string>& environment = {}) {
        std::vector<std::string> arguments{"/usr/bin/env",
                                           "-u",
                                           "CTEST_PARALLEL_LEVEL",
                                           "PATH=" + Path("bin") + ":/usr/bin:/bin",
                                           "DISPLAY=",
                                           "WAYLAND_DISPLAY="};
        arguments.insert(arguments.end(), environment.begin(), environment.end());
        arguments.insert(arguments.end(),
                         {"/bin/sh", "-c", "cd \"$1\" && shift && exec /bin/bash \"$@\"", "sh",
                          Path("typed"), Path("repo/tools/" + tool)});
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test::RunProgram(arguments, "", scratch_);
    }
    test::ProgramResult Run(const std::vector<std::string>& options) {
        return Tool("run.sh", options);
    }
    std::string Printed() const { return test::ReadWholeFile(Path("stdout.txt")); }
    std::string SimulatorRun() const { return test::ReadWholeFile(Path("simulator-run.txt")); }
};

TEST_F(RunTool, NothingToBuildSaysNothingAndARealBuildShowsItsProgress) {
    const std::vector<std::string> options{"--headless", "--script", "a.script"};
    const auto quiet = Run(options);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.standardError;
    EXPECT_EQ(Printed(), "");
    EXPECT_NE(SimulatorRun(), "");

    std::ofstream(Path("work")) << "";
    std::filesystem::remove(Path("simulator-run.txt"));
    const auto built = Run(options);
    EXPECT_EQ(built.exitCode, 0) << built.standardError;
    EXPECT_EQ(Printed(), "[1/1] Linking CXX executable simulator/quorvix\n");
    EXPECT_NE(SimulatorRun(), "");
}

// The help runs nothing: it says nothing of a trace or a log, and none is added to it.
TEST_F(RunTool, TheHelpIsTheSimulatorsAloneWithNoWordOfATraceOrLog) {
    for (const std::string option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const auto result = Run({option});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(SimulatorRun(), "in " + Path("repo/out") + "\n" + option + "\n");
    }
}

// One rule for the files the arguments name: what the run writes (a relative --trace, --log,
// --junit, --snapshot-on-exit, like a script's own snapshots) lands in out/, where the
// simulator runs; what it reads (--script, --compare, --camera file:) is found from where the
// command was typed. Absolute paths and standard input stay as they are.
TEST_F(RunTool, WhatTheRunWritesLandsInOutAndWhatItReadsIsFoundWhereTheCommandWasTyped) {
    const std::string typed = Path("typed");
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> passed;
    };
    const std::vector<Case> cases{
        {{"--headless", "--script", "a.script", "--trace", "t.txt", "--log", "l.txt", "--junit",
          "j.xml", "--snapshot-on-exit", "s.png", "--compare", "g.trace", "--camera",
          "file:clip.mp4"},
         {"--headless", "--script", typed + "/a.script", "--trace", "t.txt", "--log", "l.txt",
          "--junit", "j.xml", "--snapshot-on-exit", "s.png", "--compare", typed + "/g.trace",
          "--camera", "file:" + typed + "/clip.mp4"}},
        {{"--script=a.script", "--compare=sub/g.trace", "--camera=file:c.mp4", "--trace=t.txt",
          "--log", "/tmp/l.txt"},
         {"--script=" + typed + "/a.script", "--compare=" + typed + "/sub/g.trace",
          "--camera=file:" + typed + "/c.mp4", "--trace=t.txt", "--log", "/tmp/l.txt"}},
        {{"--script", "-", "--camera", "lavfi:testsrc2", "--compare", "/g.trace"},
         {"--script", "-", "--camera", "lavfi:testsrc2", "--compare", "/g.trace"}},
        {{"--camera", "file:/clips/c.mp4", "--script", "../x.script"},
         {"--camera", "file:/clips/c.mp4", "--script", typed + "/../x.script"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.options.front());
        const auto result = Run(each.options);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, "");
        std::string expected = "in " + Path("repo/out") + "\n";
        for (const std::string& argument : each.passed) {
            expected += argument + "\n";
        }
        EXPECT_EQ(SimulatorRun(), expected);
    }
}

// A run without a script gets a trace and a log in out/ unless it names its own, and says
// where each goes.
TEST_F(RunTool, AnInteractiveRunSaysWhereItsTraceAndLogGo) {
    const auto plain = Run({"--console"});
    EXPECT_EQ(
        plain.standardError,
        "The trace and the log go to out/quorvix.trace and out/quorvix.log (tail -f them).\n");
    EXPECT_EQ(SimulatorRun(), "in " + Path("repo/out") +
                                  "\n--console\n--trace\nquorvix.trace\n--log\nquorvix.log\n");
    const auto named = Run({"--trace", "mine.trace", "--log=/tmp/mine.log"});
    EXPECT_EQ(named.standardError,
              "The trace and the log go to out/mine.trace and /tmp/mine.log (tail -f them).\n");
    EXPECT_EQ(SimulatorRun(),
              "in " + Path("repo/out") + "\n--trace\nmine.trace\n--log=/tmp/mine.log\n");
}

class TestTool : public RunTool {};

// The tests run in parallel, as many at once as there are processors up to 8, unless
// CTEST_PARALLEL_LEVEL says how many.
TEST_F(TestTool, RunsTheTestsInParallelSizedToTheMachine) {
    const auto processors = test::RunProgram({"/usr/bin/nproc"}, "", scratch_);
    ASSERT_EQ(processors.exitCode, 0);
    const int jobs = std::min(std::stoi(test::ReadWholeFile(Path("stdout.txt"))), 8);
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> environment;
        std::string ctest;
    };
    const std::vector<Case> cases{
        {{}, {}, "--preset dev --output-on-failure -j " + std::to_string(jobs) + "\n"},
        {{"asan"}, {}, "--preset asan --output-on-failure -j " + std::to_string(jobs) + "\n"},
        {{"tsan"}, {"CTEST_PARALLEL_LEVEL=3"}, "--preset tsan --output-on-failure -j 3\n"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.ctest);
        const auto result = Tool("test.sh", each.options, each.environment);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_EQ(test::ReadWholeFile(Path("ctest-run.txt")), each.ctest);
    }
}

} // namespace
