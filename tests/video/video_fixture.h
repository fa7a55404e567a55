// The video loopback in-process: the test body is the program's main thread, with the program's
// own main window (so the video timer and the cooperative level have their window), on a phone
// started afresh for each test.
//
// The application's records are the process's: the fixture leaves them as a stopped loopback
// leaves them, so that the tests also pass one after another in one process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shell_state.h"
#include "platform/host/ddraw/direct_draw.h"
#include "platform/host/drivers/camera_driver.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/program_module.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/host/user/module_resources.h"
#include "resources/embedded_resources.h"
#include "resources/resource_ids.h"
#include "shell/main_window.h"
#include "tests/support/platform_fixture.h"
#include "tests/video/trace_match.h"
#include "tests/video/window_timers.h"
#include "video/camera_connection.h"
#include "video/overlay.h"

namespace videotest {

inline HINSTANCE const kModule = host::kProgramModule;

inline host::CameraDriver& Camera() {
    return *dynamic_cast<host::CameraDriver*>(host::DeviceRegistry::Instance().FindDevice("CAM1:"));
}
inline host::DisplayDriver& Display() {
    return host::DeviceRegistry::Instance().Display();
}
inline host::DirectDrawService& DirectDraw() {
    return host::DirectDrawService::Instance();
}

inline std::string Log() {
    return host::DebugLog::Instance().Text();
}

// The debug log as lines, each with its own line end.
inline Records LogLines() {
    return test::LinesOf(Log());
}

// The trace's records without their clock field, from record `from` on.
inline Records TraceBodies(std::size_t from = 0) {
    return test::TraceBodies({}, from);
}
inline std::size_t TraceSize() {
    return host::Trace::Instance().Lines().size();
}

inline DWORD Now() {
    return GetTickCount();
}

class Phone : public test::SimulatedPlatform {
protected:
    explicit Phone(host::ClockMode mode = host::ClockMode::Simulated)
        : SimulatedPlatform({mode, host::IdlePolicy::AdvanceClock, "main"}) {}

    void SetUp() override {
        SimulatedPlatform::SetUp();
        ASSERT_TRUE(host::RegisterModule(kModule, {kQuorvixResources, kQuorvixResourcesSize}));
        ASSERT_TRUE(InitMainWindow(kModule, SW_SHOW));
        handlesAtStart_ = host::Scheduler::Instance().Handles().Count();
    }

    void TearDown() override {
        if (InterlockedCompareExchange(&g_cameraConnection.videoRunning, 0, 0) != 0) {
            DeInit_Camera();
        }
        ReleaseAllObjects(); // after a test that brought DirectDraw up itself
        DestroyWindow(g_shellState.hMainWindow);
        SimulatedPlatform::TearDown();
    }

    // A menu command, as the main window's loop dispatches it.
    static void Command(WPARAM id) { SendMessageW(g_shellState.hMainWindow, WM_COMMAND, id, 0); }

    // Lets `ms` pass on the clock while the main thread sleeps: the video thread and the devices
    // run meanwhile (0: only until they wait again).
    static void Run(DWORD ms) { Sleep(ms); }

    // The main window's timers, as the window system keeps them: (id, period).
    static std::vector<std::pair<UINT_PTR, UINT>> MainWindowTimers() {
        return TimersOf(g_shellState.hMainWindow);
    }

    // The main loop's next timer message, dispatched as the loop does; the clock runs until it
    // comes. Returns the timer's id.
    static WPARAM DispatchNextTimer() {
        MSG message{};
        GetMessageW(&message, g_shellState.hMainWindow, WM_TIMER, WM_TIMER);
        DispatchMessageW(&message);
        return message.wParam;
    }

    std::size_t HandlesAtStart() const { return handlesAtStart_; }
    static std::size_t Handles() { return host::Scheduler::Instance().Handles().Count(); }

private:
    std::size_t handlesAtStart_ = 0;
};

} // namespace videotest
