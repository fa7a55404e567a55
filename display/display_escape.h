// The display driver's escapes: every code the program sends, and the one way to send them.
#pragma once

#include "platform/kernel.h"

inline constexpr int DISPLAY_RESIZER_INIT = 4;
inline constexpr int DISPLAY_RESIZER_START = 5;
inline constexpr int DISPLAY_RESIZER_DEINIT = 6;
inline constexpr int DISPLAY_SET_BACKLIGHT_LEVEL = 100012;
inline constexpr int DISPLAY_GET_BACKLIGHT_LEVEL = 100013;
inline constexpr int DISPLAY_SET_BACKLIGHT = 100018;
inline constexpr int DISPLAY_SET_VPSS = 100019;
inline constexpr int DISPLAY_GET_POWER_SOURCE = 100021;
inline constexpr int DISPLAY_VIDEO_NOTIFY = 100022;
inline constexpr int DISPLAY_SET_COLOR_KEY = 100023;
inline constexpr int DISPLAY_GET_COLOR_KEY = 100024;
inline constexpr int DISPLAY_SET_TRANSPARENCY = 100025;
inline constexpr int DISPLAY_GET_TRANSPARENCY = 100026;
inline constexpr int DISPLAY_SET_BLEND_RATIO = 100027;
inline constexpr int DISPLAY_GET_BLEND_RATIO = 100028;

// Takes the whole screen's device context, sends one escape and releases the context at once.
// An absent input or output is a null buffer of size 0. Returns the driver's answer.
int SendDisplayEscape(int code, int inputSize, const void* input, int outputSize, void* output);
