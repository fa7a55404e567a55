// The runtime sliders: the scroll-code rules for every slider of the system, and the label.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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
            << "slider " << c.slider->row->scrollBarId << " from " << c.from << " code " << c.code
            << " thumb " << c.thumb;
    }
}

constexpr LONG kLowest = std::numeric_limits<std::int32_t>::min();
constexpr LONG kHighest = std::numeric_limits<std::int32_t>::max();

// A position anywhere in the 32-bit range (the backlight level is the driver's word as it is)
// steps without overflow: toward the range it moves by its step, past an end it stops at that
// end. The undefined-behaviour sanitizer watches every sum.
struct EndCase {
    const char* name;
    LONG from;
    WORD code;
    LONG (*expected)(const SliderRow& row);
};

constexpr EndCase kEndCases[] = {
    {"line left from the lowest", kLowest, SB_LINELEFT, [](const SliderRow&) { return LONG{0}; }},
    {"page left from the lowest", kLowest, SB_PAGELEFT, [](const SliderRow&) { return LONG{0}; }},
    {"page left just above the lowest", kLowest + 3, SB_PAGELEFT,
     [](const SliderRow&) { return LONG{0}; }},
    {"line right from the lowest", kLowest, SB_LINERIGHT,
     [](const SliderRow&) { return kLowest + 1; }},
    {"page right from the lowest", kLowest, SB_PAGERIGHT,
     [](const SliderRow& row) { return kLowest + row.pageStep; }},
    {"line right from the highest", kHighest, SB_LINERIGHT,
     [](const SliderRow& row) { return row.maximum; }},
    {"page right from the highest", kHighest, SB_PAGERIGHT,
     [](const SliderRow& row) { return row.maximum; }},
    {"page right just below the highest", kHighest - 3, SB_PAGERIGHT,
     [](const SliderRow& row) { return row.maximum; }},
    {"line left from the highest", kHighest, SB_LINELEFT,
     [](const SliderRow&) { return kHighest - 1; }},
    {"page left from the highest", kHighest, SB_PAGELEFT,
     [](const SliderRow& row) { return kHighest - row.pageStep; }},
    {"thumb tracking at the lowest", kLowest, SB_THUMBTRACK,
     [](const SliderRow&) { return kLowest; }},
    {"end of scrolling at the highest", kHighest, SB_ENDSCROLL,
     [](const SliderRow&) { return kHighest; }},
};

SliderControl* const kEverySlider[] = {
    &g_brightnessTargetSlider, &g_stabilitySlider,  &g_backlightLevelSlider, &g_inputVolumeSlider,
    &g_outputVolumeSlider,     &g_saturationSlider, &g_apertureGainSlider,
};

TEST(SliderControl, StepsFromEitherEndOfThe32BitRangeWithoutOverflow) {
    for (SliderControl* slider : kEverySlider) {
        for (const EndCase& c : kEndCases) {
            slider->position = c.from;
            StepSliderControl(*slider, c.code, 0);
            EXPECT_EQ(slider->position, c.expected(*slider->row))
                << "slider " << slider->row->scrollBarId << ": " << c.name;
        }
    }
}

} // namespace
