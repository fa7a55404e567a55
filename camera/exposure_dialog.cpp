/*
 * Runs the dialog that sets automatic exposure, brightness target and stability on the camera,
 * sending each change at once. Opening it reads the three values from the device and builds the
 * two sliders from them. Later scroll messages and button commands update the global slider state,
 * redraw it and send the new value as one byte. Scrolling also ties the sliders together, so
 * moving one can drag and send the other.
 */
#include "camera/exposure_dialog.h"

#include "camera/camera_control.h"
#include "common/dialog_conventions.h"
#include "resources/resource_ids.h"

// The Default buttons' values.
static constexpr LONG DEFAULT_BRIGHTNESS_TARGET = 60;
static constexpr LONG DEFAULT_STABILITY = 10;

// The brightness target, 0 to 200 in pages of 10, and the stability, 0 to 31 in pages of 1; a
// thumb position beyond either is limited to it.
static constexpr SliderRow BRIGHTNESS_TARGET_SLIDER =
    SliderRowAt(IDD_EXPOSURE, IDC_BRIGHTNESS_TARGET_SCROLLBAR, IDC_BRIGHTNESS_TARGET_LABEL, 70, 200,
                10, TRUE, L"%d");
static constexpr SliderRow STABILITY_SLIDER = SliderRowAt(
    IDD_EXPOSURE, IDC_STABILITY_SCROLLBAR, IDC_STABILITY_LABEL, 130, 31, 1, TRUE, L"%d");

SliderControl g_brightnessTargetSlider = {&BRIGHTNESS_TARGET_SLIDER, nullptr, nullptr, 0};
SliderControl g_stabilitySlider = {&STABILITY_SLIDER, nullptr, nullptr, 0};

// Sliders are told apart by address, so callers must pass the globals themselves; a copy would
// always be taken for the stability.
static DWORD SetRequestOf(const SliderControl& slider) {
    return &slider == &g_brightnessTargetSlider ? CAMERA_SET_BRIGHTNESS_TARGET
                                                : CAMERA_SET_STABILITY;
}

static void SendSliderValue(const SliderControl& slider) {
    // The cast loses nothing: a position starts as a byte read from the camera, and steps and
    // thumb moves keep it within 0 to 255.
    SetCameraByte(SetRequestOf(slider), static_cast<BYTE>(slider.position));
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
    CreateSliderControl(dialog, g_brightnessTargetSlider, target);
    CreateSliderControl(dialog, g_stabilitySlider, stability);
}

static void OnDefault(SliderControl& slider, LONG value) {
    slider.position = value;
    ShowSliderPosition(slider);
    ShowSliderLabel(slider);
    SendSliderValue(slider);
}

// The stability never stays above the brightness target once either slider moved.
static void ApplyCoupling(const SliderControl& moved) {
    // With stability 31, dragging the target from 60 to 20 pulls the stability down to 20; with
    // target 15, raising the stability to 16 lifts the target to 16.
    if (g_brightnessTargetSlider.position >= g_stabilitySlider.position) {
        return;
    }
    SliderControl& follower =
        &moved == &g_brightnessTargetSlider ? g_stabilitySlider : g_brightnessTargetSlider;
    follower.position = moved.position;
    ShowSliderPosition(follower);
    ShowSliderLabel(follower);
    SendSliderValue(follower);
}

static void OnExposureScroll(WPARAM wParam, LPARAM lParam) {
    const HWND bar = reinterpret_cast<HWND>(lParam);
    SliderControl* found = nullptr;
    // lParam carries the scroll bar's handle; the null test keeps a message without one from
    // matching a slider whose control was not created yet.
    if (bar != nullptr && bar == g_brightnessTargetSlider.hScrollBar) {
        found = &g_brightnessTargetSlider;
    } else if (bar != nullptr && bar == g_stabilitySlider.hScrollBar) {
        found = &g_stabilitySlider;
    } else {
        return;
    }
    SliderControl& moved = *found;
    // Codes that leave the position alone, such as the end of scrolling, still run the steps
    // below, so the current value is sent again.
    StepSliderControl(moved, LOWORD(wParam), HIWORD(wParam));
    ShowSliderPosition(moved);
    SendSliderValue(moved);
    ShowSliderLabel(moved);
    ApplyCoupling(moved);
}

BOOL CALLBACK ExposureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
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
            OnDefault(g_brightnessTargetSlider, DEFAULT_BRIGHTNESS_TARGET);
            return TRUE;
        case IDC_STABILITY_DEFAULT:
            OnDefault(g_stabilitySlider, DEFAULT_STABILITY);
            return TRUE;
        default:
            // OK and Cancel end the dialog alike; changes were already sent, so Cancel restores
            // nothing.
            return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
        }
    case WM_HSCROLL:
        OnExposureScroll(wParam, lParam);
        return FALSE;
    default:
        return FALSE;
    }
}
