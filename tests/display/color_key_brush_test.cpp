// The colour key dialog's background brush, in-process: the program's main window and the dialog
// run on a window thread of their own while the test plays the user, and the simulated GDI keeps
// every brush made until it is deleted.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/shell_state.h"
#include "display/blending_controls.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/program_module.h"
#include "platform/host/runtime.h"
#include "platform/host/user/gdi.h"
#include "platform/host/user/module_resources.h"
#include "platform/host/user/user_actions.h"
#include "platform/host/user/window_manager.h"
#include "resources/embedded_resources.h"
#include "resources/resource_ids.h"
#include "shell/command_table.h"
#include "shell/main_window.h"
#include "tests/support/platform_fixture.h"

namespace {

HINSTANCE const kModule = host::kProgramModule;

class ColorKeyBrush : public test::SimulatedPlatform {
protected:
    ColorKeyBrush()
        : SimulatedPlatform(
              {host::ClockMode::Simulated, host::IdlePolicy::ReturnToController, nullptr}) {}
    void SetUp() override {
        SimulatedPlatform::SetUp();
        ASSERT_TRUE(host::RegisterModule(kModule, {kQuorvixResources, kQuorvixResourcesSize}));
    }
    void TearDown() override {
        auto& scheduler = host::Scheduler::Instance();
        if (gui_ && !scheduler.HasEnded(*gui_)) {
            // A test that failed half-way leaves the dialog open: the quit message ends its
            // loop, and the window thread then ends.
            PostMessageW(g_shellState.hMainWindow, WM_QUIT, 0, 0);
            scheduler.RunUntilEnded(*gui_);
        }
        ASSERT_TRUE(!gui_ || scheduler.HasEnded(*gui_)) << "the window thread did not end";
        SimulatedPlatform::TearDown();
    }

    // The main window, then the colour key dialog `sessions` times, one after another.
    void RunDialogs(int sessions) {
        gui_ = host::Scheduler::Instance().StartThread("main", [sessions] {
            if (!InitMainWindow(kModule, SW_SHOW)) {
                return 1u;
            }
            for (int session = 0; session < sessions; ++session) {
                RunModalDialog(IDD_COLOR_KEY, ColorKeyDialog);
            }
            DestroyWindow(g_shellState.hMainWindow);
            return 0u;
        });
        ASSERT_TRUE(gui_);
        Settle();
    }
    static void Settle() { host::Scheduler::Instance().RunUntilIdle(); }
    static void Act(const host::user::ActionResult& result) {
        ASSERT_FALSE(result.has_value()) << *result;
        Settle();
    }

    std::shared_ptr<host::ThreadObject> gui_;
};

TEST_F(ColorKeyBrush, RepaintsAndClosingLeaveNoMoreLiveBrushesThanBefore) {
    const std::size_t before = host::LiveBrushCount();
    RunDialogs(2);
    // The first opening paints once; the brush it hands out stays after the dialog has ended,
    // until the next background request replaces it.
    ASSERT_NO_FATAL_FAILURE(Act(host::user::PressClose()));
    const std::size_t afterFirst = host::LiveBrushCount();
    EXPECT_LE(afterFirst, before + 1);
    // The second opening: every OK repaints the whole dialog in the key's colour, each time
    // with a brush of its own.
    for (int repaint = 0; repaint < 50; ++repaint) {
        ASSERT_NO_FATAL_FAILURE(
            Act(host::user::TypeText(IDC_COLOR_KEY_RED, std::to_wstring(repaint * 5))));
        ASSERT_NO_FATAL_FAILURE(Act(host::user::Click(IDOK)));
    }
    ASSERT_NO_FATAL_FAILURE(Act(host::user::PressClose()));
    Settle();
    ASSERT_TRUE(host::Scheduler::Instance().HasEnded(*gui_));
    EXPECT_EQ(gui_->ExitCode(), 0u);
    EXPECT_LE(host::LiveBrushCount(), afterFirst);
}

} // namespace
