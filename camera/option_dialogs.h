// The camera's option dialogs and the flicker avoidance command.
#pragma once

#include "platform/user.h"

// OK sends the selected rate and leaves this dialog open; Cancel ends it.
BOOL CALLBACK FrameRateDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK MirrorDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK SpecialEffectDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK GammaDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK ContrastDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The setting alternates 50, 60, 50 from call to call, even when the device is closed.
void FlickerAvoidanceCommand();
