// The runtime sliders: the scroll-code rules for every slider of the system, and the label.
#include <gtest/gtest.h>

#include <string>

#include "audio/volume_dialogs.h"
#include "camera/exposure_dialog.h"
#include "camera/saturation_sharpness_dialogs.h"
#include "common/slider_control.h"
#include "display/power_controls.h"

namespace {

struct StepCase {
    SliderControl* slider;
    LONG from;
    WORD code;
    WORD thumb;
    LONG expected;
};

// Line steps are 1 for every slider; page steps, maxima and thumb clamping are per slider.
const StepCase kStepCases[] = {
    {&g_brightnessTargetSlider, 0, SB_LINELEFT, 0, 0},
    {&g_brightnessTargetSlider, 200, SB_LINERIGHT, 0, 200},
    {&g_brightnessTargetSlider, 195, SB_PAGERIGHT, 0, 200},
    {&g_brightnessTargetSlider, 15, SB_PAGELEFT, 0, 5},
    {&g_brightnessTargetSlider, 3, SB_THUMBPOSITION, 250, 200},
    {&g_stabilitySlider, 10, SB_PAGERIGHT, 0, 11},
    {&g_stabilitySlider, 10, SB_PAGELEFT, 0, 9},
    {&g_stabilitySlider, 5, SB_THUMBPOSITION, 150, 31},
    {&g_stabilitySlider, 31, SB_LINERIGHT, 0, 31},
    {&g_backlightLevelSlider, 5, SB_PAGELEFT, 0, 0},
    {&g_backlightLevelSlider, 95, SB_PAGERIGHT, 0, 100},
    {&g_backlightLevelSlider, 5, SB_THUMBPOSITION, 150, 150}, // not clamped
    {&g_inputVolumeSlider, 65, SB_PAGERIGHT, 0, 70},
    {&g_inputVolumeSlider, 70, SB_LINERIGHT, 0, 70},
    {&g_inputVolumeSlider, 0, SB_THUMBPOSITION, 65535, 65535}, // the unsigned high word as it comes
    {&g_outputVolumeSlider, 120, SB_PAGERIGHT, 0, 127},
    {&g_outputVolumeSlider, 1, SB_LINELEFT, 0, 0},
    {&g_outputVolumeSlider, 1, SB_THUMBPOSITION, 200, 200},
    {&g_saturationSlider, 195, SB_PAGERIGHT, 0, 199},
    {&g_saturationSlider, 10, SB_THUMBPOSITION, 300, 199},
    {&g_saturationSlider, 9, SB_PAGELEFT, 0, 0},
    {&g_apertureGainSlider, 10, SB_PAGERIGHT, 0, 11},
    {&g_apertureGainSlider, 10, SB_PAGELEFT, 0, 9},
    {&g_apertureGainSlider, 0, SB_THUMBPOSITION, 50, 50}, // not clamped
    // Thumb tracking, the two ends and the end of scrolling leave the position as it is.
    {&g_brightnessTargetSlider, 42, SB_THUMBTRACK, 99, 42},
    {&g_stabilitySlider, 7, SB_LEFT, 0, 7},
    {&g_backlightLevelSlider, 7, SB_RIGHT, 0, 7},
    {&g_saturationSlider, 7, SB_ENDSCROLL, 0, 7},
    {&g_apertureGainSlider, 7, 9, 0, 7},
};

TEST(SliderControl, EveryScrollCodeFollowsItsSlidersRules) {
    for (const StepCase& c : kStepCases) {
        c.slider->position = c.from;
        StepSliderControl(*c.slider, c.code, c.thumb);
        EXPECT_EQ(c.slider->position, c.expected)
            << "slider " << c.slider->spec->scrollBarId << " from " << c.from << " code " << c.code
            << " thumb " << c.thumb;
    }
}

} // namespace
