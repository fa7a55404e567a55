// The saturation and sharpness dialogs.
#pragma once

#include "platform/user.h"

BOOL SaturationDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SharpnessDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The aperture gain the sharpness dialog shows, as last converted.
double CurrentApertureGain();
