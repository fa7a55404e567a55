// What every dialog shares: centring, the runtime sliders with their value labels, and the
// check box helpers.
#pragma once

#include "platform/user.h"

// The runtime scroll bar and label; positions and sizes in pixels of the dialog's client area.
inline constexpr DWORD SLIDER_SCROLLBAR_STYLE = WS_VISIBLE | WS_CHILD | SBS_HORZ; // 0x50000000
inline constexpr DWORD SLIDER_LABEL_STYLE =
    WS_CHILD | SS_CENTER; // 0x40000001, shown after creation

// The sliders of the system, one row each.
enum SliderIndex {
    SLIDER_BRIGHTNESS_TARGET, // exposure dialog
    SLIDER_STABILITY,         // exposure dialog
    SLIDER_BACKLIGHT_LEVEL,
    SLIDER_INPUT_VOLUME,
    SLIDER_OUTPUT_VOLUME,
    SLIDER_SATURATION,
    SLIDER_APERTURE_GAIN, // sharpness dialog
    SLIDER_COUNT
};

struct SliderSpec {
    WORD templateId;
    int scrollBarId;
    int scrollBarX, scrollBarY, scrollBarWidth, scrollBarHeight;
    int labelId;
    int labelX, labelY, labelWidth, labelHeight;
    LONG maximum; // the range always begins at 0; the line step is 1
    LONG pageStep;
    BOOL thumbClamped; // a thumb position from a scroll message is limited to the maximum
    LPCWSTR labelFormat;
    // The value the label shows when it is not the position itself (the aperture gain).
    double (*labelValue)();
};

// Per slider, overwritten by every opening of its dialog; not cleared when the dialog ends.
struct SliderControl {
    HWND hScrollBar;
    HWND hLabel;
    LONG position;
};

extern const SliderSpec SliderSpecs[SLIDER_COUNT];
extern SliderControl Sliders[SLIDER_COUNT];

// First step of every dialog's initialisation.
void CenterDialog(HWND dialog);
// Commands 1 and 2 end a dialog with the command id as its result (true); any other id is
// left to the dialog (false).
BOOL EndDialogOnOkOrCancel(HWND dialog, WORD id);

// Creates the slider's scroll bar and label in `dialog`, at `initialPosition`.
void CreateSliderControl(HWND dialog, SliderIndex slider, LONG initialPosition);
// Updates the stored position for one horizontal scroll message (code and thumb position).
void StepSliderControl(SliderIndex slider, WORD scrollCode, WORD thumbPosition);
// Moves the thumb to the stored position, with redrawing.
void ShowSliderPosition(SliderIndex slider);
// Shows the slider's value in its label with the slider's format.
void ShowSliderLabel(SliderIndex slider);

// 0 clear, 1 checked; callers take any value other than 0 as checked.
UINT GetCheckBox(HWND dialog, int id);
void SetCheckBox(HWND dialog, int id, UINT state);
