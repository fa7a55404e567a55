// The audio-in and audio-out volume dialogs (templates 105 and 106): one slider each, read from
// the driver when the dialog opens and sent to it again on every scroll message.
#include "audio/volume_dialogs.h"

#include "audio/audio_control.h"
#include "common/dialog_conventions.h"
#include "resources/resource_ids.h"

// The input volume, 0 to 70, and the output volume, 0 to 127, both in pages of 10; a thumb
// position beyond either is taken as it comes.
static constexpr SliderRow INPUT_VOLUME_SLIDER =
    SliderRowAt(IDD_AUDIO_IN_VOLUME, IDC_INPUT_VOLUME_SCROLLBAR, IDC_INPUT_VOLUME_LABEL, 20, 70, 10,
                FALSE, L"%d");
static constexpr SliderRow OUTPUT_VOLUME_SLIDER =
    SliderRowAt(IDD_AUDIO_OUT_VOLUME, IDC_OUTPUT_VOLUME_SCROLLBAR, IDC_OUTPUT_VOLUME_LABEL, 20, 127,
                10, FALSE, L"%d");

SliderControl g_inputVolumeSlider = {&INPUT_VOLUME_SLIDER, nullptr, nullptr, 0};
SliderControl g_outputVolumeSlider = {&OUTPUT_VOLUME_SLIDER, nullptr, nullptr, 0};

namespace {

// What a dialog shows when the driver's volume cannot be read (no driver, a refused or failed
// request): the low end of its range.
constexpr SHORT VOLUME_NOT_READ = 0;

struct VolumeDialogRow {
    SliderControl* slider;
    int (*getVolume)(SHORT* volume);
    int (*setVolume)(int volume);
};

const VolumeDialogRow AudioInVolume = {&g_inputVolumeSlider, GetWaveInVolume, SetWaveInVolume};
const VolumeDialogRow AudioOutVolume = {&g_outputVolumeSlider, GetWaveOutVolume, SetWaveOutVolume};

void OnVolumeInit(HWND dialog, const VolumeDialogRow& dialogRow) {
    CenterDialog(dialog);
    // The get writes the volume only when the driver answered. A reading outside the range (the
    // driver's value is signed) is shown as read.
    SHORT volume = VOLUME_NOT_READ;
    dialogRow.getVolume(&volume);
    CreateSliderControl(dialog, *dialogRow.slider, volume);
}

void OnVolumeScroll(const VolumeDialogRow& dialogRow, WPARAM wParam) {
    const WORD code = LOWORD(wParam);
    SliderControl& slider = *dialogRow.slider;
    StepSliderControl(slider, code, HIWORD(wParam));
    LONG& volume = slider.position;
    switch (code) {
    case SB_LINELEFT:
    case SB_LINERIGHT:
    case SB_PAGELEFT:
    case SB_PAGERIGHT:
        // A line or page step always lands inside the range, also from a reading outside it:
        // -5 stepped right gives 0, not -4.
        if (volume < 0) {
            volume = 0;
        } else if (volume > slider.row->maximum) {
            volume = slider.row->maximum;
        }
        break;
    default:
        // The thumb position comes as it is; the other codes leave the value.
        break;
    }
    ShowSliderPosition(slider);
    ShowSliderLabel(slider);
    dialogRow.setVolume(static_cast<int>(volume));
}

BOOL VolumeDialog(const VolumeDialogRow& dialogRow, HWND dialog, UINT message, WPARAM wParam) {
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

BOOL CALLBACK AudioInVolumeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return VolumeDialog(AudioInVolume, dialog, message, wParam);
}

BOOL CALLBACK AudioOutVolumeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return VolumeDialog(AudioOutVolume, dialog, message, wParam);
}
