// CE 5.0's command bar, as commctrl.h declares it.
#pragma once

// commctrl.h
extern "C" HWND CommandBar_Create(HINSTANCE hInst, HWND hwndParent, int idCmdBar);
// commctrl.h
extern "C" BOOL CommandBar_InsertMenubar(HWND hwndCB, HINSTANCE hInst, WORD idMenu, WORD iButton);
// commctrl.h
extern "C" BOOL CommandBar_AddAdornments(HWND hwndCB, DWORD dwFlags, DWORD dwReserved);
// commctrl.h
extern "C" BOOL CommandBar_Show(HWND hwndCB, BOOL fShow);
// commctrl.h
extern "C" HMENU CommandBar_GetMenu(HWND hwndCB, WORD iButton);
// commctrl.h
extern "C" int CommandBar_Height(HWND hwndCB);
