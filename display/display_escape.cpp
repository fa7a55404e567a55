/*
 * Sends one escape to the display driver through a screen device context that is borrowed and
 * returned within the call.
 */
#include "display/display_escape.h"

#include "platform/display_escape.h"

int SendDisplayEscape(int code, int inputSize, const void* input, int outputSize, void* output) {
    HDC screen = GetDC(nullptr);
    const int answer = ExtEscape(screen, code, inputSize, static_cast<LPCSTR>(input), outputSize,
                                 static_cast<LPSTR>(output));
    ReleaseDC(nullptr, screen);
    return answer;
}
