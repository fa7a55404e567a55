#include "display/blending_controls.h"

#include "common/dialog_conventions.h"
#include "common/shell_state.h"
#include "display/display_escape.h"
#include "platform/display_escape.h"
#include "resources/resource_ids.h"

// The ratio is one byte, 0 (full video) to 7 (full OSD): the command id minus the first one.
static constexpr BYTE BLEND_RATIO_COUNT = 8;
// The colour key the dialog shows before anything was read, 0x00BBGGRR.
static constexpr DWORD INITIAL_COLOR_KEY = 0x007F7F7F;
// What a blend-ratio read that brought nothing back leaves: no item matches it.
static constexpr BYTE NO_BLEND_RATIO = 0xFF;

static DWORD g_colorKey = INITIAL_COLOR_KEY; // the key the dialog last read or sent, 0x00BBGGRR
static HBRUSH g_hKeyBrush; // the brush last handed out for the dialog's background, or none

static void SetMenuCheck(UINT id, BOOL checked) {
    // Without a command bar there is no menu, and the check marks have nowhere to go.
    if (g_shellState.hCommandBar == nullptr) {
        return;
    }
    CheckMenuItem(CommandBar_GetMenu(g_shellState.hCommandBar, 0), id,
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

static void MarkBlendRatio(BYTE ratio) {
    for (UINT id = IDM_SHOW_FULL_VIDEO; id <= IDM_SHOW_FULL_OSD; ++id) {
        SetMenuCheck(id, id - IDM_SHOW_FULL_VIDEO == ratio);
    }
}

void ToggleTransparency() {
    // Read and write through one device context. A read that fails leaves the flag at 0, so the
    // toggle switches transparency on.
    HDC screen = GetDC(nullptr);
    DWORD flag = 0;
    ExtEscape(screen, DISPLAY_GET_TRANSPARENCY, 0, nullptr, sizeof flag,
              reinterpret_cast<LPSTR>(&flag));
    DWORD newFlag = flag == 0 ? 1 : 0;
    ExtEscape(screen, DISPLAY_SET_TRANSPARENCY, sizeof newFlag, reinterpret_cast<LPCSTR>(&newFlag),
              0, nullptr);
    ReleaseDC(nullptr, screen);
    SetMenuCheck(IDM_SHOW_TRANSPARENT, newFlag == 1);
}

void SetBlendRatio(BYTE ratio) {
    SendDisplayEscape(DISPLAY_SET_BLEND_RATIO, sizeof ratio, &ratio, 0, nullptr);
    MarkBlendRatio(ratio);
}

void SyncTransparencyCheck() {
    DWORD flag = 0;
    if (SendDisplayEscape(DISPLAY_GET_TRANSPARENCY, 0, nullptr, sizeof flag, &flag) <= 0) {
        return; // nothing came back: the mark stays as it is
    }
    SetMenuCheck(IDM_SHOW_TRANSPARENT, flag != 0);
}

void SyncBlendRatioChecks() {
    BYTE ratio = NO_BLEND_RATIO;
    if (SendDisplayEscape(DISPLAY_GET_BLEND_RATIO, 0, nullptr, sizeof ratio, &ratio) <= 0) {
        ratio = NO_BLEND_RATIO;
    }
    // A value above 7 leaves every item unchecked.
    MarkBlendRatio(ratio < BLEND_RATIO_COUNT ? ratio : NO_BLEND_RATIO);
}

DWORD GetColorKey() {
    // When the driver answers nothing, the key last read or sent stands.
    DWORD key = g_colorKey;
    if (SendDisplayEscape(DISPLAY_GET_COLOR_KEY, 0, nullptr, sizeof key, &key) <= 0) {
        return g_colorKey;
    }
    return key;
}

void SetColorKey(DWORD key) {
    SendDisplayEscape(DISPLAY_SET_COLOR_KEY, sizeof key, &key, 0, nullptr);
}

static void OnColorKeyInit(HWND dialog) {
    CenterDialog(dialog);
    g_colorKey = GetColorKey();
    SetDlgItemInt(dialog, IDC_COLOR_KEY_RED, g_colorKey & 0xFF, FALSE);
    SetDlgItemInt(dialog, IDC_COLOR_KEY_GREEN, (g_colorKey >> 8) & 0xFF, FALSE);
    SetDlgItemInt(dialog, IDC_COLOR_KEY_BLUE, (g_colorKey >> 16) & 0xFF, FALSE);
}

static void OnColorKeyOk(HWND dialog) {
    // Each field keeps its low 8 bits: 256 becomes 0, 300 becomes 44; letters read as 0.
    const DWORD red = GetDlgItemInt(dialog, IDC_COLOR_KEY_RED, nullptr, FALSE) & 0xFF;
    const DWORD green = GetDlgItemInt(dialog, IDC_COLOR_KEY_GREEN, nullptr, FALSE) & 0xFF;
    const DWORD blue = GetDlgItemInt(dialog, IDC_COLOR_KEY_BLUE, nullptr, FALSE) & 0xFF;
    g_colorKey = red + green * 256 + blue * 65536;
    SetColorKey(g_colorKey);
    InvalidateRect(dialog, nullptr, TRUE);
}

static HBRUSH OnColorKeyBackground() {
    HBRUSH brush = CreateSolidBrush(g_colorKey);
    if (g_hKeyBrush != nullptr) {
        DeleteObject(g_hKeyBrush);
    }
    g_hKeyBrush = brush;
    return brush;
}

BOOL CALLBACK ColorKeyDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        OnColorKeyInit(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnColorKeyOk(dialog); // applies and stays open
            return FALSE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_CTLCOLORDLG:
        // Brush handles fit in 32 bits, as on the phone, so the answer carries one.
        return static_cast<BOOL>(reinterpret_cast<LONG_PTR>(OnColorKeyBackground()));
    default:
        return FALSE;
    }
}
