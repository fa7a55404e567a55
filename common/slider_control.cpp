#include "common/slider_control.h"

#include "common/shell_state.h"

static void FormatSliderLabel(const SliderControl& slider, LPWSTR text) {
    const SliderSpec& row = *slider.spec;
    if (row.labelValue != nullptr) {
        wsprintfW(text, row.labelFormat, row.labelValue());
    } else {
        wsprintfW(text, row.labelFormat, static_cast<int>(slider.position));
    }
}

// Long enough for every slider's label format.
static constexpr int SLIDER_LABEL_CHARS = 32;

void CreateSliderControl(HWND dialog, SliderControl& slider, LONG initialPosition) {
    const SliderSpec& row = *slider.spec;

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

void StepSliderControl(SliderControl& slider, WORD scrollCode, WORD thumbPosition) {
    const SliderSpec& row = *slider.spec;
    LONG& position = slider.position;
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

void ShowSliderPosition(const SliderControl& slider) {
    SetScrollPos(slider.hScrollBar, SB_CTL, slider.position, TRUE);
}

void ShowSliderLabel(const SliderControl& slider) {
    WCHAR text[SLIDER_LABEL_CHARS];
    FormatSliderLabel(slider, text);
    SetWindowTextW(slider.hLabel, text);
}
