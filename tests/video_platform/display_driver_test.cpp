// The display driver's escapes: widths, answers and the state they leave; the resizer scaling a
// known picture and signalling on the simulated clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/display_escape.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/memory_window.h"
#include "tests/support/platform_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using host::DisplayDriver;
using EscapeId = DisplayDriver::EscapeId;

// The result is what ExtEscape returned; the bytes are the whole output buffer after the call,
// outSize long even when the escape was refused, so a refusal can be checked against an untouched
// buffer.
struct Answer {
    int result;
    Bytes out;
};

// One escape as the program sends it: a device context of the whole screen around it. Output
// bytes start as 0xEE, so that untouched ones show.
Answer Send(int code, const Bytes& in, int outSize) {
    Bytes out(static_cast<std::size_t>(outSize), 0xEE);
    HDC screen = GetDC(nullptr);
    // An empty input or output goes down as a null pointer with size 0, since data() of an empty
    // vector may or may not be null.
    const int result =
        ExtEscape(screen, code, static_cast<int>(in.size()),
                  in.empty() ? nullptr : reinterpret_cast<LPCSTR>(in.data()), outSize,
                  outSize == 0 ? nullptr : reinterpret_cast<LPSTR>(out.data()));
    ReleaseDC(nullptr, screen);
    return {result, out};
}

// Lowest byte first, as the escapes' records hold their words: 0x00123456 becomes 56 34 12 00.
Bytes Word(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

DisplayDriver& Display() {
    return host::DeviceRegistry::Instance().Display();
}

// ASSERT_NE returns from the function it stands in, so this must stay void. An unknown name fails
// the test, but the caller still runs on after the call.
void Set(const char* name, std::int64_t value) {
    const host::Settings::Entry* entry = Display().GetSettings().Find(name);
    ASSERT_NE(entry, nullptr) << name;
    entry->set(value);
}

// Equal bytes settle it at once. Differing bytes may be mere padding between the members, so then
// the members decide. A member added to State has to be added here too, or two states that differ
// in it alone would compare equal.
bool operator==(const DisplayDriver::State& a, const DisplayDriver::State& b) {
    return std::memcmp(&a, &b, sizeof a) == 0 ||
           (a.transparency == b.transparency && a.blendRatio == b.blendRatio &&
            a.colorKey == b.colorKey && a.backlight == b.backlight &&
            a.backlightLevel == b.backlightLevel && a.vpss == b.vpss &&
            a.powerSource == b.powerSource && a.videoNotifications == b.videoNotifications);
}

class DisplayEscapes : public test::SimulatedPlatform {};

TEST_F(DisplayEscapes, CatalogueAnswersAndLeavesItsState) {
    // The steps form one session and their order matters: each get reads what the boot or an
    // earlier set left, such as the 7 that 100027 stores and the second 100028 reads.
    const struct {
        int code;
        Bytes in;
        int outSize;
        int result;
        Bytes out;
    } session[] = {
        {100026, {}, 4, 1, {0, 0, 0, 0}},          // transparency off at boot
        {100025, Word(1), 0, 1, {}},               //
        {100026, {}, 4, 1, {1, 0, 0, 0}},          //
        {100028, {}, 1, 1, {4}},                   // half and half at boot
        {100027, {7}, 0, 1, {}},                   // full OSD
        {100028, {}, 1, 1, {7}},                   //
        {100024, {}, 4, 1, {0x7f, 0x7f, 0x7f, 0}}, // the program's own start key
        {100023, Word(0x2C), 0, 1, {}},            //
        {100024, {}, 4, 1, {0x2c, 0, 0, 0}},       //
        {100013, {}, 4, 1, {80, 0, 0, 0}},         //
        {100012, Word(37), 0, 1, {}},              //
        {100013, {}, 4, 1, {37, 0, 0, 0}},         //
        {100018, Word(0), 0, 1, {}},               // backlight off
        {100019, Word(0), 0, 1, {}},               // VPSS off
        {100021, {}, 0, 1, {}},                    // DC supply
        {100022, {}, 0, 1, {}},                    //
        {100022, {}, 0, 1, {}},                    //
    };
    for (const auto& step : session) {
        const Answer answer = Send(step.code, step.in, step.outSize);
        EXPECT_EQ(answer.result, step.result) << step.code;
        EXPECT_EQ(answer.out, step.out) << step.code;
    }
    // What the session leaves: transparency 1, ratio 7, key 0x2C, backlight 0 at level 37, VPSS 0
    // and the power source at 1. The last 2 counts the two calls of 100022.
    const DisplayDriver::State expected{1, 7, 0x2C, 0, 37, 0, 1, 2};
    EXPECT_TRUE(Display().GetState() == expected);
    // Index 3 is the fourth step, the first read of the blend ratio. This holds as long as an
    // accepted escape leaves exactly one record and nothing is traced before the session.
    EXPECT_EQ(test::TraceBodies()[3],
              "escape 100028 DISPLAY_GET_BLEND_RATIO in=- out=1 -> 1 ret=04");
}

TEST_F(DisplayEscapes, WrongWidthsAreRefusedWithZeroAndTouchNothing) {
    const DisplayDriver::State before = Display().GetState();
    for (const auto& info : DisplayDriver::kCatalogue) {
        const int code = static_cast<int>(info.code);
        const int in = static_cast<int>(info.inputSize);
        const int out = static_cast<int>(info.outputSize);
        // For the resizer's init, which takes 24 bytes and gives 4, these are 25/4, 24/5 and 28/8.
        // One differing size is enough for a refusal.
        const std::pair<int, int> wrong[] = {{in + 1, out}, {in, out + 1}, {in + 4, out + 4}};
        for (auto [inSize, outSize] : wrong) {
            const Answer answer = Send(code, Bytes(static_cast<std::size_t>(inSize), 1), outSize);
            EXPECT_EQ(answer.result, 0) << code << " in=" << inSize << " out=" << outSize;
            EXPECT_EQ(answer.out, Bytes(static_cast<std::size_t>(outSize), 0xEE)) << code;
        }
        // Too short an input can only be tried where some input is expected; with in at 0 the size
        // would become -1 and wrap to a huge count.
        if (in > 0) {
            EXPECT_EQ(Send(code, Bytes(static_cast<std::size_t>(in - 1), 1), out).result, 0)
                << code;
        }
    }
    EXPECT_TRUE(Display().GetState() == before);
    // The loop sends the resizer's init too, so this shows that no wrong width opened a channel.
    EXPECT_FALSE(Display().Resizer().open);
    const auto bodies = test::TraceBodies();
    // The first catalogue entry with the first wrong pair gives these two records, the complaint
    // before the escape's own. The 25 input bytes are the 1s that Send was given, and ret=- stands
    // for no bytes returned.
    EXPECT_EQ(bodies[0], "display 4 wrong width in=25 out=4, expects in=24 out=4");
    EXPECT_EQ(bodies[1], "escape 4 DISPLAY_RESIZER_INIT "
                         "in=01010101010101010101010101010101010101010101010101 out=4 -> "
                         "0 ret=-");
}

TEST_F(DisplayEscapes, UnknownEscapesAnswerZero) {
    EXPECT_EQ(Send(100020, {}, 0).result, 0);
    EXPECT_EQ(Send(7, Word(1), 0).result, 0);
    // Their records keep the code alone: the driver has no name for it.
    const auto bodies = test::TraceBodies();
    // Two records for each of the two escapes. The count is asserted first because the lines below
    // index up to 3.
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[0], "display 100020 unknown escape");
    EXPECT_EQ(bodies[1], "escape 100020 in=- out=0 -> 0 ret=-");
    EXPECT_EQ(bodies[3], "escape 7 in=01000000 out=0 -> 0 ret=-");
}

TEST_F(DisplayEscapes, OddStateSetByTheBenchIsReadBackAsItIs) {
    // The values go in through the bench's settings, not the set escapes, and come back without
    // being clamped. The power source is answered as the escape's return value, with no output
    // bytes, so even 0 and -1 are readings there and not refusals.
    const struct {
        const char* setting;
        std::int64_t value;
        int code;
        int outSize;
        int result;
        Bytes out;
    } cases[] = {
        {"transparency", 5, 100026, 4, 1, {5, 0, 0, 0}},
        {"blend_ratio", 9, 100028, 1, 1, {9}},
        {"color_key", 0x00123456, 100024, 4, 1, {0x56, 0x34, 0x12, 0}},
        {"backlight_level", 250, 100013, 4, 1, {250, 0, 0, 0}},
        {"power_source", 0, 100021, 0, 0, {}},
        {"power_source", 2, 100021, 0, 2, {}},
        {"power_source", -1, 100021, 0, -1, {}},
        {"power_source", 1, 100021, 0, 1, {}},
    };
    for (const auto& c : cases) {
        Set(c.setting, c.value);
        const Answer answer = Send(c.code, {}, c.outSize);
        EXPECT_EQ(answer.result, c.result) << c.setting << " " << c.value;
        EXPECT_EQ(answer.out, c.out) << c.setting << " " << c.value;
    }
    // These two are read from the driver's state, as no escape in the table above gives them back.
    Set("backlight", 0);
    Set("vpss", 0);
    EXPECT_EQ(Display().GetState().backlight, 0u);
    EXPECT_EQ(Display().GetState().vpss, 0u);
}

TEST_F(DisplayEscapes, ASetResultIsAnsweredAndZeroOrBelowActsNot) {
    // A failed get leaves the caller's buffer as it was.
    Set("get_transparency_result", 0);
    // The result set to 0 is the only thing that makes this get fail: size and code are the ones
    // that succeed elsewhere.
    Answer answer = Send(100026, {}, 4);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.out, Bytes(4, 0xEE));
    // A failed set changes nothing.
    Set("set_blend_ratio_result", -3);
    // The negative value reaches the caller unchanged, and the ratio stays at its boot value of 4.
    EXPECT_EQ(Send(100027, {2}, 0).result, -3);
    EXPECT_EQ(Display().GetState().blendRatio, 4);
    // Above 0: carried out, answering that value.
    Set("set_blend_ratio_result", 17);
    // The answer and the action are separate: 17 is returned while the ratio sent, 2, is stored.
    EXPECT_EQ(Send(100027, {2}, 0).result, 17);
    EXPECT_EQ(Display().GetState().blendRatio, 2);
    // escape_result sets every answer at once, the power source's too.
    Set("escape_result", 0);
    EXPECT_EQ(Send(100021, {}, 0).result, 0);
    EXPECT_EQ(Send(100018, Word(1), 0).result, 0);
    Set("escape_result", 1);
    // The transparency get was set to answer 0 at the top of this test; it works again only
    // because escape_result replaced that value as well. The bytes are zero since transparency was
    // never switched on here.
    EXPECT_EQ(Send(100026, {}, 4).out, Bytes({0, 0, 0, 0}));
    // An armed answer is used once, before the set one.
    Display().ArmResult(EscapeId::GetColorKey, 0, 2);
    // Armed for two calls: the first two answer 0, and the third falls back to the 1 that
    // escape_result left.
    EXPECT_EQ(Send(100024, {}, 4).result, 0);
    EXPECT_EQ(Send(100024, {}, 4).result, 0);
    EXPECT_EQ(Send(100024, {}, 4).result, 1);
}

// ---- the resizer -----------------------------------------------------------------------------

class Resizer : public test::SimulatedPlatform {
protected:
    // Two bytes a pixel, 720 pixels a row; 1440 * 480 rows gives the 691200 bytes allocated for
    // the source.
    static constexpr std::uint32_t kSourcePitch = 1440;
    // Wider than any picture scaled here (640 or 1600 bytes a row), so each row has a tail that
    // must stay untouched.
    static constexpr std::uint32_t kDestinationPitch = 2048;

    void SetUp() override {
        test::SimulatedPlatform::SetUp();
        source_ = static_cast<std::uint8_t*>(host::MemoryWindow::Instance().Allocate(691200));
        destination_ = static_cast<std::uint8_t*>(
            host::MemoryWindow::Instance().Allocate(kDestinationPitch * 480));
        ASSERT_TRUE(source_ != nullptr && destination_ != nullptr);
        // Every pixel tells where it came from: Y the column's low bits, U the group's, V the row.
        for (std::uint32_t y = 0; y < 480; ++y) {
            for (std::uint32_t x = 0; x < 720; ++x) {
                // Two pixels share four bytes in the order U, Y, V, Y. Pixel 5 lies in the group
                // at byte 8, with its luma at byte 11. Values wrap at 256, so column 300 is stored
                // as 44.
                std::uint8_t* group = source_ + y * kSourcePitch + x / 2 * 4;
                group[x % 2 == 0 ? 1 : 3] = static_cast<std::uint8_t>(x);
                group[0] = static_cast<std::uint8_t>(x / 2);
                group[2] = static_cast<std::uint8_t>(y);
            }
        }
        std::memset(destination_, 0xEE, kDestinationPitch * 480);
        // An auto-reset event, not signalled at first: a wait that succeeds uses the signal up, so
        // a later wait needs a new completion.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    void TearDown() override {
        CloseHandle(event_);
        host::MemoryWindow::Instance().Free(source_);
        host::MemoryWindow::Instance().Free(destination_);
        test::SimulatedPlatform::TearDown();
    }

    // Six words, 24 bytes: source width and height, a word that must be 0, destination width and
    // height, and the event's handle in the last four bytes.
    Bytes InitRecord(std::uint32_t sw, std::uint32_t sh, std::uint32_t dw, std::uint32_t dh,
                     std::uint32_t zeroWord = 0) const {
        Bytes record;
        for (std::uint32_t word : {sw, sh, zeroWord, dw, dh, host::ToValue(event_)}) {
            const Bytes bytes = Word(word);
            record.insert(record.end(), bytes.begin(), bytes.end());
        }
        return record;
    }
    static Bytes Record(std::initializer_list<std::uint32_t> words) {
        Bytes record;
        for (std::uint32_t word : words) {
            const Bytes bytes = Word(word);
            record.insert(record.end(), bytes.begin(), bytes.end());
        }
        return record;
    }
    // A refused open fails the test through EXPECT_EQ but still returns, and the handle is then
    // whatever the buffer held.
    std::uint32_t Open(std::uint32_t dw = 320, std::uint32_t dh = 240) {
        const Answer answer = Send(4, InitRecord(720, 480, dw, dh), 4);
        EXPECT_EQ(answer.result, 1);
        std::uint32_t handle = 0;
        std::memcpy(&handle, answer.out.data(), 4);
        return handle;
    }
    // The record carries addresses in the memory window, not host pointers, each followed by its
    // pitch in bytes.
    int Start(std::uint32_t handle, std::uint32_t destinationPitch = kDestinationPitch) {
        return Send(5,
                    Record({handle, host::MemoryWindow::AddressOf(source_), kSourcePitch,
                            host::MemoryWindow::AddressOf(destination_), destinationPitch}),
                    0)
            .result;
    }
    // Closing takes the same five-word record as a start, but the four words after the handle must
    // be 0.
    int Close(std::uint32_t handle) { return Send(6, Record({handle, 0, 0, 0, 0}), 0).result; }

    std::uint8_t* source_ = nullptr;
    std::uint8_t* destination_ = nullptr;
    HANDLE event_ = nullptr;
};

TEST_F(Resizer, ScalesTheSourceIntoTheDestinationPitchAndNothingElse) {
    const std::uint32_t handle = Open();
    EXPECT_EQ(handle, DisplayDriver::kFirstResizerHandle);
    ASSERT_EQ(Start(handle), 1);
    // The source pixel under the centre of each destination pixel.
    auto sampled = [](std::uint32_t at, double ratio) {
        // With 720 to 320 the ratio is 2.25, so x 1 samples floor(3.375) = 3; with 480 to 240 it
        // is 2, so y 10 samples row 21.
        return static_cast<std::uint32_t>(std::floor((at + 0.5) * ratio));
    };
    // The pixels are read without waiting for the event, so this relies on the picture being
    // written by the time Start returns; only the signal comes later.
    for (std::uint32_t y = 0; y < 240; ++y) {
        const std::uint32_t sy = sampled(y, 2.0);
        for (std::uint32_t x = 0; x < 320; ++x) {
            const std::uint32_t sx = sampled(x, 2.25);
            const std::uint8_t* group = destination_ + y * kDestinationPitch + x / 2 * 4;
            ASSERT_EQ(group[x % 2 == 0 ? 1 : 3], static_cast<std::uint8_t>(sx)) << x << "," << y;
            ASSERT_EQ(group[2], static_cast<std::uint8_t>(sy)) << x << "," << y;
            // The pair's U comes from the even pixel's sample. Pixel 2 samples column 5, group 2,
            // while its neighbour 3 samples column 7, group 3, so checking U on odd pixels would
            // fail.
            if (x % 2 == 0) {
                ASSERT_EQ(group[0], static_cast<std::uint8_t>(sx / 2)) << x << "," << y;
            }
        }
        for (std::uint32_t b = 640; b < kDestinationPitch; ++b) {
            ASSERT_EQ(destination_[y * kDestinationPitch + b], 0xEE) << "past the row, y=" << y;
        }
    }
    EXPECT_EQ(destination_[240 * kDestinationPitch], 0xEE) << "below the picture";
    EXPECT_EQ(Close(handle), 1);
}

TEST_F(Resizer, UpscalesToo) {
    const std::uint32_t handle = Open(800, 480);
    ASSERT_EQ(Start(handle), 1);
    // 720 to 800: destination x samples floor((x + 0.5) * 0.9).
    EXPECT_EQ(destination_[1], 0);                        // x 0 -> 0
    // 799 / 2 * 4 + 3 is 1599, the last byte of the 1600-byte row; 719 wraps to 207.
    EXPECT_EQ(destination_[799 / 2 * 4 + 3], 719 & 0xFF); // x 799 -> 719
    EXPECT_EQ(destination_[479 * kDestinationPitch + 2], 479 & 0xFF);
    EXPECT_EQ(Close(handle), 1);
}

TEST_F(Resizer, CompletionIsSignalledAfterTheSetDelayOnTheClock) {
    Set("resizer_delay_ms", 25);
    const std::uint32_t handle = Open();
    const DWORD started = GetTickCount();
    ASSERT_EQ(Start(handle), 1);
    // A wait of 0 only polls and must not move the clock, or the 25 ms measured below would not
    // come out exactly.
    EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT);
    EXPECT_EQ(Start(handle), 0) << "busy until it has signalled";
    EXPECT_TRUE(Display().Resizer().busy);
    // The wait may last 60 ms but ends at the completion, so the simulated clock stands at 25 ms,
    // not 60.
    EXPECT_EQ(WaitForSingleObject(event_, 60), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - started, 25u);
    EXPECT_FALSE(Display().Resizer().busy);
    EXPECT_EQ(Display().Resizer().completions, 1u);

    Set("resizer_delay_ms", 100);
    ASSERT_EQ(Start(handle), 1);
    // The wait uses 60 of the 100 ms. The channel is closed with 40 to go, and the 200 ms wait
    // then runs well past the moment the signal would have come.
    EXPECT_EQ(WaitForSingleObject(event_, 60), WAIT_TIMEOUT);
    EXPECT_EQ(Close(handle), 1);
    EXPECT_EQ(WaitForSingleObject(event_, 200), WAIT_TIMEOUT)
        << "a closed channel does not signal its late completion";
    const auto bodies = test::TraceBodies();
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "display resizer 0x52530001 done"),
              bodies.end());
}

TEST_F(Resizer, BadRecordsAreRefused) {
    EXPECT_EQ(Send(4, InitRecord(720, 480, 320, 240, 1), 4).result, 0) << "format word";
    EXPECT_EQ(Send(4, InitRecord(721, 480, 320, 240), 4).result, 0) << "odd width";
    Bytes noEvent = InitRecord(720, 480, 320, 240);
    // The last of the six words, bytes 20 to 23, is the event's handle.
    std::fill(noEvent.begin() + 20, noEvent.end(), 0);
    EXPECT_EQ(Send(4, noEvent, 4).result, 0) << "no event";
    const std::uint32_t handle = Open();
    EXPECT_EQ(Send(4, InitRecord(720, 480, 320, 240), 4).result, 0) << "one resizer only";
    EXPECT_EQ(Start(handle + 1), 0) << "another handle";
    // A row of 320 pixels takes 640 bytes, so a pitch of 600 would make rows overlap.
    EXPECT_EQ(Start(handle, 600), 0) << "a pitch shorter than the row";
    EXPECT_EQ(Send(5,
                   Record({handle, 0x1000, kSourcePitch,
                           host::MemoryWindow::AddressOf(destination_), 2048}),
                   0)
                  .result,
              0)
        << "source outside the window";
    EXPECT_EQ(Send(6, Record({handle, 0, 0, 1, 0}), 0).result, 0) << "non-zero trailing words";
    EXPECT_EQ(Display().Resizer().starts, 0u);
    // The close with non-zero trailing words was refused and left the channel open, which is why
    // this one succeeds.
    EXPECT_EQ(Close(handle), 1);
    EXPECT_EQ(Close(handle), 0) << "closed already";
    // Handles count up per channel opened: the four refused inits before this used up no number.
    EXPECT_EQ(Open(), DisplayDriver::kFirstResizerHandle + 1) << "a new channel, a new handle";
}

} // namespace
