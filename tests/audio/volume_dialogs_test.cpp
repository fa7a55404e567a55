// The volume dialogs on the simulated phone: what each reads when it opens, what it shows, and
// the two bytes it sends with every scroll message, for the scroll codes, the range ends, a
// reading outside the range, an unread volume and no driver at all.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/audio/simulator_run.h"
#include "tests/support/script_lines.h"

namespace {

class VolumeDialogs : public audiotest::SimulatorRun {};

struct VolumeCase {
    const char* name;
    std::string script; // settings first, then the dialog's command and the user's actions
    std::vector<std::string> records;
};

TEST_F(VolumeDialogs, ReadOnOpeningAndSendTheirValueWithEveryScroll) {
    auto in = [](const char* hex) {
        return std::string("ioctl \"WAV1:\" 0x1d000e in=") + hex + " out=0 -> ok ret=-";
    };
    auto out = [](const char* hex) {
        return std::string("ioctl \"WAV1:\" 0x1d0013 in=") + hex + " out=0 -> ok ret=-";
    };
    const std::string openIn = "dialog open 105 \"Audio in volume control\"";
    const std::string openOut = "dialog open 106 \"Audio out volume control\"";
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
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const std::string readIn69 = "ioctl \"WAV1:\" 0x1d000f in=- out=2 -> ok ret=4500";
    const VolumeCase cases[] = {
        {"line right at 70 stays 70 and is sent again, and after each click the end of scrolling",
         "set audio.wave_in_volume 69\n" + test::Menu(IDM_WAVEIN_VOLUME) +
             "\nstate\narrow 161 right\narrow 161 right\n"
             "state\nclose\n",
         join({{openIn, readIn69},
               inShows("69", "69"),
               {in("4600"), in("4600"), in("4600"), in("4600")},
               inShows("70", "70"),
               {"dialog end 105 2"}})},
        {"page right from 65 gives 70; page left from 5 gives 0; line left at 0 still sends 0",
         "set audio.wave_in_volume 65\n" + test::Menu(IDM_WAVEIN_VOLUME) +
             "\ntrough 161 right\nscroll 161 thumbposition 5\n"
             "trough 161 left\narrow 161 left\nkey escape\n",
         {openIn, "ioctl \"WAV1:\" 0x1d000f in=- out=2 -> ok ret=4100", in("4600"), in("4600"),
          in("0500"), in("0000"), in("0000"), in("0000"), in("0000"), "dialog end 105 2"}},
        {"a drag sends the unchanged value for each tracking message, then the new one",
         test::Menu(IDM_WAVEIN_VOLUME) + "\ndrag 161 40 50\nstate\nkey enter\n",
         join({{openIn, "ioctl \"WAV1:\" 0x1d000f in=- out=2 -> ok ret=2300", in("2300"),
                in("2300"), in("3200"), in("3200")},
               inShows("50", "50"),
               {"dialog end 105 1"}})},
        {"a thumb position beyond the range is taken as it comes",
         test::Menu(IDM_WAVEIN_VOLUME) + "\nscroll 161 thumbposition 200\nstate\nclose\n",
         join({{openIn, "ioctl \"WAV1:\" 0x1d000f in=- out=2 -> ok ret=2300", in("c800")},
               inShows("70", "200"),
               {"dialog end 105 2"}})},
        {"a negative reading is shown as read and the first line step brings it into the range",
         "set audio.wave_in_volume -5\n" + test::Menu(IDM_WAVEIN_VOLUME) +
             "\nstate\nscroll 161 endscroll\n"
             "arrow 161 right\nstate\nclose\n",
         join({{openIn, "ioctl \"WAV1:\" 0x1d000f in=- out=2 -> ok ret=fbff"},
               inShows("0", "-5"),
               {in("fbff"), in("0000"), in("0000")},
               inShows("0", "0"),
               {"dialog end 105 2"}})},
        {"a volume that cannot be read opens at 0",
         "set audio.refuse_request 0x1d000f\n" + test::Menu(IDM_WAVEIN_VOLUME) +
             "\nstate\narrow 161 right\nclose\n",
         join({{openIn, "ioctl \"WAV1:\" 0x1d000f in=- out=2 -> fail ret=-"},
               inShows("0", "0"),
               {in("0100"), in("0100"), "dialog end 105 2"}})},
        {"without the driver the slider still moves and nothing is sent",
         "set audio.present 0\n" + test::Menu(IDM_WAVEIN_VOLUME) +
             "\narrow 161 right\nstate\nclose\n" + test::Menu(IDM_WAVEOUT_VOLUME) +
             "\n"
             "trough 162 right\nstate\nclose\n",
         join({{openIn},
               inShows("1", "1"),
               {"dialog end 105 2", openOut},
               outShows("10", "10"),
               {"dialog end 106 2"}})},
        {"each opening reads afresh",
         test::Menu(IDM_WAVEIN_VOLUME) + "\narrow 161 right\nclose\nset audio.wave_in_volume 12\n" +
             test::Menu(IDM_WAVEIN_VOLUME) +
             "\nstate\n"
             "close\n",
         join(
             {{openIn, "ioctl \"WAV1:\" 0x1d000f in=- out=2 -> ok ret=2300", in("2400"), in("2400"),
               "dialog end 105 2", openIn, "ioctl \"WAV1:\" 0x1d000f in=- out=2 -> ok ret=0c00"},
              inShows("12", "12"),
              {"dialog end 105 2"}})},
        {"out: opens with the driver's 64; page right from 120 gives 127, line right keeps it",
         test::Menu(IDM_WAVEOUT_VOLUME) +
             "\nstate\nscroll 162 thumbposition 120\ntrough 162 right\narrow 162 right\n"
             "state\nclose\n",
         join({{openOut, "ioctl \"WAV1:\" 0x1d0016 in=- out=2 -> ok ret=4000"},
               outShows("64", "64"),
               {out("7800"), out("7f00"), out("7f00"), out("7f00"), out("7f00")},
               outShows("127", "127"),
               {"dialog end 106 2"}})},
        {"out: a reading above the range is shown as read; line left brings it to 127",
         "set audio.wave_out_volume 200\n" + test::Menu(IDM_WAVEOUT_VOLUME) +
             "\nstate\narrow 162 left\nstate\nclose\n",
         join({{openOut, "ioctl \"WAV1:\" 0x1d0016 in=- out=2 -> ok ret=c800"},
               outShows("127", "200"),
               {out("7f00"), out("7f00")},
               outShows("127", "127"),
               {"dialog end 106 2"}})},
        {"out: page left from 5 gives 0, line left at 0 still sends 0, Enter ends it",
         "set audio.wave_out_volume 5\n" + test::Menu(IDM_WAVEOUT_VOLUME) +
             "\ntrough 162 left\narrow 162 left\nkey enter\n",
         {openOut, "ioctl \"WAV1:\" 0x1d0016 in=- out=2 -> ok ret=0500", out("0000"), out("0000"),
          out("0000"), out("0000"), "dialog end 106 1"}},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Play(c.script + "quit\n");
        EXPECT_EQ(Bodies({"ioctl", "dialog", "state control"}), c.records);
    }
}

} // namespace
