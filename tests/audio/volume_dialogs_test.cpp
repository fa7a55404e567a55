// The volume dialogs on the simulated phone: what each reads when it opens, what it shows, and
// the two bytes it sends with every scroll message, for the scroll codes, the range ends, a
// reading outside the range, an unread volume and no driver at all.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/script_lines.h"
#include "tests/support/simulator_run.h"

namespace {

// Plays scripts on the simulator and compares the driver requests, dialog events and control
// states in its trace with lists written out by hand. A table gives a script and the records it
// should leave; small lambdas build the repeated request and control lines, and `join` strings
// such pieces into one list. The loop at the end plays the scripts one after another and compares
// the records in order, so a missing, extra or misplaced request fails the case. A volume travels
// as two bytes, low byte first, while the control lines show it in decimal.
class VolumeDialogs : public test::SimulatorRun {};

// `script` leaves out the closing "quit", which the loop adds. `records` needs only the kinds of
// record the loop selects, but must be complete for those, since whole vectors are compared.
struct VolumeCase {
    const char* name;
    std::string script; // settings first, then the dialog's command and the user's actions
    std::vector<std::string> records;
};

// A line step is 1 and a page step 10, and the result of a step is held to the range: page right
// from 65 would be 75 and gives 70, and from 120 on the output side 130 gives 127. A click also
// brings an end-of-scroll message that sends the value again, so one arrow or trough click leaves
// two requests. A bare thumb position has no such follow-up and leaves one.
TEST_F(VolumeDialogs, ReadOnOpeningAndSendTheirValueWithEveryScroll) {
    // `hex` is the value as it lies in memory: 70 is 0x0046 and reads "4600", 200 reads "c800",
    // and -5 is 0xfffb and reads "fbff".
    auto in = [](const char* hex) {
        return std::string("ioctl \"WAV1:\" 0x1d000e AUDIO_SET_WAVEIN_VOLUME in=") + hex +
               " out=0 -> ok ret=-";
    };
    auto out = [](const char* hex) {
        return std::string("ioctl \"WAV1:\" 0x1d0013 AUDIO_SET_WAVEOUT_VOLUME in=") + hex +
               " out=0 -> ok ret=-";
    };
    // The dialog's number comes back in its "dialog end" record, followed by how it was ended: 1
    // for Enter, 2 for Escape or "close".
    const std::string openIn = "dialog open 105 \"Audio in volume control\"";
    const std::string openOut = "dialog open 106 \"Audio out volume control\"";
    // Position and label are separate arguments because they can differ. The scroll bar holds its
    // position to its range while the label shows the value the dialog has: 200 appears as pos=70
    // with "200", and -5 as pos=0 with "-5".
    auto inShows = [](const char* pos, const char* label) {
        return std::vector<std::string>{
            std::string("state control 161 SCROLLBAR range=0..70 pos=") + pos,
            std::string("state control 177 STATIC \"") + label + "\""};
    };
    auto outShows = [](const char* pos, const char* label) {
        return std::vector<std::string>{
            std::string("state control 162 SCROLLBAR range=0..127 pos=") + pos,
            std::string("state control 178 STATIC \"") + label + "\""};
    };
    // Takes lists and not single strings because a "state" step yields two records at once. The
    // parts keep their order, which the comparison depends on.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const std::string readIn69 =
        "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=4500";
    // Three rows traced: the drag starts at 35 (0x23), sends it for two tracking messages, then
    // sends 50 (0x32) for the final position and again for the end of scrolling. With -5, the bare
    // end of scrolling moves nothing and sends "fbff"; line right then makes -4, which is held to
    // 0. With 200 on the output side, line left makes 199, which is held to 127.
    const VolumeCase cases[] = {
        {"line right at 70 stays 70 and is sent again, and after each click the end of scrolling",
         test::Script({"set audio.wave_in_volume 69", test::Menu(IDM_WAVEIN_VOLUME), "state",
                       test::Arrow(IDC_INPUT_VOLUME_SCROLLBAR, "right"),
                       test::Arrow(IDC_INPUT_VOLUME_SCROLLBAR, "right"), "state", "close"}),
         join({{openIn, readIn69},
               inShows("69", "69"),
               {in("4600"), in("4600"), in("4600"), in("4600")},
               inShows("70", "70"),
               {"dialog end 105 2"}})},
        {"page right from 65 gives 70; page left from 5 gives 0; line left at 0 still sends 0",
         test::Script({"set audio.wave_in_volume 65", test::Menu(IDM_WAVEIN_VOLUME),
                       test::Trough(IDC_INPUT_VOLUME_SCROLLBAR, "right"),
                       test::Scroll(IDC_INPUT_VOLUME_SCROLLBAR, "thumbposition", 5),
                       test::Trough(IDC_INPUT_VOLUME_SCROLLBAR, "left"),
                       test::Arrow(IDC_INPUT_VOLUME_SCROLLBAR, "left"), "key escape"}),
         {openIn, "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=4100",
          in("4600"), in("4600"), in("0500"), in("0000"), in("0000"), in("0000"), in("0000"),
          "dialog end 105 2"}},
        {"a drag sends the unchanged value for each tracking message, then the new one",
         test::Script({test::Menu(IDM_WAVEIN_VOLUME),
                       test::Drag(IDC_INPUT_VOLUME_SCROLLBAR, {40, 50}), "state", "key enter"}),
         join(
             {{openIn, "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=2300",
               in("2300"), in("2300"), in("3200"), in("3200")},
              inShows("50", "50"),
              {"dialog end 105 1"}})},
        {"a thumb position beyond the range is taken as it comes",
         test::Script({test::Menu(IDM_WAVEIN_VOLUME),
                       test::Scroll(IDC_INPUT_VOLUME_SCROLLBAR, "thumbposition", 200), "state",
                       "close"}),
         join(
             {{openIn, "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=2300",
               in("c800")},
              inShows("70", "200"),
              {"dialog end 105 2"}})},
        {"a negative reading is shown as read and the first line step brings it into the range",
         test::Script({"set audio.wave_in_volume -5", test::Menu(IDM_WAVEIN_VOLUME), "state",
                       test::Scroll(IDC_INPUT_VOLUME_SCROLLBAR, "endscroll"),
                       test::Arrow(IDC_INPUT_VOLUME_SCROLLBAR, "right"), "state", "close"}),
         join({{openIn,
                "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=fbff"},
               inShows("0", "-5"),
               {in("fbff"), in("0000"), in("0000")},
               inShows("0", "0"),
               {"dialog end 105 2"}})},
        {"a volume that cannot be read opens at 0",
         test::Script({"set audio.refuse_request 0x1d000f", test::Menu(IDM_WAVEIN_VOLUME), "state",
                       test::Arrow(IDC_INPUT_VOLUME_SCROLLBAR, "right"), "close"}),
         join(
             {{openIn, "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> fail ret=-"},
              inShows("0", "0"),
              {in("0100"), in("0100"), "dialog end 105 2"}})},
        {"without the driver the slider still moves and nothing is sent",
         test::Script({"set audio.present 0", test::Menu(IDM_WAVEIN_VOLUME),
                       test::Arrow(IDC_INPUT_VOLUME_SCROLLBAR, "right"), "state", "close",
                       test::Menu(IDM_WAVEOUT_VOLUME),
                       test::Trough(IDC_OUTPUT_VOLUME_SCROLLBAR, "right"), "state", "close"}),
         join({{openIn},
               inShows("1", "1"),
               {"dialog end 105 2", openOut},
               outShows("10", "10"),
               {"dialog end 106 2"}})},
        {"each opening reads afresh",
         test::Script({test::Menu(IDM_WAVEIN_VOLUME),
                       test::Arrow(IDC_INPUT_VOLUME_SCROLLBAR, "right"), "close",
                       "set audio.wave_in_volume 12", test::Menu(IDM_WAVEIN_VOLUME), "state",
                       "close"}),
         join(
             {{openIn, "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=2300",
               in("2400"), in("2400"), "dialog end 105 2", openIn,
               "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=0c00"},
              inShows("12", "12"),
              {"dialog end 105 2"}})},
        {"out: opens with the driver's 64; page right from 120 gives 127, line right keeps it",
         test::Script({test::Menu(IDM_WAVEOUT_VOLUME), "state",
                       test::Scroll(IDC_OUTPUT_VOLUME_SCROLLBAR, "thumbposition", 120),
                       test::Trough(IDC_OUTPUT_VOLUME_SCROLLBAR, "right"),
                       test::Arrow(IDC_OUTPUT_VOLUME_SCROLLBAR, "right"), "state", "close"}),
         join({{openOut,
                "ioctl \"WAV1:\" 0x1d0016 AUDIO_GET_WAVEOUT_VOLUME in=- out=2 -> ok ret=4000"},
               outShows("64", "64"),
               {out("7800"), out("7f00"), out("7f00"), out("7f00"), out("7f00")},
               outShows("127", "127"),
               {"dialog end 106 2"}})},
        {"out: a reading above the range is shown as read; line left brings it to 127",
         test::Script({"set audio.wave_out_volume 200", test::Menu(IDM_WAVEOUT_VOLUME), "state",
                       test::Arrow(IDC_OUTPUT_VOLUME_SCROLLBAR, "left"), "state", "close"}),
         join({{openOut,
                "ioctl \"WAV1:\" 0x1d0016 AUDIO_GET_WAVEOUT_VOLUME in=- out=2 -> ok ret=c800"},
               outShows("127", "200"),
               {out("7f00"), out("7f00")},
               outShows("127", "127"),
               {"dialog end 106 2"}})},
        {"out: page left from 5 gives 0, line left at 0 still sends 0, Enter ends it",
         test::Script({"set audio.wave_out_volume 5", test::Menu(IDM_WAVEOUT_VOLUME),
                       test::Trough(IDC_OUTPUT_VOLUME_SCROLLBAR, "left"),
                       test::Arrow(IDC_OUTPUT_VOLUME_SCROLLBAR, "left"), "key enter"}),
         {openOut, "ioctl \"WAV1:\" 0x1d0016 AUDIO_GET_WAVEOUT_VOLUME in=- out=2 -> ok ret=0500",
          out("0000"), out("0000"), out("0000"), out("0000"), "dialog end 106 1"}},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // "quit" is appended directly, so the script has to end its own last line.
        Play(c.script + "quit\n");
        // Without the driver, "nothing is sent" shows as the absence of "ioctl" records between a
        // dialog's opening and its end. A record of another kind, such as a failed open, is not
        // selected and does not disturb the comparison.
        EXPECT_EQ(Bodies({"ioctl", "dialog", "state control"}), c.records);
    }
}

} // namespace
