// In the AddressSanitizer build every way a simulator run ends runs the leak check first: a
// block lost before the run is reported at each end, and a plain run reports nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/script_lines.h"

namespace {

// Plays one short script for each way a run can end, first as it is and then with a library
// preloaded that loses a block. The plain run must give the expected exit code and no leak report,
// which shows that a report in the second run comes from the lost block. The second run must
// report that block and end with another exit code.
const std::string kBinary = QUORVIX_BINARY;
const std::string kLeakAtStart = QUORVIX_LEAK_AT_START;

class SimulatorLeakCheck : public test::ScratchFolder {};

TEST_F(SimulatorLeakCheck, EveryEndOfARunChecksForLeaks) {
    const struct {
        const char* end;
        std::string script;
        int exitCode;
    } cases[] = {
        {"the script's end", "wait 40\n", 0},
        {"quit", "wait 40\nquit\n", 0},
        {"OFF", test::Menu(IDM_PM_OFF) + "\nwait 10\n", 0},
        {"Alt+F4", "wait 10\nkey alt+f4\nwait 10\n", 0},
        {"Restart's hand-over and the new run's end",
         "wait 10\n" + test::Menu(IDM_PM_RESTART) + "\nwait 5\nquit\n", 0},
        {"an action that does not fit", test::Script({"wait 10", test::Click(IDOK)}), 2},
        {"video, PIP and a recording",
         test::Menu(IDM_CAMERA_START) + "\nwait 500\n" + test::Menu(IDM_CAMERA_PIP_START) +
             "\nwait 500\n" + test::Menu(IDM_WAVEIN_RECORD) +
             "\n"
             "wait 6000\nquit\n",
         0},
    };
    // The heading LeakSanitizer prints above its list of leaks.
    const char* detected = "LeakSanitizer: detected memory leaks";
    for (const auto& c : cases) {
        const std::vector<std::string> run{kBinary, "--script", "-", "--trace",
                                           scratch_ + "/trace.txt"};
        const auto plain = test::RunProgram(run, c.script, scratch_);
        EXPECT_EQ(plain.exitCode, c.exitCode) << c.end << ": " << plain.standardError;
        EXPECT_EQ(plain.standardError.find(detected), std::string::npos)
            << c.end << ": " << plain.standardError;

        // env sets the variables for the simulator alone, not for this test. The link order check
        // is turned off because AddressSanitizer would otherwise refuse to start with a preloaded
        // library ahead of its runtime.
        std::vector<std::string> leaking{"/usr/bin/env", "LD_PRELOAD=" + kLeakAtStart,
                                         "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"};
        leaking.insert(leaking.end(), run.begin(), run.end());
        const auto leaked = test::RunProgram(leaking, c.script, scratch_);
        // A leak changes the exit status, even in the case whose plain run already ends with 2.
        EXPECT_NE(leaked.exitCode, c.exitCode) << c.end;
        EXPECT_NE(leaked.standardError.find(detected), std::string::npos)
            << c.end << ": " << leaked.standardError;
        // The size is kLostBytes in leak_at_start.cpp, and the two must change together.
        EXPECT_NE(leaked.standardError.find("4321 byte(s)"), std::string::npos) << c.end;
    }
}

} // namespace
