// The window system's own classes - the standard controls, the dialog and the command bar - and
// the reset of the whole window system for a new run. Registering them here keeps the window
// manager free of the controls, the dialog manager and the command bar, which all build on it.
#pragma once

#include "platform/user.h"

namespace host {

inline constexpr const wchar_t* kDialogClassName = L"Dialog";
inline constexpr const wchar_t* kCommandBarClassName = L"CommandBar";

// The window procedures of the system classes (controls.cpp, dialog_manager.cpp,
// command_bar.cpp).
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CommandBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Every window, class, queue, menu, brush and module forgotten, and the system classes
// registered again. No platform thread may be alive.
void ResetWindowSystem();

} // namespace host
