// The audio driver "WAV1:": routes, volumes and the analog loopback, and the volume dialogs.
#pragma once

#include "platform/user.h"

// The audio driver's requests return 0 for success and 1 for failure.
int OpenAudioDriver();
int SetWaveInRoute(int route);
int SetWaveOutRoute(int route);
int SetAnalogLoopback(int on);
BOOL AudioInVolumeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL AudioOutVolumeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
