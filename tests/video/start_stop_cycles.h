// Start and stop over and over with the PIP overlay toggled in between, checking after every stop
// that nothing is left: no DirectDraw object or surface, no resizer channel, no camera set-up, no
// handle and no heap block more than before. Used on the simulated clock (for the address
// sanitizer's leak check) and in real time (for the thread sanitizer).
#pragma once

#include <gtest/gtest.h>

#include "tests/video/platform_calls.h"
#include "tests/video/video_fixture.h"

namespace videotest {

// `pauseMs` paces the commands; `command` sends one as the main window's loop would.
template <class Command>
void StartStopCycles(int cycles, DWORD pauseMs, Command&& command) {
    const std::size_t handles = host::Scheduler::Instance().Handles().Count();
    const std::uint64_t blocks = AllCalls().blocksInUse;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        command(IDM_CAMERA_START);
        Sleep(pauseMs * static_cast<DWORD>(cycle % 3));
        command(IDM_CAMERA_PIP_START);
        Sleep(pauseMs);
        if (cycle % 2 == 0) {
            command(IDM_CAMERA_PIP_STOP); // the odd cycles stop with the PIP overlay shown
        }
        Sleep(pauseMs * static_cast<DWORD>(cycle % 2));
        command(IDM_CAMERA_STOP);

        ASSERT_EQ(InterlockedCompareExchange(&g_cameraConnection.videoRunning, 0, 0), 0);
        ASSERT_EQ(g_cameraConnection.hVideoThread, nullptr);
        ASSERT_EQ(static_cast<HANDLE>(g_cameraConnection.hCameraDevice), INVALID_HANDLE_VALUE);
        ASSERT_EQ(g_cameraConnection.CameraInit.hCameraSyncEvent, 0xFFFFFFFFu);
        ASSERT_EQ(static_cast<HANDLE>(g_cameraConnection.hExitEvent), nullptr);
        ASSERT_EQ(static_cast<HANDLE>(g_cameraConnection.hUpdateEvent), nullptr);
        ASSERT_EQ(static_cast<HANDLE>(g_cameraConnection.hStartPIP), nullptr);
        ASSERT_EQ(static_cast<HANDLE>(g_cameraConnection.hStopPIP), nullptr);
        ASSERT_EQ(g_cameraConnection.mainOverlay, nullptr);
        ASSERT_EQ(g_cameraConnection.pipOverlay, nullptr);
        ASSERT_EQ(DirectDraw().LiveObjects(), 0u);
        ASSERT_EQ(DirectDraw().LiveSurfaces(), 0u);
        ASSERT_FALSE(Display().Resizer().open);
        ASSERT_FALSE(Camera().Stats().initialised);
        ASSERT_EQ(Camera().Stats().held, 0u);
        ASSERT_EQ(host::Scheduler::Instance().Handles().Count(), handles);
        ASSERT_EQ(AllCalls().blocksInUse, blocks);
    }
}

} // namespace videotest
