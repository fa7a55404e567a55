// CE 5.0's window-system names that the desktop's winuser.h lacks or declares otherwise, as CE's
// winuser.h declares them.
#pragma once

// winuser.h: the dialog procedure returns BOOL.
typedef BOOL(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
// winuser.h: CE's form, taking CE's DLGPROC (an overload beside the desktop's).
WINUSERAPI int WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate,
                                              HWND hWndParent, DLGPROC lpDialogFunc,
                                              LPARAM dwInitParam);

// winuser.h: an OK button in the caption.
#define WS_EX_CAPTIONOKBTN 0x80000000L
// winuser.h: the power-off key.
#define VK_OFF 0xDF
// winuser.h: a synthesised key that makes no click.
#define KEYEVENTF_SILENT 0x0004
