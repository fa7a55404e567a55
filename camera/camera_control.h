// The camera's image-control requests on "CAM1:", sent only while the camera connection is open.
#pragma once

#include "video/camera_connection.h"

inline constexpr DWORD CAMERA_GET_FRAME_RATE = CameraRequest(536);          // 4 bytes
inline constexpr DWORD CAMERA_SET_FRAME_RATE = CameraRequest(537);          // 4 bytes
inline constexpr DWORD CAMERA_SET_MIRROR = CameraRequest(538);              // 1 byte
inline constexpr DWORD CAMERA_SET_SPECIAL_EFFECT = CameraRequest(539);      // 1 byte
inline constexpr DWORD CAMERA_GET_SPECIAL_EFFECT = CameraRequest(540);      // 1 byte
inline constexpr DWORD CAMERA_GET_GAMMA = CameraRequest(541);               // 1 byte
inline constexpr DWORD CAMERA_SET_GAMMA = CameraRequest(542);               // 1 byte
inline constexpr DWORD CAMERA_GET_CONTRAST = CameraRequest(543);            // 1 byte
inline constexpr DWORD CAMERA_SET_CONTRAST = CameraRequest(544);            // 1 byte
inline constexpr DWORD CAMERA_GET_SATURATION = CameraRequest(545);          // 1 byte
inline constexpr DWORD CAMERA_SET_SATURATION = CameraRequest(546);          // 1 byte
inline constexpr DWORD CAMERA_GET_AUTO_WHITE_BALANCE = CameraRequest(547);  // 4 bytes, flag
inline constexpr DWORD CAMERA_SET_AUTO_WHITE_BALANCE = CameraRequest(548);  // 4 bytes, flag
inline constexpr DWORD CAMERA_GET_AUTO_EXPOSURE = CameraRequest(549);       // 4 bytes, flag
inline constexpr DWORD CAMERA_SET_AUTO_EXPOSURE = CameraRequest(550);       // 4 bytes, flag
inline constexpr DWORD CAMERA_GET_APERTURE_CORRECTION = CameraRequest(551); // 4 bytes, flag
inline constexpr DWORD CAMERA_SET_APERTURE_CORRECTION = CameraRequest(552); // 4 bytes, flag
inline constexpr DWORD CAMERA_GET_APERTURE_GAIN = CameraRequest(553);       // 2 bytes, gain word
inline constexpr DWORD CAMERA_SET_APERTURE_GAIN = CameraRequest(554);       // 2 bytes, gain word
inline constexpr DWORD CAMERA_GET_BRIGHTNESS_TARGET = CameraRequest(555);   // 1 byte
inline constexpr DWORD CAMERA_SET_BRIGHTNESS_TARGET = CameraRequest(556);   // 1 byte
inline constexpr DWORD CAMERA_GET_STABILITY = CameraRequest(557);           // 1 byte
inline constexpr DWORD CAMERA_SET_STABILITY = CameraRequest(558);           // 1 byte
inline constexpr DWORD CAMERA_SET_FLICKER_AVOIDANCE = CameraRequest(559);   // 1 byte
static_assert(CAMERA_GET_FRAME_RATE == 0x220860 && CAMERA_SET_FLICKER_AVOIDANCE == 0x2208BC);

// A get request fills `value` (of `width` bytes) from the driver; a set request sends it. Each
// is skipped, without a message, while the camera device is not open; a skipped or failed get
// leaves `value` as it was. The result says whether the request was sent and succeeded; no
// caller looks at it.
BOOL GetCameraValue(DWORD code, DWORD width, LPVOID value);
BOOL SetCameraValue(DWORD code, DWORD width, LPCVOID value);

// Flags are written as exactly 0 or 1.
void SetCameraFlag(DWORD code, UINT checked);
void SetCameraByte(DWORD code, BYTE value);
