// The exposure dialog: automatic exposure, brightness target and stability.
#pragma once

#include "common/slider_control.h"
#include "platform/user.h"

// The dialog's two sliders.
extern SliderControl g_brightnessTargetSlider;
extern SliderControl g_stabilitySlider;

BOOL CALLBACK ExposureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
