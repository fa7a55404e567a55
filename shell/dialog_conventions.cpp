/*
 * Centres dialogs, closes them on OK or Cancel, and runs the sliders that are created at run time.
 * A slider is a row of the constant table SliderSpecs plus the live entry of Sliders under the
 * same index. CreateSliderControl has to come first, as it fills in the window handles and the
 * position; StepSliderControl then changes just the stored position, and ShowSliderPosition and
 * ShowSliderLabel bring the scroll bar and the label into line with it.
 */
#include "shell/dialog_conventions.h"

#include "camera/saturation_sharpness_dialogs.h"
#include "resources/resource_ids.h"
#include "shell/shell_state.h"

// Rows stand in the order of SliderIndex, because the enumerator is the array index; a new slider
// needs its row at the same place. The bar and label ids are those of the IDC_ slider constants,
// such as 165 for IDC_BRIGHTNESS_TARGET_SCROLLBAR.
const SliderSpec SliderSpecs[SLIDER_COUNT] = {
    // template, bar id, bar rectangle, label id, label rectangle, max, page, clamped, format
    {IDD_EXPOSURE, 165, 80, 70, 180, 30, 181, 10, 70, 50, 40, 200, 10, TRUE, L"%d", nullptr},
    {IDD_EXPOSURE, 166, 80, 130, 180, 30, 182, 10, 130, 50, 40, 31, 1, TRUE, L"%d", nullptr},
    {IDD_BACKLIGHT_LEVEL, 170, 80, 20, 180, 30, 187, 10, 20, 50, 40, 100, 10, FALSE, L"%d",
     nullptr},
    {IDD_AUDIO_IN_VOLUME, 161, 80, 20, 180, 30, 177, 10, 20, 50, 40, 70, 10, FALSE, L"%d", nullptr},
    {IDD_AUDIO_OUT_VOLUME, 162, 80, 20, 180, 30, 178, 10, 20, 50, 40, 127, 10, FALSE, L"%d",
     nullptr},
    {IDD_SATURATION, 163, 80, 60, 180, 30, 179, 10, 60, 50, 40, 199, 10, TRUE, L"%d%", nullptr},
    {IDD_SHARPNESS, 164, 80, 60, 180, 30, 180, 10, 60, 50, 40, 35, 1, FALSE, L"%.3f",
     CurrentApertureGain},
};

SliderControl Sliders[SLIDER_COUNT];

void CenterDialog(HWND dialog) {
    RECT dialogRect;
    if (!GetWindowRect(dialog, &dialogRect)) {
        return; // the dialog stays where the dialog manager put it
    }
    RECT parentClient;
    GetClientRect(GetParent(dialog), &parentClient);
    const LONG dialogWidth = dialogRect.right - dialogRect.left;
    const LONG dialogHeight = dialogRect.bottom - dialogRect.top;
    // Signed division truncates toward zero, as on the phone.
    LONG x = (parentClient.right - parentClient.left - dialogWidth) / 2;
    LONG y = (parentClient.bottom - parentClient.top - dialogHeight) / 2;
    // A dialog larger than the parent would get a negative offset: width 260 in a client width of
    // 240 gives -10, which becomes 0 so that its left edge stays visible.
    if (x < 0) {
        x = 0;
    }
    if (y < 0) {
        y = 0;
    }
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

BOOL EndDialogOnOkOrCancel(HWND dialog, WORD id) {
    if (id != IDOK && id != IDCANCEL) {
        return FALSE;
    }
    // EndDialog only marks the dialog as finished; the modal call returns this id once the
    // procedure has returned.
    EndDialog(dialog, id);
    return TRUE;
}

static void FormatSliderLabel(SliderIndex slider, LPWSTR text) {
    const SliderSpec& row = SliderSpecs[slider];
    // The argument has to match the format: labelValue passes a double for %.3f, the other rows an
    // int for %d.
    if (row.labelValue != nullptr) {
        wsprintfW(text, row.labelFormat, row.labelValue());
    } else {
        wsprintfW(text, row.labelFormat, static_cast<int>(Sliders[slider].position));
    }
}

// Long enough for every label format of the table.
static constexpr int SLIDER_LABEL_CHARS = 32;

void CreateSliderControl(HWND dialog, SliderIndex slider, LONG initialPosition) {
    const SliderSpec& row = SliderSpecs[slider];
    SliderControl& control = Sliders[slider];

    control.hScrollBar =
        CreateWindowExW(0, L"SCROLLBAR", L"", SLIDER_SCROLLBAR_STYLE, row.scrollBarX,
                        row.scrollBarY, row.scrollBarWidth, row.scrollBarHeight, dialog,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(row.scrollBarId)),
                        ShellState.hInstance, nullptr);
    // A new scroll bar control has an empty range, so the range is set before the position, which
    // would otherwise be cut to it.
    SetScrollRange(control.hScrollBar, SB_CTL, 0, row.maximum, FALSE);
    SetScrollPos(control.hScrollBar, SB_CTL, initialPosition, FALSE);
    // Stored before the label is made, because FormatSliderLabel reads it.
    control.position = initialPosition;
    ShowWindow(control.hScrollBar, SW_SHOW);

    WCHAR text[SLIDER_LABEL_CHARS];
    FormatSliderLabel(slider, text);
    control.hLabel = CreateWindowExW(0, L"STATIC", text, SLIDER_LABEL_STYLE, row.labelX, row.labelY,
                                     row.labelWidth, row.labelHeight, dialog,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(row.labelId)),
                                     ShellState.hInstance, nullptr);
    // SLIDER_LABEL_STYLE has no WS_VISIBLE, so the label stays hidden without this call.
    ShowWindow(control.hLabel, SW_SHOW);
}

void StepSliderControl(SliderIndex slider, WORD scrollCode, WORD thumbPosition) {
    const SliderSpec& row = SliderSpecs[slider];
    LONG& position = Sliders[slider].position;
    switch (scrollCode) {
    case SB_LINELEFT:
        position = position - 1 < 0 ? 0 : position - 1;
        break;
    case SB_LINERIGHT:
        position = position + 1 > row.maximum ? row.maximum : position + 1;
        break;
    case SB_PAGELEFT:
        position = position - row.pageStep < 0 ? 0 : position - row.pageStep;
        break;
    case SB_PAGERIGHT:
        // Steps stop at the ends: from 195 with a page of 10 and a maximum of 200, 205 becomes
        // 200.
        position = position + row.pageStep > row.maximum ? row.maximum : position + row.pageStep;
        break;
    case SB_THUMBPOSITION:
        position = thumbPosition;
        if (row.thumbClamped && position > row.maximum) {
            position = row.maximum;
        }
        break;
    default:
        // Thumb tracking, the two ends and the end of scrolling leave the position.
        break;
    }
}

void ShowSliderPosition(SliderIndex slider) {
    SetScrollPos(Sliders[slider].hScrollBar, SB_CTL, Sliders[slider].position, TRUE);
}

void ShowSliderLabel(SliderIndex slider) {
    WCHAR text[SLIDER_LABEL_CHARS];
    FormatSliderLabel(slider, text);
    SetWindowTextW(Sliders[slider].hLabel, text);
}

UINT GetCheckBox(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

void SetCheckBox(HWND dialog, int id, UINT state) {
    SendDlgItemMessageW(dialog, id, BM_SETCHECK, state, 0);
}
