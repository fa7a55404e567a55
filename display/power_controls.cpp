#include "display/power_controls.h"

#include "common/dialog_conventions.h"
#include "display/display_escape.h"
#include "platform/hal.h"
#include "resources/resource_ids.h"

// The power-source escape answers exactly this for a DC supply; anything else is power over
// Ethernet.
static constexpr int POWER_SOURCE_DC = 1;
// The platform's power-off key: a silent key-down, then a silent key-up.
static constexpr BYTE POWER_OFF_KEY = VK_OFF;
static constexpr DWORD POWER_OFF_DOWN_FLAGS = KEYEVENTF_SILENT;                 // 4
static constexpr DWORD POWER_OFF_UP_FLAGS = KEYEVENTF_KEYUP | KEYEVENTF_SILENT; // 6

// The level the "Backlight Level" dialog shows, 0 to 100; read from the driver at each opening.
static LONG g_backlightLevel;

// 0 to 100 in pages of 10; a thumb position beyond it is taken as it comes.
static constexpr SliderRow BACKLIGHT_LEVEL_SLIDER =
    SliderRowAt(IDD_BACKLIGHT_LEVEL, IDC_BACKLIGHT_LEVEL_SCROLLBAR, IDC_BACKLIGHT_LEVEL_LABEL, 20,
                100, 10, FALSE, L"%d");

SliderControl g_backlightLevelSlider = {&BACKLIGHT_LEVEL_SLIDER, nullptr, nullptr, 0};

void SetBacklight(DWORD on) {
    SendDisplayEscape(DISPLAY_SET_BACKLIGHT, sizeof on, &on, 0, nullptr);
}

void SetVpss(DWORD on) {
    SendDisplayEscape(DISPLAY_SET_VPSS, sizeof on, &on, 0, nullptr);
}

void ShowPowerSource() {
    const int answer = SendDisplayEscape(DISPLAY_GET_POWER_SOURCE, 0, nullptr, 0, nullptr);
    MessageBoxW(nullptr, answer == POWER_SOURCE_DC ? L"DC" : L"POE", L"Power", MB_OK);
}

void RestartDevice() {
    SetCleanRebootFlag();
    KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
}

void PowerOffDevice() {
    keybd_event(POWER_OFF_KEY, 0, POWER_OFF_DOWN_FLAGS, 0);
    keybd_event(POWER_OFF_KEY, 0, POWER_OFF_UP_FLAGS, 0);
}

void SetBacklightLevel(LONG level) {
    g_backlightLevelSlider.position = level;
    ShowSliderLabel(g_backlightLevelSlider);
    DWORD value = static_cast<DWORD>(level);
    SendDisplayEscape(DISPLAY_SET_BACKLIGHT_LEVEL, sizeof value, &value, 0, nullptr);
}

static void OnBacklightInit(HWND dialog) {
    CenterDialog(dialog);
    // A level that cannot be read opens the slider at its low end.
    DWORD level = 0;
    if (SendDisplayEscape(DISPLAY_GET_BACKLIGHT_LEVEL, 0, nullptr, sizeof level, &level) <= 0) {
        level = 0;
    }
    g_backlightLevel = static_cast<LONG>(level);
    CreateSliderControl(dialog, g_backlightLevelSlider, g_backlightLevel);
}

static void OnBacklightScroll(WPARAM wParam) {
    g_backlightLevelSlider.position = g_backlightLevel;
    StepSliderControl(g_backlightLevelSlider, LOWORD(wParam), HIWORD(wParam));
    g_backlightLevel = g_backlightLevelSlider.position;
    ShowSliderPosition(g_backlightLevelSlider);
    SetBacklightLevel(g_backlightLevel);
}

BOOL CALLBACK BacklightLevelDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        OnBacklightInit(dialog);
        return TRUE;
    case WM_COMMAND:
        return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
    case WM_HSCROLL:
        OnBacklightScroll(wParam);
        return FALSE;
    default:
        return FALSE;
    }
}
