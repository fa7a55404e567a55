#include "common/slider_control.h"

#include "common/shell_state.h"

static void FormatSliderLabel(const SliderControl& slider, LPWSTR text) {
    const SliderRow& row = *slider.row;
    if (row.labelValue != nullptr) {
        wsprintfW(text, row.labelFormat, row.labelValue());
    } else {
        wsprintfW(text, row.labelFormat, static_cast<int>(slider.position));
    }
}

// Long enough for every slider's label format.
static constexpr int SLIDER_LABEL_CHARS = 32;

void CreateSliderControl(HWND dialog, SliderControl& slider, LONG initialPosition) {
    const SliderRow& row = *slider.row;

    slider.hScrollBar =
        CreateWindowExW(0, L"SCROLLBAR", L"", SLIDER_SCROLLBAR_STYLE, row.scrollBarX,
                        row.scrollBarY, row.scrollBarWidth, row.scrollBarHeight, dialog,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(row.scrollBarId)),
                        g_shellState.hInstance, nullptr);
    SetScrollRange(slider.hScrollBar, SB_CTL, 0, row.maximum, FALSE);
    SetScrollPos(slider.hScrollBar, SB_CTL, initialPosition, FALSE);
    slider.position = initialPosition;
    ShowWindow(slider.hScrollBar, SW_SHOW);

    WCHAR text[SLIDER_LABEL_CHARS];
    FormatSliderLabel(slider, text);
    slider.hLabel = CreateWindowExW(0, L"STATIC", text, SLIDER_LABEL_STYLE, row.labelX, row.labelY,
                                    row.labelWidth, row.labelHeight, dialog,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(row.labelId)),
                                    g_shellState.hInstance, nullptr);
    ShowWindow(slider.hLabel, SW_SHOW);
}

// Position plus `delta`, kept between 0 and the maximum on the side it moves to. The sum is
// taken in 64 bits, so that a position anywhere in the 32-bit range (the backlight level comes
// from the driver as it is) neither overflows nor wraps to the other end.
static LONG StepWithin(LONG position, LONG delta, LONG maximum) {
    const long long moved = static_cast<long long>(position) + delta;
    if (delta < 0) {
        return moved < 0 ? 0 : static_cast<LONG>(moved);
    }
    return moved > maximum ? maximum : static_cast<LONG>(moved);
}

void StepSliderControl(SliderControl& slider, WORD scrollCode, WORD thumbPosition) {
    const SliderRow& row = *slider.row;
    LONG& position = slider.position;
    switch (scrollCode) {
    case SB_LINELEFT:
        position = StepWithin(position, -SLIDER_LINE_STEP, row.maximum);
        break;
    case SB_LINERIGHT:
        position = StepWithin(position, SLIDER_LINE_STEP, row.maximum);
        break;
    case SB_PAGELEFT:
        position = StepWithin(position, -row.pageStep, row.maximum);
        break;
    case SB_PAGERIGHT:
        position = StepWithin(position, row.pageStep, row.maximum);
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

void ShowSliderPosition(const SliderControl& slider) {
    SetScrollPos(slider.hScrollBar, SB_CTL, slider.position, TRUE);
}

void ShowSliderLabel(const SliderControl& slider) {
    WCHAR text[SLIDER_LABEL_CHARS];
    FormatSliderLabel(slider, text);
    SetWindowTextW(slider.hLabel, text);
}
