// A session written down as a script: each verb's line reads back as the same action with the
// same trace record, the recorder's waits (rounded, counted from the end of the action before,
// pending lines written at their own time), and the desktop window's gestures as script lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/drivers/device_registry.h"
#include "platform/host/runtime.h"
#include "platform/user.h"
#include "simulator/key_names.h"
#include "simulator/script_verbs.h"
#include "simulator/session_recorder.h"
#include "simulator/window_gestures.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// The one action of `line`, parsed as a script reads it.
sim::Action Parsed(const std::string& line) {
    sim::ParsedScript parsed = sim::ParseScript(line, "t.script");
    EXPECT_EQ(parsed.error, "") << line;
    EXPECT_EQ(parsed.actions.size(), 1u) << line;
    return parsed.actions.empty() ? sim::Action{} : parsed.actions[0];
}

class ScriptLines : public ::testing::Test {
protected:
    // `set` reads the installed drivers' settings.
    void SetUp() override {
        host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::ReturnToController);
    }
};

TEST_F(ScriptLines, EachVerbsLineReadsBackAsTheSameActionAndRecord) {
    const struct {
        const char* written;
        const char* line; // what the recording writes for it
    } kCases[] = {
        {"wait 250", "wait 250"},
        {"wait 0x10", "wait 16"},
        {"set camera.special_effect 0x2", "set camera.special_effect 2"},
        {"set camera.frame_rate_selection -1", "set camera.frame_rate_selection -1"},
        {"fault device_open 2", "fault device_open 2"},
        {"quit", "quit"},
        {"menu 40005", "menu Camera/Start"},
        {"menu camera/&start", "menu Camera/Start"},
        {"menu Show/Blend Ratio/1/8 OSD", "menu Show/Blend Ratio/1/8 OSD"},
        {"menu 12345", "menu 12345"},
        {"command Camera/Stop", "command 40006"},
        {"send 2", "send 2"},
        {"key Alt+F4", "key Alt+F4"},
        {"close", "close"},
        {"ok", "ok"},
        {"click 1014", "click 1014"},
        {"arrow 165 right", "arrow 165 right"},
        {"trough 165 left", "trough 165 left"},
        {"drag 166 20 31", "drag 166 20 31"},
        {"scroll 163 thumbposition 40", "scroll 163 4 40"},
        {"scroll 163 endscroll", "scroll 163 8"},
        {"type 1017 200", "type 1017 200"},
        {"type 1017   two  blanks", "type 1017   two  blanks"},
        {"type 1017 #a0b0c0", "type 1017 #a0b0c0"},
        {"type 1017", "type 1017"},
        {"select 1019 3", "select 1019 3"},
        {"state", "state"},
        {"pulldown Blend Ratio", "pulldown Blend Ratio"},
        {"snapshot a/b.png", "snapshot a/b.png"},
        {"mark", "mark"},
        {"mark refs/m.png", "mark refs/m.png"},
        {"headset send 93", "headset send 0x5d"},
        {"hook init", "hook init"},
        {"hook send 0x6e", "hook send 0x6e"},
        {"expect within 2000 log FrameRate:3", "expect within 2000 log FrameRate:3"},
        {"expect screen r.png at 0 26 240 180 within 2",
         "expect screen r.png at 0 26 240 180 within 2"},
        {"expect no file wavrec.wav", "expect no file wavrec.wav"},
    };
    for (const auto& test : kCases) {
        const sim::Action action = Parsed(test.written);
        ASSERT_NE(action.verb, nullptr) << test.written;
        const auto line = sim::ScriptLineOf(action);
        ASSERT_TRUE(line) << test.written;
        EXPECT_EQ(*line, test.line) << test.written;
        const sim::Action again = Parsed(*line);
        ASSERT_NE(again.verb, nullptr) << *line;
        EXPECT_EQ(again.verb, action.verb) << *line;
        EXPECT_EQ(again.verb->record(again), action.verb->record(action)) << *line;
    }
}

TEST_F(ScriptLines, TextThatNoLineCanHoldHasNone) {
    const std::vector<std::string> texts = {"a # b", "ends in a blank ", "two\nlines", "tab\t"};
    for (const std::string& text : texts) {
        sim::Action type;
        type.verb = &sim::kTypeVerb;
        type.payload = sim::TextLine{1017, text};
        EXPECT_FALSE(sim::ScriptLineOf(type)) << text;
    }
}

TEST(KeyNamesWritten, EveryKeyTheScriptNamesIsWrittenSoThatItReadsBack) {
    const char* names[] = {"enter", "escape", "tab",       "space", "/", "-", ".", "up", "down",
                           "left",  "right",  "backspace", "a",     "z", "0", "9", "f1", "f12"};
    for (const char* name : names) {
        for (const char* prefix : {"", "alt+", "ctrl+", "shift+", "alt+ctrl+shift+"}) {
            const auto combo = sim::ParseKeyCombo(std::string(prefix) + name);
            ASSERT_TRUE(combo) << prefix << name;
            const auto written = sim::KeyComboName(*combo);
            ASSERT_TRUE(written) << prefix << name;
            EXPECT_EQ(*written, std::string(prefix) + name);
        }
    }
    EXPECT_FALSE(sim::KeyComboName({false, false, false, VK_SHIFT}));
}

// A recorder on a clock the test moves, into a file of a scratch folder.
class Recorder : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        std::string error;
        recorder_ = sim::SessionRecorder::Open(
            Path("s.script"), false, [this] { return now_; }, error);
        ASSERT_TRUE(recorder_) << error;
    }
    std::string Written() { return test::ReadWholeFile(Path("s.script")); }

    std::uint64_t now_ = 0;
    std::unique_ptr<sim::SessionRecorder> recorder_;
};

TEST_F(Recorder, WaitsAreRoundedAndCountFromTheEndOfTheActionBefore) {
    now_ = 1231;
    recorder_->Record("menu Camera/Start");
    now_ = 1234; // the same time, rounded: no wait
    recorder_->Record("state");
    now_ = 3004;
    recorder_->Record("expect within 2000 log FrameRate");
    now_ = 4501; // the expectation waited this long: its own time, not a wait
    recorder_->Ended();
    now_ = 4999;
    recorder_->Note("something without a verb");
    now_ = 5003;
    recorder_->Close();
    EXPECT_EQ(Written(), "wait 1230\n"
                         "menu Camera/Start\n"
                         "state\n"
                         "wait 1770\n"
                         "expect within 2000 log FrameRate\n"
                         "wait 500\n"
                         "# something without a verb\n");
    // Rounded times, not rounded gaps: the waits add up to the session's length.
}

TEST_F(Recorder, PendingLinesAreWrittenAtTheirOwnTimeReplacedOrDropped) {
    now_ = 100;
    recorder_->Pending({"pulldown Camera"});
    now_ = 300;
    recorder_->Pending({"pulldown Show", "key down"}); // replaces
    now_ = 800;
    recorder_->Record("key enter");
    now_ = 1000;
    recorder_->Pending({"pulldown Camera"});
    recorder_->Pending({}); // closed again: nothing
    now_ = 1500;
    recorder_->Pending({"type 1017 12"});
    now_ = 2000;
    recorder_->Close();
    recorder_->Record("quit"); // after the end: nothing
    EXPECT_EQ(Written(), "wait 300\n"
                         "pulldown Show\n"
                         "key down\n"
                         "wait 500\n"
                         "key enter\n"
                         "wait 700\n"
                         "type 1017 12\n"
                         "wait 500\n");
}

TEST(RecorderOnAFullDisk, ALostWriteStopsTheRecordingWithOneMessage) {
    std::string error;
    std::uint64_t now = 0;
    auto recorder = sim::SessionRecorder::Open(
        "/dev/full", false, [&now] { return now; }, error);
    ASSERT_TRUE(recorder) << error;
    testing::internal::CaptureStderr();
    recorder->Record("state");
    now = 100;
    recorder->Record("quit");
    recorder->Close();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "quorvix: cannot write the recorded script /dev/full: No space left on "
                    "device; the recording stops\n");
    EXPECT_EQ(recorder->WriteError(), ENOSPC);
}

// The pointer's gestures, as the windows tell them, written as the script's lines.
class Gestures : public Recorder {
protected:
    void SetUp() override {
        Recorder::SetUp();
        gestures_ = std::make_unique<sim::WindowGestures>(*recorder_);
    }
    using Kind = host::user::PointerGesture::Kind;
    void Tell(Kind kind, int control = 0, int position = 0, WORD code = 0) {
        host::user::PointerGesture gesture;
        gesture.kind = kind;
        gesture.control = control;
        gesture.position = position;
        gesture.code = code;
        gesture.command = static_cast<WORD>(position);
        gestures_->Gesture(gesture);
    }
    void Menus(std::vector<std::wstring> titles, int highlight) {
        host::user::PointerGesture gesture;
        gesture.kind = Kind::MenusOpened;
        gesture.titles = std::move(titles);
        gesture.highlight = highlight;
        gestures_->Gesture(gesture);
    }

    std::unique_ptr<sim::WindowGestures> gestures_;
};

TEST_F(Gestures, EachGestureIsTheVerbThatDoesTheSame) {
    // A menu opened, moved through and chosen from: the choice alone.
    Menus({L"Camera"}, -1);
    Menus({L"Camera"}, 2);
    Tell(Kind::MenuChosen, 0, 40005);
    // Menus opened and closed again: nothing.
    Menus({L"Show"}, -1);
    Tell(Kind::MenusClosed);
    Tell(Kind::ButtonClicked, 1014);
    // An arrow clicked once; the trough held for three pages.
    Tell(Kind::ScrollCode, 165, 0, SB_LINERIGHT);
    Tell(Kind::ScrollLetGo, 165);
    for (int i = 0; i < 3; ++i) {
        Tell(Kind::ScrollCode, 165, 0, SB_PAGELEFT);
    }
    Tell(Kind::ScrollLetGo, 165);
    // A thumb dragged, and one pressed and let go where it was.
    Tell(Kind::ThumbTracked, 166, 20);
    Tell(Kind::ThumbTracked, 166, 31);
    Tell(Kind::ThumbLetGo, 166, 31);
    Tell(Kind::ThumbLetGo, 166, 12);
    // A list scrolled twice, then an entry clicked: one comment, the last scrolling.
    Tell(Kind::ListScrolled, 1019, 3);
    Tell(Kind::ListScrolled, 1019, 6);
    Tell(Kind::ListSelected, 1019, 7);
    Tell(Kind::EditFocused, 1017);
    Tell(Kind::CaptionOk);
    Tell(Kind::CaptionClose);
    // Menus left open at the end: the titles opened, then the keys to the highlighted item.
    Menus({L"Show", L"Blend Ratio"}, 1);
    recorder_->Close();
    EXPECT_EQ(Written(),
              "menu Camera/Start\n"
              "click 1014\n"
              "arrow 165 right\n"
              "scroll 165 pageleft\n"
              "scroll 165 pageleft\n"
              "scroll 165 pageleft\n"
              "scroll 165 endscroll\n"
              "drag 166 20 31\n"
              "scroll 166 thumbposition 12\n"
              "scroll 166 endscroll 12\n"
              "# list box 1019 scrolled to show entry 6 in its top row (no script verb for it)\n"
              "select 1019 7\n"
              "# the pointer gave the focus to edit field 1017 (no script verb for it)\n"
              "ok\n"
              "close\n"
              "pulldown Show\n"
              "pulldown Blend Ratio\n"
              "key down\n"
              "key down\n");
}

} // namespace
