// Backlight, video processing and power commands.
#pragma once

#include "platform/user.h"

// "Backlight On"/"Backlight Off" and "VPSS on"/"VPSS off": 1 on, 0 off.
void SetBacklight(DWORD on);
void SetVpss(DWORD on);
// Shows the level in the dialog's label and sends it to the driver.
void SetBacklightLevel(LONG level);
BOOL BacklightLevelDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ShowPowerSource();
void RestartDevice();
void PowerOffDevice();
