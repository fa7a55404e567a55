#include "shell/command_table.h"

#include "audio/audio_control.h"
#include "audio/audio_loopback.h"
#include "audio/volume_dialogs.h"
#include "audio/wave_recording.h"
#include "camera/exposure_dialog.h"
#include "camera/option_dialogs.h"
#include "camera/saturation_sharpness_dialogs.h"
#include "common/dialog_conventions.h"
#include "common/shell_state.h"
#include "display/blending_controls.h"
#include "display/power_controls.h"
#include "resources/resource_ids.h"
#include "video/camera_connection.h"

// The span of ids the table covers: an index above this is outside it.
static constexpr UINT COMMAND_SPAN = IDM_LAST - IDM_FIRST;

// Each group derives its argument by comparing the id with its members in order; the last
// value is the fallback for any other id of the group.
static int WaveOutRouteOf(WORD id) {
    if (id == IDM_WAVEOUT_HANDSET) {
        return WAVEOUT_ROUTE_HANDSET;
    }
    if (id == IDM_WAVEOUT_HEADSET) {
        return WAVEOUT_ROUTE_HEADSET;
    }
    if (id == IDM_WAVEOUT_SPEAKER) {
        return WAVEOUT_ROUTE_SPEAKER;
    }
    return WAVEOUT_ROUTE_STEREO;
}

static int WaveInRouteOf(WORD id) {
    if (id == IDM_WAVEIN_HANDSET) {
        return WAVEIN_ROUTE_HANDSET;
    }
    if (id == IDM_WAVEIN_HEADSET) {
        return WAVEIN_ROUTE_HEADSET;
    }
    return WAVEIN_ROUTE_MICROPHONE;
}

// The ids run without gaps from 40047 to 40054, so the distance from the first is the ratio:
// IDM_SHOW_3_8_OSD gives 40050 - 40047 = 3. Renumbering one of them changes the ratio that is
// sent.
static BYTE BlendRatioOf(WORD id) {
    return static_cast<BYTE>((id - IDM_SHOW_FULL_VIDEO) & 0xFF);
}

LRESULT DispatchCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    // The high word tells a menu choice from an accelerator; dropping it gives both the same
    // action.
    const WORD id = LOWORD(wParam);
    // The subtraction is unsigned, so an id below IDM_FIRST wraps to a huge index and one
    // comparison rejects both sides: 40001 gives 4294967295, 40058 gives 56, and both exceed the
    // span of 55.
    const UINT index = static_cast<UINT>(id) - IDM_FIRST;
    if (index > COMMAND_SPAN) {
        return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
    }
    switch (id) {
    case IDM_FILE_EXIT:
        // The window procedure's WM_DESTROY branch posts the quit message that ends the program.
        DestroyWindow(window);
        break;
    case IDM_WAVEIN_HANDSET:
    case IDM_WAVEIN_HEADSET:
    case IDM_WAVEIN_MICROPHONE:
        SetWaveInRoute(WaveInRouteOf(id));
        break;
    case IDM_WAVEIN_RECORD:
        RecordWave();
        break;
    case IDM_WAVEIN_VOLUME:
        RunModalDialog(IDD_AUDIO_IN_VOLUME, AudioInVolumeDialog);
        break;
    case IDM_WAVEOUT_HANDSET:
    case IDM_WAVEOUT_HEADSET:
    case IDM_WAVEOUT_SPEAKER:
    case IDM_WAVEOUT_STEREO:
        SetWaveOutRoute(WaveOutRouteOf(id));
        break;
    case IDM_WAVEOUT_VOLUME:
        RunModalDialog(IDD_AUDIO_OUT_VOLUME, AudioOutVolumeDialog);
        break;
    case IDM_AUDIO_LOOPBACK_START:
        StartAudioLoopback();
        break;
    case IDM_AUDIO_LOOPBACK_STOP:
        StopAudioLoopback();
        break;
    case IDM_AUDIO_ANALOG_LOOPBACK_START:
    case IDM_AUDIO_ANALOG_LOOPBACK_STOP:
        SetAnalogLoopback(id == IDM_AUDIO_ANALOG_LOOPBACK_START ? 1 : 0);
        break;
    case IDM_CAMERA_START:
        StartVideoLoopback();
        break;
    case IDM_CAMERA_STOP:
        DeInit_Camera();
        break;
    case IDM_CAMERA_PIP_START:
        // Before "Start" the event is not open and the signal does nothing.
        SignalCameraEvent(&g_cameraConnection.hStartPIP);
        break;
    case IDM_CAMERA_PIP_STOP:
        SignalCameraEvent(&g_cameraConnection.hStopPIP);
        break;
    case IDM_CAMERA_FRAME_RATE:
        RunModalDialog(IDD_FRAME_RATE, FrameRateDialog);
        break;
    case IDM_CAMERA_SPECIAL_EFFECTS:
        RunModalDialog(IDD_SPECIAL_EFFECT, SpecialEffectDialog);
        break;
    case IDM_CAMERA_MIRROR:
        RunModalDialog(IDD_MIRROR, MirrorDialog);
        break;
    case IDM_CAMERA_GAMMA:
        RunModalDialog(IDD_GAMMA, GammaDialog);
        break;
    case IDM_CAMERA_BRIGHTNESS:
        RunModalDialog(IDD_EXPOSURE, ExposureDialog);
        break;
    case IDM_CAMERA_CONTRAST:
        RunModalDialog(IDD_CONTRAST, ContrastDialog);
        break;
    case IDM_CAMERA_SATURATION:
        RunModalDialog(IDD_SATURATION, SaturationDialog);
        break;
    case IDM_CAMERA_SHARPNESS:
        RunModalDialog(IDD_SHARPNESS, SharpnessDialog);
        break;
    case IDM_CAMERA_FLICKER_AVOIDANCE:
        FlickerAvoidanceCommand();
        break;
    case IDM_SHOW_TRANSPARENT:
        ToggleTransparency();
        break;
    case IDM_SHOW_FULL_VIDEO:
    case IDM_SHOW_1_8_OSD:
    case IDM_SHOW_2_8_OSD:
    case IDM_SHOW_3_8_OSD:
    case IDM_SHOW_4_8_OSD:
    case IDM_SHOW_5_8_OSD:
    case IDM_SHOW_6_8_OSD:
    case IDM_SHOW_FULL_OSD:
        SetBlendRatio(BlendRatioOf(id));
        break;
    case IDM_SHOW_COLOR_KEY:
        RunModalDialog(IDD_COLOR_KEY, ColorKeyDialog);
        break;
    case IDM_VPSS_ON:
    case IDM_VPSS_OFF:
        SetVpss(id == IDM_VPSS_ON ? 1 : 0);
        break;
    case IDM_BACKLIGHT_ON:
    case IDM_BACKLIGHT_OFF:
        SetBacklight(id == IDM_BACKLIGHT_ON ? 1 : 0);
        break;
    case IDM_BACKLIGHT_LEVEL:
        RunModalDialog(IDD_BACKLIGHT_LEVEL, BacklightLevelDialog);
        break;
    case IDM_PM_RESTART:
        RestartDevice();
        break;
    case IDM_PM_OFF:
        PowerOffDevice();
        break;
    case IDM_PM_POWER_STATUS:
        ShowPowerSource();
        break;
    case IDM_HELP_ABOUT:
        RunModalDialog(IDD_ABOUT, AboutDialogProc);
        break;
    default:
        // An id inside the span without a row of its own.
        return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
    }
    return 0;
}

void RunModalDialog(WORD templateId, DLGPROC dialogProc) {
    // No step is tested: a template that cannot be found shows no dialog.
    HRSRC resource = FindResourceW(g_shellState.hInstance, MAKEINTRESOURCEW(templateId), RT_DIALOG);
    HGLOBAL loaded = LoadResource(g_shellState.hInstance, resource);
    // The dialog runs its own message loop, so DispatchCommand does not return until the dialog
    // ends, and the main loop's accelerators are not translated meanwhile. The owner window is
    // disabled for that time.
    DialogBoxIndirectParamW(g_shellState.hInstance,
                            static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)),
                            g_shellState.hMainWindow, dialogProc, 0);
}

BOOL CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
    default:
        return FALSE;
    }
}

static HANDLE g_hSamEvent; // unnamed automatic-reset event, created by the first SetOneEvent
static LONG g_samSetCount; // never reset
static LONG g_samGetCount; // never reset

// The event is automatic-reset, so sets do not add up: two calls before a GetOneEvent leave one
// signal, and a second GetOneEvent then fails with the counts at 2 and 1.
void SetOneEvent() {
    // A zero count stands for no event yet; it is raised only after creation succeeded, so later
    // calls reuse the handle.
    if (g_samSetCount == 0) {
        g_hSamEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (g_hSamEvent == nullptr) {
            // The count stays 0, so the next call tries again.
            NKDbgPrintfW(L"appInit : Create hSamEvent failed!\r\n");
            return;
        }
    }
    ++g_samSetCount;
    SetEvent(g_hSamEvent);
    NKDbgPrintfW(L"appInit : SetOneEvent %d!\r\n", g_samSetCount);
}

void GetOneEvent() {
    if (g_hSamEvent == nullptr) {
        NKDbgPrintfW(L"hSamEvent have not been created!\r\n");
        return;
    }
    // A timeout of 0 makes this a poll that does not block; a successful wait also resets the
    // event, so a signal is consumed once.
    if (WaitForSingleObject(g_hSamEvent, 0) != WAIT_OBJECT_0) {
        NKDbgPrintfW(L"GetOneEvent failed!\r\n");
        return;
    }
    ++g_samGetCount;
    NKDbgPrintfW(L"GetOneEvent %d!\r\n", g_samGetCount);
}
