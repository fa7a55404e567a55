#include "video/camera_connection.h"

#include <cstring>

#include "common/shell_state.h"
#include "display/display_escape.h"
#include "video/resizer_channel.h"

CameraConnectionRecord CameraConnection;

// Per run, on the video thread.
static DWORD receivedFrames; // frame-ready signals handled
static DWORD driverFrames;   // the driver's count in the last descriptor with a frame

// The frame-rate window belongs to the process: Stop does not clear it.
static LONG frameWindowCount;
static DWORD frameWindowStart; // tick count at which the window began; 0 = not begun

// The sync event's field holds the invalid value after Stop, as a 4-byte handle value.
static constexpr DWORD INVALID_HANDLE_VALUE32 = 0xFFFFFFFFu;

static DWORD HandleValue(HANDLE handle) {
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(handle));
}

static HANDLE ReadHandle(HANDLE volatile const* field) {
    return InterlockedReadPointer(reinterpret_cast<PVOID volatile const*>(field));
}

static void PublishHandle(HANDLE volatile* field, HANDLE value) {
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(field), value);
}

BOOL IsOpenCameraDevice(HANDLE device) {
    return device != nullptr && device != INVALID_HANDLE_VALUE;
}

void SignalCameraEvent(HANDLE volatile const* event) {
    HANDLE handle = ReadHandle(event);
    if (handle != nullptr) {
        SetEvent(handle);
    }
}

BOOL StartVideoLoopback() {
    if (InterlockedRead(&CameraConnection.videoRunning) != 0) {
        NKDbgPrintfW(L"Already start video loopback\r\n");
        return FALSE;
    }
    InterlockedExchange(&CameraConnection.videoRunning, 1);
    CameraConnection.hVideoThread = CreateThread(nullptr, 0, MAF_VE_Thread, nullptr, 0, nullptr);
    if (CameraConnection.hVideoThread == nullptr) {
        // Loopback stays started without a thread until Stop.
        NKDbgPrintfW(L"appInit : Create MAF_VE_Thread failed!\r\n");
        return FALSE;
    }
    NKDbgPrintfW(L"appInit : Created MAF_VE_Thread %x!\r\n",
                 HandleValue(CameraConnection.hVideoThread));
    SetTimer(ShellState.hMainWindow, VIDEO_TIMER_ID, VIDEO_TIMER_PERIOD_MS, nullptr);
    return TRUE;
}

static void CloseConnectionEvent(HANDLE volatile* field) {
    HANDLE event = ReadHandle(field);
    if (event != nullptr) {
        CloseHandle(event);
    }
    PublishHandle(field, nullptr);
}

BOOL DeInit_Camera() {
    if (InterlockedRead(&CameraConnection.videoRunning) == 0) {
        NKDbgPrintfW(L"Not start video loopback yet\r\n");
        return FALSE;
    }
    KillTimer(ShellState.hMainWindow, VIDEO_TIMER_ID);
    NKDbgPrintfW(L"DeInit_Camera : Enter\r\n");
    // Cleared before the signal: a thread that has not reached its wait yet sees the flag.
    InterlockedExchange(&CameraConnection.videoRunning, 0);
    SignalCameraEvent(&CameraConnection.hExitEvent);
    if (CameraConnection.hVideoThread != nullptr) {
        WaitForSingleObject(CameraConnection.hVideoThread, INFINITE);
        CloseHandle(CameraConnection.hVideoThread);
    }
    CameraConnection.hVideoThread = nullptr;

    // The video thread has ended: nothing below races with it.
    HANDLE device = ReadHandle(&CameraConnection.hCameraDevice);
    if (IsOpenCameraDevice(device)) {
        NKDbgPrintfW(L"Close Camera and VID_DEV MAF\r\n");
        DWORD output = 0;
        DeviceIoControl(device, CAMERA_STOP, nullptr, 0, &output, CAMERA_OUTPUT_SIZE, nullptr,
                        nullptr);
        DWORD syncEvent = CameraConnection.CameraInit.hCameraSyncEvent;
        DeviceIoControl(device, CAMERA_DEINIT, &syncEvent, sizeof syncEvent, &output,
                        CAMERA_OUTPUT_SIZE, nullptr, nullptr);
        CloseHandle(device);
    }
    // Stopped is stopped, whether or not the device had opened.
    PublishHandle(&CameraConnection.hCameraDevice, INVALID_HANDLE_VALUE);

    const DWORD syncEvent = CameraConnection.CameraInit.hCameraSyncEvent;
    if (syncEvent != 0 && syncEvent != INVALID_HANDLE_VALUE32) {
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(syncEvent)));
    }
    CameraConnection.CameraInit.hCameraSyncEvent = INVALID_HANDLE_VALUE32;
    CloseConnectionEvent(&CameraConnection.hExitEvent);
    CloseConnectionEvent(&CameraConnection.hUpdateEvent);
    CloseConnectionEvent(&CameraConnection.hStartPIP);
    CloseConnectionEvent(&CameraConnection.hStopPIP);
    return TRUE;
}

// Creates one of the connection's events into `field`; false (and its line) when it fails.
static BOOL CreateConnectionEvent(HANDLE volatile* field, LPCWSTR failureLine) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
        NKDbgPrintfW(failureLine);
        return FALSE;
    }
    PublishHandle(field, event);
    return TRUE;
}

BOOL PlayVideoFile() {
    HANDLE syncEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (syncEvent == nullptr) {
        NKDbgPrintfW(L" Failed to open camera event\r\n");
        return FALSE;
    }
    CameraConnection.CameraInit.hCameraSyncEvent = HandleValue(syncEvent);
    if (!CreateConnectionEvent(&CameraConnection.hExitEvent, L" Failed to open exit event\r\n") ||
        !CreateConnectionEvent(&CameraConnection.hStartPIP,
                               L" Failed to open hStartPIP event\r\n") ||
        !CreateConnectionEvent(&CameraConnection.hStopPIP, L" Failed to open hStopPIP event\r\n") ||
        !CreateConnectionEvent(&CameraConnection.hUpdateEvent,
                               L" Failed to open update event\r\n")) {
        return FALSE;
    }
    CameraConnection.CameraInit.setupValue = CAMERA_SETUP_VALUE;
    HANDLE device = CreateFileW(L"CAM1:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    PublishHandle(&CameraConnection.hCameraDevice, device);
    if (device == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(L" PlayVideoFile::Failed to open camera device\r\n");
        return FALSE;
    }
    DWORD output = 0;
    DeviceIoControl(device, CAMERA_INIT, &CameraConnection.CameraInit,
                    sizeof CameraConnection.CameraInit, &output, CAMERA_OUTPUT_SIZE, nullptr,
                    nullptr);
    DeviceIoControl(device, CAMERA_QUERY, nullptr, 0, &output, CAMERA_OUTPUT_SIZE, nullptr,
                    nullptr);
    DeviceIoControl(device, CAMERA_START, &CameraConnection.CameraInit,
                    sizeof CameraConnection.CameraInit, &output, CAMERA_OUTPUT_SIZE, nullptr,
                    nullptr);
    return TRUE;
}

static void FrameRateStep() {
    if (frameWindowStart == 0) {
        frameWindowStart = GetTickCount();
    }
    if (++frameWindowCount < FRAME_RATE_WINDOW) {
        return;
    }
    const DWORD now = GetTickCount();
    DWORD elapsed = now - frameWindowStart;
    // A window that took no measurable time is reported as if it took 1 ms.
    if (elapsed == 0) {
        elapsed = 1;
    }
    NKDbgPrintfW(L"FrameRate:%d\r\n", static_cast<int>(30000 / elapsed));
    frameWindowCount = 0;
    frameWindowStart = now;
}

static void OnFrameReady() {
    ++receivedFrames;
    HANDLE device = ReadHandle(&CameraConnection.hCameraDevice);
    FrameDescriptor descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    DeviceIoControl(device, CAMERA_GET_FRAME, nullptr, 0, &descriptor, sizeof descriptor, nullptr,
                    nullptr);
    if (descriptor.frameBuffer != 0) {
        FrameRateStep();
        driverFrames = descriptor.frameCount;
        const auto* frame =
            reinterpret_cast<const BYTE*>(static_cast<ULONG_PTR>(descriptor.frameBuffer));
        DisplayFrame(CameraConnection.mainOverlay, frame);
        if (CameraConnection.pipOverlay != nullptr) {
            DisplayFrame(CameraConnection.pipOverlay, frame);
        }
    }
    DeviceIoControl(device, CAMERA_RELEASE_FRAME, &descriptor, sizeof descriptor, nullptr, 0,
                    nullptr, nullptr);
}

static void RemovePipOverlay() {
    if (CameraConnection.pipOverlay == nullptr) {
        return;
    }
    ReleaseOverlay(CameraConnection.pipOverlay->surface);
    HeapFree(GetProcessHeap(), 0, CameraConnection.pipOverlay);
    CameraConnection.pipOverlay = nullptr;
}

static void RemoveMainOverlay() {
    ReleaseOverlay(CameraConnection.mainOverlay->surface);
    HeapFree(GetProcessHeap(), 0, CameraConnection.mainOverlay);
    CameraConnection.mainOverlay = nullptr;
}

// The wait array's order: an exit request is seen before a pending frame, and a frame before a
// PIP request.
enum VideoWaitIndex {
    WAIT_EXIT,
    WAIT_UPDATE,
    WAIT_FRAME,
    WAIT_START_PIP,
    WAIT_STOP_PIP,
    VIDEO_WAIT_COUNT
};

DWORD MAF_VE_Thread(LPVOID) {
    SetThreadPriority(GetCurrentThread(), VIDEO_THREAD_PRIORITY);
    receivedFrames = 0;
    driverFrames = 0;
    if (!PlayVideoFile()) {
        return 0;
    }
    HANDLE events[VIDEO_WAIT_COUNT] = {
        ReadHandle(&CameraConnection.hExitEvent),
        ReadHandle(&CameraConnection.hUpdateEvent),
        reinterpret_cast<HANDLE>(
            static_cast<ULONG_PTR>(CameraConnection.CameraInit.hCameraSyncEvent)),
        ReadHandle(&CameraConnection.hStartPIP),
        ReadHandle(&CameraConnection.hStopPIP),
    };
    if (DDrawInit() < 0) {
        return 0;
    }
    NKDbgPrintfW(L"DDrawInit successful\r\n");
    CameraConnection.mainOverlay = MainVideo(1);
    if (CameraConnection.mainOverlay == nullptr) {
        ReleaseAllObjects(); // nothing of a failed start stays behind
        return 0;
    }
    NKDbgPrintfW(L"MainVideo successful\r\n");
    SendDisplayEscape(DISPLAY_VIDEO_NOTIFY, 0, nullptr, 0, nullptr);
    if (!MAF_VE_InitEncoder(VIDEO_SOURCE_WIDTH, VIDEO_SOURCE_HEIGHT, 320, 240)) {
        RemoveMainOverlay();
        ReleaseAllObjects();
        return 0;
    }

    while (InterlockedRead(&CameraConnection.videoRunning) != 0) {
        const DWORD signalled = WaitForMultipleObjects(VIDEO_WAIT_COUNT, events, FALSE, INFINITE);
        if (signalled == WAIT_OBJECT_0 + WAIT_EXIT) {
            NKDbgPrintfW(L"Receive hExitEvent!\r\n");
            break;
        }
        if (signalled == WAIT_OBJECT_0 + WAIT_UPDATE) {
            continue;
        }
        if (signalled == WAIT_OBJECT_0 + WAIT_FRAME) {
            OnFrameReady();
        } else if (signalled == WAIT_OBJECT_0 + WAIT_START_PIP) {
            if (CameraConnection.pipOverlay == nullptr) {
                CameraConnection.pipOverlay = PipVideo(1);
                if (CameraConnection.pipOverlay != nullptr) {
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
    NKDbgPrintfW(L"camera driver frames:%d, received frames:%d\r\n", driverFrames, receivedFrames);
    MAF_VE_Thread_Cleanup();
    RemoveMainOverlay();
    RemovePipOverlay();
    ReleaseAllObjects();
    return 1;
}
