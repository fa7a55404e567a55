// The skin's hard keys are script lines: each reads through the verb table and is recorded in
// the trace as itself, so that a key and the line a script would write for it cannot differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/script.h"
#include "simulator/script_verbs.h"
#include "simulator/skin_keys.h"
#include "simulator/window_lines.h"

namespace {

// Ties the lines that the skin's keys produce to the script parser, without running a script. A
// line from a builder must pass the window's check, parse to one action and come back unchanged as
// that action's record. The later tests hold the list of hook codes to fixed lines, and the window
// check's refusals to the parser's own words.
TEST(SkinKeys, EachKeyIsTheScriptLineItIsRecordedAs) {
    const struct {
        std::string line;
        const char* record;
    } cases[] = {
        {sim::PowerKeyLine(), "power"},
        {sim::HookSwitchLine(true), "headset send 0x5d"},
        {sim::HookSwitchLine(false), "headset send 0x3b"},
        {sim::HookCodeLine(0x6E), "headset send 0x6e"},
        {sim::HeadsetPluggedLine(false), "set hook.present 0"},
        {sim::HeadsetPluggedLine(true), "set hook.present 1"},
        {sim::CameraPluggedLine(false), "set camera.present 0"},
        {sim::CameraPluggedLine(true), "set camera.present 1"},
        {sim::PowerSourceLine(true), "set display.power_source 1"},
        {sim::PowerSourceLine(false), "set display.power_source 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::CheckWindowLine(c.line), std::nullopt) << c.line;
        const auto parsed = sim::ParseScript(c.line, "skin");
        // The checks below index the first action, so the test stops here when the line was
        // refused and prints the parser's error.
        ASSERT_EQ(parsed.actions.size(), 1u) << c.line << ": " << parsed.error;
        EXPECT_EQ(parsed.actions[0].verb->record(parsed.actions[0]), c.record);
        EXPECT_EQ(c.line, c.record);
    }
}

TEST(SkinKeys, KnownHookCodesAreTheClientsAndEachHasItsKey) {
    std::vector<std::string> lines;
    for (const sim::HookCode& code : sim::KnownHookCodes()) {
        lines.push_back(sim::HookCodeLine(code.code));
    }
    // Order counts as well as content: a code added, removed or moved in the list fails here until
    // these lines follow.
    EXPECT_EQ(lines, (std::vector<std::string>{"headset send 0x3b", "headset send 0x5d",
                                               "headset send 0x6e"}));
}

TEST(WindowLines, RefusedLineSaysWhatTheScriptWouldBeToldWithoutItsPlace) {
    for (const char* line :
         {"set camera.buffers 9", "set camera.present maybe", "set display.nothing 1",
          "fault heap_alloc 0", "fault nowhere 1", "headset send 256", "power now"}) {
        const auto script = sim::ParseScript(line, "my.script");
        ASSERT_FALSE(script.error.empty()) << line;
        // The parser's message opens with `my.script:1: `, 13 characters. The window's check must
        // return exactly the rest, so accepting the line, which gives nullopt, fails too.
        EXPECT_EQ(sim::CheckWindowLine(line),
                  script.error.substr(std::string("my.script:1: ").size()))
            << line;
    }
    EXPECT_EQ(sim::CheckWindowLine("   "), "an empty line does nothing");
}

} // namespace
