// The mouse's messages that the window system uses inside itself and the program never sees:
// the non-client area's, the wheel's, the hit-test codes and the button's click, with Win32's
// names and values. They are the host's, not the phone's headers' (platform/user.h).
#pragma once

#include "platform/user.h"

inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT BM_CLICK = 0x00F5;
// The wheel's turn is in the high word of the first parameter, WHEEL_DELTA a notch, positive
// away from the user; the wheel's and the non-client messages' points are the screen's, and a
// non-client message's first parameter says what part of the window the point is on.
inline constexpr short WHEEL_DELTA = 120;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTBORDER = 18;
inline constexpr int HTCLOSE = 20;
inline constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wParam) {
    return static_cast<short>(HIWORD(wParam));
}
