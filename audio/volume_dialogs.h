// The audio-in (template 105, 0 to 70) and audio-out (template 106, 0 to 127) volume dialogs:
// each reads its volume on opening (0 when it cannot be read) and sends the value with every
// scroll message.
#pragma once

#include "common/slider_control.h"
#include "platform/user.h"

// The two dialogs' sliders.
extern SliderControl g_inputVolumeSlider;
extern SliderControl g_outputVolumeSlider;

BOOL CALLBACK AudioInVolumeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK AudioOutVolumeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
