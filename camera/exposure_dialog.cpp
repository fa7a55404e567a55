#include "camera/exposure_dialog.h"

#include "camera/camera_control.h"
#include "resources/resource_ids.h"
#include "shell/dialog_conventions.h"

// The Default buttons' values.
static constexpr LONG DEFAULT_BRIGHTNESS_TARGET = 60;
static constexpr LONG DEFAULT_STABILITY = 10;

static DWORD SetRequestOf(SliderIndex slider) {
    return slider == SLIDER_BRIGHTNESS_TARGET ? CAMERA_SET_BRIGHTNESS_TARGET : CAMERA_SET_STABILITY;
}

static void SendSliderValue(SliderIndex slider) {
    SetCameraByte(SetRequestOf(slider), static_cast<BYTE>(Sliders[slider].position));
}

static void OnExposureInit(HWND dialog) {
    CenterDialog(dialog);
    // Values that were not read leave the check box clear and the sliders at their low end.
    DWORD autoExposure = 0;
    GetCameraValue(CAMERA_GET_AUTO_EXPOSURE, sizeof autoExposure, &autoExposure);
    SetCheckBox(dialog, IDC_AUTO_EXPOSURE, autoExposure != 0 ? BST_CHECKED : BST_UNCHECKED);
    BYTE target = 0;
    BYTE stability = 0;
    GetCameraValue(CAMERA_GET_BRIGHTNESS_TARGET, sizeof target, &target);
    GetCameraValue(CAMERA_GET_STABILITY, sizeof stability, &stability);
    // Shown as read, even above the range or with the stability above the target.
    CreateSliderControl(dialog, SLIDER_BRIGHTNESS_TARGET, target);
    CreateSliderControl(dialog, SLIDER_STABILITY, stability);
}

static void OnDefault(SliderIndex slider, LONG value) {
    Sliders[slider].position = value;
    ShowSliderPosition(slider);
    ShowSliderLabel(slider);
    SendSliderValue(slider);
}

// The stability never stays above the brightness target once either slider moved.
static void ApplyCoupling(SliderIndex moved) {
    if (Sliders[SLIDER_BRIGHTNESS_TARGET].position >= Sliders[SLIDER_STABILITY].position) {
        return;
    }
    const SliderIndex follower =
        moved == SLIDER_BRIGHTNESS_TARGET ? SLIDER_STABILITY : SLIDER_BRIGHTNESS_TARGET;
    Sliders[follower].position = Sliders[moved].position;
    ShowSliderPosition(follower);
    ShowSliderLabel(follower);
    SendSliderValue(follower);
}

static void OnExposureScroll(WPARAM wParam, LPARAM lParam) {
    const HWND bar = reinterpret_cast<HWND>(lParam);
    SliderIndex moved;
    if (bar != nullptr && bar == Sliders[SLIDER_BRIGHTNESS_TARGET].hScrollBar) {
        moved = SLIDER_BRIGHTNESS_TARGET;
    } else if (bar != nullptr && bar == Sliders[SLIDER_STABILITY].hScrollBar) {
        moved = SLIDER_STABILITY;
    } else {
        return;
    }
    StepSliderControl(moved, LOWORD(wParam), HIWORD(wParam));
    ShowSliderPosition(moved);
    SendSliderValue(moved);
    ShowSliderLabel(moved);
    ApplyCoupling(moved);
}

BOOL ExposureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnExposureInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_AUTO_EXPOSURE:
            SetCameraFlag(CAMERA_SET_AUTO_EXPOSURE, GetCheckBox(dialog, IDC_AUTO_EXPOSURE));
            return TRUE;
        case IDC_BRIGHTNESS_DEFAULT:
            OnDefault(SLIDER_BRIGHTNESS_TARGET, DEFAULT_BRIGHTNESS_TARGET);
            return TRUE;
        case IDC_STABILITY_DEFAULT:
            OnDefault(SLIDER_STABILITY, DEFAULT_STABILITY);
            return TRUE;
        default:
            return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
        }
    case WM_HSCROLL:
        OnExposureScroll(wParam, lParam);
        return FALSE;
    default:
        return FALSE;
    }
}
