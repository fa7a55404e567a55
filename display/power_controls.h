// Backlight, video processing and power commands.
#pragma once

#include "common/slider_control.h"
#include "platform/user.h"

// The "Backlight Level" dialog's slider, 0 to 100.
extern SliderControl g_backlightLevelSlider;

// "Backlight On"/"Backlight Off" and "VPSS on"/"VPSS off": 1 on, 0 off.
void SetBacklight(DWORD on);
void SetVpss(DWORD on);
// Shows the level in the dialog's label and sends it to the driver.
void SetBacklightLevel(LONG level);
BOOL CALLBACK BacklightLevelDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ShowPowerSource();
void RestartDevice();
void PowerOffDevice();
