/*
 * Shows live camera frames on a main overlay and, on request, on a second PIP overlay, all from
 * one video thread. StartVideoLoopback raises the running flag and creates that thread, which
 * makes its events and opens the camera through PlayVideoFile, sets up the display and then serves
 * one event per wait. DeInit_Camera lowers the flag, signals the exit event, waits for the thread
 * to end and only then closes the device and the events. Both sides meet in g_cameraConnection,
 * where the flag and the event and device handles are exchanged by interlocked calls. A second
 * start is refused until DeInit_Camera has run, even if the thread has already ended by itself.
 */
#include "video/camera_connection.h"

#include <cstring>

#include "common/shell_state.h"
#include "display/display_escape.h"
#include "video/resizer_channel.h"

// The video loopback's shared record.
CameraConnectionRecord g_cameraConnection;

// Per run, on the video thread.
static DWORD g_receivedFrames; // frame-ready signals handled
static DWORD g_driverFrames;   // the driver's count in the last descriptor with a frame

// The frame-rate window belongs to the process: Stop does not clear it.
static LONG g_frameWindowCount;  // frames with a buffer in the current window
static DWORD g_frameWindowStart; // tick count at which the window began; 0 = not begun

// The sync event's field holds the invalid value after Stop, as a 4-byte handle value.
static constexpr DWORD INVALID_HANDLE_VALUE32 = 0xFFFFFFFFu;

HANDLE ReadCameraHandle(HANDLE volatile* field) {
    // Exchanges 0 for 0: the value comes back whole and with the barrier of an interlocked call.
    return InterlockedCompareExchangePointer(field, nullptr, nullptr);
}

// The old value is dropped without being closed, so whoever owns it closes it first, as
// CloseConnectionEvent does.
static void PublishHandle(HANDLE volatile* field, HANDLE value) {
    InterlockedExchangePointer(field, value);
}

// The running flag as the last Start or Stop left it.
static BOOL VideoRunning() {
    return InterlockedCompareExchange(&g_cameraConnection.videoRunning, 0, 0) != 0;
}

// Two values mean "no device": null, and INVALID_HANDLE_VALUE, which CreateFileW returns on
// failure and DeInit_Camera stores after closing.
BOOL IsOpenCameraDevice(HANDLE device) {
    return device != nullptr && device != INVALID_HANDLE_VALUE;
}

// A null field is skipped, so a signal sent before the video thread has created its events does
// nothing. The events reset themselves and do not count: two signals before the next wait wake the
// thread once.
void SignalCameraEvent(HANDLE volatile* event) {
    HANDLE handle = ReadCameraHandle(event);
    if (handle != nullptr) {
        SetEvent(handle);
    }
}

// TRUE means only that the thread exists. The camera and the display are opened on that thread,
// and a failure there shows in its log lines and exit code, not here.
BOOL StartVideoLoopback() {
    if (VideoRunning()) {
        NKDbgPrintfW(L"Already start video loopback\r\n");
        return FALSE;
    }
    // Raised before the thread is created, because the thread's loop tests the flag: raised
    // afterwards, a quick thread could find it 0 and leave at once.
    InterlockedExchange(&g_cameraConnection.videoRunning, 1);
    g_cameraConnection.hVideoThread = CreateThread(nullptr, 0, MAF_VE_Thread, nullptr, 0, nullptr);
    if (g_cameraConnection.hVideoThread == nullptr) {
        // Loopback stays started without a thread until Stop.
        NKDbgPrintfW(L"appInit : Create MAF_VE_Thread failed!\r\n");
        return FALSE;
    }
    NKDbgPrintfW(L"appInit : Created MAF_VE_Thread %x!\r\n",
                 HandleToULong(g_cameraConnection.hVideoThread));
    SetTimer(g_shellState.hMainWindow, VIDEO_TIMER_ID, VIDEO_TIMER_PERIOD_MS, nullptr);
    return TRUE;
}

static void CloseConnectionEvent(HANDLE volatile* field) {
    HANDLE event = ReadCameraHandle(field);
    if (event != nullptr) {
        CloseHandle(event);
    }
    PublishHandle(field, nullptr);
}

// Must not be called on the video thread, which would then wait for its own end.
BOOL DeInit_Camera() {
    if (!VideoRunning()) {
        NKDbgPrintfW(L"Not start video loopback yet\r\n");
        return FALSE;
    }
    KillTimer(g_shellState.hMainWindow, VIDEO_TIMER_ID);
    NKDbgPrintfW(L"DeInit_Camera : Enter\r\n");
    // Cleared before the signal: a thread that has not reached its wait yet sees the flag.
    InterlockedExchange(&g_cameraConnection.videoRunning, 0);
    SignalCameraEvent(&g_cameraConnection.hExitEvent);
    // Null when CreateThread failed: there is nothing to wait for, but the flag still had to be
    // cleared so that a new start is accepted.
    if (g_cameraConnection.hVideoThread != nullptr) {
        WaitForSingleObject(g_cameraConnection.hVideoThread, INFINITE);
        CloseHandle(g_cameraConnection.hVideoThread);
    }
    g_cameraConnection.hVideoThread = nullptr;

    // The video thread has ended: nothing below races with it.
    HANDLE device = ReadCameraHandle(&g_cameraConnection.hCameraDevice);
    if (IsOpenCameraDevice(device)) {
        NKDbgPrintfW(L"Close Camera and VID_DEV MAF\r\n");
        DWORD output = 0;
        DeviceIoControl(device, CAMERA_STOP, nullptr, 0, &output, CAMERA_OUTPUT_SIZE, nullptr,
                        nullptr);
        // The driver is given the sync event again while the handle is still open; the event is
        // closed further down, after the device.
        DWORD syncEvent = g_cameraConnection.CameraInit.hCameraSyncEvent;
        DeviceIoControl(device, CAMERA_DEINIT, &syncEvent, sizeof syncEvent, &output,
                        CAMERA_OUTPUT_SIZE, nullptr, nullptr);
        CloseHandle(device);
    }
    // Stopped is stopped, whether or not the device had opened.
    PublishHandle(&g_cameraConnection.hCameraDevice, INVALID_HANDLE_VALUE);

    const DWORD syncEvent = g_cameraConnection.CameraInit.hCameraSyncEvent;
    // The field is 32 bits wide, which is enough because Windows handles carry no more significant
    // bits: 0x1A4 is stored as 0x000001A4 and widened back to the same handle. Zero and the
    // invalid value both mean that there is no event to close.
    if (syncEvent != 0 && syncEvent != INVALID_HANDLE_VALUE32) {
        CloseHandle(ULongToHandle(syncEvent));
    }
    g_cameraConnection.CameraInit.hCameraSyncEvent = INVALID_HANDLE_VALUE32;
    CloseConnectionEvent(&g_cameraConnection.hExitEvent);
    CloseConnectionEvent(&g_cameraConnection.hUpdateEvent);
    CloseConnectionEvent(&g_cameraConnection.hStartPIP);
    CloseConnectionEvent(&g_cameraConnection.hStopPIP);
    return TRUE;
}

// Creates one of the connection's events into `field`; false (and its line) when it fails.
static BOOL CreateConnectionEvent(HANDLE volatile* field, LPCWSTR failureLine) {
    // Auto-reset and initially unsignalled: the wait that returns for an event also clears it, so
    // the video loop never resets one itself.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
        NKDbgPrintfW(failureLine);
        return FALSE;
    }
    PublishHandle(field, event);
    return TRUE;
}

// The events come before the device because CAMERA_INIT passes the sync event to the driver. On
// failure, whatever was already created stays in the record, and DeInit_Camera closes it.
BOOL PlayVideoFile() {
    HANDLE syncEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (syncEvent == nullptr) {
        NKDbgPrintfW(L" Failed to open camera event\r\n");
        return FALSE;
    }
    g_cameraConnection.CameraInit.hCameraSyncEvent = HandleToULong(syncEvent);
    // The chain stops at the first event that fails, so one failure line is printed and the later
    // fields are left as they were.
    if (!CreateConnectionEvent(&g_cameraConnection.hExitEvent, L" Failed to open exit event\r\n") ||
        !CreateConnectionEvent(&g_cameraConnection.hStartPIP,
                               L" Failed to open hStartPIP event\r\n") ||
        !CreateConnectionEvent(&g_cameraConnection.hStopPIP,
                               L" Failed to open hStopPIP event\r\n") ||
        !CreateConnectionEvent(&g_cameraConnection.hUpdateEvent,
                               L" Failed to open update event\r\n")) {
        return FALSE;
    }
    g_cameraConnection.CameraInit.setupValue = CAMERA_SETUP_VALUE;
    HANDLE device = CreateFileW(L"CAM1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    PublishHandle(&g_cameraConnection.hCameraDevice, device);
    if (device == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(L" PlayVideoFile::Failed to open camera device\r\n");
        return FALSE;
    }
    DWORD output = 0;
    DeviceIoControl(device, CAMERA_INIT, &g_cameraConnection.CameraInit,
                    sizeof g_cameraConnection.CameraInit, &output, CAMERA_OUTPUT_SIZE, nullptr,
                    nullptr);
    DeviceIoControl(device, CAMERA_QUERY, nullptr, 0, &output, CAMERA_OUTPUT_SIZE, nullptr,
                    nullptr);
    DeviceIoControl(device, CAMERA_START, &g_cameraConnection.CameraInit,
                    sizeof g_cameraConnection.CameraInit, &output, CAMERA_OUTPUT_SIZE, nullptr,
                    nullptr);
    return TRUE;
}

// The first window starts at its first frame, each later one at the tick that closed the window
// before. A window still open at Stop goes on in the next run, with the pause counted in its time.
static void FrameRateStep() {
    if (g_frameWindowStart == 0) {
        g_frameWindowStart = GetTickCount();
    }
    if (++g_frameWindowCount < FRAME_RATE_WINDOW) {
        return;
    }
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
    // gives 0x20, or 32 ms.
    DWORD elapsed = now - g_frameWindowStart;
    // A window that took no measurable time is reported as if it took 1 ms.
    if (elapsed == 0) {
        elapsed = 1;
    }
    NKDbgPrintfW(L"FrameRate:%d\r\n", static_cast<int>(FRAME_RATE_SCALE / elapsed));
    g_frameWindowCount = 0;
    g_frameWindowStart = now;
}

// Takes one descriptor from the driver, shows its frame and hands the same descriptor back. The
// release comes last because both overlays read the pixels through the descriptor's buffer
// address.
static void OnFrameReady() {
    ++g_receivedFrames;
    HANDLE device = ReadCameraHandle(&g_cameraConnection.hCameraDevice);
    FrameDescriptor descriptor;
    // Zeroed first, so that a call that fills in nothing reads as "no frame" below.
    std::memset(&descriptor, 0, sizeof descriptor);
    DeviceIoControl(device, CAMERA_GET_FRAME, nullptr, 0, &descriptor, sizeof descriptor, nullptr,
                    nullptr);
    if (descriptor.frameBuffer != 0) {
        FrameRateStep();
        g_driverFrames = descriptor.frameCount;
        const auto* frame =
            reinterpret_cast<const BYTE*>(static_cast<ULONG_PTR>(descriptor.frameBuffer));
        // The main overlay needs no null test: the loop is entered only after MainVideo has
        // succeeded.
        DisplayFrame(g_cameraConnection.mainOverlay, frame);
        if (g_cameraConnection.pipOverlay != nullptr) {
            DisplayFrame(g_cameraConnection.pipOverlay, frame);
        }
    }
    DeviceIoControl(device, CAMERA_RELEASE_FRAME, &descriptor, sizeof descriptor, nullptr, 0,
                    nullptr, nullptr);
}

// Does nothing without an overlay, so a repeated stop request and the call at the thread's end are
// both harmless. The surface is released before the memory that holds its pointer is freed, and
// the null lets a later start request create a new overlay.
static void RemovePipOverlay() {
    if (g_cameraConnection.pipOverlay == nullptr) {
        return;
    }
    ReleaseOverlay(g_cameraConnection.pipOverlay->surface);
    HeapFree(GetProcessHeap(), 0, g_cameraConnection.pipOverlay);
    g_cameraConnection.pipOverlay = nullptr;
}

// Has no null test: call it only once MainVideo has returned an overlay.
static void RemoveMainOverlay() {
    ReleaseOverlay(g_cameraConnection.mainOverlay->surface);
    HeapFree(GetProcessHeap(), 0, g_cameraConnection.mainOverlay);
    g_cameraConnection.mainOverlay = nullptr;
}

// The wait array's order: an exit request is seen before a pending frame, and a frame before a
// PIP request.
enum VideoWaitIndex {
    WAIT_EXIT,
    WAIT_UPDATE,
    WAIT_FRAME,
    // With both PIP events pending, index 3 is served before index 4: the overlay is created, then
    // removed by a later wait, and none remains.
    WAIT_START_PIP,
    WAIT_STOP_PIP,
    VIDEO_WAIT_COUNT
};

// Returns 0 when a setup step fails and 1 once the loop has run. Neither way closes the camera or
// the events, nor clears the running flag; that is left to DeInit_Camera.
DWORD WINAPI MAF_VE_Thread(LPVOID) {
    SetThreadPriority(GetCurrentThread(), VIDEO_THREAD_PRIORITY);
    g_receivedFrames = 0;
    g_driverFrames = 0;
    if (!PlayVideoFile()) {
        return 0;
    }
    // The entries must stand in the order of VideoWaitIndex, since the wait's result is compared
    // with those indexes. The handles are copied once, so they must stay open until this thread
    // ends.
    HANDLE events[VIDEO_WAIT_COUNT] = {
        ReadCameraHandle(&g_cameraConnection.hExitEvent),
        ReadCameraHandle(&g_cameraConnection.hUpdateEvent),
        ULongToHandle(g_cameraConnection.CameraInit.hCameraSyncEvent),
        ReadCameraHandle(&g_cameraConnection.hStartPIP),
        ReadCameraHandle(&g_cameraConnection.hStopPIP),
    };
    if (DDrawInit() < 0) {
        return 0;
    }
    NKDbgPrintfW(L"DDrawInit successful\r\n");
    g_cameraConnection.mainOverlay = MainVideo(1);
    if (g_cameraConnection.mainOverlay == nullptr) {
        ReleaseAllObjects(); // nothing of a failed start stays behind
        return 0;
    }
    NKDbgPrintfW(L"MainVideo successful\r\n");
    SendDisplayEscape(DISPLAY_VIDEO_NOTIFY, 0, nullptr, 0, nullptr);
    if (!MAF_VE_InitEncoder(VIDEO_SOURCE_WIDTH, VIDEO_SOURCE_HEIGHT, RESIZER_DEST_WIDTH,
                            RESIZER_DEST_HEIGHT)) {
        RemoveMainOverlay();
        ReleaseAllObjects();
        return 0;
    }

    // Testing the flag before each wait covers a stop that came before hExitEvent existed and so
    // could not signal it.
    while (VideoRunning()) {
        const DWORD signalled = WaitForMultipleObjects(VIDEO_WAIT_COUNT, events, FALSE, INFINITE);
        if (signalled == WAIT_OBJECT_0 + WAIT_EXIT) {
            NKDbgPrintfW(L"Receive hExitEvent!\r\n");
            break;
        }
        // An update signal only wakes the thread, which tests the running flag again.
        if (signalled == WAIT_OBJECT_0 + WAIT_UPDATE) {
            continue;
        }
        if (signalled == WAIT_OBJECT_0 + WAIT_FRAME) {
            OnFrameReady();
        } else if (signalled == WAIT_OBJECT_0 + WAIT_START_PIP) {
            // A start request while the overlay exists is ignored. If PipVideo fails, the pointer
            // stays null and the next request tries again.
            if (g_cameraConnection.pipOverlay == nullptr) {
                g_cameraConnection.pipOverlay = PipVideo(1);
                if (g_cameraConnection.pipOverlay != nullptr) {
                    NKDbgPrintfW(L"PipVideo successful\r\n");
                }
            }
        } else if (signalled == WAIT_OBJECT_0 + WAIT_STOP_PIP) {
            RemovePipOverlay();
        } else {
            NKDbgPrintfW(L"WaitForMultipleObjects CameraInit.hCameraSyncEvent failed!\r\n");
            break;
        }
    }
    NKDbgPrintfW(L"camera driver frames:%d, received frames:%d\r\n", g_driverFrames,
                 g_receivedFrames);
    // Undoes the setup from its last step back: the encoder, then the overlays, then the display
    // objects that DDrawInit made ready.
    MAF_VE_Thread_Cleanup();
    RemoveMainOverlay();
    RemovePipOverlay();
    ReleaseAllObjects();
    return 1;
}
