// The video loopback in-process on the simulated clock: Start and Stop with their answers and the
// video timer, the connection record through its states, what a failed start-up leaves, the
// frame-rate window, a failed wait, the frame path's waits and allocations, and many start/stop
// cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/host/faults.h"
#include "tests/video/platform_calls.h"
#include "tests/video/start_stop_cycles.h"
#include "tests/video/video_fixture.h"

namespace videotest {
namespace {

using host::FaultPoint;
using host::Faults;

bool HasEnded(HANDLE thread) {
    return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
}

DWORD ExitCodeOf(HANDLE thread) {
    DWORD code = 0xDEAD;
    GetExitCodeThread(thread, &code);
    return code;
}

bool IsOpenDevice(HANDLE device) {
    return host::FindObjectAs<host::KernelObject>(device, host::KernelObject::Kind::Device) !=
           nullptr;
}

using Timers = std::vector<std::pair<UINT_PTR, UINT>>;
const Timers kVideoTimer = {{1, 10000}};

class VideoThread : public Phone {};

TEST_F(VideoThread, StartAnswersOneAndStartsTheTimerOnlyWhenItCreatedTheThread) {
    const struct {
        const char* name;
        void (*arm)();
        BOOL started;
        Timers timers;
        const char* line; // Start's own line
    } cases[] = {
        {"with the camera", [] {}, TRUE, kVideoTimer, "appInit : Created MAF_VE_Thread "},
        {"without a camera", [] { Camera().SetPresent(false); }, TRUE, kVideoTimer,
         "appInit : Created MAF_VE_Thread "},
        {"the thread cannot be created",
         [] { Faults::Instance().Arm(FaultPoint::ThreadCreate, 1); },
         FALSE,
         {},
         "appInit : Create MAF_VE_Thread failed!\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm();
        const std::size_t mark = Log().size();
        EXPECT_EQ(StartVideoLoopback(), c.started);
        std::string line = c.line;
        if (c.started) {
            char handle[16];
            std::snprintf(handle, sizeof handle, "%x!\r\n",
                          static_cast<unsigned>(host::ToValue(g_cameraConnection.hVideoThread)));
            line += handle;
        }
        EXPECT_TRUE(Log().substr(mark).starts_with(line)) << Log().substr(mark);
        EXPECT_EQ(MainWindowTimers(), c.timers);
        Run(100);
        // Started stays started, with or without a thread, until Stop.
        const std::size_t again = Log().size();
        EXPECT_EQ(StartVideoLoopback(), FALSE);
        EXPECT_EQ(Log().substr(again), "Already start video loopback\r\n");
        EXPECT_EQ(DeInit_Camera(), TRUE);
        EXPECT_EQ(MainWindowTimers(), Timers{});
        const std::size_t stopped = Log().size();
        EXPECT_EQ(DeInit_Camera(), FALSE);
        EXPECT_EQ(Log().substr(stopped), "Not start video loopback yet\r\n");
        Camera().SetPresent(true);
    }
}

TEST_F(VideoThread, TheTimerWakesTheThreadEveryTenSecondsAndItJustLoops) {
    Camera().SetFrameRate(10); // the timer is what this is about
    const DWORD start = Now();
    Command(IDM_CAMERA_START);
    const HANDLE thread = g_cameraConnection.hVideoThread;
    Run(0);
    for (int tick = 1; tick <= 2; ++tick) {
        const PlatformCalls before = CallsOf(thread);
        const auto frames = Camera().Stats().signals;
        EXPECT_EQ(DispatchNextTimer(), 1u);
        EXPECT_EQ(Now() - start, 10000u * static_cast<DWORD>(tick));
        Run(0);
        // One wake for the timer's signal besides the frames, and the loop goes on.
        EXPECT_EQ((CallsOf(thread) - before).waits, Camera().Stats().signals - frames + 1);
        EXPECT_FALSE(HasEnded(thread));
    }
    const std::size_t mark = Log().size();
    const std::size_t records = TraceSize();
    Run(250);
    EXPECT_EQ(Log().substr(mark), ""); // only frames: no line, no end
    EXPECT_EQ(CountFitting(TraceBodies(records), "ddraw Flip overlay1 flags=0x0 -> 0"), 2u);
}

TEST_F(VideoThread, ConnectionRecordAndScreenFollowStartPipAndStop) {
    EXPECT_FALSE(IsOpenCameraDevice(g_cameraConnection.hCameraDevice));
    Command(IDM_CAMERA_PIP_START); // nothing to signal yet
    Command(IDM_CAMERA_START);
    Run(50);
    const HANDLE firstDevice = g_cameraConnection.hCameraDevice;
    EXPECT_TRUE(IsOpenDevice(firstDevice));
    EXPECT_NE(g_cameraConnection.CameraInit.hCameraSyncEvent, 0u);
    EXPECT_EQ(g_cameraConnection.CameraInit.setupValue, 30u);
    auto shown = DirectDraw().ShownOverlays();
    ASSERT_EQ(shown.size(), 1u); // the main overlay alone: the early PIP signal went nowhere
    EXPECT_EQ(shown[0].destination.right, 800);
    EXPECT_EQ(shown[0].destination.bottom, 480);

    Command(IDM_CAMERA_PIP_START);
    Run(50);
    shown = DirectDraw().ShownOverlays();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].destination.right, 180); // above the main overlay
    EXPECT_EQ(shown[1].destination.bottom, 120);

    Command(IDM_CAMERA_PIP_STOP);
    Run(50);
    EXPECT_EQ(DirectDraw().ShownOverlays().size(), 1u);

    const HANDLE thread = g_cameraConnection.hVideoThread;
    Command(IDM_CAMERA_PIP_START);
    Run(50);
    std::uint32_t exitCode = 0;
    {
        // The thread's exit code, read before Stop closes the handle.
        auto object =
            host::FindObjectAs<host::ThreadObject>(thread, host::KernelObject::Kind::Thread);
        ASSERT_TRUE(object);
        Command(IDM_CAMERA_STOP);
        exitCode = object->ExitCode();
    }
    EXPECT_EQ(exitCode, 1u);
    EXPECT_TRUE(DirectDraw().ShownOverlays().empty());
    EXPECT_EQ(static_cast<HANDLE>(g_cameraConnection.hCameraDevice), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(IsOpenDevice(firstDevice));
    EXPECT_EQ(Handles(), HandlesAtStart());

    Command(IDM_CAMERA_START);
    Run(50);
    EXPECT_TRUE(IsOpenDevice(g_cameraConnection.hCameraDevice));
    EXPECT_NE(static_cast<HANDLE>(g_cameraConnection.hCameraDevice), firstDevice);
    Command(IDM_CAMERA_STOP);

    Camera().SetPresent(false);
    Command(IDM_CAMERA_START);
    Run(50);
    EXPECT_EQ(static_cast<HANDLE>(g_cameraConnection.hCameraDevice), INVALID_HANDLE_VALUE);
    Command(IDM_CAMERA_STOP);
    EXPECT_EQ(static_cast<HANDLE>(g_cameraConnection.hCameraDevice), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Handles(), HandlesAtStart());
}

TEST_F(VideoThread, AFailedStartUpEndsTheThreadWithNothingOfItsOwnLeftAndStopClosesTheRest) {
    const struct {
        const char* name;
        void (*arm)();
        const char* line;
    } cases[] = {
        {"camera event", [] { Faults::Instance().Arm(FaultPoint::EventCreate, 1); },
         " Failed to open camera event\r\n"},
        {"exit event", [] { Faults::Instance().Arm(FaultPoint::EventCreate, 2); },
         " Failed to open exit event\r\n"},
        {"PIP start event", [] { Faults::Instance().Arm(FaultPoint::EventCreate, 3); },
         " Failed to open hStartPIP event\r\n"},
        {"PIP stop event", [] { Faults::Instance().Arm(FaultPoint::EventCreate, 4); },
         " Failed to open hStopPIP event\r\n"},
        {"update event", [] { Faults::Instance().Arm(FaultPoint::EventCreate, 5); },
         " Failed to open update event\r\n"},
        {"no camera", [] { Camera().SetPresent(false); },
         " PlayVideoFile::Failed to open camera device\r\n"},
        {"DirectDraw object", [] { Faults::Instance().Arm(FaultPoint::DdrawCreate, 1); },
         "maf:DirectDrawCreate FAILED\r\n"},
        {"DirectDraw interface", [] { Faults::Instance().Arm(FaultPoint::DdrawQueryInterface, 1); },
         "maf:QueryInterface FAILED\r\n"},
        {"cooperative level", [] { Faults::Instance().Arm(FaultPoint::DdrawCooperativeLevel, 1); },
         "maf:SetCooperativeLevel FAILED\r\n"},
        {"primary surface", [] { Faults::Instance().Arm(FaultPoint::DdrawCreateSurface, 1); },
         "maf:CreateSurface FAILED\r\n"},
        {"capabilities", [] { Faults::Instance().Arm(FaultPoint::DdrawGetCaps, 1); },
         "maf:GetCaps FAILED\r\n"},
        {"no overlay hardware", [] { DirectDraw().SetCapabilities(0, 0, 0); },
         "maf:Overlays are not supported in hardware!\r\n"},
        {"overlay surface", [] { Faults::Instance().Arm(FaultPoint::DdrawCreateSurface, 2); },
         "maf:Unable to create overlay surface!\r\n"},
        {"overlay shown", [] { Faults::Instance().Arm(FaultPoint::DdrawUpdateOverlay, 1); },
         "maf:Unable to show overlay surface!\r\n"},
        {"resizer event", [] { Faults::Instance().Arm(FaultPoint::EventCreate, 6); },
         " MAF_VE_InitEncoder::Failed to open g_hResizerSyncEvent event\r\n"},
        {"resizer refused",
         [] { Display().ArmResult(host::DisplayDriver::EscapeId::ResizerInit, 0); },
         "MAF_VE_InitEncoder:Resizer Init Failed!\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t blocks = AllCalls().blocksInUse;
        c.arm();
        const std::size_t mark = Log().size();
        Command(IDM_CAMERA_START);
        const HANDLE thread = g_cameraConnection.hVideoThread;
        Run(100);
        ASSERT_TRUE(HasEnded(thread));
        EXPECT_EQ(ExitCodeOf(thread), 0u);
        EXPECT_NE(Log().find(c.line, mark), std::string::npos) << Log().substr(mark);
        EXPECT_EQ(Log().find("camera driver frames", mark), std::string::npos);
        // What the thread made after the camera it releases itself.
        EXPECT_EQ(DirectDraw().LiveObjects(), 0u);
        EXPECT_EQ(DirectDraw().LiveSurfaces(), 0u);
        EXPECT_EQ(g_cameraConnection.mainOverlay, nullptr);
        EXPECT_EQ(AllCalls().blocksInUse, blocks);
        EXPECT_FALSE(Display().Resizer().open);
        // Stop closes the events and the camera that the thread had opened.
        Command(IDM_CAMERA_STOP);
        EXPECT_EQ(Handles(), HandlesAtStart());
        EXPECT_FALSE(Camera().Stats().initialised);
        Faults::Instance().Clear();
        Display().Reset();
        DirectDraw().Reset();
        Camera().SetPresent(true);
    }
}

class FrameRate : public Phone {
protected:
    // One frame, handled by the video thread before this returns; the clock stands still.
    static void DeliverFrame() {
        Camera().DeliverFrameNow();
        Run(0);
    }
    static std::size_t FrameRateLines() {
        const auto lines = LogLines();
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [](auto& line) { return line.starts_with("FrameRate:"); }));
    }
};

TEST_F(FrameRate, EveryThirtiethFrameLogsThirtyThousandDividedByTheWindowsMilliseconds) {
    Camera().SetFrameRate(0); // frames come only when the test delivers them
    Command(IDM_CAMERA_START);
    // Off tick 0, which the window takes for "not begun".
    Run(1);
    ASSERT_NE(Log().find("MAF_VE_InitEncoder:Initialize"), std::string::npos) << Log();
    // The window is the process's: end whatever window earlier runs left open, so that the next
    // one begins with the report.
    const std::size_t before = FrameRateLines();
    for (int i = 0; i < 30 && FrameRateLines() == before; ++i) {
        DeliverFrame();
    }
    ASSERT_EQ(FrameRateLines(), before + 1);

    const struct {
        DWORD windowMs;
        const char* line;
    } cases[] = {
        {0, "FrameRate:30000\r\n"}, // thirty frames in no time count as in 1 ms
        {2, "FrameRate:15000\r\n"},
        {30000, "FrameRate:1\r\n"},
        {30001, "FrameRate:0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowMs);
        const std::size_t lines = FrameRateLines();
        for (int frame = 1; frame < 30; ++frame) {
            DeliverFrame();
        }
        EXPECT_EQ(FrameRateLines(), lines);
        Run(c.windowMs);
        DeliverFrame();
        ASSERT_EQ(FrameRateLines(), lines + 1);
        EXPECT_EQ(LogLines().back(), c.line);
    }
}

TEST_F(VideoThread, TheWaitTakesExitBeforeAPendingFrameAndAFrameBeforeAPipRequest) {
    Camera().SetFrameRate(0); // frames come only when the test delivers them
    Command(IDM_CAMERA_START);
    Run(1);
    // Both signalled before the thread runs again: the frame is handled first.
    std::size_t mark = TraceSize();
    Camera().DeliverFrameNow();
    Command(IDM_CAMERA_PIP_START);
    Run(0);
    Records records = TraceBodies(mark);
    const auto frame = std::find_if(records.begin(), records.end(), [](const std::string& r) {
        return r.starts_with("ioctl \"CAM1:\" 0x22084c");
    });
    const auto pip = std::find(records.begin(), records.end(), "ddraw GetCaps object1 -> 0");
    ASSERT_NE(frame, records.end());
    ASSERT_NE(pip, records.end());
    EXPECT_LT(frame, pip);

    // A frame pending when Stop comes is not fetched any more.
    mark = TraceSize();
    Camera().DeliverFrameNow();
    Command(IDM_CAMERA_STOP);
    records = TraceBodies(mark);
    EXPECT_EQ(CountFitting(records, "ioctl \"CAM1:\" 0x22084c*"), 0u);
    EXPECT_EQ(CountFitting(records, "debug \"Receive hExitEvent!\\r\\n\""), 1u);
    EXPECT_EQ(CountFitting(records, "debug \"camera driver frames:1, received frames:1\\r\\n\""),
              1u);
}

TEST_F(VideoThread, StopThatComesWhileTheThreadStartsStillEndsIt) {
    // No frame wakes the thread: once it waits, only the exit event can end its wait.
    Camera().SetFrameRate(0);
    // Start only creates the thread; it runs first when the main thread waits, here inside Stop.
    Command(IDM_CAMERA_START);
    ASSERT_EQ(static_cast<HANDLE>(g_cameraConnection.hExitEvent), nullptr);
    // Just before Stop clears the running flag, the thread takes its turn: it makes its events,
    // tests the flag and comes to its wait. Whatever Stop did before that point was done before
    // the exit event existed.
    bool eventsAtStop = true;
    bool threadWaited = false;
    BeforeNextExchange(&g_cameraConnection.videoRunning, 0, [&] {
        eventsAtStop = static_cast<HANDLE>(g_cameraConnection.hExitEvent) != nullptr;
        for (int ms = 0; ms < 1000 && !SomeThreadWaitsForSeveral(); ++ms) {
            Sleep(1);
        }
        threadWaited = SomeThreadWaitsForSeveral();
    });
    // Stop waits for the thread's end without a time limit; here for ten seconds at most, after
    // which the test signals the exit itself so that the run can go on.
    bool stopHung = false;
    BoundNextEndlessWait(10000, [&] {
        stopHung = true;
        SignalCameraEvent(&g_cameraConnection.hExitEvent);
    });
    EXPECT_EQ(DeInit_Camera(), TRUE);
    EXPECT_FALSE(eventsAtStop);
    EXPECT_TRUE(threadWaited) << "the thread never came to its wait";
    EXPECT_FALSE(stopHung) << "Stop would wait for ever: the thread missed the end of the run";
    EXPECT_NE(Log().find("Receive hExitEvent!\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Handles(), HandlesAtStart());
}

TEST_F(VideoThread, AFailedWaitEndsTheLoopAndRunsTheNormalEndSequence) {
    Command(IDM_CAMERA_START);
    Run(40); // one frame
    const HANDLE thread = g_cameraConnection.hVideoThread;
    // The PIP-stop event disappears behind the program's back: the wait after the next frame
    // cannot be made.
    CloseHandle(InterlockedExchangePointer(
        reinterpret_cast<PVOID volatile*>(&g_cameraConnection.hStopPIP), nullptr));
    const std::size_t mark = LogLines().size();
    Run(40); // the second frame, then the failed wait
    ASSERT_TRUE(HasEnded(thread));
    EXPECT_EQ(ExitCodeOf(thread), 1u);
    const Records lines = LogLines();
    const Records ended(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end());
    constexpr Expected kEnded[] = {
        "WaitForMultipleObjects CameraInit.hCameraSyncEvent failed!\r\n",
        "camera driver frames:2, received frames:2\r\n",
        "MAF_VE_Thread_Cleanup:DeInit resizer Handle = 0x52530001\r\n",
        "+ReleaseOverlay\r\n",
        "-ReleaseOverlay\r\n",
        "+ReleaseAllObjects\r\n",
        "-ReleaseAllObjects\r\n",
    };
    EXPECT_TRUE(SameRecords(ended, kEnded));
    EXPECT_EQ(DirectDraw().LiveSurfaces(), 0u);
    EXPECT_FALSE(Display().Resizer().open);

    const std::size_t stop = LogLines().size();
    Command(IDM_CAMERA_STOP);
    const Records stopLines = LogLines();
    constexpr Expected kStopped[] = {"DeInit_Camera : Enter\r\n",
                                     "Close Camera and VID_DEV MAF\r\n"};
    EXPECT_TRUE(SameRecords(
        Records(stopLines.begin() + static_cast<std::ptrdiff_t>(stop), stopLines.end()), kStopped));
    EXPECT_EQ(Handles(), HandlesAtStart());
}

TEST_F(VideoThread, FramePathSleepsInItsOneWaitAndAllocatesNothing) {
    Camera().SetFrameRate(10);
    Command(IDM_CAMERA_START);
    Run(100);
    const HANDLE thread = g_cameraConnection.hVideoThread;
    const PlatformCalls threadBefore = CallsOf(thread);
    const PlatformCalls allBefore = AllCalls();
    const auto framesBefore = Camera().Stats().signals;
    ASSERT_GT(threadBefore.waits, 0u) << "the test binary's call counters see no calls";

    Command(IDM_CAMERA_PIP_START);
    Run(3000);
    Command(IDM_CAMERA_PIP_STOP);
    EXPECT_EQ(DispatchNextTimer(), 1u); // at 10 s
    Run(2000);

    const std::uint64_t frames = Camera().Stats().signals - framesBefore;
    const PlatformCalls video = CallsOf(thread) - threadBefore;
    const PlatformCalls all = AllCalls() - allBefore;
    EXPECT_GE(frames, 110u);
    EXPECT_EQ(Camera().Stats().skipped, 0u); // every frame was taken
    // One wake a frame, one for each PIP command and one for the timer: nothing else.
    EXPECT_EQ(video.waits, frames + 3);
    EXPECT_EQ(video.timedWaits, 0u);
    EXPECT_EQ(video.sleeps, 0u);
    // The PIP overlay's record is the only block, and it is freed again.
    EXPECT_EQ(video.heapAllocs, 1u);
    EXPECT_EQ(video.heapFrees, 1u);
    EXPECT_EQ(all.heapAllocs, 1u);
    EXPECT_EQ(all.heapFrees, 1u);
}

TEST_F(VideoThread, TwoHundredStartStopCyclesWithPipLeaveNothingBehind) {
    StartStopCycles(200, 15, [](WPARAM id) { Command(id); });
    EXPECT_GT(DirectDraw().Flips(), 0u) << "no frame reached an overlay on the way";
}

} // namespace
} // namespace videotest
