// What Tab completes at the console, by what comes before the word at the cursor. The ids of the
// dialog in front are completed on a running phone (console_terminal_test.cpp); here no program
// runs, so there is no dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simulator/console_completion.h"
#include "tests/support/scratch_folder.h"

namespace {

using Words = std::vector<std::string>;

// The completions of the word after the last blank of `line`.
Words Complete(const std::string& line) {
    const std::size_t blank = line.find_last_of(' ');
    return sim::CompleteConsoleLine(line, blank == std::string::npos ? 0 : blank + 1);
}

bool Has(const Words& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(ConsoleCompletion, EachPlaceOfALineCompletesWithWhatGoesThere) {
    const struct {
        const char* line;
        Words words;
    } kCases[] = {
        {"me", {"menu"}},
        {"i", {"ids"}},
        {"menu Ca", {"Camera/"}},
        {"menu camera/st", {"Camera/Start", "Camera/Stop"}}, // in any case, as the menu shows it
        {"menu Audio/Start L", {"Loopback"}},                // a name with blanks: from the word
        {"menu Show/Blend Ratio/1", {"Ratio/1/8 OSD"}},      // a '/' of an item's own
        {"menu Camera/Begin", {}},
        {"command PM/O", {"PM/OFF"}},
        {"pulldown bl", {"Blend Ratio"}},
        {"set cam", {"camera."}},
        {"get camera.pre", {"camera.present"}},
        {"get display.blend", {"display.blend_ratio"}},
        {"set modem.", {}},
        {"fault device_o", {"device_open"}},
        {"fault wave_in_st", {"wave_in_start"}},
        {"arrow 165 ", {"left", "right"}},
        {"scroll 165 thumb", {"thumbposition", "thumbtrack"}},
        {"headset c", {"complete"}},
        {"hook ", {"init", "send"}},
        {"expect within 500 ", {"log", "trace"}},
        {"expect no t", {"trace"}},
        {"key esc", {"escape"}},
        {"key ctrl+alt+f1", {"ctrl+alt+f1", "ctrl+alt+f10", "ctrl+alt+f11", "ctrl+alt+f12"}},
        // No dialog in front: no control ids; nothing where a number goes.
        {"click ", {}},
        {"wait 1", {}},
        {"set camera.present ", {}},
        {"quit ", {}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Complete(c.line), c.words) << c.line;
    }
    // The verbs, every one.
    const Words verbs = Complete("");
    for (const char* verb : {"wait", "set", "get", "ids", "menu", "state", "snapshot", "expect"}) {
        EXPECT_TRUE(Has(verbs, verb)) << verb;
    }
    const Words starts = Complete("expect ");
    EXPECT_EQ(starts, (Words{"log", "trace", "file", "no", "within", "count"}));
}

class ConsoleFileCompletion : public test::ScratchFolder {};

TEST_F(ConsoleFileCompletion, OnlyAVerbThatTakesAFileCompletesFileNames) {
    std::filesystem::create_directory(Path("shots"));
    std::ofstream(Path("shot.png")) << "";
    std::ofstream(Path(".hidden.png")) << "";
    EXPECT_EQ(Complete("snapshot " + Path("sho")), (Words{Path("shot.png"), Path("shots/")}));
    EXPECT_EQ(Complete("expect file " + Path("shot")), (Words{Path("shot.png"), Path("shots/")}));
    EXPECT_EQ(Complete("expect no file " + Path(".h")), (Words{Path(".hidden.png")}));
    // Elsewhere no file is a word of the line.
    EXPECT_EQ(Complete("type 1017 " + Path("sho")), Words{});
    EXPECT_EQ(Complete("wait " + Path("sho")), Words{});
    EXPECT_EQ(Complete("expect log " + Path("sho")), Words{});
}

} // namespace
