// The camera's option dialogs and the flicker avoidance command.
#pragma once

#include "platform/user.h"

// The five dialog procedures share the dialog manager's signature; a FALSE answer leaves a message
// to its default handling.
BOOL FrameRateDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MirrorDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SpecialEffectDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL GammaDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ContrastDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Takes no window or message, so it is called directly.
void FlickerAvoidanceCommand();
