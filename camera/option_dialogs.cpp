#include "camera/option_dialogs.h"

#include "camera/camera_control.h"
#include "common/dialog_conventions.h"
#include "resources/resource_ids.h"

// The frame rate list: "variable rate", then "1 fps" to "30 fps"; an entry's index is its rate.
static constexpr int FRAME_RATE_ENTRIES = 31;
// What a frame-rate read that brought nothing back leaves: no entry is selected.
static constexpr LONG NO_FRAME_RATE = -1;
// Mirror values: rows or columns; nothing else is ever sent.
static constexpr BYTE MIRROR_ROW = 1;
static constexpr BYTE MIRROR_COLUMN = 2;
// What an option read that brought nothing back leaves: no radio button matches it.
static constexpr BYTE NO_OPTION = 0xFF;

// The mains frequencies whose flicker the camera avoids, in Hz.
static constexpr BYTE FLICKER_50_HZ = 50;
static constexpr BYTE FLICKER_60_HZ = 60;

// The flicker setting sent by the next flicker avoidance command: 50 at start, then alternating.
static BYTE g_flickerSetting = FLICKER_50_HZ;

static void OnFrameRateInit(HWND dialog) {
    CenterDialog(dialog);
    SendDlgItemMessageW(dialog, IDC_FRAME_RATE_LIST, LB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(L"variable rate"));
    for (int rate = 1; rate < FRAME_RATE_ENTRIES; ++rate) {
        WCHAR entry[16];
        wsprintfW(entry, L"%d fps", rate);
        SendDlgItemMessageW(dialog, IDC_FRAME_RATE_LIST, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(entry));
    }
    LONG rate = NO_FRAME_RATE;
    GetCameraValue(CAMERA_GET_FRAME_RATE, sizeof rate, &rate);
    // A value with no entry (or none read) selects nothing.
    SendDlgItemMessageW(dialog, IDC_FRAME_RATE_LIST, LB_SETCURSEL, static_cast<WPARAM>(rate), 0);
}

static void OnFrameRateOk(HWND dialog) {
    const LONG selection =
        static_cast<LONG>(SendDlgItemMessageW(dialog, IDC_FRAME_RATE_LIST, LB_GETCURSEL, 0, 0));
    // With nothing selected there is no rate to send: -1 is not a frame rate.
    if (selection == LB_ERR) {
        return;
    }
    SetCameraValue(CAMERA_SET_FRAME_RATE, sizeof selection, &selection);
}

BOOL CALLBACK FrameRateDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        OnFrameRateInit(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnFrameRateOk(dialog); // applies and stays open
            return FALSE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL CALLBACK MirrorDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_MIRROR_ROW:
            SetCameraByte(CAMERA_SET_MIRROR, MIRROR_ROW);
            return TRUE;
        case IDC_MIRROR_COLUMN:
            SetCameraByte(CAMERA_SET_MIRROR, MIRROR_COLUMN);
            return TRUE;
        default:
            return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
        }
    default:
        return FALSE;
    }
}

// The three radio-button dialogs work alike: button IDC_OPTION_FIRST + v stands for value v.
struct OptionDialogSpec {
    DWORD getRequest;
    DWORD setRequest;
    int lastButton;
};

static constexpr OptionDialogSpec SPECIAL_EFFECT_DIALOG = {
    CAMERA_GET_SPECIAL_EFFECT, CAMERA_SET_SPECIAL_EFFECT, IDC_SPECIAL_EFFECT_SOLARIZATION_UV};
static constexpr OptionDialogSpec GAMMA_DIALOG = {CAMERA_GET_GAMMA, CAMERA_SET_GAMMA,
                                                  IDC_GAMMA_USER_TABLE};
static constexpr OptionDialogSpec CONTRAST_DIALOG = {CAMERA_GET_CONTRAST, CAMERA_SET_CONTRAST,
                                                     IDC_CONTRAST_NOISE_REDUCTION};

static BOOL OptionDialog(const OptionDialogSpec& options, HWND dialog, UINT message,
                         WPARAM wParam) {
    switch (message) {
    case WM_INITDIALOG: {
        CenterDialog(dialog);
        BYTE value = NO_OPTION;
        GetCameraValue(options.getRequest, sizeof value, &value);
        // A value with no button (or none read) checks none.
        if (IDC_OPTION_FIRST + value <= options.lastButton) {
            SetCheckBox(dialog, IDC_OPTION_FIRST + value, BST_CHECKED);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        if (id >= IDC_OPTION_FIRST && id <= options.lastButton) {
            SetCameraByte(options.setRequest, static_cast<BYTE>(id - IDC_OPTION_FIRST));
            return TRUE;
        }
        return EndDialogOnOkOrCancel(dialog, id);
    }
    default:
        return FALSE;
    }
}

BOOL CALLBACK SpecialEffectDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return OptionDialog(SPECIAL_EFFECT_DIALOG, dialog, message, wParam);
}

BOOL CALLBACK GammaDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return OptionDialog(GAMMA_DIALOG, dialog, message, wParam);
}

BOOL CALLBACK ContrastDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return OptionDialog(CONTRAST_DIALOG, dialog, message, wParam);
}

void FlickerAvoidanceCommand() {
    SetCameraByte(CAMERA_SET_FLICKER_AVOIDANCE, g_flickerSetting);
    // Toggled whether or not the request went out.
    g_flickerSetting = g_flickerSetting == FLICKER_60_HZ ? FLICKER_50_HZ : FLICKER_60_HZ;
}
