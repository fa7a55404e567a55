// The audio-in and audio-out volume dialogs (templates 105 and 106): one slider each, read from
// the driver when the dialog opens and sent to it again on every scroll message.
#include "audio/audio_control.h"
#include "shell/dialog_conventions.h"

namespace {

// What a dialog shows when the driver's volume cannot be read (no driver, a refused or failed
// request): the low end of its range.
constexpr SHORT VOLUME_NOT_READ = 0;

struct VolumeDialogSpec {
    SliderIndex slider;
    int (*getVolume)(SHORT* volume);
    int (*setVolume)(int volume);
};

constexpr VolumeDialogSpec AudioInVolume = {SLIDER_INPUT_VOLUME, GetWaveInVolume, SetWaveInVolume};
constexpr VolumeDialogSpec AudioOutVolume = {SLIDER_OUTPUT_VOLUME, GetWaveOutVolume,
                                             SetWaveOutVolume};

void OnVolumeInit(HWND dialog, const VolumeDialogSpec& dialogRow) {
    CenterDialog(dialog);
    // The get writes the volume only when the driver answered. A reading outside the range (the
    // driver's value is signed) is shown as read.
    SHORT volume = VOLUME_NOT_READ;
    dialogRow.getVolume(&volume);
    CreateSliderControl(dialog, dialogRow.slider, volume);
}

void OnVolumeScroll(const VolumeDialogSpec& dialogRow, WPARAM wParam) {
    const WORD code = LOWORD(wParam);
    StepSliderControl(dialogRow.slider, code, HIWORD(wParam));
    LONG& volume = Sliders[dialogRow.slider].position;
    switch (code) {
    case SB_LINELEFT:
    case SB_LINERIGHT:
    case SB_PAGELEFT:
    case SB_PAGERIGHT:
        // A line or page step always lands inside the range, also from a reading outside it:
        // -5 stepped right gives 0, not -4.
        if (volume < 0) {
            volume = 0;
        } else if (volume > SliderSpecs[dialogRow.slider].maximum) {
            volume = SliderSpecs[dialogRow.slider].maximum;
        }
        break;
    default:
        // The thumb position comes as it is; the other codes leave the value.
        break;
    }
    ShowSliderPosition(dialogRow.slider);
    ShowSliderLabel(dialogRow.slider);
    dialogRow.setVolume(static_cast<int>(volume));
}

BOOL VolumeDialog(const VolumeDialogSpec& dialogRow, HWND dialog, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnVolumeInit(dialog, dialogRow);
        return TRUE;
    case WM_COMMAND:
        // Nothing to restore: every change reached the driver when it was made.
        return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
    case WM_HSCROLL:
        // The dialog has one scroll bar: every horizontal scroll is its slider's.
        OnVolumeScroll(dialogRow, wParam);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

BOOL AudioInVolumeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return VolumeDialog(AudioInVolume, dialog, message, wParam);
}

BOOL AudioOutVolumeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return VolumeDialog(AudioOutVolume, dialog, message, wParam);
}
