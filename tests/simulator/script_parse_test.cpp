// The script is checked whole before it runs: what each bad line says, and that nothing of a
// bad script is kept.
#include <gtest/gtest.h>

#include "platform/host/runtime.h"
#include "simulator/script.h"
#include "tests/support/script_lines.h"

namespace {

// Feeds script texts to sim::ParseScript and sim::ScriptReader and checks the actions or the error
// that come back. ParseScript takes the whole text with a name for its messages and returns both
// an action list and an error, which is empty when every line is good. The error cases are tables
// run in a loop, each asking for the message and for an empty action list. The last test uses
// ParseScript's result as the reference for ScriptReader, which hands out one action per call, and
// then moves the reader back to an earlier position.
TEST(ScriptParse, GoodLinesBecomeActions) {
    // Seven lines but five actions: the comment and the blank line yield none. The text also mixes
    // in leading spaces, a trailing comment, a CR before the newline and a last line with no
    // newline at all.
    const auto script = sim::ParseScript("# comment\n\n  wait 0x10 # sixteen\r\nset camera.present "
                                         "off\nfault escape 3\nset display.escape_result -7\nquit",
                                         "good.script");
    // These two are ASSERTs because the checks below index into actions, which a failed parse
    // leaves empty.
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.actions.size(), 5u);
    EXPECT_EQ(script.actions[0].Name(), "wait");
    EXPECT_EQ(script.actions[0].As<sim::WaitLine>().milliseconds, 16u);
    EXPECT_EQ(script.actions[0].line, 3);
    EXPECT_EQ(script.actions[1].Name(), "set");
    EXPECT_EQ(script.actions[1].As<sim::SetLine>().name, "camera.present");
    // The word off is stored as the number 0.
    EXPECT_EQ(script.actions[1].As<sim::SetLine>().value, 0);
    EXPECT_EQ(script.actions[2].As<sim::FaultLine>().fault, host::FaultPoint::Escape);
    EXPECT_EQ(script.actions[2].As<sim::FaultLine>().nth, 3u);
    EXPECT_EQ(script.actions[3].As<sim::SetLine>().value, -7);
    EXPECT_EQ(script.actions[4].Name(), "quit");
    EXPECT_EQ(script.actions[4].line, 7);
}

TEST(ScriptParse, BadLinesNameFileLineAndWhatWasExpected) {
    // Lists that grow with the drivers (settings, services, verbs) are checked by their start.
    const struct {
        const char* text;
        const char* error;
        // True compares the message in full; false compares only its beginning, so a longer list
        // of names at its end does not break the case.
        bool wholeMessage;
    } cases[] = {
        {"wait 5\nwiat 5\n",
         "bad.script:2: unknown verb 'wiat'; expected one of wait, set, "
         "fault, quit, menu, ",
         false},
        {"wait 5ms",
         "bad.script:1: expected a number of milliseconds (0 or more) after 'wait', not '5ms'",
         true},
        {"wait -1",
         "bad.script:1: expected a number of milliseconds (0 or more) after 'wait', not '-1'",
         true},
        {"wait", "bad.script:1: expected 'wait MS'", true},
        {"wait 3600001",
         "bad.script:1: expected at most 3600000 milliseconds (an hour) after 'wait', not "
         "'3600001'",
         true},
        {"wait 9223372036854775807",
         "bad.script:1: expected at most 3600000 milliseconds (an hour) after 'wait', not "
         "'9223372036854775807'",
         true},
        {"wait 1 2", "bad.script:1: expected 'wait MS'", true},
        {"set camera 1", "bad.script:1: expected DEVICE.NAME after 'set', not 'camera'", true},
        {"set modem.present 1", "bad.script:1: unknown device 'modem'; expected one of camera, ",
         false},
        {"set camera.colour 1",
         "bad.script:1: unknown setting 'camera.colour'; camera has present, frame_rate, ", false},
        {"set camera.present 2",
         "bad.script:1: expected a number from 0 to 1 for present (whether the device exists: 0 "
         "makes its open fail), not '2'",
         true},
        {"set display.escape_result 0x1g",
         "bad.script:1: expected a number from -2147483648 to 2147483647 for escape_result (the "
         "answer to every escape), not '0x1g'",
         true},
        {"fault heap 1",
         "bad.script:1: unknown service 'heap'; expected one of event_create, thread_create, "
         "heap_alloc, file_open, file_read, file_write, file_seek, device_open, device_request, "
         "escape, ",
         false},
        {"fault heap_alloc 0",
         "bad.script:1: expected N, the call that fails counted from 1, not '0'", true},
        {"quit now", "bad.script:1: expected 'quit'", true},
        {"key f99999999999",
         "bad.script:1: unknown key combination 'f99999999999'; expected for example alt+/, "
         "alt+f4, enter, escape",
         true},
        {"command 70000",
         "bad.script:1: expected a command id (0 to 65535) after 'command', not "
         "'70000'",
         true},
        {"headset send 256",
         "bad.script:1: expected a number from 0 to 255 after 'headset send', "
         "not '256'",
         true},
        {"headset complete 1",
         "bad.script:1: expected headset send CODE, headset complete WORD "
         "BYTE, hook init or hook send CODE",
         true},
        {"hook start",
         "bad.script:1: expected headset send CODE, headset complete WORD BYTE, "
         "hook init or hook send CODE",
         true},
    };
    for (const auto& c : cases) {
        const auto script = sim::ParseScript(c.text, "bad.script");
        if (c.wholeMessage) {
            EXPECT_EQ(script.error, c.error) << c.text;
        } else {
            EXPECT_TRUE(script.error.starts_with(c.error)) << c.text << ": " << script.error;
        }
        EXPECT_TRUE(script.actions.empty()) << c.text;
    }
}

TEST(ScriptParse, ByteOrderMarkAtTheStartIsSkipped) {
    // A hex escape in a literal runs on through every hex digit, so the mark can be joined to the
    // verb only because 'w' is not one. A verb starting with a to f would need a split literal.
    const auto script = sim::ParseScript("\xEF\xBB\xBFwait 3600000\nquit\n", "bom.script");
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.actions.size(), 2u);
    // 3600000 is the largest wait accepted; the table above has 3600001 refused.
    EXPECT_EQ(script.actions[0].As<sim::WaitLine>().milliseconds, 3600000u);
    // Only at the start: elsewhere it is part of a word.
    EXPECT_TRUE(sim::ParseScript("wait 1\n\xEF\xBB\xBFquit\n", "bom.script")
                    .error.starts_with("bom.script:2: unknown verb '\xEF\xBB\xBFquit'"));
}

TEST(ScriptParse, NulByteIsNamedWithItsLineAndColumn) {
    const struct {
        // A std::string built with an explicit length, since a plain C string would end at the
        // NUL. The first text is 15 bytes: 7 for "wait 1" and its newline, then 8 for the second
        // line, whose NUL is the third byte. In the second text the NUL is refused although it
        // stands inside a comment.
        std::string text;
        const char* error;
    } cases[] = {
        {std::string("wait 1\nwa\0it 1\n", 15),
         "nul.script:2: a NUL byte at column 3; a script is text"},
        {std::string("quit # \0\n", 9), "nul.script:1: a NUL byte at column 8; a script is text"},
        {std::string("\0", 1), "nul.script:1: a NUL byte at column 1; a script is text"},
    };
    for (const auto& c : cases) {
        const auto script = sim::ParseScript(c.text, "nul.script");
        EXPECT_EQ(script.error, c.error);
        // The message describes the byte without containing it.
        EXPECT_EQ(script.error.find('\0'), std::string::npos);
        EXPECT_TRUE(script.actions.empty());
    }
}

} // namespace

namespace {

// The reader the simulator plays a long script with gives the actions ParseScript gives, one at
// a time, and goes on from any position it told.
TEST(ScriptReader, ReadsWhatParseScriptReadsAndGoesOnFromATold) {
    const std::string text = "\xEF\xBB\xBFwait 5\n# a comment\n\n" + test::Menu(IDM_CAMERA_START) +
                             "\nset camera.present 0\nwait 7\nquit\n";
    const auto whole = sim::ParseScript(text, "r.script");
    ASSERT_EQ(whole.error, "");
    sim::ScriptReader reader(text, "r.script");
    std::vector<sim::ScriptReader::Position> told;
    std::vector<int> lines;
    while (true) {
        // Told before each Next, so told[i] is the position from which action i is read; the last
        // entry is the end of the script.
        told.push_back(reader.Tell());
        const auto action = reader.Next();
        if (!action) {
            break;
        }
        lines.push_back(action->line);
    }
    // Next gives nothing both at the end and at a bad line; the empty error shows it was the end.
    EXPECT_EQ(reader.Error(), "");
    ASSERT_EQ(lines.size(), whole.actions.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], whole.actions[i].line);
    }
    // From the position told before the third action: the third, fourth and fifth.
    reader.Seek(told[2]);
    std::vector<int> rest;
    while (const auto action = reader.Next()) {
        rest.push_back(action->line);
    }
    EXPECT_EQ(rest, (std::vector<int>{5, 6, 7}));

    // Unlike ParseScript, the reader meets a mistake only on reaching it, so the good first line
    // is still handed out.
    sim::ScriptReader bad("wait 1\nwiat 2\nquit\n", "bad.script");
    ASSERT_TRUE(bad.Next());
    EXPECT_FALSE(bad.Next());
    EXPECT_TRUE(bad.Error().starts_with("bad.script:2: unknown verb 'wiat'")) << bad.Error();
    EXPECT_FALSE(bad.Next()) << "a reader stops at its first bad line";
}

} // namespace
