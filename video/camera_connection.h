// The video loopback: its shared record, the camera connection requests and the video thread.
#pragma once

#include <cstddef>

#include "platform/file_io.h"
#include "video/overlay.h"

// Camera requests: device type 0x22, method 0, access 0, code 0x220000 + 4 x function.
inline constexpr DWORD CameraRequest(DWORD function) {
    return CTL_CODE(FILE_DEVICE_UNKNOWN, function, METHOD_BUFFERED, FILE_ANY_ACCESS);
}
inline constexpr DWORD CAMERA_START = CameraRequest(528);         // 0x220840
inline constexpr DWORD CAMERA_STOP = CameraRequest(529);          // 0x220844
inline constexpr DWORD CAMERA_QUERY = CameraRequest(530);         // 0x220848
inline constexpr DWORD CAMERA_GET_FRAME = CameraRequest(531);     // 0x22084C
inline constexpr DWORD CAMERA_INIT = CameraRequest(532);          // 0x220850
inline constexpr DWORD CAMERA_DEINIT = CameraRequest(533);        // 0x220854
inline constexpr DWORD CAMERA_RELEASE_FRAME = CameraRequest(535); // 0x22085C
static_assert(CAMERA_START == 0x220840 && CAMERA_RELEASE_FRAME == 0x22085C);

// The camera set-up record, sent to the driver as it is.
struct CameraInitRecord {
    BYTE reserved0[136];
    DWORD setupValue; // 30, written before every open
    BYTE reserved1[36];
    DWORD hCameraSyncEvent; // handle value of the frame-ready event
    BYTE reserved2[144];
};
static_assert(sizeof(CameraInitRecord) == 324);
static_assert(offsetof(CameraInitRecord, setupValue) == 136);
static_assert(offsetof(CameraInitRecord, hCameraSyncEvent) == 176);
inline constexpr DWORD CAMERA_SETUP_VALUE = 30;

// One frame, filled by the driver and handed back to it unchanged.
struct FrameDescriptor {
    DWORD frameBuffer; // address of a 720 x 480 UYVY frame; 0: no frame this time
    DWORD driver0;
    DWORD frameCount; // the driver's count of captured frames
    DWORD driver1[6];
};
static_assert(sizeof(FrameDescriptor) == 36);
static_assert(offsetof(FrameDescriptor, frameCount) == 8);

// The 4-byte output every set-up and stop request carries.
inline constexpr DWORD CAMERA_OUTPUT_SIZE = 4;

// The main window's timer while video runs: it wakes the video thread every 10 s.
inline constexpr UINT_PTR VIDEO_TIMER_ID = 1;
inline constexpr UINT VIDEO_TIMER_PERIOD_MS = 10000;
// Above the main thread's normal level 3.
inline constexpr int VIDEO_THREAD_PRIORITY = THREAD_PRIORITY_HIGHEST;
// Every this many frames with a buffer the frame rate is logged.
inline constexpr LONG FRAME_RATE_WINDOW = 30;
// Frames a second over a window of `elapsed` ms: the window's frames times 1000, over elapsed.
inline constexpr DWORD FRAME_RATE_SCALE = FRAME_RATE_WINDOW * 1000;

struct CameraConnectionRecord {
    // 0 before the first start; an open device only when neither 0 nor the invalid handle
    // value. Published with interlocked operations: the camera dialogs read it on the main
    // thread while the video thread opens it.
    HANDLE volatile hCameraDevice;
    LONG volatile videoRunning; // set by Start, cleared by Stop
    HANDLE hVideoThread;        // the running video thread, or 0 (main thread only)
    // The events are created by the video thread and published with interlocked operations;
    // the main thread signals them and closes them after the thread has ended.
    HANDLE volatile hExitEvent;
    HANDLE volatile hUpdateEvent;
    CameraInitRecord CameraInit;
    HANDLE volatile hStartPIP;
    HANDLE volatile hStopPIP;
    OverlayWindow* mainOverlay; // video thread only
    OverlayWindow* pipOverlay;  // video thread only
};

// Zero at program start.
extern CameraConnectionRecord g_cameraConnection;

// Camera "&Start": 1 when the video thread was started, 0 otherwise.
BOOL StartVideoLoopback();
// Camera "S&top": 1 when loopback was stopped, 0 when it was not running.
BOOL DeInit_Camera();
// Signals one of the connection's events; an event that is not open (0) is left alone.
void SignalCameraEvent(HANDLE volatile* event);
// Reads one of the record's handles that another thread publishes.
HANDLE ReadCameraHandle(HANDLE volatile* field);
// Whether a device handle value is an open device: neither 0 nor the invalid handle value.
BOOL IsOpenCameraDevice(HANDLE device);

DWORD WINAPI MAF_VE_Thread(LPVOID parameter);
BOOL PlayVideoFile();
