// The user's input while the program's window thread is held - by "Record Wave", which records
// on that thread, or by "Stop Loopback", which waits there for the worker threads - waits in the
// thread's queue: the screen and `state` stay as they were, the video goes on, and the input
// acts in order once the thread takes its messages again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/script_lines.h"
#include "tests/support/trace_bodies.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;

using test::Command; // the bench's command line, sent while a dialog is in front
using test::Menu;

struct Held {
    const char* what;
    std::vector<std::string> hold;  // up to the thread being held, with time to settle
    std::vector<std::string> input; // the user's input while it is held
    const char* meanwhile;          // time that passes with the thread still held
    const char* free;               // the wait after which the thread is free again
    std::vector<std::string> after; // what `state` then shows, among its records
    bool video = false;             // the overlays show video meanwhile
};

const Held kCases[] = {
    {"a menu title and keys for it during a recording",
     {"wait 100", Menu(IDM_WAVEIN_RECORD), "wait 1000"},
     {"pulldown Show", "key down", "key down", "key right"},
     "wait 500",
     "wait 5000",
     {"state menu open \"Show\" \"Blend Ratio\""}},
    {"a click in the dialog in front during a recording it started",
     {"wait 100", Menu(IDM_CAMERA_BRIGHTNESS), Command(IDM_WAVEIN_RECORD), "wait 1000"},
     {test::Click(IDC_AUTO_EXPOSURE)},
     "wait 500",
     "wait 5000",
     {"state control " + std::to_string(IDC_AUTO_EXPOSURE) +
      " BUTTON \"Enable Auto Exposure\" check=1"}},
    {"digits and Tabs typed ahead into the colour key's fields during a recording",
     {"wait 100", Menu(IDM_SHOW_COLOR_KEY), Command(IDM_WAVEIN_RECORD), "wait 1000"},
     {"key tab", "key 9", "key tab", "key 5"}, // each finds the field the Tab before it focused
     "wait 500",
     "wait 5000",
     {"state control " + std::to_string(IDC_COLOR_KEY_RED) + " EDIT \"127\"",
      "state control " + std::to_string(IDC_COLOR_KEY_GREEN) + " EDIT \"1279\"",
      "state control " + std::to_string(IDC_COLOR_KEY_BLUE) + " EDIT \"1275\""}},
    {"a menu title and a key during a loopback stop's waits",
     {"wait 100", Menu(IDM_AUDIO_LOOPBACK_START), "wait 500", Menu(IDM_AUDIO_LOOPBACK_STOP)},
     {"pulldown Camera", "key right"}, // the key goes on to the next menu
     "wait 0",
     "wait 300",
     {"state menu open \"Show\""}},
    {"a menu title during a recording with live video",
     {"wait 100", Menu(IDM_CAMERA_START), "wait 1000", Menu(IDM_WAVEIN_RECORD), "wait 1000"},
     {"pulldown Camera"},
     "wait 500",
     "wait 5000",
     {"state menu open \"Camera\""},
     true},
};

class InputWhileHeld : public test::ScratchFolder {};

// The records of the `n`th `state` (from 0).
std::vector<std::string> StateRecords(const std::vector<std::string>& bodies, int n) {
    std::vector<std::string> records;
    int seen = -1;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (bodies[i] == "script state" && ++seen == n) {
            for (std::size_t j = i + 1; j < bodies.size() && bodies[j].starts_with("state "); ++j) {
                records.push_back(bodies[j]);
            }
        }
    }
    return records;
}

std::size_t IndexOf(const std::vector<std::string>& bodies, const std::string& prefix) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (bodies[i].starts_with(prefix)) {
            return i;
        }
    }
    return bodies.size();
}

// The trace record of a script line of the user's input.
std::string RecordOf(const std::string& line) {
    return line.starts_with("pulldown ") ? "script pulldown \"" + line.substr(9) + "\""
                                         : "script " + line;
}

TEST_F(InputWhileHeld, WaitsUnseenAndActsInOrderOnceTheThreadIsFree) {
    for (const Held& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string script;
        for (const std::string& line : c.hold) {
            script += line + "\n";
        }
        script += "state\nsnapshot before.png\n";
        for (const std::string& line : c.input) {
            script += line + "\n";
        }
        script += std::string(c.meanwhile) + "\nstate\nsnapshot during.png\n";
        script += std::string(c.free) + "\nstate\nquit\n";
        // The scratch directory is the phone's root folder, where "wavrec.wav" goes.
        const auto result = test::RunProgram({"/bin/sh", "-c",
                                              "cd '" + scratch_ + "' && exec '" + kBinary +
                                                  "' --headless --script - --trace trace.txt"},
                                             script, scratch_);
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
        const auto bodies = test::RecordBodies(test::ReadWholeFile(Path("trace.txt")));

        // Handed over, every line of it, and nothing seen of it while the thread is held.
        for (const std::string& line : c.input) {
            EXPECT_LT(IndexOf(bodies, RecordOf(line)), bodies.size()) << line;
        }
        const auto before = StateRecords(bodies, 0);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(StateRecords(bodies, 1), before);
        if (!c.video) {
            EXPECT_TRUE(test::ReadWholeFile(Path("before.png")) ==
                        test::ReadWholeFile(Path("during.png")))
                << "the screen changed while the thread was held";
        } else {
            // The video thread goes on drawing frames while the window thread is held.
            const std::size_t handed = IndexOf(bodies, RecordOf(c.input.back()));
            const std::size_t ended = IndexOf(bodies, "debug \"Capture completed.");
            ASSERT_LT(ended, bodies.size());
            int flips = 0;
            for (std::size_t i = handed; i < ended; ++i) {
                flips += bodies[i].starts_with("ddraw Flip") ? 1 : 0;
            }
            EXPECT_GT(flips, 30) << "no video while the thread was held";
            EXPECT_TRUE(test::ReadWholeFile(Path("before.png")) !=
                        test::ReadWholeFile(Path("during.png")))
                << "the video stood still while the thread was held";
        }

        // Once free, the input has acted, in order.
        const auto after = StateRecords(bodies, 2);
        for (const std::string& wanted : c.after) {
            EXPECT_NE(std::find(after.begin(), after.end(), wanted), after.end())
                << wanted << " is not among what state shows afterwards";
        }
    }
}

} // namespace
