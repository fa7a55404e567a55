// Start-up and the main window.
#pragma once

#include "platform/user.h"

// Wide-character buffers for the strings of the module.
inline constexpr int MAX_LOADSTRING = 100;
// The command bar's id and the button index its menu bar goes to.
inline constexpr int COMMAND_BAR_ID = 1;
inline constexpr WORD MENU_BAR_BUTTON = 0;
// Visible only: no caption or border on the phone's full screen.
inline constexpr DWORD MAIN_WINDOW_STYLE = WS_VISIBLE;
// Redraw the whole window when its width or height changes.
inline constexpr UINT MAIN_WINDOW_CLASS_STYLE = CS_VREDRAW | CS_HREDRAW;

BOOL InitMainWindow(HINSTANCE instance, int showCommand);
ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
