#include "camera/saturation_sharpness_dialogs.h"

#include "camera/camera_control.h"
#include "common/dialog_conventions.h"
#include "resources/resource_ids.h"

// The camera's saturation byte is 128 at 100 %.
static constexpr LONG SATURATION_UNIT = 128;
// The Default aperture gain word: exponent 2, mantissa 2, gain 1.0.
static constexpr WORD DEFAULT_APERTURE_GAIN_WORD = 0x1208;
// The sharpness slider's last position: exponent 7, mantissa 7.
static constexpr LONG MAX_APERTURE_POSITION = 35;
// Bits 0 to 7 of every gain word the program writes.
static constexpr WORD APERTURE_GAIN_LOW_BYTE = 8;

static float g_currentApertureGain; // as last converted

double CurrentApertureGain() {
    return g_currentApertureGain;
}

// The saturation, 0 to 199 % in pages of 10, a thumb beyond it limited; the aperture gain's
// position, 0 to 35 in pages of 1, its label the gain itself.
static constexpr SliderRow SATURATION_SLIDER = SliderRowAt(
    IDD_SATURATION, IDC_SATURATION_SCROLLBAR, IDC_SATURATION_LABEL, 60, 199, 10, TRUE, L"%d%");
static constexpr SliderRow APERTURE_GAIN_SLIDER =
    SliderRowAt(IDD_SHARPNESS, IDC_APERTURE_GAIN_SCROLLBAR, IDC_APERTURE_GAIN_LABEL, 60,
                MAX_APERTURE_POSITION, 1, FALSE, L"%.3f", CurrentApertureGain);

SliderControl g_saturationSlider = {&SATURATION_SLIDER, nullptr, nullptr, 0};
SliderControl g_apertureGainSlider = {&APERTURE_GAIN_SLIDER, nullptr, nullptr, 0};

static void StoreGain(LONG exponent, LONG mantissa) {
    // Every gain the word can carry is exact in single precision.
    double power = 1.0;
    for (LONG i = 0; i < exponent; ++i) {
        power *= 2.0;
    }
    g_currentApertureGain = static_cast<float>(power * mantissa / 8.0);
}

// The gain word's exponent (bits 11 to 13) and mantissa (bits 8 to 10), three bits each.
static constexpr int APERTURE_EXPONENT_SHIFT = 11;
static constexpr int APERTURE_MANTISSA_SHIFT = 8;
static constexpr WORD APERTURE_FIELD_MASK = 0x7;

// Word to position: bits 0 to 7 and 14 to 15 are ignored.
LONG ApertureWordToPosition(WORD word) {
    const LONG exponent = (word >> APERTURE_EXPONENT_SHIFT) & APERTURE_FIELD_MASK;
    const LONG mantissa = (word >> APERTURE_MANTISSA_SHIFT) & APERTURE_FIELD_MASK;
    StoreGain(exponent, mantissa);
    return 4 * exponent + mantissa;
}

WORD AperturePositionToWord(LONG position) {
    // The slider keeps a thumb position beyond its range as it comes; its word is that of the
    // last position, since exponents above 7 would spill into bits 14 and 15.
    if (position > MAX_APERTURE_POSITION) {
        position = MAX_APERTURE_POSITION;
    }
    LONG exponent = 0;
    LONG mantissa = position;
    if (position >= 8) {
        exponent = (position - 8) / 4 + 1;
        mantissa = position - 4 * exponent;
    }
    StoreGain(exponent, mantissa);
    return static_cast<WORD>((exponent << APERTURE_EXPONENT_SHIFT) +
                             (mantissa << APERTURE_MANTISSA_SHIFT) + APERTURE_GAIN_LOW_BYTE);
}

// ---- saturation ------------------------------------------------------------------------------
static void OnSaturationInit(HWND dialog) {
    CenterDialog(dialog);
    // A value that was not read leaves the slider at its low end and the check box clear.
    BYTE value = 0;
    GetCameraValue(CAMERA_GET_SATURATION, sizeof value, &value);
    CreateSliderControl(dialog, g_saturationSlider, value * 100 / SATURATION_UNIT);
    DWORD autoWhiteBalance = 0;
    GetCameraValue(CAMERA_GET_AUTO_WHITE_BALANCE, sizeof autoWhiteBalance, &autoWhiteBalance);
    SetCheckBox(dialog, IDC_AUTO_WHITE_BALANCE,
                autoWhiteBalance != 0 ? BST_CHECKED : BST_UNCHECKED);
}

static void OnSaturationScroll(WPARAM wParam) {
    StepSliderControl(g_saturationSlider, LOWORD(wParam), HIWORD(wParam));
    ShowSliderPosition(g_saturationSlider);
    ShowSliderLabel(g_saturationSlider);
    SetCameraByte(CAMERA_SET_SATURATION,
                  static_cast<BYTE>(g_saturationSlider.position * SATURATION_UNIT / 100));
}

BOOL CALLBACK SaturationDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        OnSaturationInit(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_AUTO_WHITE_BALANCE) {
            SetCameraFlag(CAMERA_SET_AUTO_WHITE_BALANCE,
                          GetCheckBox(dialog, IDC_AUTO_WHITE_BALANCE));
            return TRUE;
        }
        return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
    case WM_HSCROLL:
        OnSaturationScroll(wParam);
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- sharpness -------------------------------------------------------------------------------
static void SendApertureWord(WORD word) {
    SetCameraValue(CAMERA_SET_APERTURE_GAIN, sizeof word, &word);
}

static void OnSharpnessInit(HWND dialog) {
    CenterDialog(dialog);
    WORD word = 0;
    GetCameraValue(CAMERA_GET_APERTURE_GAIN, sizeof word, &word);
    CreateSliderControl(dialog, g_apertureGainSlider, ApertureWordToPosition(word));
    DWORD correction = 0;
    GetCameraValue(CAMERA_GET_APERTURE_CORRECTION, sizeof correction, &correction);
    SetCheckBox(dialog, IDC_APERTURE_CORRECTION, correction != 0 ? BST_CHECKED : BST_UNCHECKED);
}

static void OnSharpnessDefault() {
    g_apertureGainSlider.position = ApertureWordToPosition(DEFAULT_APERTURE_GAIN_WORD);
    ShowSliderPosition(g_apertureGainSlider);
    ShowSliderLabel(g_apertureGainSlider);
    SendApertureWord(DEFAULT_APERTURE_GAIN_WORD);
}

static void OnSharpnessScroll(WPARAM wParam) {
    StepSliderControl(g_apertureGainSlider, LOWORD(wParam), HIWORD(wParam));
    ShowSliderPosition(g_apertureGainSlider);
    SendApertureWord(AperturePositionToWord(g_apertureGainSlider.position));
    ShowSliderLabel(g_apertureGainSlider);
}

BOOL CALLBACK SharpnessDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        OnSharpnessInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_APERTURE_CORRECTION:
            SetCameraFlag(CAMERA_SET_APERTURE_CORRECTION,
                          GetCheckBox(dialog, IDC_APERTURE_CORRECTION));
            return TRUE;
        case IDC_APERTURE_DEFAULT:
            OnSharpnessDefault();
            return TRUE;
        default:
            return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
        }
    case WM_HSCROLL:
        OnSharpnessScroll(wParam);
        return FALSE;
    default:
        return FALSE;
    }
}
