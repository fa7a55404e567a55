// The saturation and sharpness dialogs.
#pragma once

#include "common/slider_control.h"
#include "platform/user.h"

// The saturation dialog's slider, in per cent, and the sharpness dialog's aperture gain slider.
extern SliderControl g_saturationSlider;
extern SliderControl g_apertureGainSlider;

BOOL CALLBACK SaturationDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK SharpnessDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The aperture gain the sharpness dialog shows, as last converted.
double CurrentApertureGain();
// The aperture gain word and the sharpness slider's position; each conversion also sets the
// current gain (2^e x m / 8 of the word's exponent e, bits 11 to 13, and mantissa m, bits 8 to 10).
LONG ApertureWordToPosition(WORD word);
WORD AperturePositionToWord(LONG position);
