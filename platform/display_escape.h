// The screen's device context and the display driver's escapes.
#pragma once

#include "platform/kernel.h"

// A null window takes the context of the whole screen.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);
// Returns the driver's integer answer; 0 when the context is bad or the escape cannot be sent.
int ExtEscape(HDC context, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);
