// The video loopback's shared record and its commands.
#pragma once

#include "platform/kernel.h"

struct CameraConnectionRecord {
    HANDLE hCameraDevice;       // 0 before the first start; an open device only when neither 0
                                // nor the invalid handle value
    LONG volatile videoRunning; // set by Start, cleared by Stop (interlocked)
    HANDLE hVideoThread;        // the running video thread, or 0
    HANDLE hExitEvent;          // tells the video thread to leave its frame loop
    HANDLE hUpdateEvent;        // signalled on every timer message of the main window
    HANDLE hStartPIP;           // "PIP Start"
    HANDLE hStopPIP;            // "PIP Stop"
};

// Zero at program start.
extern CameraConnectionRecord CameraConnection;

// Camera "&Start": 1 when the video thread was started, 0 otherwise.
BOOL StartVideoLoopback();
// Camera "S&top": 1 when loopback was stopped, 0 when it was not running.
BOOL DeInit_Camera();
