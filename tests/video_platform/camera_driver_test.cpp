// The camera driver "CAM1:": request widths, the set-up, frame pacing on the simulated clock,
// the frame descriptor, the buffer pool and its rules, failures and the test pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/host/memory_window.h"
#include "tests/support/platform_fixture.h"
#include "tests/video_platform/camera_support.h"

namespace {

using namespace cameratest;
using host::CameraDriver;
using host::TestPattern;

// A name the driver does not know fails the test here, but ASSERT leaves only this helper: the
// calling test goes on with the setting unchanged.
void Set(const char* name, std::int64_t value) {
    const host::Settings::Entry* entry = Camera().GetSettings().Find(name);
    ASSERT_NE(entry, nullptr) << name;
    entry->set(value);
}

// The shared state is one event, which the driver signals for each frame, and one open device.
// Tests start the capture themselves, so settings such as the rate or the number of buffers can be
// changed first.
class CameraTest : public test::SimulatedPlatform {
protected:
    void SetUp() override {
        test::SimulatedPlatform::SetUp();
        // Auto-reset and not signalled at first: each successful wait uses up the signal, and
        // several frames that arrive before a wait leave just one signal. Tests that sleep
        // therefore cannot count frames by counting waits.
        frameReady_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        device_ = OpenCamera();
        ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        // A test that closes the device itself must set device_ back to INVALID_HANDLE_VALUE, or
        // the handle would be closed twice.
        if (device_ != INVALID_HANDLE_VALUE) {
            CloseHandle(device_);
        }
        // The event goes after the device: closing the last device handle ends the capture, so no
        // frame is left to signal a closed event.
        CloseHandle(frameReady_);
        test::SimulatedPlatform::TearDown();
    }

    // Waits for the next frame-ready signal and fetches the frame.
    Descriptor NextFrame() {
        // EXPECT and not ASSERT, because the method returns a value. After a timeout the fetch is
        // still made, and the caller sees a descriptor with address 0 if no frame is ready.
        EXPECT_EQ(WaitForSingleObject(frameReady_, 5000), WAIT_OBJECT_0);
        return GetFrame(device_);
    }

    HANDLE frameReady_ = nullptr;
    HANDLE device_ = INVALID_HANDLE_VALUE;
};

TEST_F(CameraTest, ConnectionRequestsTakeExactlyTheirWidths) {
    const struct {
        DWORD code;
        std::size_t in;
        std::size_t out;
    } requests[] = {
        {0x220850, 324, 4}, // CAMERA_INIT
        {0x220848, 0, 4},   // CAMERA_QUERY
        {0x220840, 324, 4}, // CAMERA_START
        {0x22084C, 0, 36},  // CAMERA_GET_FRAME
        {0x22085C, 36, 0},  // CAMERA_RELEASE_FRAME
        {0x220844, 0, 4},   // CAMERA_STOP
        {0x220854, 4, 4},   // CAMERA_DEINIT
    };
    // Compares the driver's own table with the one above, so a connection request added to the
    // driver fails here until its widths are listed.
    for (const CameraDriver::Request& row : CameraDriver::Requests()) {
        if (row.code < CameraDriver::kGetFrameRate) { // the image controls have their own tests
            EXPECT_TRUE(std::any_of(std::begin(requests), std::end(requests),
                                    [&](const auto& r) { return r.code == row.code; }))
                << row.name << " is not tested here";
        }
    }
    const Bytes setup = SetupRecord(frameReady_);
    for (const auto& r : requests) {
        // Input one byte too wide, output one byte too wide, and input too narrow. Where no input
        // is expected, 0 - 1 would wrap round, so 4 bytes are sent instead: CAMERA_QUERY is tried
        // with (1, 4), (0, 5) and (4, 4).
        const std::pair<std::size_t, std::size_t> wrong[] = {
            {r.in + 1, r.out}, {r.in, r.out + 1}, {r.in == 0 ? 4 : r.in - 1, r.out}};
        for (auto [in, out] : wrong) {
            // The wide requests get a real set-up record, cut or padded with zeros to the wrong
            // width, so that the width is the reason for the refusal and not an empty record.
            Bytes input = r.in == 324 ? setup : Bytes(r.in, 0);
            input.resize(in, 0);
            EXPECT_FALSE(Request(device_, r.code, input, out, nullptr))
                << std::hex << r.code << std::dec << " in=" << in << " out=" << out;
        }
        EXPECT_FALSE(Camera().Stats().initialised) << "a refused request does nothing";
    }
    const auto bodies = test::TraceBodies();
    // Entries 1 and 2 belong to the first wrong pair, CAMERA_INIT with 325 bytes: the driver gives
    // its reason first, then the call is recorded with its result.
    EXPECT_EQ(bodies[1], "camera 0x220850 wrong width in=325 out=4, expects in=324 out=4");
    // 42 is the length of the expected text; the rest of the input bytes is left out of the
    // comparison.
    EXPECT_EQ(bodies[2].substr(0, 42), "ioctl \"CAM1:\" 0x220850 CAMERA_INIT in=0000");
    EXPECT_NE(bodies[2].find("-> fail ret=-"), std::string::npos);
    // Unknown codes are refused too.
    EXPECT_FALSE(Request(device_, 0x220858, {}, 0, nullptr));
    EXPECT_EQ(test::TraceBodies().end()[-2], "camera 0x220858 unknown request");
    EXPECT_EQ(test::TraceBodies().back(), "ioctl \"CAM1:\" 0x220858 in=- out=0 -> fail ret=-")
        << "a code the driver does not know keeps its number alone";
}

TEST_F(CameraTest, SetUpAnswersAndKeepsTheRecord) {
    const Bytes setup = SetupRecord(frameReady_);
    Bytes out;
    ASSERT_TRUE(Request(device_, CameraDriver::kInit, setup, 4, &out));
    EXPECT_EQ(WordAt(out.data(), 0), 3u) << "the number of buffers";
    ASSERT_TRUE(Request(device_, CameraDriver::kQuery, {}, 4, &out));
    EXPECT_EQ(WordAt(out.data(), 0), 30u) << "the frame rate";
    ASSERT_TRUE(Request(device_, CameraDriver::kStart, setup, 4, &out));
    EXPECT_EQ(WordAt(out.data(), 0), 30u);
    const auto kept = Camera().SetupRecord();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(std::equal(kept->begin(), kept->end(), setup.begin()));
    // Neither step may be repeated: a second init is refused while the first one stands, and a
    // second start while frames are being captured.
    EXPECT_FALSE(Request(device_, CameraDriver::kInit, setup, 4, nullptr)) << "initialised";
    EXPECT_FALSE(Request(device_, CameraDriver::kStart, setup, 4, nullptr)) << "capturing";
    // At 30 frames a second, 100 ms hold the frames of 33, 66 and 100 ms. Nobody fetches them, yet
    // the answer to the stop counts all three.
    Sleep(100);
    ASSERT_TRUE(Request(device_, CameraDriver::kStop, {}, 4, &out));
    EXPECT_EQ(WordAt(out.data(), 0), 3u) << "frames captured";
    // The four input bytes of the deinit name the event given at the set-up. This makes the value
    // 0x42, which must differ from the handle in frameReady_ for the refusal to mean anything.
    Bytes otherEvent(4, 0);
    otherEvent[0] = 0x42;
    EXPECT_FALSE(Request(device_, CameraDriver::kDeinit, otherEvent, 4, nullptr));
    StopCapture(device_, frameReady_);
    EXPECT_FALSE(Camera().Stats().initialised);
    EXPECT_FALSE(Camera().SetupRecord().has_value());
}

TEST_F(CameraTest, InitWithoutAnEventIsRefused) {
    Bytes setup = SetupRecord(nullptr);
    EXPECT_FALSE(Request(device_, CameraDriver::kInit, setup, 4, nullptr));
    // This record has a valid event, so the refusal comes from the missing init: the failed one
    // above left nothing behind that a start or a get could use.
    EXPECT_FALSE(Request(device_, CameraDriver::kStart, SetupRecord(frameReady_), 4, nullptr))
        << "no start before an init";
    EXPECT_FALSE(Request(device_, CameraDriver::kGetFrame, {}, 36, nullptr));
}

TEST_F(CameraTest, FramesArriveExactlyAtTheFrameRateOnTheClock) {
    // 1000 ms do not divide evenly by 30, 7 or 60. Adding up a rounded interval would drift: seven
    // times 142 ms is 994, while the check below wants exactly 1000.
    for (std::uint32_t rate : {30u, 20u, 7u, 60u}) {
        Set("frame_rate", rate);
        ASSERT_TRUE(StartCapture(device_, frameReady_));
        const DWORD started = GetTickCount();
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i < rate; ++i) {
            const Descriptor frame = NextFrame();
            ASSERT_NE(WordAt(frame.data(), 0), 0u) << rate << " fps, frame " << i;
            EXPECT_GT(WordAt(frame.data(), 8), previous);
            previous = WordAt(frame.data(), 8);
            ASSERT_TRUE(ReleaseFrame(device_, frame));
        }
        EXPECT_EQ(GetTickCount() - started, 1000u) << rate << " frames take one second";
        // One millisecond less than the rounded-down interval, for example 32 ms at 30 frames a
        // second and 141 ms at 7, so the wait ends just before the next frame is due.
        EXPECT_EQ(WaitForSingleObject(frameReady_, 1000 / rate - 1), WAIT_TIMEOUT)
            << "and no frame comes early";
        EXPECT_EQ(Camera().Stats().signals, rate);
        StopCapture(device_, frameReady_);
        EXPECT_EQ(WaitForSingleObject(frameReady_, 1000), WAIT_TIMEOUT) << "stopped";
        // The signal count would otherwise run on into the next rate and no longer equal it.
        host::DeviceRegistry::Instance().ResetAll(); // counts from zero for the next rate
    }
}

TEST_F(CameraTest, FrameRateChangesTakeEffectFromNow) {
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    Sleep(100); // frames at 33, 66, 100
    Set("frame_rate", 10);
    const DWORD changed = GetTickCount();
    // Three frames came during the sleep but left one signal, so this wait returns at once and the
    // next one really waits for a frame at the new rate.
    EXPECT_EQ(WaitForSingleObject(frameReady_, INFINITE), WAIT_OBJECT_0); // frame of t=100
    EXPECT_EQ(WaitForSingleObject(frameReady_, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - changed, 100u);
    Set("frame_rate", 0);
    EXPECT_EQ(WaitForSingleObject(frameReady_, 2000), WAIT_TIMEOUT) << "0 stops the sensor";
    // Slower than a frame a second: paced by the interval instead.
    Set("frame_interval_ms", 1033);
    const DWORD slow = GetTickCount();
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(WaitForSingleObject(frameReady_, 1100), WAIT_OBJECT_0);
    }
    EXPECT_EQ(GetTickCount() - slow, 30990u);
}

TEST_F(CameraTest, DescriptorCarriesTheFrameInTheWindowAndItsCount) {
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    const Descriptor frame = NextFrame();
    const std::uint32_t address = WordAt(frame.data(), CameraDriver::kDescriptorAddress);
    // 720 pixels of two bytes make a row of 1440 bytes, and 480 rows make 691200. The whole range
    // must be live, not just its first byte.
    EXPECT_TRUE(host::MemoryWindow::Instance().ContainsLive(address, 691200));
    EXPECT_EQ(WordAt(frame.data(), CameraDriver::kDescriptorBuffer), 0u);
    EXPECT_EQ(WordAt(frame.data(), CameraDriver::kDescriptorFrame), 1u);
    EXPECT_EQ(WordAt(frame.data(), CameraDriver::kDescriptorTime), 33u);
    EXPECT_EQ(WordAt(frame.data(), CameraDriver::kDescriptorWidth), 720u);
    EXPECT_EQ(WordAt(frame.data(), CameraDriver::kDescriptorHeight), 480u);
    EXPECT_EQ(WordAt(frame.data(), CameraDriver::kDescriptorPitch), 1440u);
    EXPECT_EQ(std::memcmp(frame.data() + CameraDriver::kDescriptorFourCC, "UYVY", 4), 0);
    EXPECT_EQ(WordAt(frame.data(), CameraDriver::kDescriptorBytes), 691200u);
    // Without a ready frame the descriptor has address 0 and the count so far.
    const Descriptor none = GetFrame(device_);
    EXPECT_EQ(WordAt(none.data(), 0), 0u);
    EXPECT_EQ(WordAt(none.data(), 8), 1u);
    EXPECT_TRUE(ReleaseFrame(device_, none)) << "giving back a descriptor without a frame";
    EXPECT_TRUE(ReleaseFrame(device_, frame));
    EXPECT_FALSE(ReleaseFrame(device_, frame)) << "released already";
}

TEST_F(CameraTest, AHeldBufferIsNeverOverwrittenAndALateReaderGetsTheNewestFrame) {
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    const Descriptor held = NextFrame();
    // Copied before the clock moves on, so that any later write into the held buffer shows up as a
    // difference.
    const std::vector<std::uint8_t> copy(FrameOf(held), FrameOf(held) + 691200);
    Sleep(2000); // 60 more frames through the two other buffers
    EXPECT_EQ(std::memcmp(copy.data(), FrameOf(held), copy.size()), 0);
    CameraDriver::Statistics stats = Camera().Stats();
    // The first frame and 60 more in two seconds. The two free buffers take turns, and replacing a
    // ready frame that nobody fetched does not count as dropped; only a frame that finds every
    // buffer held does.
    EXPECT_EQ(stats.captured, 61u);
    EXPECT_EQ(stats.held, 1u);
    EXPECT_EQ(stats.dropped, 0u);
    // The newest of the ready frames, and the older one is given back.
    const Descriptor latest = GetFrame(device_);
    EXPECT_EQ(WordAt(latest.data(), 8), 61u);
    EXPECT_EQ(Camera().Stats().ready, 0u);
    EXPECT_TRUE(ReleaseFrame(device_, held));
    EXPECT_TRUE(ReleaseFrame(device_, latest));
}

// The pattern draws each frame over the one its buffer held before: whatever the buffer held,
// with frames skipped while the reader is late, controls changed while video runs and capture
// stopped and started again, every frame shown is the whole picture of its number under the
// controls of its time.
TEST_F(CameraTest, EveryFrameIsTheWholePictureOfItsNumberUnderItsControls) {
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    // A second pattern, separate from the driver's, draws the expected picture from the frame's
    // number and the controls in force.
    TestPattern expected;
    std::vector<std::uint8_t> whole(TestPattern::kFrameBytes);
    std::uint32_t lastNumber = 0;
    for (int i = 0; i < 160; ++i) {
        CameraDriver::ImageControls controls = Camera().GetImageControls();
        // The rounds that change controls, 40, 80 and 120, do not follow a late round such as 38
        // or 73. No earlier frame is waiting then, so the next one fetched was captured after the
        // change. Moving these numbers can break the comparison.
        if (i == 40) {
            controls.mirror = 3;
            controls.apertureCorrection = 1;
            controls.apertureGain = 0x1A08; // gain 2
        } else if (i == 80) {
            controls.specialEffect = 3;
            controls.gamma = 1;
        } else if (i == 120) {
            controls = CameraDriver::ImageControls{};
        }
        Camera().SetImageControls(controls);
        if (i == 100) {
            StopCapture(device_, frameReady_);
            ASSERT_TRUE(StartCapture(device_, frameReady_));
        }
        const Descriptor frame = NextFrame();
        const std::uint32_t number = WordAt(frame.data(), 8);
        // This holds across the restart in round 100 too: frame numbers go on after a stop and do
        // not begin again at 1.
        ASSERT_GT(number, lastNumber);
        lastNumber = number;
        expected.SetControls(Camera().Picture());
        expected.Render(whole.data(), number);
        ASSERT_EQ(std::memcmp(FrameOf(frame), whole.data(), whole.size()), 0)
            << "frame " << number << ", round " << i;
        // Rounds 3, 10, 17 and so on. In 100 ms about three frames arrive and the next get returns
        // just the newest, which gives the skipped frames expected at the end.
        if (i % 7 == 3) {
            Sleep(100); // late: the two other buffers take the frames meanwhile
        }
        ASSERT_TRUE(ReleaseFrame(device_, frame));
    }
    EXPECT_GT(Camera().Stats().skipped, 0u);
}

TEST_F(CameraTest, WithEveryBufferHeldFramesAreDroppedAndCounted) {
    // Must come before the start, so that the capture begins with two buffers and the two fetches
    // below hold them all.
    Set("buffers", 2);
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    const Descriptor first = NextFrame();
    const Descriptor second = NextFrame();
    ASSERT_NE(WordAt(first.data(), 0), WordAt(second.data(), 0));
    Sleep(100);
    CameraDriver::Statistics stats = Camera().Stats();
    // The second frame came at 66 ms and the sleep ends at 166, so the frames of 100, 133 and 166
    // ms find no buffer.
    EXPECT_EQ(stats.dropped, 3u);
    EXPECT_EQ(stats.signals, 2u) << "a dropped frame is not signalled";
    EXPECT_EQ(WordAt(GetFrame(device_).data(), 0), 0u);
    ASSERT_TRUE(ReleaseFrame(device_, first));
    const Descriptor third = NextFrame();
    EXPECT_EQ(WordAt(third.data(), 0), WordAt(first.data(), 0)) << "the released buffer";
    // Dropped frames use up no number: after frames 1 and 2 and three drops, the next one captured
    // is 3.
    EXPECT_EQ(WordAt(third.data(), 8), 3u);
    const auto bodies = test::TraceBodies();
    EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "camera frame dropped: every buffer held"),
              3);
}

TEST_F(CameraTest, AbsentCameraNullFramesAndFailedRequestsAreTheBenchs) {
    Set("present", 0);
    EXPECT_EQ(OpenCamera(), INVALID_HANDLE_VALUE);
    Set("present", 1);

    ASSERT_TRUE(StartCapture(device_, frameReady_));
    // One get is answered without a frame although the signal came. The setting is used up by that
    // get, and the frame stays ready.
    Set("null_frames", 1);
    EXPECT_EQ(WaitForSingleObject(frameReady_, INFINITE), WAIT_OBJECT_0);
    const Descriptor empty = GetFrame(device_);
    EXPECT_EQ(WordAt(empty.data(), 0), 0u);
    EXPECT_EQ(WordAt(GetFrame(device_).data(), 8), 1u) << "the frame waited for the next get";

    Set("get_frame_fails", 1);
    Descriptor untouched;
    // A fill that a descriptor would overwrite, so that a write by the failed get can be seen.
    untouched.fill(0xEE);
    EXPECT_FALSE(DeviceIoControl(device_, CameraDriver::kGetFrame, nullptr, 0, untouched.data(), 36,
                                 nullptr, nullptr));
    EXPECT_EQ(untouched[0], 0xEE) << "a failed get writes nothing";
    // The setting counts the failures still to come and is back at 0 after one.
    EXPECT_EQ(Camera().GetSettings().Find("get_frame_fails")->get(), 0);

    StopCapture(device_, frameReady_);
    Camera().FailNext(CameraDriver::kStart);
    EXPECT_FALSE(StartCapture(device_, frameReady_));
    EXPECT_EQ(WaitForSingleObject(frameReady_, 1000), WAIT_TIMEOUT)
        << "a failed start captures nothing";
}

TEST_F(CameraTest, PoolIsKeptAcrossStartsAndClosingShutsTheCaptureDown) {
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    const std::size_t blocks = host::MemoryWindow::Instance().LiveBlocks();
    const Descriptor held = NextFrame();
    // Closed with a frame held and the capture running, with no stop or deinit before it: the
    // close alone has to clean up.
    CloseHandle(device_);
    device_ = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(Camera().Stats().capturing);
    EXPECT_EQ(Camera().Stats().held, 0u) << "the last close gives every buffer back";
    device_ = OpenCamera();
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    EXPECT_EQ(host::MemoryWindow::Instance().LiveBlocks(), blocks) << "no new allocation";
    // The memory blocks are kept, but after the new set-up no buffer is held, so the old
    // descriptor has nothing to give back.
    EXPECT_FALSE(ReleaseFrame(device_, held)) << "that frame belonged to the earlier set-up";
}

TEST_F(CameraTest, UnpacedCameraHasTheNextFrameReadyAtEachRelease) {
    Camera().SetPaced(false);
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    // Each release makes the next frame ready, so no wait has to move the clock and no number is
    // left out. A single paced frame would make the tick count at the end differ from 0.
    for (std::uint32_t i = 1; i <= 100; ++i) {
        const Descriptor frame = NextFrame();
        ASSERT_EQ(WordAt(frame.data(), 8), i);
        ASSERT_TRUE(ReleaseFrame(device_, frame));
    }
    EXPECT_EQ(GetTickCount(), 0u);
}

// ---- the picture -----------------------------------------------------------------------------

TEST(TestPatternPicture, ShowsBarsAMovingSquareAndTheFrameNumber) {
    TestPattern pattern;
    std::vector<std::uint8_t> first(TestPattern::kFrameBytes);
    std::vector<std::uint8_t> second(TestPattern::kFrameBytes);
    pattern.Render(first.data(), 1);
    pattern.Render(second.data(), 2);
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
        // Eight bars of 90 pixels fill the 720 columns; adding 45 takes the middle of each, from
        // column 45 to column 675.
        EXPECT_EQ(PixelAt(first.data(), bar * 90 + 45, 40), TestPattern::BarColour(bar)) << bar;
    }
    // The square moves by its step from one frame to the next.
    const std::uint32_t left = TestPattern::SquareLeft(1);
    EXPECT_EQ(TestPattern::SquareLeft(2), left + TestPattern::kSquareStep);
    const std::uint32_t inside = left + 2;
    EXPECT_EQ(PixelAt(first.data(), inside, TestPattern::kSquareTop + 1).y, 128);
    EXPECT_NE(PixelAt(second.data(), inside, TestPattern::kSquareTop + 1).y, 128)
        << "where the square was, frame 2 shows the bar";
    EXPECT_EQ(TestPattern::SquareLeft(0), 0u);
    // Frame 56 is half of the 112 frames after which the square is back at the left edge, and even
    // there it must not pass the right edge of the picture.
    EXPECT_LE(TestPattern::SquareLeft(56) + TestPattern::kSquareSide, 720u);
    EXPECT_EQ(TestPattern::SquareLeft(112), 0u) << "back and forth";
    // The number: "1" lights the middle column of its glyph, "2" its lower-left corner.
    const std::uint32_t dot = TestPattern::kDigitScale;
    // Six dots down is the seventh row of the glyph, and one more pixel lands inside the dot.
    // There "1" leaves its first column dark, 16, and "2" lights it, 235.
    const std::uint32_t bottom = TestPattern::kDigitsTop + 6 * dot + 1;
    EXPECT_EQ(PixelAt(first.data(), TestPattern::kDigitsLeft + 1, bottom).y, 16);
    EXPECT_EQ(PixelAt(second.data(), TestPattern::kDigitsLeft + 1, bottom).y, 235);
    EXPECT_NE(first, second);
}

TEST(TestPatternPicture, ControlsMirrorAndChangeTheColours) {
    TestPattern pattern;
    std::vector<std::uint8_t> frame(TestPattern::kFrameBytes);
    pattern.SetControls({.mirrorRows = false, .mirrorColumns = true, .specialEffect = 0});
    pattern.Render(frame.data(), 1);
    // With the columns mirrored, the place of bar 0 shows bar 7.
    EXPECT_EQ(PixelAt(frame.data(), 45, 40), TestPattern::BarColour(7));
    pattern.SetControls({.mirrorRows = true, .mirrorColumns = false, .specialEffect = 0});
    pattern.Render(frame.data(), 1);
    EXPECT_EQ(PixelAt(frame.data(), 45, 0).y, 16) << "the caption band is on top";
    EXPECT_EQ(PixelAt(frame.data(), 45, 479), TestPattern::BarColour(0)) << "the bars below";
    pattern.SetControls({.mirrorRows = false, .mirrorColumns = false, .specialEffect = 1});
    pattern.Render(frame.data(), 1);
    // The middle of bar 1. Monochrome keeps its brightness of 210 and sets both colour parts to
    // the neutral 128.
    const TestPattern::Yuv yellow = PixelAt(frame.data(), 90 + 45, 40);
    EXPECT_EQ(yellow, (TestPattern::Yuv{210, 128, 128})) << "monochrome";
    pattern.SetControls({.mirrorRows = false, .mirrorColumns = false, .specialEffect = 3});
    pattern.Render(frame.data(), 1);
    EXPECT_EQ(PixelAt(frame.data(), 45, 40).y, 255 - 235) << "negative";
}

TEST_F(CameraTest, ConsecutiveFramesOfTheDriverDiffer) {
    ASSERT_TRUE(StartCapture(device_, frameReady_));
    const Descriptor first = NextFrame();
    // Both frames stay held for the comparison; the third buffer is free, so the capture can go
    // on.
    const Descriptor second = NextFrame();
    EXPECT_NE(std::memcmp(FrameOf(first), FrameOf(second), 691200), 0);
    CameraDriver::ImageControls controls = Camera().GetImageControls();
    controls.mirror = 2; // columns
    // Both captured frames have been fetched and none is waiting, so the next frame is the first
    // one drawn with mirrored columns.
    Camera().SetImageControls(controls);
    ReleaseFrame(device_, first);
    const Descriptor mirrored = NextFrame();
    EXPECT_EQ(PixelAt(FrameOf(mirrored), 45, 40), TestPattern::BarColour(7));
    ReleaseFrame(device_, second);
    ReleaseFrame(device_, mirrored);
}

} // namespace
