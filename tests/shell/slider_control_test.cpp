// The runtime sliders: the scroll-code rules for every slider of the system, and the label.
#include <gtest/gtest.h>

#include <string>

#include "shell/dialog_conventions.h"

namespace {

struct StepCase {
    SliderIndex slider;
    LONG from;
    WORD code;
    WORD thumb;
    LONG expected;
};

// Line steps are 1 for every slider; page steps, maxima and thumb clamping are per slider.
constexpr StepCase kStepCases[] = {
    {SLIDER_BRIGHTNESS_TARGET, 0, SB_LINELEFT, 0, 0},
    {SLIDER_BRIGHTNESS_TARGET, 200, SB_LINERIGHT, 0, 200},
    {SLIDER_BRIGHTNESS_TARGET, 195, SB_PAGERIGHT, 0, 200},
    {SLIDER_BRIGHTNESS_TARGET, 15, SB_PAGELEFT, 0, 5},
    {SLIDER_BRIGHTNESS_TARGET, 3, SB_THUMBPOSITION, 250, 200},
    {SLIDER_STABILITY, 10, SB_PAGERIGHT, 0, 11},
    {SLIDER_STABILITY, 10, SB_PAGELEFT, 0, 9},
    {SLIDER_STABILITY, 5, SB_THUMBPOSITION, 150, 31},
    {SLIDER_STABILITY, 31, SB_LINERIGHT, 0, 31},
    {SLIDER_BACKLIGHT_LEVEL, 5, SB_PAGELEFT, 0, 0},
    {SLIDER_BACKLIGHT_LEVEL, 95, SB_PAGERIGHT, 0, 100},
    {SLIDER_BACKLIGHT_LEVEL, 5, SB_THUMBPOSITION, 150, 150}, // not clamped
    {SLIDER_INPUT_VOLUME, 65, SB_PAGERIGHT, 0, 70},
    {SLIDER_INPUT_VOLUME, 70, SB_LINERIGHT, 0, 70},
    {SLIDER_INPUT_VOLUME, 0, SB_THUMBPOSITION, 65535, 65535}, // the unsigned high word as it comes
    {SLIDER_OUTPUT_VOLUME, 120, SB_PAGERIGHT, 0, 127},
    {SLIDER_OUTPUT_VOLUME, 1, SB_LINELEFT, 0, 0},
    {SLIDER_OUTPUT_VOLUME, 1, SB_THUMBPOSITION, 200, 200},
    {SLIDER_SATURATION, 195, SB_PAGERIGHT, 0, 199},
    {SLIDER_SATURATION, 10, SB_THUMBPOSITION, 300, 199},
    {SLIDER_SATURATION, 9, SB_PAGELEFT, 0, 0},
    {SLIDER_APERTURE_GAIN, 10, SB_PAGERIGHT, 0, 11},
    {SLIDER_APERTURE_GAIN, 10, SB_PAGELEFT, 0, 9},
    {SLIDER_APERTURE_GAIN, 0, SB_THUMBPOSITION, 50, 50}, // not clamped
    // Thumb tracking, the two ends and the end of scrolling leave the position as it is.
    {SLIDER_BRIGHTNESS_TARGET, 42, SB_THUMBTRACK, 99, 42},
    {SLIDER_STABILITY, 7, SB_LEFT, 0, 7},
    {SLIDER_BACKLIGHT_LEVEL, 7, SB_RIGHT, 0, 7},
    {SLIDER_SATURATION, 7, SB_ENDSCROLL, 0, 7},
    {SLIDER_APERTURE_GAIN, 7, 9, 0, 7},
};

TEST(SliderControl, EveryScrollCodeFollowsItsSlidersRules) {
    for (const StepCase& c : kStepCases) {
        Sliders[c.slider].position = c.from;
        StepSliderControl(c.slider, c.code, c.thumb);
        EXPECT_EQ(Sliders[c.slider].position, c.expected)
            << "slider " << c.slider << " from " << c.from << " code " << c.code << " thumb "
            << c.thumb;
    }
}

} // namespace
