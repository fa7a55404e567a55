// The video loopback played on the whole simulated phone from scripts: Start, the frames, the
// frame-rate lines, PIP, Stop's end sequence, and every failure branch with its exact lines and
// requests in the trace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/script_lines.h"
#include "tests/video/trace_match.h"

namespace videotest {
namespace {

// The two lists run in parallel: record i has its text in bodies[i] and its clock in times[i].
// FrameRateLines and the timer test walk both with one index, so neither list may be filtered
// without the other.
struct Played {
    Records bodies;                   // the records without their clock field
    std::vector<std::uint64_t> times; // each record's clock field
};

// Adds to the scripted scenario what the video tests share: the sanitizer option, set once for the
// suite, and a play that keeps the clock of each record. Tests that compare only the order of
// records use bodies alone.
class VideoScenario : public test::Scenario {
protected:
    // gtest calls this once before the suite's first test, so the option is in the environment
    // before the first script is played.
    static void SetUpTestSuite() {
        // Under the thread sanitizer its runtime waits a second at every exit of the simulator
        // for threads to finish; the simulated phone's have nothing left to do by then.
        const char* options = getenv("TSAN_OPTIONS");
        // Options already set are kept and joined with a colon: "halt_on_error=1" becomes
        // "halt_on_error=1:atexit_sleep_ms=0", while an unset or empty variable gives the new
        // option alone, without a leading colon. The text is copied into a string of its own
        // because setenv may invalidate the pointer getenv returned.
        const std::string more = std::string(options != nullptr ? options : "") +
                                 (options != nullptr && *options != '\0' ? ":" : "") +
                                 "atexit_sleep_ms=0";
        // The last argument asks for overwriting; with 0, a variable that is already set would
        // keep its old value and the joined text would be lost.
        setenv("TSAN_OPTIONS", more.c_str(), 1);
    }

    // The run's records, with the clock of each.
    Played PlayTimed(const std::string& script) {
        Played played;
        // Play has to come before the loop, which reads the clocks of this same run from the
        // fixture's records_.
        played.bodies = Play(script);
        for (const test::TimedRecord& record : records_) {
            played.times.push_back(record.time);
        }
        return played;
    }
};

// The records after the `nth` script record that begins with "script " + `line`, up to the next
// script record.
Records Segment(const Records& bodies, const std::string& line, int nth = 1) {
    // An occurrence that does not exist gives an empty list, just as one that caused no records
    // does. Tests that expect silence from a command therefore also count lines over the whole
    // run.
    Records segment;
    int seen = 0;
    bool inside = false;
    for (const std::string& body : bodies) {
        // Whichever script record comes next closes the segment, even a plain wait or quit.
        // Records of an armed fault begin with "fault ", not "script ", so they stay inside it.
        if (body.starts_with("script ")) {
            if (inside) {
                break;
            }
            // The counter moves only when the prefix matches, because && stops early otherwise.
            // With nth = 2 the first match makes seen 1 and leaves inside false; the second makes
            // it 2 and opens the segment. As this is a prefix match, a caller may leave off the
            // end of a script line.
            inside = body.starts_with("script " + line) && ++seen == nth;
            continue;
        }
        if (inside) {
            segment.push_back(body);
        }
    }
    return segment;
}

// Tells the records of the running frame loop from all others, by prefix, so that the overlay's
// number, the descriptor's bytes and the result don't matter. The two ioctl codes are those of
// CAMERA_GET_FRAME and CAMERA_RELEASE_FRAME in the tables below.
bool IsFrameRecord(const std::string& record) {
    return record.starts_with("ioctl \"CAM1:\" 0x22084c") ||
           record.starts_with("ioctl \"CAM1:\" 0x22085c") || record.starts_with("ddraw Lock ") ||
           record.starts_with("ddraw Unlock ") || record.starts_with("ddraw Flip ");
}

// ---- the records of each step -----------------------------------------------------------------

constexpr Expected kThreadCreated[] = {"debug \"appInit : Created MAF_VE_Thread *!\\r\\n\""};
// $SETUP stands in both the INIT and the START request, so the two must carry the same input,
// which CameraValues supplies from the run itself.
constexpr Expected kCameraSetUp[] = {
    "open \"CAM1:\" ok",
    "ioctl \"CAM1:\" 0x220850 CAMERA_INIT in=$SETUP out=4 -> ok ret=*",
    "ioctl \"CAM1:\" 0x220848 CAMERA_QUERY in=- out=4 -> ok ret=*",
    "ioctl \"CAM1:\" 0x220840 CAMERA_START in=$SETUP out=4 -> ok ret=*",
};
// Release answers 1, not 0, because the queried interface still holds a reference to the same
// object. The reference that is left goes in kAllReleased, where Release answers 0.
constexpr Expected kDirectDrawCreated[] = {
    "ddraw DirectDrawCreate -> 0 object1",
    "ddraw QueryInterface object1 {9C59509A-39BD-11D1-8C4A-00C04FD930C5} -> 0",
    "ddraw Release object1 -> 1",
};
// A table of its own, so that the primary surface's failure case can expect everything up to here
// and then its own records. The window handle is left open.
constexpr Expected kDirectDrawCooperative[] = {
    "ddraw SetCooperativeLevel object1 hwnd=0x* flags=0x8 -> 0"};
constexpr Expected kDirectDrawPrimary[] = {"ddraw CreateSurface object1 primary -> 0 primary1",
                                           "debug \"DDrawInit successful\\r\\n\""};
// The 720x480 picture is stretched to 800x480 on the screen. The main overlay is created before
// any PIP overlay, so its name can be written out as overlay1.
constexpr Expected kMainShown[] = {
    "ddraw GetCaps object1 -> 0",
    "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0 overlay1",
    "ddraw UpdateOverlay overlay1 show src=0,0,720,480 dst=0,0,800,480 -> 0",
    "debug \"MainVideo successful\\r\\n\"",
};
// This comes after the main overlay is shown and before the resizer is opened: both resizer
// failure cases still expect it.
constexpr Expected kVideoNotified[] = {"escape 100022 DISPLAY_VIDEO_NOTIFY in=- out=0 -> 1 ret=-"};
// The trace gives the returned bytes in memory order and the debug line gives the number: 01 00 53
// 52 read as a little-endian value is 0x52530001. The last eight digits of the input are left
// open.
constexpr Expected kResizerOpened[] = {
    "escape 4 DISPLAY_RESIZER_INIT in=d0020000e00100000000000040010000f0000000???????? out=4 -> 1 "
    "ret=01005352",
    "debug \"MAF_VE_InitEncoder:Initialize resizer Handle = 0x52530001\\r\\n\"",
};

constexpr Expected kStopEntered[] = {"debug \"DeInit_Camera : Enter\\r\\n\""};
// The two counts have separate placeholders because they can differ: a frame without a buffer
// raises the received count but not the driver's, as in "frames:0, received frames:2".
constexpr Expected kLoopLeft[] = {
    "debug \"Receive hExitEvent!\\r\\n\"",
    "debug \"camera driver frames:$FRAMES, received frames:$RECEIVED\\r\\n\"",
};
// The input begins with 01005352, the handle that DISPLAY_RESIZER_INIT returned, so this also
// checks that the same channel is closed that was opened.
constexpr Expected kResizerClosed[] = {
    "escape 6 DISPLAY_RESIZER_DEINIT in=0100535200000000000000000000000000000000 out=0 -> 1 ret=-",
    "debug \"MAF_VE_Thread_Cleanup:DeInit resizer Handle = 0x52530001\\r\\n\"",
};
// The overlay is hidden first and released second, and Release must answer 0: a reference left
// over anywhere would show here as a higher number.
constexpr Expected kMainReleased[] = {
    "debug \"+ReleaseOverlay\\r\\n\"",
    "ddraw UpdateOverlay overlay1 hide src=- dst=- -> 0",
    "ddraw Release overlay1 -> 0",
    "debug \"-ReleaseOverlay\\r\\n\"",
};
// $PIP is the surface's name in the run, since each new overlay gets the next number: overlay2 for
// the first PIP, overlay3 after a PIP Stop and another start. The picture is shrunk to a quarter
// each way, 720/4 = 180 and 480/4 = 120.
constexpr Expected kPipShown[] = {
    "ddraw GetCaps object1 -> 0",
    "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0 $PIP",
    "ddraw UpdateOverlay $PIP show src=0,0,720,480 dst=0,0,180,120 -> 0",
    "debug \"PipVideo successful\\r\\n\"",
};
// The same records are expected from PIP Stop and from a Stop with the PIP still shown, so both
// ways must release the overlay alike.
constexpr Expected kPipReleased[] = {
    "debug \"+ReleaseOverlay\\r\\n\"",
    "ddraw UpdateOverlay $PIP hide src=- dst=- -> 0",
    "ddraw Release $PIP -> 0",
    "debug \"-ReleaseOverlay\\r\\n\"",
};
// The primary surface goes before the DirectDraw object that made it, and both counts must reach
// 0. Failed starts that had DirectDraw up end with these records too, so a start that fails cleans
// up DirectDraw without waiting for Stop.
constexpr Expected kAllReleased[] = {
    "debug \"+ReleaseAllObjects\\r\\n\"",
    "ddraw Release primary1 -> 0",
    "ddraw Release object1 -> 0",
    "debug \"-ReleaseAllObjects\\r\\n\"",
};
// The order matters: the camera is stopped, then de-initialised, and only then is the device
// closed, since both requests need the open handle.
constexpr Expected kCameraClosed[] = {
    "debug \"Close Camera and VID_DEV MAF\\r\\n\"",
    "ioctl \"CAM1:\" 0x220844 CAMERA_STOP in=- out=4 -> ok ret=*",
    "ioctl \"CAM1:\" 0x220854 CAMERA_DEINIT in=$SYNC out=4 -> ok ret=*",
    "close \"CAM1:\"",
};

// The descriptor's bytes are left open here because they change from frame to frame; the first
// test compares them with those of the release.
constexpr Expected kFrameFetched[] = {
    "ioctl \"CAM1:\" 0x22084c CAMERA_GET_FRAME in=- out=36 -> ok ret=*"};
constexpr Expected kFrameReleased[] = {
    "ioctl \"CAM1:\" 0x22085c CAMERA_RELEASE_FRAME in=* out=0 -> ok ret=-"};
// The surface is unlocked before it is flipped, as DirectDraw requires. The pitch is 1440 because
// a uyvy pixel takes two bytes: 720 * 2.
constexpr Expected kMainFrame[] = {
    "ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=1440",
    "ddraw Unlock overlay1 -> 0",
    "ddraw Flip overlay1 flags=0x0 -> 0",
};
// Written for overlay2, so it fits only runs in which the PIP overlay is the first one created
// after the main overlay.
constexpr Expected kPipFrame[] = {
    "ddraw Lock overlay2 flags=0x1 -> 0 height=480 pitch=1440",
    "ddraw Unlock overlay2 -> 0",
    "ddraw Flip overlay2 flags=0x0 -> 0",
};

// The whole of a successful start in order. Its size also marks where the start-up ends and the
// frames begin in the segment of the Start command, so a step added to the start-up belongs in
// here.
const std::vector<Expected> kStartedUp =
    Join({kThreadCreated, kCameraSetUp, kDirectDrawCreated, kDirectDrawCooperative,
          kDirectDrawPrimary, kMainShown, kVideoNotified, kResizerOpened});
const std::vector<Expected> kDirectDrawUp =
    Join({kDirectDrawCreated, kDirectDrawCooperative, kDirectDrawPrimary});
// Five records: one fetch, three on the overlay, one release. The first test steps through the
// frames by this count.
const std::vector<Expected> kMainFrameShown = Join({kFrameFetched, kMainFrame, kFrameReleased});
// One fetch and one release surround the work on both overlays: the frame's buffer goes back to
// the driver only after the PIP overlay has had its copy as well.
const std::vector<Expected> kBothFramesShown =
    Join({kFrameFetched, kMainFrame, kPipFrame, kFrameReleased});

// Takes the values by copy and returns the changed copy, so calls can be nested to add several
// names and the caller's own values stay as they were. A name that is already there gets the new
// value.
Values With(Values values, const std::string& name, const std::string& value) {
    values[name] = value;
    return values;
}

// ---- Start, frames, PIP and Stop ----------------------------------------------------------------

TEST_F(VideoScenario, StartBringsUpCameraDirectDrawTheFullScreenOverlayAndTheResizer) {
    // At the default 30 frames a second the frames come 33, 66 and 100 ms after the start.
    // Stopping at 90 ms therefore leaves exactly two, with room on both sides.
    const Played played = PlayTimed(test::Menu(IDM_CAMERA_START) + "\nwait 90\n" +
                                    test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
    const Values values = With(With(CameraValues(played.bodies), "FRAMES", "2"), "RECEIVED", "2");
    const Records start = Segment(played.bodies, test::Menu(IDM_CAMERA_START));
    // Guards the iterator arithmetic below: with fewer records, begin() plus the size of the
    // start-up would point past the end.
    ASSERT_GE(start.size(), kStartedUp.size());
    const Records startUp(start.begin(),
                          start.begin() + static_cast<std::ptrdiff_t>(kStartedUp.size()));
    EXPECT_TRUE(SameRecords(startUp, kStartedUp, values));
    const Records frames(start.begin() + static_cast<std::ptrdiff_t>(kStartedUp.size()),
                         start.end());
    // Whatever follows the start-up must be two complete frames and nothing else, so a stray line
    // between or after them fails the test.
    EXPECT_TRUE(SameRecords(frames, Join({kMainFrameShown, kMainFrameShown})));
    // Each descriptor goes back to the driver as it came.
    for (std::size_t i = 0; i + 4 < frames.size(); i += 5) {
        // The 4 skips "ret=", leaving the descriptor's hex digits. Ten records give i = 0 and i =
        // 5, and i + 4 is the release that belongs to the fetch at i.
        const std::string fetched = frames[i].substr(frames[i].find("ret=") + 4);
        EXPECT_EQ(frames[i + 4], "ioctl \"CAM1:\" 0x22085c CAMERA_RELEASE_FRAME in=" + fetched +
                                     " out=0 -> ok ret=-");
    }
    // The order is part of what is tested: the loop ends and the resizer closes before the overlay
    // goes, then DirectDraw, and the camera last.
    const std::vector<Expected> stopped =
        Join({kStopEntered, kLoopLeft, kResizerClosed, kMainReleased, kAllReleased, kCameraClosed});
    EXPECT_TRUE(SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_STOP)), stopped, values));
}

TEST_F(VideoScenario, StopWithThePipShownClosesTheResizerThenReleasesMainPipAndDirectDraw) {
    // The first frame at 33 ms comes before PIP Start at 45 ms, the second at 66 ms after it, and
    // Stop at 90 ms comes before a third. So the run has two frames, of which only one meets the
    // PIP overlay.
    const Played played =
        PlayTimed(test::Menu(IDM_CAMERA_START) + "\nwait 45\n" + test::Menu(IDM_CAMERA_PIP_START) +
                  "\nwait 45\n" + test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
    const Values values = With(
        With(With(CameraValues(played.bodies), "FRAMES", "2"), "RECEIVED", "2"), "PIP", "overlay2");
    // Differs from the end without a PIP in one place: the PIP overlay is released after the main
    // one and before the primary surface and the DirectDraw object.
    const std::vector<Expected> stopped =
        Join({kStopEntered, kLoopLeft, kResizerClosed, kMainReleased, kPipReleased, kAllReleased,
              kCameraClosed});
    EXPECT_TRUE(SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_STOP)), stopped, values));
    // The frame after PIP Start went to both overlays.
    const Records pip = Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_START));
    EXPECT_TRUE(SameRecords(pip, Join({kPipShown, kBothFramesShown}), values));
}

TEST_F(VideoScenario, PipStartTwiceMakesOneOverlayPipStopWithoutOneAndBeforeStartDoNothing) {
    // The six waits of 5 ms after Start add up to 30 ms, so Stop comes before the first frame at
    // 33 ms. That keeps frame records out of the segments, which can then be compared with the
    // overlay's records alone or be empty.
    const Played played = PlayTimed(
        test::Menu(IDM_CAMERA_PIP_START) + "\nwait 0\n" + test::Menu(IDM_CAMERA_PIP_STOP) +
        "\nwait 0\n" + // before Start: no events to signal
        test::Menu(IDM_CAMERA_START) + "\nwait 5\n" + test::Menu(IDM_CAMERA_PIP_START) +
        "\nwait 5\n" + test::Menu(IDM_CAMERA_PIP_START) +
        "\nwait 5\n" + // the second finds the overlay
        test::Menu(IDM_CAMERA_PIP_STOP) + "\nwait 5\n" + test::Menu(IDM_CAMERA_PIP_STOP) +
        "\nwait 5\n" + // the second finds none
        test::Menu(IDM_CAMERA_PIP_START) + "\nwait 5\n" + test::Menu(IDM_CAMERA_STOP) +
        "\nquit\n"); // a new one after PIP Stop
    // The name shows whether a new surface was made: the overlay created after PIP Stop is
    // overlay3, not overlay2 again.
    const Values first = {{"PIP", "overlay2"}};
    const Values second = {{"PIP", "overlay3"}};
    // Occurrences are counted over the whole script, so number 1 is the command sent before Start,
    // and the first PIP Start that has an effect is number 2.
    EXPECT_TRUE(Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_START), 1).empty());
    EXPECT_TRUE(Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_STOP), 1).empty());
    EXPECT_TRUE(
        SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_START), 2), kPipShown, first));
    EXPECT_TRUE(Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_START), 3).empty());
    EXPECT_TRUE(SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_STOP), 2),
                            kPipReleased, first));
    EXPECT_TRUE(Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_STOP), 3).empty());
    EXPECT_TRUE(SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_START), 4), kPipShown,
                            second));
    // Four PIP Starts, two overlays: only the second and the fourth succeed. Counting over the
    // whole run also catches an overlay created late, outside the segment of its command.
    EXPECT_EQ(CountFitting(played.bodies, "debug \"PipVideo successful\\r\\n\""), 2u);
}

TEST_F(VideoScenario, StartTwiceAndStopWhileIdleAreRefused) {
    // Stop is sent three times and Start twice. The first Stop and the third find nothing running,
    // and the second Start finds the loopback already up; the remaining pair is the one real run.
    const Played played = PlayTimed(
        test::Menu(IDM_CAMERA_STOP) + "\nwait 0\n" + test::Menu(IDM_CAMERA_START) + "\nwait 0\n" +
        test::Menu(IDM_CAMERA_START) + "\nwait 0\n" + test::Menu(IDM_CAMERA_STOP) + "\nwait 0\n" +
        test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
    constexpr Expected kNotStarted[] = {"debug \"Not start video loopback yet\\r\\n\""};
    constexpr Expected kAlreadyStarted[] = {"debug \"Already start video loopback\\r\\n\""};
    EXPECT_TRUE(SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_STOP), 1), kNotStarted));
    EXPECT_TRUE(
        SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_START), 2), kAlreadyStarted));
    EXPECT_TRUE(SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_STOP), 3), kNotStarted));
    // The refused commands must have no effect of their own: one thread, one open and one close
    // for the whole script.
    EXPECT_EQ(CountFitting(played.bodies, "debug \"appInit : Created MAF_VE_Thread *"), 1u);
    EXPECT_EQ(CountFitting(played.bodies, "open \"CAM1:\" ok"), 1u);
    EXPECT_EQ(CountFitting(played.bodies, "close \"CAM1:\""), 1u);
}

TEST_F(VideoScenario, TheTimerSignalWakesTheThreadWhichJustLoops) {
    // A slow camera: the timer's messages are what this is about.
    const Played played = PlayTimed("set camera.frame_rate 2\n" + test::Menu(IDM_CAMERA_START) +
                                    "\nwait 20010\n" + test::Menu(IDM_CAMERA_PIP_START) +
                                    "\nwait 20\n" + test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
    // Around each timer message only frames and their rate: no other line, no end.
    for (std::size_t i = 0; i < played.bodies.size(); ++i) {
        // The second range leaves out 20010 because PIP Start is sent at that very time, and its
        // records are neither frames nor rate lines. The first range has no command at its end and
        // includes it.
        const bool nearTimer = (played.times[i] >= 9990 && played.times[i] <= 10010) ||
                               (played.times[i] >= 19990 && played.times[i] < 20010);
        if (nearTimer) {
            // Frames have to be allowed here: at 2 a second one falls due every 500 ms, and so
            // also at 10000 and 20000 ms.
            EXPECT_TRUE(IsFrameRecord(played.bodies[i]) ||
                        played.bodies[i].starts_with("debug \"FrameRate:"))
                << played.times[i] << " " << played.bodies[i];
        }
    }
    // The thread still answers a command after both timer messages, which shows that they neither
    // ended its loop nor blocked it.
    EXPECT_EQ(CountFitting(Segment(played.bodies, test::Menu(IDM_CAMERA_PIP_START)),
                           "debug \"PipVideo successful*"),
              1u);
    // One exit line, the one from Stop: the timer's signal must not be taken for the exit event.
    EXPECT_EQ(CountFitting(played.bodies, "debug \"Receive hExitEvent!\\r\\n\""), 1u);
}

// ---- the frame-rate lines -----------------------------------------------------------------------

struct RateLine {
    std::uint64_t time;
    // The whole record, with its "debug" prefix and the escaped line end, as the tests compare it.
    std::string text;
    std::size_t framesBefore; // frames with a buffer fetched up to and including this one
};

// Goes through the run once and keeps a running count of frames. A frame's fetch is in the trace
// before the rate line it causes, so the count stored with a line includes that frame.
std::vector<RateLine> FrameRateLines(const Played& played) {
    std::vector<RateLine> lines;
    std::size_t frames = 0;
    for (std::size_t i = 0; i < played.bodies.size(); ++i) {
        const std::string& body = played.bodies[i];
        // A frame counts if its fetch succeeded and the descriptor's first four bytes are not all
        // zero. The 12 is "ret=" plus eight hex digits, so zeros further on play no part. The
        // order of the two conditions matters: only a record that fits the first is sure to
        // contain "ret=".
        if (Fits("ioctl \"CAM1:\" 0x22084c CAMERA_GET_FRAME in=- out=36 -> ok ret=*", body) &&
            !Fits("*ret=00000000*", body.substr(0, body.find("ret=") + 12))) {
            ++frames;
        }
        if (body.starts_with("debug \"FrameRate:")) {
            lines.push_back({played.times[i], body, frames});
        }
    }
    return lines;
}

TEST_F(VideoScenario, FrameRateIsLoggedEveryThirtyFramesWithTheCamerasRate) {
    // At 20 frames a second the first window has 29 frame times of 50 ms, 1450 ms, and 30000 /
    // 1450 gives 20 after the division drops the remainder. The next has 1500 ms and gives exactly
    // 20, so both lines read the same.
    const struct {
        const char* setup;
        std::vector<RateLine> lines;
    } cases[] = {
        // The first window counts from its first frame: 29 frame times, so a fresh run at 30 fps
        // says 31 (30000 / 967) first; every later window spans 30 frame times.
        {"",
         {{1000, "debug \"FrameRate:31\\r\\n\"", 30},
          {2000, "debug \"FrameRate:30\\r\\n\"", 60},
          {3000, "debug \"FrameRate:30\\r\\n\"", 90}}},
        {"set camera.frame_rate 20\n",
         {{1500, "debug \"FrameRate:20\\r\\n\"", 30}, {3000, "debug \"FrameRate:20\\r\\n\"", 60}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        // The run ends at 3020 ms, just after the frame at 3000 ms that brings the last expected
        // line and before the next one, at 3033 ms or 3050 ms.
        const Played played = PlayTimed(std::string(c.setup) + test::Menu(IDM_CAMERA_START) +
                                        "\nwait 3020\n" + test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
        const auto lines = FrameRateLines(played);
        // Stops the test on a wrong number of lines, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].time, c.lines[i].time) << i;
            EXPECT_EQ(lines[i].text, c.lines[i].text) << i;
            EXPECT_EQ(lines[i].framesBefore, c.lines[i].framesBefore) << i;
        }
    }
}

TEST_F(VideoScenario, TheFrameRateWindowRunsOnOverStopAndStartForAnyLength) {
    // 29 frames of a first run (33 ms to 966 ms), a stop, and a start at W: the first frame of
    // the second run, 33 ms after it, ends a window of exactly W ms.
    const struct {
        // The rate is 30000 divided by the window, without the remainder: 1000 ms gives 30, 1500
        // ms gives 20, and 31000 ms gives 0, as 30000 is less than the divisor.
        int windowMs;
        const char* line;
    } cases[] = {
        {1000, "debug \"FrameRate:30\\r\\n\""},
        {1500, "debug \"FrameRate:20\\r\\n\""},
        {31000, "debug \"FrameRate:0\\r\\n\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowMs);
        // The first run stops at 980 ms, between its 29th frame at 966 ms and the 30th due at 1000
        // ms. The second wait makes up the rest, so the restart falls on windowMs, and 40 ms more
        // let in one frame but not the one at 66 ms.
        const Played played = PlayTimed(
            test::Menu(IDM_CAMERA_START) + "\nwait 980\n" + test::Menu(IDM_CAMERA_STOP) +
            "\nwait " + std::to_string(c.windowMs - 980) + "\n" + test::Menu(IDM_CAMERA_START) +
            "\nwait 40\n" + test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
        const auto lines = FrameRateLines(played);
        // Neither run reaches thirty frames alone, so a line appears only because the frame count
        // and the window's start are kept over the stop.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.line);
        // The window opened with the first run's first frame at 33 ms, so it closes at windowMs +
        // 33.
        EXPECT_EQ(lines[0].time, static_cast<std::uint64_t>(c.windowMs + 33));
        EXPECT_EQ(lines[0].framesBefore, 30u);
    }
}

TEST_F(VideoScenario, FramesWithoutABufferAreReceivedButNotCountedNorShown) {
    // Both frames that arrive within 90 ms, at 33 and 66 ms, are without a buffer.
    const Played played = PlayTimed("set camera.null_frames 2\n" + test::Menu(IDM_CAMERA_START) +
                                    "\nwait 90\n" + test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
    const Records start = Segment(played.bodies, test::Menu(IDM_CAMERA_START));
    // The descriptor goes back to the driver even when it names no buffer, and there is no Lock,
    // Unlock or Flip between the two requests.
    constexpr Expected kNoFrame[] = {
        "ioctl \"CAM1:\" 0x22084c CAMERA_GET_FRAME in=- out=36 -> ok ret=00000000*",
        "ioctl \"CAM1:\" 0x22085c CAMERA_RELEASE_FRAME in=00000000* out=0 -> ok ret=-",
    };
    const Records frames(start.begin() + static_cast<std::ptrdiff_t>(kStartedUp.size()),
                         start.end());
    EXPECT_TRUE(SameRecords(frames, Join({kNoFrame, kNoFrame})));
    // The end line reports 0 as the driver's count: no frame with a buffer arrived.
    EXPECT_EQ(
        CountFitting(played.bodies, "debug \"camera driver frames:0, received frames:2\\r\\n\""),
        1u);
}

// ---- start-up failures --------------------------------------------------------------------------

struct StartUpFailure {
    // Shown by SCOPED_TRACE, so that a failed comparison names its case.
    const char* name;
    const char* setup; // script lines before the start
    // Both lists are complete: they are compared with all records of the Start and the Stop
    // segment, so a line or request too many fails as well as a missing one.
    std::vector<Expected> start;
    std::vector<Expected> stop;
};

// Stop after a start that never got the camera open: the entry line alone, with no request to the
// device. It is not the "Not start video loopback yet" refusal, so a failed start still counts as
// started until Stop.
constexpr Expected kNoCameraStop[] = {"debug \"DeInit_Camera : Enter\\r\\n\""};

TEST_F(VideoScenario, EveryFailedStartUpStepLogsItsLineAndStopClosesOnlyWhatWasOpened) {
    // For failures after the camera was set up. Stop closes only the camera, because the failed
    // start has already released its DirectDraw objects.
    const std::vector<Expected> stopCamera = Join({kStopEntered, kCameraClosed});
    const std::vector<Expected> opened = Join({kThreadCreated, kCameraSetUp});
    // The cases follow the order of the start-up. The number after a fault picks the call that
    // fails: events 1 to 5 are created before the camera is opened and the sixth is the resizer's;
    // surface 1 is the primary, 2 the overlay. A new event or surface earlier in the start-up
    // shifts these numbers. A "fault" line leaves a record of its own when it strikes, while a
    // "set" line shows only in the result of the call.
    const StartUpFailure cases[] = {
        {"no thread",
         "fault thread_create 1",
         {"fault thread_create", "debug \"appInit : Create MAF_VE_Thread failed!\\r\\n\""},
         Join({kNoCameraStop})},
        {"camera event", "fault event_create 1",
         Join({kThreadCreated,
               std::vector<Expected>{"fault event_create",
                                     "debug \" Failed to open camera event\\r\\n\""}}),
         Join({kNoCameraStop})},
        {"exit event", "fault event_create 2",
         Join(
             {kThreadCreated, std::vector<Expected>{"fault event_create",
                                                    "debug \" Failed to open exit event\\r\\n\""}}),
         Join({kNoCameraStop})},
        {"PIP start event", "fault event_create 3",
         Join({kThreadCreated,
               std::vector<Expected>{"fault event_create",
                                     "debug \" Failed to open hStartPIP event\\r\\n\""}}),
         Join({kNoCameraStop})},
        {"PIP stop event", "fault event_create 4",
         Join({kThreadCreated,
               std::vector<Expected>{"fault event_create",
                                     "debug \" Failed to open hStopPIP event\\r\\n\""}}),
         Join({kNoCameraStop})},
        {"update event", "fault event_create 5",
         Join({kThreadCreated,
               std::vector<Expected>{"fault event_create",
                                     "debug \" Failed to open update event\\r\\n\""}}),
         Join({kNoCameraStop})},
        {"no camera", "set camera.present 0",
         Join({kThreadCreated,
               std::vector<Expected>{
                   "open \"CAM1:\" fail",
                   "debug \" PlayVideoFile::Failed to open camera device\\r\\n\""}}),
         Join({kNoCameraStop})}, // no camera request and no "Close Camera" line
        {"DirectDraw object", "fault ddraw_create 1",
         Join({opened,
               std::vector<Expected>{"fault ddraw_create", "ddraw DirectDrawCreate -> 0x80004005",
                                     "debug \"maf:DirectDrawCreate FAILED\\r\\n\""}}),
         stopCamera},
        {"DirectDraw interface", "fault ddraw_query_interface 1",
         Join({opened,
               std::vector<Expected>{
                   "ddraw DirectDrawCreate -> 0 object1", "fault ddraw_query_interface",
                   "ddraw QueryInterface object1 {9C59509A-39BD-11D1-8C4A-00C04FD930C5} -> "
                   "0x80004005",
                   "ddraw Release object1 -> 0", "debug \"maf:QueryInterface FAILED\\r\\n\""}}),
         stopCamera},
        {"cooperative level (step result)", "set ddraw.cooperative_level_result 0x887600d4",
         Join(
             {opened, kDirectDrawCreated,
              std::vector<Expected>{
                  "ddraw SetCooperativeLevel object1 hwnd=0x* flags=0x8 -> 0x887600d4",
                  "debug \"maf:SetCooperativeLevel FAILED\\r\\n\"", "ddraw Release object1 -> 0"}}),
         stopCamera},
        {"primary surface", "fault ddraw_create_surface 1",
         Join({opened, kDirectDrawCreated, kDirectDrawCooperative,
               std::vector<Expected>{"fault ddraw_create_surface",
                                     "ddraw CreateSurface object1 primary -> 0x80004005",
                                     "debug \"maf:CreateSurface FAILED\\r\\n\"",
                                     "ddraw Release object1 -> 0"}}),
         stopCamera},
        {"capabilities (step result)", "set ddraw.get_caps_result 0x80004001",
         Join({opened, kDirectDrawUp,
               std::vector<Expected>{"ddraw GetCaps object1 -> 0x80004001",
                                     "debug \"maf:GetCaps FAILED\\r\\n\""},
               kAllReleased}),
         stopCamera},
        {"no overlay hardware", "set ddraw.caps 0x14",
         Join({opened, kDirectDrawUp,
               std::vector<Expected>{"ddraw GetCaps object1 -> 0",
                                     "debug \"maf:Overlays are not supported in hardware!\\r\\n\""},
               kAllReleased}),
         stopCamera},
        {"overlay surface", "fault ddraw_create_surface 2",
         Join({opened, kDirectDrawUp,
               std::vector<Expected>{
                   "ddraw GetCaps object1 -> 0", "fault ddraw_create_surface",
                   "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0x80004005",
                   "debug \"maf:Unable to create overlay surface!\\r\\n\""},
               kAllReleased}),
         stopCamera},
        {"overlay shown", "fault ddraw_update_overlay 1",
         Join({opened, kDirectDrawUp,
               std::vector<Expected>{
                   "ddraw GetCaps object1 -> 0",
                   "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0 overlay1",
                   "fault ddraw_update_overlay",
                   "ddraw UpdateOverlay overlay1 show src=0,0,720,480 dst=0,0,800,480 -> "
                   "0x80004005",
                   "debug \"maf:Unable to show overlay surface!\\r\\n\"",
                   "ddraw Release overlay1 -> 0"},
               kAllReleased}),
         stopCamera},
        {"resizer event", "fault event_create 6",
         Join({opened, kDirectDrawUp, kMainShown, kVideoNotified,
               std::vector<Expected>{
                   "fault event_create",
                   "debug \" MAF_VE_InitEncoder::Failed to open g_hResizerSyncEvent event\\r\\n\""},
               kMainReleased, kAllReleased}),
         stopCamera},
        {"resizer refused", "set display.resizer_init_result 0",
         Join({opened, kDirectDrawUp, kMainShown, kVideoNotified,
               std::vector<Expected>{
                   "escape 4 DISPLAY_RESIZER_INIT "
                   "in=d0020000e00100000000000040010000f0000000???????? out=4 -> 0 ret=-",
                   "debug \"MAF_VE_InitEncoder:Resizer Init Failed!\\r\\n\""},
               kMainReleased, kAllReleased}),
         stopCamera},
    };
    for (const StartUpFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // After a first line, so that the program's own start-up is past when the fault is armed.
        const Played played =
            PlayTimed("wait 0\n" + std::string(c.setup) + "\n" + test::Menu(IDM_CAMERA_START) +
                      "\nwait 100\n" + test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
        // Taken from this case's own run. Where the camera was never set up, the expected lists
        // use none of these values.
        const Values values = CameraValues(played.bodies);
        EXPECT_TRUE(
            SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_START)), c.start, values));
        // The 100 ms before Stop would be enough for frames at 33 and 66 ms, so the complete Start
        // list above also shows that no frame loop ran after the failure.
        EXPECT_TRUE(
            SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_STOP)), c.stop, values));
    }
}

// ---- failures on the frame path and at the end --------------------------------------------------

struct FrameFailure {
    const char* name;
    // The last line must be the one that arms the failure, since the test looks for its records
    // from that line on.
    std::string setup;            // lines at 20 ms, between two frames
    std::vector<Expected> frames; // the frames at 33 and 66 ms
};

TEST_F(VideoScenario, FramePathFailuresDropTheFrameRetryTheFlipOrRestoreTheSurface) {
    // A failed Lock is followed by neither Unlock nor Flip on that overlay, but the other overlay
    // is still tried.
    constexpr Expected kBothLocksFail[] = {
        "ddraw Lock overlay1 flags=0x1 -> 0x80004005", "debug \"LockOverlay \\r\\n\"",
        "ddraw Lock overlay2 flags=0x1 -> 0x80004005", "debug \"LockOverlay \\r\\n\""};
    // The Lock itself succeeded, so it must be paired with an Unlock even though there is no
    // memory to write to. The Flip is left out.
    constexpr Expected kNoMemory[] = {
        "ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=1440 address=0",
        "ddraw Unlock overlay1 -> 0"};
    // The primary surface is restored before the overlay, and the overlay is then shown again. The
    // Flip is not repeated, so the main overlay misses this one frame.
    constexpr Expected kLostAndRestored[] = {
        "ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=1440",
        "ddraw Unlock overlay1 -> 0",
        "ddraw Flip overlay1 flags=0x0 -> 0x887601c2",
        "ddraw Restore primary1 -> 0",
        "ddraw Restore overlay1 -> 0",
        "ddraw UpdateOverlay overlay1 show src=0,0,720,480 dst=0,0,800,480 -> 0"};
    // Only the Flip is repeated, not the Lock and the copy: three refusals and a fourth call that
    // succeeds.
    constexpr Expected kStillDrawing[] = {
        "ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=1440",
        "ddraw Unlock overlay1 -> 0",
        "ddraw Flip overlay1 flags=0x0 -> 0x8876021c",
        "ddraw Flip overlay1 flags=0x0 -> 0x8876021c",
        "ddraw Flip overlay1 flags=0x0 -> 0x8876021c",
        "ddraw Flip overlay1 flags=0x0 -> 0"};
    // A failed fetch leaves nothing to show, so no overlay is touched, and the next frame goes
    // through as usual.
    constexpr Expected kFailedFetch[] = {
        "ioctl \"CAM1:\" 0x22084c CAMERA_GET_FRAME in=- out=36 -> fail ret=-",
        // The cleared descriptor still goes back.
        "ioctl \"CAM1:\" 0x22085c CAMERA_RELEASE_FRAME "
        "in=000000000000000000000000000000000000000000000000000000000000"
        "000000000000 out=0 -> ok ret=-"};
    // Here the request succeeds but the descriptor names no buffer; the frame is dropped in the
    // same way as after a failed fetch.
    constexpr Expected kEmptyDescriptor[] = {
        "ioctl \"CAM1:\" 0x22084c CAMERA_GET_FRAME in=- out=36 -> ok ret=00000000*",
        "ioctl \"CAM1:\" 0x22085c CAMERA_RELEASE_FRAME in=00000000* out=0 -> ok ret=-"};
    // Each case lists two frames so that recovery is checked too: after a failure that strikes
    // once, the second frame must be complete. Where the PIP is used it is started right after
    // Start, well before the failure is armed at 20 ms.
    const FrameFailure cases[] = {
        {"every lock fails, on both overlays, for two frames",
         test::Menu(IDM_CAMERA_PIP_START) + "\nwait 20\nset ddraw.lock_result 0x80004005",
         Join({kFrameFetched, kBothLocksFail, kFrameReleased, kFrameFetched, kBothLocksFail,
               kFrameReleased})},
        {"the main overlay's lock fails once: the PIP overlay still gets the frame",
         test::Menu(IDM_CAMERA_PIP_START) + "\nwait 20\nfault ddraw_lock 1",
         Join({kFrameFetched,
               std::vector<Expected>{"fault ddraw_lock",
                                     "ddraw Lock overlay1 flags=0x1 -> 0x80004005",
                                     "debug \"LockOverlay \\r\\n\""},
               kPipFrame, kFrameReleased, kBothFramesShown})},
        {"the lock gives no memory", "wait 20\nset ddraw.lock_null_address 1",
         Join(
             {kFrameFetched, kNoMemory, kFrameReleased, kFrameFetched, kNoMemory, kFrameReleased})},
        {"the surface is lost once",
         test::Menu(IDM_CAMERA_PIP_START) + "\nwait 20\nset ddraw.flip_lost 1",
         Join({kFrameFetched, kLostAndRestored, kPipFrame, kFrameReleased, kBothFramesShown})},
        {"the hardware is still drawing three times", "wait 20\nset ddraw.flip_still_drawing 3",
         Join({kFrameFetched, kStillDrawing, kFrameReleased, kMainFrameShown})},
        {"a frame request fails", "wait 20\nset camera.get_frame_fails 1",
         Join({kFailedFetch, kMainFrameShown})},
        {"a descriptor without a frame", "wait 20\nset camera.null_frames 1",
         Join({kEmptyDescriptor, kMainFrameShown})},
    };
    for (const FrameFailure& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string setup = c.setup;
        // The 20 ms in the set-up and these 50 ms put Stop at 70 ms, after the frame at 66 ms and
        // before the one at 100 ms.
        const Played played = PlayTimed(test::Menu(IDM_CAMERA_START) + "\n" + setup +
                                        "\nwait 50\n" + test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
        // Takes the text after the last line break; without one, npos + 1 wraps to 0 and the whole
        // text is used. The value at the end is then cut off, so "fault ddraw_lock 1" is looked up
        // as "fault ddraw_lock", which Segment matches as a prefix.
        const std::string lastSetLine = setup.substr(setup.rfind('\n') + 1);
        // Records from the last set-up line to the stop, with the frame-rate lines set aside.
        const Records frames =
            Segment(played.bodies, lastSetLine.substr(0, lastSetLine.rfind(' ')));
        EXPECT_TRUE(SameRecords(frames, c.frames, {{"PIP", "overlay2"}}));
    }
}

TEST_F(VideoScenario, AFailedResizerDeinitIsLoggedTheEndSequenceGoesOnAndTheChannelStaysOpen) {
    // Both runs last 10 ms, less than the 33 ms to the first frame, so no frame records mix with
    // the end sequence. The result is set back to 1 before the second start, to show that the
    // refusal there comes from the channel still being open.
    const Played played = PlayTimed(
        "set display.resizer_deinit_result 0\n" + test::Menu(IDM_CAMERA_START) + "\nwait 10\n" +
        test::Menu(IDM_CAMERA_STOP) + "\nset display.resizer_deinit_result 1\n" +
        test::Menu(IDM_CAMERA_START) + "\nwait 10\nquit\n");
    // Stop comes before any frame, so both counts are 0.
    const Values values = With(With(CameraValues(played.bodies), "FRAMES", "0"), "RECEIVED", "0");
    // Apart from the two resizer records this is the normal end: the overlay, DirectDraw and the
    // camera must be released even though the resizer refused.
    const std::vector<Expected> stopped =
        Join({kStopEntered, kLoopLeft,
              std::vector<Expected>{"escape 6 DISPLAY_RESIZER_DEINIT "
                                    "in=0100535200000000000000000000000000000000 out=0 -> 0 ret=-",
                                    "debug \"MAF_VE_Thread_Cleanup:DeInit resizer Failed!\\r\\n\""},
              kMainReleased, kAllReleased, kCameraClosed});
    EXPECT_TRUE(SameRecords(Segment(played.bodies, test::Menu(IDM_CAMERA_STOP)), stopped, values));
    // The driver did not close its one channel, so the next start cannot open one, whatever the
    // de-initialisation would answer now.
    const Records restarted = Segment(played.bodies, test::Menu(IDM_CAMERA_START), 2);
    // Only these two records are looked for, each as a whole and anywhere in the segment; the rest
    // of the second start is not compared here.
    for (const char* record : {"display resizer init refused: a channel is open",
                               "debug \"MAF_VE_InitEncoder:Resizer Init Failed!\\r\\n\""}) {
        EXPECT_NE(std::find(restarted.begin(), restarted.end(), record), restarted.end()) << record;
    }
}

} // namespace
} // namespace videotest
