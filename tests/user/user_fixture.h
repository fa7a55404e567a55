// Fixtures of the window-system tests, and the one helper that compares message sequences.
//
// WindowTest: the test body is the phone's window thread (simulated clock, which jumps to the
// next deadline when the thread waits). GuiTest: the test body is the user and the bench - the
// controller - and the window code runs on a platform thread of its own, so that the test can
// act on modal dialogs while their loops run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/kernel/scheduler.h"
#include "platform/host/program_module.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/host/user/module_resources.h"
#include "platform/host/user/user_actions.h"
#include "platform/user.h"
#include "resources/embedded_resources.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/same_sequence.h"

namespace test {

// The instance handle the module's resources are registered for.
inline HINSTANCE const kModule = host::kProgramModule;

inline void RegisterTheModule() {
    ASSERT_TRUE(host::RegisterModule(kModule, {kQuorvixResources, kQuorvixResourcesSize}));
}

// A message as a window procedure saw it.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What to compare of an expected message.
inline constexpr unsigned kCompareWParam = 1;
inline constexpr unsigned kCompareLParam = 2;
inline constexpr unsigned kLParamIsSubject = 4; // lParam must be the subject handle given
inline constexpr unsigned kCompareWindow = 8;   // the window must be the subject

struct Expected {
    UINT message;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    unsigned compare = kCompareWParam;
};

// A message as the failure messages write it.
inline std::string Describe(UINT message, WPARAM wParam, LPARAM lParam) {
    char text[96];
    std::snprintf(text, sizeof text, "msg 0x%04x w=0x%llx l=0x%llx", message,
                  static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
    return text;
}

// Compares a recorded sequence with a table; fails at the first difference with its index.
inline ::testing::AssertionResult SameSequence(const std::vector<Seen>& seen,
                                               std::span<const Expected> expected,
                                               HWND subject = nullptr) {
    const auto same = [subject](const Seen& s, const Expected& e) {
        return s.message == e.message && (!(e.compare & kCompareWParam) || s.wParam == e.wParam) &&
               (!(e.compare & kCompareLParam) || s.lParam == e.lParam) &&
               (!(e.compare & kLParamIsSubject) || s.lParam == reinterpret_cast<LPARAM>(subject)) &&
               (!(e.compare & kCompareWindow) || s.window == subject);
    };
    const auto show = [](const auto& m) { return Describe(m.message, m.wParam, m.lParam); };
    return test::SameSequence(std::span<const Seen>(seen), expected, same, show);
}

class WindowTest : public SimulatedPlatform {
protected:
    WindowTest()
        : SimulatedPlatform({host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock, "main"}) {}
    void SetUp() override {
        SimulatedPlatform::SetUp();
        RegisterTheModule();
    }
};

class GuiTest : public SimulatedPlatform {
protected:
    explicit GuiTest(host::ClockMode clock = host::ClockMode::Simulated)
        : SimulatedPlatform({clock, host::IdlePolicy::ReturnToController, nullptr}) {}
    void SetUp() override {
        SimulatedPlatform::SetUp();
        RegisterTheModule();
    }
    void TearDown() override {
        if (gui_ && !host::Scheduler::Instance().HasEnded(*gui_)) {
            // A test that failed half-way leaves its loops running: the quit message ends
            // every modal loop and then the window code.
            PostQuit();
            host::Scheduler::Instance().RunUntilEnded(*gui_);
        }
        ASSERT_TRUE(!gui_ || host::Scheduler::Instance().HasEnded(*gui_))
            << "the window thread did not end";
        SimulatedPlatform::TearDown();
    }

    // Runs `body` on the window thread and lets it run until it waits.
    void StartGui(std::function<std::uint32_t()> body) {
        gui_ = host::Scheduler::Instance().StartThread("main", std::move(body));
        ASSERT_TRUE(gui_);
        Settle();
    }
    static void Settle() { host::Scheduler::Instance().RunUntilIdle(); }
    bool GuiEnded() const { return host::Scheduler::Instance().HasEnded(*gui_); }
    std::uint32_t GuiResult() const { return gui_->ExitCode(); }
    // The quit message, posted to the window thread's queue from outside.
    void PostQuit() {
        const HWND any =
            host::WindowManager::Instance().Read([](const host::WindowsInSight& windows) {
                const std::vector<std::uint32_t> all = windows.AllWindows();
                return all.empty() ? HWND{nullptr} : host::ToWindowHandle(all.front());
            });
        if (any != nullptr) {
            PostMessageW(any, WM_QUIT, 0, 0);
            Settle();
        }
    }
    // Does an action and lets the program run; fails the test on an action error.
    static void Act(const host::user::ActionResult& result) {
        ASSERT_FALSE(result.has_value()) << *result;
        Settle();
    }

    std::shared_ptr<host::ThreadObject> gui_;
};

} // namespace test
