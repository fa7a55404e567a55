// Windows, messages, dialogs, controls, resources, the command bar, brushes, the message box and
// synthesised keys: the phone's window system as far as the program uses it.
#pragma once

#include "platform/kernel.h"

// ---- handles and records ---------------------------------------------------------------------
struct HMENU__;
using HMENU = HMENU__*;
// Each handle is a pointer to its own incomplete struct, so the compiler rejects a menu passed as
// an icon. HCURSOR is the same type as HICON, so those two mix freely.
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
// A brush converts to HGDIOBJ, a plain void pointer, without a cast, but what GetStockObject
// returns needs a cast back to HBRUSH.
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
using HGDIOBJ = void*;
struct HACCEL__;
using HACCEL = HACCEL__*;
// FindResourceW yields an HRSRC, LoadResource turns it into an HGLOBAL, and LockResource turns
// that into the bytes. HGLOBAL is a void pointer, so the compiler accepts an HRSRC passed to
// LockResource by mistake.
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;
using COLORREF = DWORD;

// The halves are widened to DWORD before the shift; a WORD would be promoted to signed int, and a
// high half of 0x8000 or more would reach the sign bit.
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    // With low 5 and high 0x8000 this gives 0x80000005, and LOWORD and HIWORD take the halves out
    // again.
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    // The value passes through an unsigned DWORD, so with a 64-bit LPARAM the upper half stays
    // zero: two halves of 0xFFFF give 0xFFFFFFFF there, not -1. A signed half has to be read back
    // through a 16-bit signed type.
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// Last-error values of the window system.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr DWORD ERROR_INVALID_ACCEL_HANDLE = 1403;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Right and bottom lie just outside the area, so the width is right - left: 10 to 30 covers 20
// pixels.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

struct POINT {
    LONG x;
    LONG y;
};

// GetMessageW fills the record. The loop offers it to TranslateAcceleratorW first, and if that
// does not take it, passes it to TranslateMessage and then DispatchMessageW, which calls the
// window's procedure.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// What WM_CREATE carries in its second parameter.
struct CREATESTRUCTW {
    // The last argument of CreateWindowExW, handed through unchanged; a window procedure can pick
    // up its object here during WM_CREATE.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, the reverse of the argument order of
    // CreateWindowExW, so positional initialisation or reading is easy to get wrong.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Filled by BeginPaint and handed back to EndPaint, so the same record has to live across the
// whole painting.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// A dialog template in memory, in the standard binary layout of the resource compiler.
struct DLGTEMPLATE;
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

// ---- resource names --------------------------------------------------------------------------
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
    // The number itself becomes the pointer value, so the result must not be read as a string: id
    // 14 becomes address 14.
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
}
inline bool IS_INTRESOURCE(LPCWSTR name) {
    // The shift covers the pointer's full width, so an address above 4 GB is not mistaken for an
    // id. 0xFFFF gives 0 and counts as an id, 0x10000 gives 1 and counts as a string; a null
    // pointer passes as id 0.
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}
// These are const rather than constexpr because reinterpret_cast is not allowed in a constant
// expression, so they cannot serve as case labels. Compare them by value, not as text.
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_ACCELERATOR = MAKEINTRESOURCEW(9);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);

// ---- messages --------------------------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_USER = 0x0400;

// The mouse messages: the keys held in the first parameter; where, in the second, in the
// client area's coordinates.
inline constexpr WPARAM MK_LBUTTON = 0x0001;

// Buttons.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
// Being 0, this equals the high word a menu choice puts in WM_COMMAND; the second parameter tells
// them apart, holding the control's window for a button and 0 for a menu.
inline constexpr WORD BN_CLICKED = 0;

// List boxes.
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
// The message carries no buffer size, so the buffer must be sized beforehand from LB_GETTEXTLEN
// plus one for the terminator.
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
// LB_GETCURSEL gives this when nothing is selected, so test for it before using the answer as an
// index.
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;

// Edit fields.
inline constexpr WORD EN_CHANGE = 0x0300;

// Scroll codes of WM_HSCROLL, in the low word of the first parameter.
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGERIGHT = 3;
// For this code and SB_THUMBTRACK the high word of the first parameter holds the thumb's position.
// The other codes carry none, so the handler works it out from GetScrollPos, and it must call
// SetScrollPos for the thumb to stay there.
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;
// Which bar SetScrollPos and SetScrollRange act on: a scroll-bar control's own.
inline constexpr int SB_CTL = 2;

// System commands.
inline constexpr WPARAM SC_CLOSE = 0xF060;

// Dialog results and standard ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// ---- styles ----------------------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
// This is WS_BORDER and WS_DLGFRAME together (0x00800000 + 0x00400000), so a test for a caption
// must find both bits set; a nonzero result alone also matches a plain border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_EX_CAPTIONOKBTN = 0x80000000u; // an OK box in the caption
inline constexpr DWORD DS_SETFONT = 0x00000040;
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
inline constexpr DWORD SS_LEFT = 0x00000000;
inline constexpr DWORD SS_CENTER = 0x00000001;
inline constexpr DWORD SS_RIGHT = 0x00000002;
// The SS_ values up to here are numbers, not flags: 3 is also SS_CENTER | SS_RIGHT, so testing
// single bits would take an icon for centred text.
inline constexpr DWORD SS_ICON = 0x00000003;
inline constexpr DWORD SS_NOPREFIX = 0x00000080;
inline constexpr DWORD BS_PUSHBUTTON = 0x00000000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
inline constexpr DWORD BS_CHECKBOX = 0x00000002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x00000003;
inline constexpr DWORD BS_RADIOBUTTON = 0x00000004;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x00000009;
// Button kinds are numbers in the low four bits: mask first, then compare for equality. Style
// 0x50010009 gives 9, an automatic radio button, though its lowest bit also matches
// BS_DEFPUSHBUTTON.
inline constexpr DWORD BS_TYPEMASK = 0x0000000F;
inline constexpr DWORD LBS_NOTIFY = 0x00000001;
inline constexpr DWORD LBS_SORT = 0x00000002;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x00000100;
inline constexpr DWORD ES_LEFT = 0x00000000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x00000080;
inline constexpr DWORD ES_NUMBER = 0x00002000;
inline constexpr DWORD SBS_HORZ = 0x00000000;
inline constexpr DWORD SBS_VERT = 0x00000001;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

// The default position and size: the whole screen on the phone.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// SetWindowPos.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;

// Virtual keys the program and its accelerators use.
inline constexpr BYTE VK_BACK = 0x08;
inline constexpr BYTE VK_TAB = 0x09;
inline constexpr BYTE VK_RETURN = 0x0D;
inline constexpr BYTE VK_SHIFT = 0x10;
inline constexpr BYTE VK_CONTROL = 0x11;
inline constexpr BYTE VK_ESCAPE = 0x1B;
inline constexpr BYTE VK_MENU = 0x12; // Alt
inline constexpr BYTE VK_SPACE = 0x20;
inline constexpr BYTE VK_F1 = 0x70;
inline constexpr BYTE VK_F4 = 0x73;
inline constexpr BYTE VK_OEM_2 = 0xBF; // the "/" key
inline constexpr BYTE VK_OFF = 0xDF;   // the phone's power-off key

// Accelerator flags, as stored in the table.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
// The modifier flags combine with FVIRTKEY; Ctrl with a virtual key is 0x01 | 0x08 = 0x09.
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

// Menu items.
inline constexpr UINT MF_BYCOMMAND = 0x00000000;
inline constexpr UINT MF_UNCHECKED = 0x00000000;
inline constexpr UINT MF_CHECKED = 0x00000008;
inline constexpr UINT MF_POPUP = 0x00000010;
inline constexpr UINT MF_END = 0x00000080;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    // Red sits in the lowest byte, so RGB(0x12, 0x34, 0x56) is 0x00563412, the reverse of the
    // usual web notation.
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}

// Message box.
inline constexpr UINT MB_OK = 0x00000000;
// MB_OK is 0 and cannot be tested as a bit; mask the type with this and compare the result.
inline constexpr UINT MB_TYPEMASK = 0x0000000F;

// keybd_event flags.
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
inline constexpr DWORD KEYEVENTF_SILENT = 0x0004;

// ---- window classes and windows --------------------------------------------------------------
ATOM RegisterClassW(const WNDCLASSW* windowClass);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int showCommand);
BOOL UpdateWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
HWND GetParent(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR text, int maxCount);
HWND SetFocus(HWND window);
HWND GetFocus();
// The mouse's input goes to the capture window, wherever the point is, until it is released; a
// window of the calling thread takes it, and the window that loses it gets WM_CAPTURECHANGED.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL EnableWindow(HWND window, BOOL enable);

// ---- messages and the loop -------------------------------------------------------------------
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
// Makes WM_CHAR out of key-down messages, so it has to run before the message is dispatched.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
void PostQuitMessage(int exitCode);
// Returns without waiting for the window procedure, so anything the parameters point to must still
// exist when the message is handled.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns after the window procedure has answered. Across threads the caller blocks until then, so
// holding a critical section that the receiver needs would deadlock.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- resources -------------------------------------------------------------------------------
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
// A nonzero result means the key was turned into a command and already handled; passing the
// message on as well would process it twice.
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG message);

// ---- dialogs ---------------------------------------------------------------------------------
int DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                            DLGPROC dialogProc, LPARAM initParam);
// The dialog procedure runs on after this call; the dialog closes once it returns, and result then
// becomes the return value of DialogBoxIndirectParamW.
BOOL EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// A field holding 0 and one that is no number both return 0; the translated flag tells them apart.
// With isSigned set, cast the result to int: -5 arrives as 0xFFFFFFFB.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
// Setting the text of an edit field sends EN_CHANGE to the dialog before this returns, so a
// handler that calls it on its own field needs a guard against re-entry.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// ---- scroll bars -----------------------------------------------------------------------------
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);
BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
BOOL GetScrollRange(HWND window, int bar, LPINT minimum, LPINT maximum);

// ---- menus -----------------------------------------------------------------------------------
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);

// ---- the command bar -------------------------------------------------------------------------
HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id);
BOOL CommandBar_InsertMenubar(HWND commandBar, HINSTANCE instance, WORD menuId, WORD button);
BOOL CommandBar_AddAdornments(HWND commandBar, DWORD flags, DWORD helpCommand);
BOOL CommandBar_Show(HWND commandBar, BOOL show);
HMENU CommandBar_GetMenu(HWND commandBar, WORD button);
// The command bar's height on the phone's screen.
int CommandBar_Height(HWND commandBar);

// ---- brushes and stock objects ---------------------------------------------------------------
HGDIOBJ GetStockObject(int object);
// The caller owns the new brush and releases it with DeleteObject once no window uses it any more;
// stock brushes need no such release.
HBRUSH CreateSolidBrush(COLORREF colour);
BOOL DeleteObject(HGDIOBJ object);

// ---- synthesised input -----------------------------------------------------------------------
void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, DWORD_PTR extraInfo);
