// The saturation and sharpness dialogs: the saturation byte shown as a percentage and sent back,
// and the aperture gain word, the slider position and the gain shown, over the whole position
// table; directly and through the dialogs with a camera connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/saturation_sharpness_dialogs.h"
#include "tests/camera/camera_scenario.h"
#include "tests/support/script_lines.h"

namespace {

using namespace cameratest;

// Position, word and gain of the sharpness slider's whole range.
struct GainRow {
    LONG position;
    // The low byte is 8 in every row. The high byte holds m in bits 8 to 10 and e in bits 11 to
    // 13.
    WORD word;
    // Each gain is 2^e * m / 8, hence a multiple of 0.125 that a double holds exactly. That is why
    // the tests can compare gains with EXPECT_EQ.
    double gain;
};

// A row's position is 4 * e + m. Position 13 has the word 5384, which is 0x1508: e 2 and m 5, so 4
// * 2 + 5 = 13 and the gain is 4 * 5 / 8 = 2.5. From position 8 on, m stays between 4 and 7, which
// leaves one word for each position; words with a smaller m and e above 0 fall on the same
// positions but are not in the table.
const GainRow kGainTable[] = {
    {0, 8, 0.0},        {1, 264, 0.125},   {2, 520, 0.25},    {3, 776, 0.375},   {4, 1032, 0.5},
    {5, 1288, 0.625},   {6, 1544, 0.75},   {7, 1800, 0.875},  {8, 3080, 1.0},    {9, 3336, 1.25},
    {10, 3592, 1.5},    {11, 3848, 1.75},  {12, 5128, 2.0},   {13, 5384, 2.5},   {14, 5640, 3.0},
    {15, 5896, 3.5},    {16, 7176, 4.0},   {17, 7432, 5.0},   {18, 7688, 6.0},   {19, 7944, 7.0},
    {20, 9224, 8.0},    {21, 9480, 10.0},  {22, 9736, 12.0},  {23, 9992, 14.0},  {24, 11272, 16.0},
    {25, 11528, 20.0},  {26, 11784, 24.0}, {27, 12040, 28.0}, {28, 13320, 32.0}, {29, 13576, 40.0},
    {30, 13832, 48.0},  {31, 14088, 56.0}, {32, 15368, 64.0}, {33, 15624, 80.0}, {34, 15880, 96.0},
    {35, 16136, 112.0},
};

std::string GainText(double gain) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", gain);
    return text;
}

TEST(ApertureGain, EveryPositionHasItsWordAndGainAndComesBack) {
    // CurrentApertureGain takes no argument and reports the gain of the latest conversion, in
    // either direction. It therefore has to be checked directly after the call it belongs to,
    // before the next conversion replaces it.
    for (const GainRow& row : kGainTable) {
        EXPECT_EQ(AperturePositionToWord(row.position), row.word) << row.position;
        EXPECT_EQ(CurrentApertureGain(), row.gain) << row.position;
        EXPECT_EQ(ApertureWordToPosition(row.word), row.position) << row.word;
        EXPECT_EQ(CurrentApertureGain(), row.gain) << row.word;
    }
}

TEST(ApertureGain, WordsReadFromTheCameraUseBitsEightToThirteenAlone) {
    // Position and gain are both worked out from the word's own e and m, so the gain may differ
    // from the table's for that position. 0x0B00 has e 1 and m 3: position 4 + 3 = 7 and gain 2 *
    // 3 / 8 = 0.75, where the table gives position 7 a gain of 0.875.
    const struct {
        WORD word;
        LONG position;
        double gain;
    } cases[] = {
        {0x1208, 10, 1.0}, // the Default word: e 2, m 2, which position 10 does not stand for
        {0x0800, 4, 0.0},  // e 1, m 0: gain 0 at position 4
        {0x0B00, 7, 0.75}, // e 1, m 3
        {0x3800, 28, 0.0}, // e 7, m 0
        {0x3FFF, 35, 112.0}, {0xFFFF, 35, 112.0},                   // bits 14 and 15 ignored
        {0xC7FF, 7, 0.875},  {0x0000, 0, 0.0},    {0x00FF, 0, 0.0}, // a low byte other than 8
        {0x4C00, 8, 1.0},                                           // bit 14 besides e 1, m 4
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApertureWordToPosition(c.word), c.position) << c.word;
        EXPECT_EQ(CurrentApertureGain(), c.gain) << c.word;
    }
}

TEST(ApertureGain, PositionsAboveTheRangeGiveTheHighestGain) {
    // Position 36 is the first beyond the table and would need e 8, which does not fit in three
    // bits; it gets the word of position 35 instead. 65535 is the largest position a scroll
    // message can carry in its 16 bits.
    for (const LONG position : {36L, 40L, 1000L, 65535L}) {
        EXPECT_EQ(AperturePositionToWord(position), 16136) << position;
        EXPECT_EQ(CurrentApertureGain(), 112.0) << position;
    }
}

class SaturationSharpness : public CameraScenario {};

std::string Saturation(std::uint32_t value) {
    return Set(kSetSaturation, 1, value);
}
std::string Gain(std::uint32_t word) {
    return Set(kSetApertureGain, 2, word);
}

// The flag is recorded as read but shown as 0 or 1, so a flag of 2 appears as 2 in the read and as
// 1 in the state. The caller gives the expected position as a plain number, so the conversion
// under test is not repeated here. The dialog is left open for the cases that follow.
test::ScenarioCase SaturationOpening(std::uint32_t value, std::uint32_t flag, int position) {
    return {"saturation " + std::to_string(value) + " read",
            {"set camera.saturation " + std::to_string(value),
             "set camera.auto_white_balance " + std::to_string(flag),
             test::Menu(IDM_CAMERA_SATURATION), "state"},
            Join({{"dialog open 111 \"Saturation\"", Get(kGetSaturation, 1, value),
                   Get(kGetAutoWhiteBalance, 4, flag)},
                  SaturationState(flag != 0 ? 1 : 0, position)})};
}

// The gain text is passed in and not looked up by position, because a word outside the table can
// show another gain: 0x1208 opens at position 10 with "1.000", while the table's gain there is
// 1.5.
test::ScenarioCase SharpnessOpening(std::uint32_t word, std::uint32_t flag, int position,
                                    const std::string& gain) {
    char name[48];
    std::snprintf(name, sizeof name, "gain word 0x%04x read", word);
    return {name,
            {"set camera.aperture_gain " + std::to_string(word),
             "set camera.aperture_correction " + std::to_string(flag),
             test::Menu(IDM_CAMERA_SHARPNESS), "state"},
            Join({{"dialog open 113 \"Sharpness\"", Get(kGetApertureGain, 2, word),
                   Get(kGetApertureCorrection, 4, flag)},
                  SharpnessState(flag != 0 ? 1 : 0, position, gain)})};
}

// Every opening must be followed by a close before the next one in the same script. The end record
// is the only one expected, so closing must send nothing to the camera.
const test::ScenarioCase kCloseSaturation = {"close", {"close"}, {"dialog end 111 2"}};
const test::ScenarioCase kCloseSharpness = {"close", {"close"}, {"dialog end 113 2"}};

TEST_F(SaturationSharpness, SaturationIsShownAsAPercentageAndSentBackAsAByte) {
    std::vector<test::ScenarioCase> cases;
    // The byte read, the position shown (128 is 100 %) and what the end-of-scroll message
    // then sends back without a move.
    const struct {
        std::uint32_t read;
        int position;
        std::uint32_t resent;
    } openings[] = {{128, 100, 128}, {127, 99, 126}, {255, 199, 254}, {254, 198, 253},
                    {129, 100, 128}, {1, 0, 0},      {0, 0, 0}};
    // Both conversions round down: the position is byte * 100 / 128 and the byte sent is position
    // * 128 / 100. Reading 127 gives 99.2, shown as 99, and 99 gives 126.72, sent as 126. A scroll
    // message without a move can thus lower the camera's value.
    for (const auto& o : openings) {
        cases.push_back(SaturationOpening(o.read, 1, o.position));
        cases.push_back({"end of scrolling resends",
                         {test::Scroll(IDC_SATURATION_SCROLLBAR, "endscroll")},
                         {Saturation(o.resent)}});
        cases.push_back(kCloseSaturation);
    }
    // This dialog stays open for all the moves below, which start from its position 100. The flag
    // of 2 must show as a checked box.
    cases.push_back(SaturationOpening(128, 2, 100));
    // The rows depend on their order, since each starts where the one before left the slider. Page
    // right from 195 would reach 205 and stops at 199; page left from 5 stops at 0; page right
    // from there gives 10, and 10 * 128 / 100 = 12.8 is sent as 12. Thumb tracking leaves the
    // slider at 10 despite its 150.
    const struct {
        std::string line;
        int position;
        std::uint32_t sent;
    } moves[] = {
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "lineright"), 101, 129},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbposition", 50), 50, 64},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbposition", 199), 199, 254},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbposition", 0), 0, 0},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbposition", 1), 1, 1},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbposition", 99), 99, 126},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbposition", 400), 199,
         254}, // clamped to the range
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbposition", 195), 195, 249},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "pageright"), 199, 254},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "lineright"), 199, 254},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbposition", 5), 5, 6},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "pageleft"), 0, 0},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "lineleft"), 0, 0},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "pageright"), 10, 12},
        {test::Scroll(IDC_SATURATION_SCROLLBAR, "thumbtrack", 150), 10, 12},
    };
    // Each message must cause exactly one request, even where the slider cannot move. The line
    // serves as both case name and script line, so a failure names the message.
    for (const auto& m : moves) {
        cases.push_back({m.line,
                         {m.line, "state"},
                         Join({{Saturation(m.sent)}, SaturationState(1, m.position)})});
    }
    // The slider is still at 10 from the last move, and toggling the box must neither move it nor
    // send a saturation request. The box writes 0 or 1, even though the camera's flag was read as
    // 2.
    cases.push_back(
        {"white balance off and on",
         {test::Click(IDC_AUTO_WHITE_BALANCE), "state", test::Click(IDC_AUTO_WHITE_BALANCE)},
         Join({{Set(kSetAutoWhiteBalance, 4, 0)},
               SaturationState(0, 10),
               {Set(kSetAutoWhiteBalance, 4, 1)}})});
    cases.push_back(kCloseSaturation);
    // The failed saturation read does not stop the second read. Both controls then show zero, and
    // no request is sent to write that zero to the camera.
    cases.push_back(
        {"failed reads",
         {"set camera.get_saturation_fails 1", "set camera.get_auto_white_balance_fails 1",
          test::Menu(IDM_CAMERA_SATURATION), "state", "close"},
         Join({{"dialog open 111 \"Saturation\"", FailedGet(kGetSaturation, 1),
                FailedGet(kGetAutoWhiteBalance, 4)},
               SaturationState(0, 0),
               {"dialog end 111 2"}})});
    const auto bodies = Check(kStartCamera, cases);
    // Check returns the records of the run, and this keeps the saturation writes. The last slider
    // position is 199, and 199 * 128 / 100 = 254.72 is cut to 254, so 255 must not appear even
    // after the opening that read 255.
    const auto sets = test::RecordsStartingWith(bodies, "ioctl \"CAM1:\" 0x220888 ");
    EXPECT_EQ(std::count(sets.begin(), sets.end(), Saturation(255)), 0) << "255 is never sent";
}

TEST_F(SaturationSharpness, SharpnessSendsTheWordOfEveryPositionAndShowsItsGain) {
    // The word 0x0008 opens the dialog at position 0, so the first row of the loop does not move
    // the slider and must still send its word. The flag of 0 keeps the box clear in each state
    // below.
    std::vector<test::ScenarioCase> cases = {SharpnessOpening(0x0008, 0, 0, "0.000")};
    for (const GainRow& row : kGainTable) {
        const std::string line = test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "thumbposition",
                                              static_cast<int>(row.position));
        cases.push_back(
            {line,
             {line, "state"},
             Join({{Gain(row.word)},
                   SharpnessState(0, static_cast<int>(row.position), GainText(row.gain))})});
    }
    cases.push_back(kCloseSharpness);
    Check(kStartCamera, cases);
}

TEST_F(SaturationSharpness, SharpnessOpensAtThePositionOfEveryWordOfTheTable) {
    std::vector<test::ScenarioCase> cases;
    // Each word gets its own opening, because the camera's word is turned into a position only
    // then. This checks the reading direction through the dialog, as the previous test does for
    // the sending direction.
    for (const GainRow& row : kGainTable) {
        cases.push_back(
            SharpnessOpening(row.word, 1, static_cast<int>(row.position), GainText(row.gain)));
        cases.push_back(kCloseSharpness);
    }
    Check(kStartCamera, cases);
}

// Default sends 4616 (0x1208) and puts the slider at 10 with a gain of 1.000, but steps use the
// table's words. One step right thus jumps to 11 and 1.750, and one step left goes to 9 and 1.250,
// a higher gain than before the step. An arrow click sends twice, once for the step and once for
// the end of scrolling, while a single scroll message sends once.
TEST_F(SaturationSharpness, SharpnessDefaultStepsAndOddWords) {
    // The cases up to the first close share one dialog, so each starts from the slider position
    // left before it: the page steps go 9, 10, 11, 10. Later openings show that an end-of-scroll
    // message alone can change the gain. 0x4B33 has e 1 and m 3, read as position 7 with 0.750;
    // the message then sends that position's own word, 1800, whose gain is 0.875. The failed reads
    // come last, as their settings would spoil any later opening.
    Check(
        kStartCamera,
        {
            SharpnessOpening(0x0208, 2, 2, "0.250"),
            {"Default",
             {test::Click(IDC_APERTURE_DEFAULT), "state"},
             Join({{Gain(4616)}, SharpnessState(1, 10, "1.000")})},
            {"one step right from Default",
             {test::Arrow(IDC_APERTURE_GAIN_SCROLLBAR, "right"), "state"},
             Join({{Gain(3848), Gain(3848)}, SharpnessState(1, 11, "1.750")})},
            {"Default, then one step left",
             {test::Click(IDC_APERTURE_DEFAULT),
              test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "lineleft"), "state"},
             Join({{Gain(4616), Gain(3336)}, SharpnessState(1, 9, "1.250")})},
            {"page steps move by 1",
             {test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "pageright"),
              test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "pageright"),
              test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "pageleft")},
             {Gain(3592), Gain(3848), Gain(3592)}},
            {"tracking and end-of-scroll resend",
             {test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "thumbtrack", 30),
              test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "endscroll")},
             {Gain(3592), Gain(3592)}},
            {"line left at 0 and right at 35",
             {test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "thumbposition", 0),
              test::Arrow(IDC_APERTURE_GAIN_SCROLLBAR, "left"),
              test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "thumbposition", 35),
              test::Arrow(IDC_APERTURE_GAIN_SCROLLBAR, "right")},
             {Gain(8), Gain(8), Gain(8), Gain(16136), Gain(16136), Gain(16136)}},
            // The bench's scroll message may carry any thumb position; the slider keeps it,
            // and the word stays a valid one: the highest gain.
            {"thumb positions beyond the range",
             {test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "thumbposition", 36), "state",
              test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "thumbposition", 65535), "state"},
             Join({{Gain(16136)},
                   SharpnessState(1, 35, "112.000"),
                   {Gain(16136)},
                   SharpnessState(1, 35, "112.000")})},
            {"correction off and on",
             {test::Click(IDC_APERTURE_CORRECTION), test::Click(IDC_APERTURE_CORRECTION)},
             {Set(kSetApertureCorrection, 4, 0), Set(kSetApertureCorrection, 4, 1)}},
            kCloseSharpness,
            // The Default word stands for position 10, whose own word is 3592.
            SharpnessOpening(0x1208, 0, 10, "1.000"),
            {"end of scrolling sends position 10's word",
             {test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "endscroll"), "state"},
             Join({{Gain(3592)}, SharpnessState(0, 10, "1.500")})},
            kCloseSharpness,
            // Stray bits are ignored on reading and never written.
            SharpnessOpening(0xC7FF, 0, 7, "0.875"),
            {"the next word is clean",
             {test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "lineright")},
             {Gain(3080)}},
            kCloseSharpness,
            SharpnessOpening(0x4B33, 0, 7, "0.750"),
            {"end of scrolling sends position 7's word",
             {test::Scroll(IDC_APERTURE_GAIN_SCROLLBAR, "endscroll")},
             {Gain(1800)}},
            kCloseSharpness,
            {"failed reads",
             {"set camera.get_aperture_gain_fails 1", "set camera.get_aperture_correction_fails 1",
              test::Menu(IDM_CAMERA_SHARPNESS), "state", "close"},
             Join({{"dialog open 113 \"Sharpness\"", FailedGet(kGetApertureGain, 2),
                    FailedGet(kGetApertureCorrection, 4)},
                   SharpnessState(0, 0, "0.000"),
                   {"dialog end 113 2"}})},
        });
}

} // namespace
