// How the display combines video and graphics: transparency, blend ratio, colour key, and the
// "Show" menu's check marks.
#pragma once

#include "platform/user.h"

void ToggleTransparency();
void SetBlendRatio(BYTE ratio);
void SyncTransparencyCheck();
void SyncBlendRatioChecks();
BOOL ColorKeyDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
