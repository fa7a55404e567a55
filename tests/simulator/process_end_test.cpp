// Every way a simulator run ends, the process ends on its main thread with no other thread
// left: the platform's threads end where they wait, the real devices' and the recording's with
// them, and an end that comes on one of the program's threads (its power-off) is handed to the
// main thread. (A thread left at _exit makes the thread sanitizer wait a second there.) A
// preloaded library notes the threads at _exit (exit_thread_note.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/simulator_run.h"

namespace {

class ProcessEnd : public test::SimulatorRun {};

TEST_F(ProcessEnd, EveryEndLeavesTheMainThreadAlone) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's own thread would be counted";
#endif
    setenv("LD_PRELOAD", QUORVIX_EXIT_THREAD_NOTE, 1);
    // The note library comes before the address sanitizer's in the list it checks.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan != nullptr ? asan : "";
    setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
    setenv("QUORVIX_EXIT_NOTE", Path("exit.txt").c_str(), 1);
    struct Case {
        const char* name;
        std::string script;
        int exitCode;
        std::vector<std::string> options;
    };
    const std::string camera = "menu Camera/Start\nwait 300\n";
    const Case cases[] = {
        {"the script's end", "wait 200\n", 0, {}},
        {"quit", "wait 200\nquit\n", 0, {}},
        {"a line that fails", "expect log a line the log never has\n", 1, {}},
        {"the power key", "wait 200\npower\n", 0, {}},
        {"the program's own power-off", "wait 200\nmenu PM/OFF\nwait 1000\n", 0, {}},
        {"the program's own power-off on the real clock",
         "wait 200\nmenu PM/OFF\nwait 1000\n",
         0,
         {"--clock", "real"}},
        {"the camera on a graph", camera, 0, {"--camera", "lavfi:testsrc2=size=64x48"}},
        {"a recording of the screen", "wait 300\n", 0, {"--record-screen", Path("v.mp4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(Path("exit.txt").c_str());
        Play(c.script, c.exitCode, c.options);
        EXPECT_EQ(File("exit.txt"), "1 main\n");
    }
    unsetenv("LD_PRELOAD");
    unsetenv("QUORVIX_EXIT_NOTE");
    if (asan != nullptr) {
        setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
}

} // namespace
