// The command table: every menu command of the main window mapped to its action.
#pragma once

#include "platform/user.h"

// The command branch of the main window. Returns 0 for a command of the table and the default
// window procedure's result for any other id.
LRESULT DispatchCommand(HWND window, WPARAM wParam, LPARAM lParam);

// Runs dialog template `templateId` of the module modally, owned by the main window. Returns
// when the dialog has ended; nobody uses its result.
void RunModalDialog(WORD templateId, DLGPROC dialogProc);

BOOL CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Test helpers around g_hSamEvent; no command, window or thread calls them.
void SetOneEvent();
void GetOneEvent();
