#include "camera/camera_control.h"

// The gate is tested at the moment of each request: the video thread opens the device while the
// dialogs run on the main thread.
static HANDLE OpenCameraDevice() {
    HANDLE device = ReadCameraHandle(&g_cameraConnection.hCameraDevice);
    return IsOpenCameraDevice(device) ? device : nullptr;
}

BOOL GetCameraValue(DWORD code, DWORD width, LPVOID value) {
    HANDLE device = OpenCameraDevice();
    if (device == nullptr) {
        return FALSE;
    }
    return DeviceIoControl(device, code, nullptr, 0, value, width, nullptr, nullptr);
}

BOOL SetCameraValue(DWORD code, DWORD width, LPCVOID value) {
    HANDLE device = OpenCameraDevice();
    if (device == nullptr) {
        return FALSE;
    }
    return DeviceIoControl(device, code, const_cast<LPVOID>(value), width, nullptr, 0, nullptr,
                           nullptr);
}

void SetCameraFlag(DWORD code, UINT checked) {
    const DWORD flag = checked != 0 ? 1 : 0;
    SetCameraValue(code, sizeof flag, &flag);
}

void SetCameraByte(DWORD code, BYTE value) {
    SetCameraValue(code, sizeof value, &value);
}
