// How the display combines video and graphics: transparency, blend ratio, colour key, and the
// "Show" menu's check marks.
#pragma once

#include "platform/user.h"

void ToggleTransparency();
void SetBlendRatio(BYTE ratio);
void SyncTransparencyCheck();
void SyncBlendRatioChecks();
// The driver's 32-bit colour key 0x00BBGGRR, and sending one.
DWORD GetColorKey();
void SetColorKey(DWORD key);
BOOL CALLBACK ColorKeyDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
