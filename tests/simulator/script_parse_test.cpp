// The script is checked whole before it runs: what each bad line says, and that nothing of a
// bad script is kept.
#include <gtest/gtest.h>

#include "platform/host/runtime.h"
#include "simulator/script.h"

namespace {

TEST(ScriptParse, GoodLinesBecomeActions) {
    const auto script = sim::ParseScript("# comment\n\n  wait 0x10 # sixteen\r\nset camera.present "
                                         "off\nfault escape 3\nset display.escape_result -7\nquit",
                                         "good.script");
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.actions.size(), 5u);
    EXPECT_EQ(script.actions[0].verb, sim::Verb::Wait);
    EXPECT_EQ(script.actions[0].milliseconds, 16u);
    EXPECT_EQ(script.actions[0].line, 3);
    EXPECT_EQ(script.actions[1].verb, sim::Verb::Set);
    EXPECT_EQ(script.actions[1].settingName, "camera.present");
    EXPECT_EQ(script.actions[1].value, 0);
    EXPECT_EQ(script.actions[2].fault, host::FaultPoint::Escape);
    EXPECT_EQ(script.actions[2].nth, 3u);
    EXPECT_EQ(script.actions[3].value, -7);
    EXPECT_EQ(script.actions[4].verb, sim::Verb::Quit);
    EXPECT_EQ(script.actions[4].line, 7);
}

TEST(ScriptParse, BadLinesNameFileLineAndWhatWasExpected) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"wait 5\nwiat 5\n", "bad.script:2: unknown verb 'wiat'; expected one of wait, set, "
                             "fault, quit, menu, key, close, ok, click, arrow, trough, drag, "
                             "scroll, type, select, state"},
        {"wait 5ms", "bad.script:1: expected a number of milliseconds (0 or more) after 'wait', "
                     "not '5ms'"},
        {"wait -1", "bad.script:1: expected a number of milliseconds (0 or more) after 'wait', "
                    "not '-1'"},
        {"wait", "bad.script:1: expected 'wait MS'"},
        {"wait 1 2", "bad.script:1: expected 'wait MS'"},
        {"set camera 1", "bad.script:1: expected DEVICE.NAME after 'set', not 'camera'"},
        {"set modem.present 1", "bad.script:1: unknown device 'modem'; expected one of camera, "
                                "audio, hook, display"},
        {"set camera.colour 1", "bad.script:1: unknown setting 'camera.colour'; camera has "
                                "present, frame_rate, frame_interval_ms, buffers, null_frames, "
                                "init_fails, "
                                "query_fails, start_fails, get_frame_fails, release_frame_fails, "
                                "stop_fails, deinit_fails"},
        {"set camera.present 2", "bad.script:1: expected a number from 0 to 1 for present "
                                 "(whether the device exists: 0 makes its open fail), not '2'"},
        {"set display.escape_result 0x1g", "bad.script:1: expected a number from -2147483648 to "
                                           "2147483647 for escape_result (the answer to every "
                                           "escape), not '0x1g'"},
        {"fault heap 1", "bad.script:1: unknown service 'heap'; expected one of event_create, "
                         "thread_create, heap_alloc, file_open, file_read, file_write, file_seek, "
                         "device_open, device_request, escape, ddraw_create, "
                         "ddraw_query_interface, ddraw_cooperative_level, ddraw_create_surface, "
                         "ddraw_get_caps, ddraw_update_overlay, ddraw_lock, ddraw_unlock, "
                         "ddraw_flip, ddraw_restore, wave_in_open, wave_in_prepare, "
                         "wave_in_add_buffer, wave_in_start, wave_in_reset, wave_in_unprepare, "
                         "wave_in_close, wave_out_open, wave_out_prepare, wave_out_write, "
                         "wave_out_reset, wave_out_unprepare, wave_out_close"},
        {"fault heap_alloc 0", "bad.script:1: expected N, the call that fails counted from 1, "
                               "not '0'"},
        {"quit now", "bad.script:1: expected 'quit'"},
    };
    for (const auto& c : cases) {
        const auto script = sim::ParseScript(c.text, "bad.script");
        EXPECT_EQ(script.error, c.error) << c.text;
        EXPECT_TRUE(script.actions.empty()) << c.text;
    }
}

} // namespace
