// The shell's process-wide handles. Written only on the main thread.
#pragma once

#include "platform/user.h"

struct ShellStateRecord {
    HINSTANCE hInstance; // the module, for resources and runtime controls
    HWND hMainWindow;    // owner of the video timer and of DirectDraw's cooperative level
    HWND hCommandBar;    // carries the menu with the "Show" check marks
};

// Null until set; the window handles are not cleared when the window is destroyed.
extern ShellStateRecord g_shellState;
