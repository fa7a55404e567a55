// The runtime sliders: a horizontal scroll bar with a value label, created by the dialog that
// shows it. Each feature holds the rows of its own sliders; this file holds what they share.
#pragma once

#include "platform/user.h"

// The runtime scroll bar and label; positions and sizes in pixels of the dialog's client area.
inline constexpr DWORD SLIDER_SCROLLBAR_STYLE = WS_VISIBLE | WS_CHILD | SBS_HORZ; // 0x50000000
inline constexpr DWORD SLIDER_LABEL_STYLE =
    WS_CHILD | SS_CENTER; // 0x40000001, shown after creation

// Every slider's scroll bar and label stand at the same x and have the same size; only the row
// (y) differs.
inline constexpr int SLIDER_SCROLLBAR_X = 80;
inline constexpr int SLIDER_SCROLLBAR_WIDTH = 180;
inline constexpr int SLIDER_SCROLLBAR_HEIGHT = 30;
inline constexpr int SLIDER_LABEL_X = 10;
inline constexpr int SLIDER_LABEL_WIDTH = 50;
inline constexpr int SLIDER_LABEL_HEIGHT = 40;

// Every slider moves by one on a line step.
inline constexpr LONG SLIDER_LINE_STEP = 1;

// One slider's fixed row.
struct SliderRow {
    WORD templateId;
    int scrollBarId;
    int scrollBarX, scrollBarY, scrollBarWidth, scrollBarHeight;
    int labelId;
    int labelX, labelY, labelWidth, labelHeight;
    LONG maximum; // the range always begins at 0
    LONG pageStep;
    BOOL thumbClamped; // a thumb position from a scroll message is limited to the maximum
    LPCWSTR labelFormat;
    // The value the label shows when it is not the position itself (the aperture gain).
    double (*labelValue)();
};

// The row of a slider whose scroll bar and label stand at `y` of the dialog, in the shared
// columns and sizes.
inline constexpr SliderRow SliderRowAt(WORD templateId, int scrollBarId, int labelId, int y,
                                       LONG maximum, LONG pageStep, BOOL thumbClamped,
                                       LPCWSTR labelFormat, double (*labelValue)() = nullptr) {
    return {templateId,
            scrollBarId,
            SLIDER_SCROLLBAR_X,
            y,
            SLIDER_SCROLLBAR_WIDTH,
            SLIDER_SCROLLBAR_HEIGHT,
            labelId,
            SLIDER_LABEL_X,
            y,
            SLIDER_LABEL_WIDTH,
            SLIDER_LABEL_HEIGHT,
            maximum,
            pageStep,
            thumbClamped,
            labelFormat,
            labelValue};
}

// Per slider, one for the process: its row, and the controls and position that every opening of
// its dialog overwrites; not cleared when the dialog ends.
struct SliderControl {
    const SliderRow* row;
    HWND hScrollBar;
    HWND hLabel;
    LONG position;
};

// Creates the slider's scroll bar and label in `dialog`, at `initialPosition`.
void CreateSliderControl(HWND dialog, SliderControl& slider, LONG initialPosition);
// Updates the stored position for one horizontal scroll message (code and thumb position).
void StepSliderControl(SliderControl& slider, WORD scrollCode, WORD thumbPosition);
// Moves the thumb to the stored position, with redrawing.
void ShowSliderPosition(const SliderControl& slider);
// Shows the slider's value in its label with the slider's format.
void ShowSliderLabel(const SliderControl& slider);
