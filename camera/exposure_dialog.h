// The exposure dialog: automatic exposure, brightness target and stability.
#pragma once

#include "platform/user.h"

BOOL ExposureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
