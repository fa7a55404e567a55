// The camera's pictures from FFmpeg (generated graphs and a clip the test makes with the ffmpeg
// command line) and the image controls on a picture that is not the test pattern.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/devices/ffmpeg_frame_source.h"
#include "platform/host/drivers/picture_processing.h"
#include "platform/host/drivers/test_pattern.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/watched_fifo.h"

namespace {

using host::CameraSourceOption;
using host::FfmpegFrameSource;
using host::PictureControls;
using host::TestPattern;
using Frame = std::vector<std::uint8_t>;

// The samples are widened from bytes to int, so that failure messages print them as numbers and
// not as characters.
struct Yuv {
    int y, u, v;
};

// Reads the packed 4:2:2 layout, in which two neighbouring pixels share four bytes: u, the left
// luma, v, the right luma. There is no bounds check, so x and y must lie inside the frame.
Yuv PixelAt(const Frame& frame, std::uint32_t x, std::uint32_t y) {
    // The division comes first and drops the odd bit of x, so both pixels of a pair find the same
    // group. For x = 361 that is 361 / 2 * 4 = byte 720 of the row, and the luma is then group[1 +
    // 1 * 2], the fourth byte.
    const std::uint8_t* group = frame.data() + y * TestPattern::kPitch + x / 2 * 4;
    return {group[1 + (x % 2) * 2], group[0], group[2]};
}

// Both steps report through the same `error`: a text that does not parse never reaches Open, and
// either failure comes back as a null pointer.
std::unique_ptr<FfmpegFrameSource> OpenSource(const std::string& text, bool simulated,
                                              std::string& error) {
    CameraSourceOption option;
    if (!host::ParseCameraSource(text, option, error)) {
        return nullptr;
    }
    return FfmpegFrameSource::Open(option, simulated, error);
}

// EXPECT_TRUE records a failure but does not stop the test, so a null source can be returned.
// Callers have to ASSERT on the result before they render from it.
std::unique_ptr<FfmpegFrameSource> MustOpen(const std::string& text) {
    std::string error;
    auto source = OpenSource(text, true, error);
    EXPECT_TRUE(source) << text << ": " << error;
    return source;
}

Frame RenderAt(FfmpegFrameSource& source, std::uint64_t ms) {
    Frame frame(TestPattern::kFrameBytes, 0xEE);
    EXPECT_TRUE(source.Render(frame.data(), 1, ms, std::nullopt))
        << "at " << ms << " ms: " << source.LostReason();
    return frame;
}

// A graph whose frame n has the luma 16 + 8 n all over, at 10 frames a second.
constexpr const char* kCountingGraph =
    "lavfi:color=c=black:size=64x48:rate=10,format=yuv420p,geq=lum='16+8*N':cb=128:cr=128";

TEST(FfmpegSource, ShowsTheSourcesFrameAtTheSimulatedTime) {
    auto source = MustOpen(kCountingGraph);
    ASSERT_TRUE(source);
    struct Case {
        std::uint64_t ms;
        int frame;
    };
    // Frame n is due from n x 100 ms on; a time between two frames shows the earlier one, a
    // frame asked for twice comes twice, and frames passed over are skipped.
    for (const Case& c : {Case{0, 0}, Case{99, 0}, Case{100, 1}, Case{100, 1}, Case{250, 2},
                          Case{1000, 10}, Case{1999, 19}}) {
        const Frame frame = RenderAt(*source, c.ms);
        // The luma tells which frame was shown: at 250 ms it is frame 2 with 16 + 8 * 2 = 32. The
        // highest one used, frame 19, has 168, so the formula stays within a byte.
        EXPECT_EQ(PixelAt(frame, 360, 240).y, 16 + 8 * c.frame) << "at " << c.ms << " ms";
    }
    // The step from 250 ms to 1000 ms alone passes over frames 3 to 9. Only the fact that some
    // were discarded is checked, not how many.
    EXPECT_GT(source->Stats().discarded, 0u);
    // The last render asked for 1999 ms and got frame 19, so the time kept is the one at which
    // that frame was due, not the one asked for.
    EXPECT_EQ(source->LastShownTime(), 1900u);
}

// A source much faster than the driver: only the frames the driver takes are converted, the
// others are dropped as decoded, and the frame shown is still the one due.
TEST(FfmpegSource, AFastSourceConvertsOnlyTheFramesTheDriverTakes) {
    // 1,000 frames a second, frame n with the luma 16 + n mod 200.
    auto source = MustOpen("lavfi:color=c=black:size=16x16:rate=1000,format=yuv420p,"
                           "geq=lum='16+mod(N,200)':cb=128:cr=128");
    ASSERT_TRUE(source);
    std::uint64_t renders = 0;
    for (std::uint64_t ms = 0; ms <= 990; ms += 33) {
        const Frame frame = RenderAt(*source, ms);
        ++renders;
        EXPECT_EQ(PixelAt(frame, 360, 240).y, static_cast<int>(16 + ms % 200)) << "at " << ms;
    }
    const FfmpegFrameSource::Statistics stats = source->Stats();
    EXPECT_GE(stats.decoded, 991u);
    EXPECT_LE(stats.converted, renders + 1) << "the opening's picture, then one per frame taken";
}

// The same on the real clock: however many frames the source gives, the frames converted stay
// bounded by the frames the driver takes (a count, not a measure of time).
TEST(FfmpegSource, AFastSourceOnTheRealClockConvertsOnlyTheFramesTaken) {
    std::string error;
    auto source = OpenSource("lavfi:testsrc2=size=320x240:rate=10000", false, error);
    ASSERT_TRUE(source) << error;
    constexpr std::uint64_t kRenders = 20;
    Frame frame(TestPattern::kFrameBytes);
    for (std::uint64_t n = 0; n < kRenders; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the source runs meanwhile
        ASSERT_TRUE(
            source->Render(frame.data(), static_cast<std::uint32_t>(n + 1), n * 10, std::nullopt));
    }
    const FfmpegFrameSource::Statistics stats = source->Stats();
    EXPECT_LE(stats.converted, kRenders + 1) << "the opening's picture, then one per frame taken";
    EXPECT_GT(stats.discarded, 0u) << "frames replaced before the driver came were not converted";
}

TEST(FfmpegSource, RunsAreTheSameByteForByte) {
    const char* graph = "lavfi:testsrc2=size=320x240:rate=25";
    auto first = MustOpen(graph);
    auto second = MustOpen(graph);
    ASSERT_TRUE(first && second);
    // At 25 frames a second a frame lasts 40 ms, so these times ask for frames 0, 1, 5, 13 and 25:
    // one plain step to the next frame, then jumps of growing length.
    for (std::uint64_t ms : {0, 40, 200, 520, 1000}) {
        EXPECT_EQ(RenderAt(*first, ms), RenderAt(*second, ms)) << "at " << ms << " ms";
    }
}

// A 4:3 picture scaled to 480 rows is 640 columns wide, which leaves 720 - 640 = 80 columns, 40 on
// each side; column 36 is then border and column 44 picture. A 16:9 picture scaled to 720 columns
// is 405 rows high and leaves 75 rows. The points sit a few pixels off each edge, so that blending
// at the edge does not matter.
TEST(FfmpegSource, FitsThePictureWithItsAspectAndBlackBorders) {
    struct Case {
        const char* graph;
        std::uint32_t insideX, insideY; // a pixel of the picture
        std::uint32_t borderX, borderY; // a pixel of the border
    };
    // 4:3 is narrower than 720 x 480 (3:2): borders left and right, 40 pixels each; 16:9 is
    // wider: borders above and below, 37 rows each; 3:2 fills the frame.
    const Case cases[] = {
        {"lavfi:color=c=red:size=320x240:rate=5", 44, 240, 36, 240},
        {"lavfi:color=c=red:size=1280x720:rate=5", 360, 40, 360, 34},
        {"lavfi:color=c=red:size=360x240:rate=5", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto source = MustOpen(c.graph);
        ASSERT_TRUE(source);
        const Frame frame = RenderAt(*source, 0);
        const Yuv inside = PixelAt(frame, c.insideX, c.insideY);
        // Pure red in limited-range BT.601 has a luma of 81 and a v of 240; the tolerance of 3
        // leaves room for rounding in the colour conversion and the scaling.
        EXPECT_NEAR(inside.y, 81, 3) << c.graph;
        EXPECT_NEAR(inside.v, 240, 3) << c.graph;
        // A case that gives the same point twice has no border to look at.
        if (c.borderX != c.insideX || c.borderY != c.insideY) {
            const Yuv border = PixelAt(frame, c.borderX, c.borderY);
            // The border gets no tolerance: it must be exact video black, luma 16 with both chroma
            // samples at the neutral 128.
            EXPECT_EQ(border.y, 16) << c.graph;
            EXPECT_EQ(border.u, 128) << c.graph;
            EXPECT_EQ(border.v, 128) << c.graph;
        }
    }
}

TEST(FfmpegSource, AGraphThatEndsIsLostAfterItsLastFrame) {
    auto source = MustOpen("lavfi:color=c=white:size=64x48:rate=10:duration=0.5");
    ASSERT_TRUE(source);
    RenderAt(*source, 0);
    RenderAt(*source, 450);
    Frame frame(TestPattern::kFrameBytes, 0xEE);
    EXPECT_FALSE(source->Render(frame.data(), 7, 500, std::nullopt));
    EXPECT_EQ(frame, Frame(TestPattern::kFrameBytes, 0xEE)) << "a lost source leaves the buffer";
    EXPECT_EQ(source->LostReason(), "the stream ended");
}

// Adds to the scratch folder a way to make media files in it, so that no clips have to be kept
// with the tests.
class ClipFixture : public test::ScratchFolder {
protected:
    // Makes a file with the ffmpeg command line; false when it could not.
    bool Make(const std::string& name, const std::string& arguments) {
        // The shell splits `arguments` as they stand, so a filter graph has to bring its own
        // quotes; the output path is put in single quotes and must not contain one. With -nostdin
        // ffmpeg leaves the test's standard input alone.
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y " + arguments + " '" + scratch_ + "/" + name + "'";
        // A missing ffmpeg makes the shell exit with a code other than 0, so that too comes back
        // as false.
        return std::system(command.c_str()) == 0;
    }
    std::string Path(const std::string& name) const { return scratch_ + "/" + name; }
};

TEST_F(ClipFixture, AClipPlaysInALoopAndAStillImageStays) {
    // One second of blue, then one of yellow, at 10 frames a second.
    ASSERT_TRUE(Make("clip.mp4", "-f lavfi -i color=c=blue:size=160x120:rate=10:duration=1 "
                                 "-f lavfi -i color=c=yellow:size=160x120:rate=10:duration=1 "
                                 "-filter_complex '[0][1]concat=n=2:v=1' -c:v mpeg4 -q:v 2"));
    ASSERT_TRUE(Make("still.png", "-f lavfi -i color=c=green:size=90x60 -frames:v 1"));
    auto clip = MustOpen("file:" + Path("clip.mp4"));
    ASSERT_TRUE(clip);
    struct Case {
        std::uint64_t ms;
        bool blue;
    };
    // The clip is 2000 ms long, so later times wrap: 2050 is 50 ms into the blue second, 3500 is
    // 1500 ms and thus yellow, 4100 is 100 ms and blue again.
    for (const Case& c : {Case{0, true}, Case{900, true}, Case{1100, false}, Case{1950, false},
                          Case{2050, true}, Case{3500, false}, Case{4100, true}}) {
        const Yuv pixel = PixelAt(RenderAt(*clip, c.ms), 360, 240);
        // Blue lies far above the neutral 128 in u and yellow far below it, so the test of the
        // side holds in spite of the losses of the mpeg4 encoding.
        EXPECT_EQ(pixel.u > 128, c.blue) << "at " << c.ms << " ms: u=" << pixel.u;
    }
    // The times pass the clip's end twice, at 2000 ms and at 4000 ms.
    EXPECT_EQ(clip->Stats().loops, 2u);

    auto still = MustOpen("file:" + Path("still.png"));
    ASSERT_TRUE(still);
    // A still has a single frame, which must neither run out nor count as the end of the stream,
    // even a minute later.
    for (std::uint64_t ms : {0, 1000, 60000}) {
        const Yuv pixel = PixelAt(RenderAt(*still, ms), 360, 240);
        // Green is the colour with both chroma samples below neutral; blue would raise u and red
        // would raise v.
        EXPECT_LT(pixel.u, 100) << "green at " << ms << " ms";
        EXPECT_LT(pixel.v, 100) << "green at " << ms << " ms";
    }
}

TEST_F(ClipFixture, BadSourcesFailWhenOpenedWithTheirReason) {
    std::ofstream(Path("notes.txt")) << "not a video\n";
    ASSERT_TRUE(Make("tone.wav", "-f lavfi -i sine=duration=0.1"));
    struct Case {
        std::string source;
        bool simulated;
        std::string reason;
    };
    const Case cases[] = {
        {"file:" + Path("missing.mp4"), true, "No such file or directory"},
        {"file:" + Path("notes.txt"), true, "Invalid data found when processing input"},
        {"file:" + Path("tone.wav"), true, "no video in it"},
        // FFmpeg's own reason, when it logged one, comes after ours.
        {"lavfi:no_such_filter", true,
         "Invalid argument (FFmpeg: No such filter: 'no_such_filter')"},
        {"lavfi:testsrc2,foo", true, "Invalid argument (FFmpeg: No such filter: 'foo')"},
        {"lavfi:testsrc2=size=0x0", true,
         "Invalid argument (FFmpeg: Error initializing filter 'testsrc2' with args 'size=0x0')"},
        {"v4l2:/dev/video0", true, "a webcam needs the real clock (--clock real)"},
        {"v4l2:" + Path("missing-device"), false,
         "No such file or directory (FFmpeg: Cannot open video device " + Path("missing-device") +
             ": No such file or directory)"},
        {"file:", true, "--camera file: names no file"},
        {"webcam", true,
         "--camera takes pattern, v4l2:DEVICE, file:PATH or lavfi:GRAPH, not "
         "'webcam'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(OpenSource(c.source, c.simulated, error)) << c.source;
        EXPECT_EQ(error, c.reason) << c.source;
    }
}

// The test's own working folder for the while: relative camera paths are looked up there.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST_F(ClipFixture, ACameraFileIsAPathToARegularFileNotAnFfmpegUrl) {
    const std::string blue = "-f lavfi -i color=c=blue:size=160x120:rate=10:duration=1 -c:v mpeg4";
    ASSERT_TRUE(Make("a:b.mp4", blue));
    ASSERT_TRUE(Make("one.mp4", blue));
    ASSERT_TRUE(Make("two.mp4", blue));
    std::ofstream(Path("list.txt")) << "ffconcat version 1.0\nfile one.mp4\nfile two.mp4\n";
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    test::WatchedFifo fifo(Path("pipe"));
    ASSERT_TRUE(fifo.Made());
    InFolder here(scratch_);

    // A name with a colon is a file's name, not a protocol.
    auto clip = MustOpen("file:a:b.mp4");
    if (clip) {
        EXPECT_GT(PixelAt(RenderAt(*clip, 0), 360, 240).u, 200) << "the blue clip";
    }

    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        // FFmpeg's protocols are names of files that are not there.
        {"concat:one.mp4|two.mp4", "No such file or directory"},
        {"http://127.0.0.1:9/one.mp4", "No such file or directory"},
        {"file:one.mp4", "No such file or directory"},
        // A file that lists other files to play is not followed.
        {"list.txt", "Invalid argument (FFmpeg: Impossible to open 'one.mp4')"},
        // Only a regular file is read.
        {"folder", "a directory, not a regular file"},
        {"/dev/null", "a character device, not a regular file"},
        {"pipe", "a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(OpenSource("file:" + c.path, true, error)) << c.path;
        EXPECT_EQ(error.substr(0, c.reason.size()), c.reason) << c.path << ": " << error;
    }
    EXPECT_FALSE(fifo.OpenedForReading()) << "the FIFO was refused without being opened";
}

// The nearest of the colours a test picture is made of, at pixel (x, y).
std::string ColourAt(const Frame& frame, std::uint32_t x, std::uint32_t y) {
    struct Colour {
        const char* name;
        Yuv yuv; // BT.601, studio range
    };
    static constexpr Colour kColours[] = {
        {"red", {81, 90, 240}},     {"green", {145, 54, 34}},  {"blue", {41, 240, 110}},
        {"white", {235, 128, 128}}, {"black", {16, 128, 128}},
    };
    const Yuv at = PixelAt(frame, x, y);
    const Colour* nearest = &kColours[0];
    int best = 1 << 30;
    for (const Colour& colour : kColours) {
        const int dy = at.y - colour.yuv.y;
        const int du = at.u - colour.yuv.u;
        const int dv = at.v - colour.yuv.v;
        if (dy * dy + du * du + dv * dv < best) {
            best = dy * dy + du * du + dv * dv;
            nearest = &colour;
        }
    }
    return nearest->name;
}

TEST_F(ClipFixture, AClipIsTurnedAsItsDisplayMatrixSays) {
    // 160 x 90, in quarters: red, green above; blue, white below.
    ASSERT_TRUE(Make("quarters.mp4",
                     "-f lavfi -i 'color=red:s=80x45:r=10:d=1[a];color=lime:s=80x45:r=10:d=1[b];"
                     "color=blue:s=80x45:r=10:d=1[c];color=white:s=80x45:r=10:d=1[d];"
                     "[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack' -c:v mpeg4 -q:v 2"));
    struct Case {
        int rotate; // the ffmpeg command line's "rotate" tag, written as a display matrix
        // The quarters as shown (as FFmpeg's own player turns them): upper left, upper right,
        // lower left, lower right; and a point of the border.
        const char* quarters[4];
        std::uint32_t borderX, borderY;
    };
    // Turned sideways the 16:9 picture stands 9:16: 270 x 480 between borders 225 wide.
    const Case cases[] = {
        {0, {"red", "green", "blue", "white"}, 360, 20},
        {90, {"green", "white", "red", "blue"}, 100, 240},
        {180, {"white", "blue", "green", "red"}, 360, 20},
        {270, {"blue", "red", "white", "green"}, 100, 240},
    };
    for (const Case& c : cases) {
        const std::string name = "turned" + std::to_string(c.rotate) + ".mp4";
        ASSERT_TRUE(Make(name, "-i '" + Path("quarters.mp4") +
                                   "' -c copy -metadata:s:v:0 rotate=" + std::to_string(c.rotate)));
        auto clip = MustOpen("file:" + Path(name));
        ASSERT_TRUE(clip);
        const Frame frame = RenderAt(*clip, 0);
        const bool sideways = c.rotate % 180 != 0;
        const std::uint32_t dx = sideways ? 60 : 150;
        const std::uint32_t dy = sideways ? 120 : 90;
        EXPECT_EQ(ColourAt(frame, 360 - dx, 240 - dy), c.quarters[0]) << "rotate=" << c.rotate;
        EXPECT_EQ(ColourAt(frame, 360 + dx, 240 - dy), c.quarters[1]) << "rotate=" << c.rotate;
        EXPECT_EQ(ColourAt(frame, 360 - dx, 240 + dy), c.quarters[2]) << "rotate=" << c.rotate;
        EXPECT_EQ(ColourAt(frame, 360 + dx, 240 + dy), c.quarters[3]) << "rotate=" << c.rotate;
        EXPECT_EQ(ColourAt(frame, c.borderX, c.borderY), "black") << "rotate=" << c.rotate;
        const Yuv border = PixelAt(frame, c.borderX, c.borderY);
        EXPECT_EQ(border.y, 16) << "rotate=" << c.rotate;
    }
}

TEST_F(ClipFixture, TheContainersAspectRatioServesFramesThatHaveNone) {
    struct Case {
        const char* name;
        const char* codec;
    };
    // 320 x 240 with pixels twice as wide as high: 8:3, so 720 x 270 between borders 105 high.
    // FFV1 carries no aspect ratio of its own, only Matroska does; MPEG-4's frames carry it.
    const Case cases[] = {
        {"container-only.mkv", "-c:v ffv1"},
        {"frame-and-container.mp4", "-c:v mpeg4 -q:v 2"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Make(c.name, "-f lavfi -i color=c=red:size=320x240:rate=10:duration=1 "
                                 "-aspect 8:3 " +
                                     std::string(c.codec)));
        auto clip = MustOpen("file:" + Path(c.name));
        ASSERT_TRUE(clip);
        const Frame frame = RenderAt(*clip, 0);
        EXPECT_EQ(ColourAt(frame, 20, 240), "red") << c.name << ": the picture is 720 wide";
        EXPECT_EQ(ColourAt(frame, 360, 110), "red") << c.name;
        EXPECT_EQ(ColourAt(frame, 360, 100), "black") << c.name << ": the border is 105 high";
        EXPECT_EQ(ColourAt(frame, 360, 380), "black") << c.name;
    }
}

TEST_F(ClipFixture, AClipIsConvertedFromTheRangeAndMatrixItIsFlaggedWith) {
    struct Case {
        const char* name;
        const char* size;
        const char* flags; // the frames' colour range and matrix; the pixel format is yuv420p
        Yuv clip;          // the clip's own values
        Yuv shown;         // the driver's: studio range, BT.601
    };
    // Full-range grey 64 is 16 + 64 x 219 / 255 = 71 in studio range. BT.709's red
    // (63, 102, 240) is BT.601's (81, 90, 240). 720 x 480 is converted without scaling, 64 x 48
    // is scaled up.
    const Case cases[] = {
        {"full.mkv", "64x48", "range=pc", {64, 128, 128}, {71, 128, 128}},
        {"full-unscaled.mkv", "720x480", "range=pc", {64, 128, 128}, {71, 128, 128}},
        {"studio.mkv", "64x48", "range=tv", {64, 128, 128}, {64, 128, 128}},
        {"bt709.mkv", "64x48", "colorspace=bt709", {63, 102, 240}, {81, 90, 240}},
        {"bt601.mkv", "64x48", "colorspace=smpte170m", {81, 90, 240}, {81, 90, 240}},
    };
    for (const Case& c : cases) {
        const std::string values = "lum=" + std::to_string(c.clip.y) +
                                   ":cb=" + std::to_string(c.clip.u) +
                                   ":cr=" + std::to_string(c.clip.v);
        ASSERT_TRUE(Make(c.name, "-f lavfi -i color=c=gray:size=" + std::string(c.size) +
                                     ":rate=10:duration=1 -vf format=yuv420p,geq=" + values +
                                     ",setparams=" + c.flags + " -c:v ffv1"));
        auto clip = MustOpen("file:" + Path(c.name));
        ASSERT_TRUE(clip);
        const Yuv pixel = PixelAt(RenderAt(*clip, 0), 360, 240);
        EXPECT_NEAR(pixel.y, c.shown.y, 1) << c.name;
        EXPECT_NEAR(pixel.u, c.shown.u, 1) << c.name;
        EXPECT_NEAR(pixel.v, c.shown.v, 1) << c.name;
    }
}

// ---- the image controls on any picture -------------------------------------------------------

// The processor on the plain test pattern gives what the pattern draws with the same controls:
// the controls act on a real picture as they do on the pattern, pixel for pixel.
TEST(PictureProcessor, ActsOnAPictureAsThePatternsControlsDo) {
    // Builds a case from default controls plus one change, so each case differs from the defaults
    // only in what its lambda sets.
    const auto with = [](auto change) {
        PictureControls controls;
        change(controls);
        return controls;
    };
    // The first case changes nothing and shows that the default controls already give the same
    // picture on both ways.
    const PictureControls cases[] = {
        with([](PictureControls&) {}),
        with([](PictureControls& c) { c.mirrorColumns = true; }),
        with([](PictureControls& c) { c.mirrorRows = true; }),
        with([](PictureControls& c) { c.mirrorRows = c.mirrorColumns = true; }),
        with([](PictureControls& c) { c.specialEffect = 1; }),
        with([](PictureControls& c) { c.specialEffect = 2; }),
        with([](PictureControls& c) { c.specialEffect = 3; }),
        with([](PictureControls& c) { c.specialEffect = 4; }),
        with([](PictureControls& c) { c.specialEffect = 5; }),
        with([](PictureControls& c) { c.specialEffect = 9; }),
        with([](PictureControls& c) { c.gamma = 1; }),
        with([](PictureControls& c) { c.gamma = 3; }),
        with([](PictureControls& c) { c.contrast = 2; }),
        with([](PictureControls& c) { c.contrast = 3; }),
        with([](PictureControls& c) { c.saturation = 0; }),
        with([](PictureControls& c) { c.saturation = 255; }),
        with([](PictureControls& c) { c.autoWhiteBalance = false; }),
        with([](PictureControls& c) { c.brightnessTarget = 120; }),
        with([](PictureControls& c) {
            // The same target as in the case before, now with automatic exposure off, so that the
            // pair covers both settings of the switch.
            c.autoExposure = false;
            c.brightnessTarget = 120;
        }),
        with([](PictureControls& c) { c.apertureGainEighths = 8; }),
        with([](PictureControls& c) { c.apertureGainEighths = 500; }),
        with([](PictureControls& c) {
            // Several controls at once: effects that agree one by one can still differ here if the
            // processor combines them in another way than the pattern does.
            c.mirrorColumns = true;
            c.specialEffect = 3;
            c.gamma = 2;
            c.apertureGainEighths = 16;
        }),
    };
    TestPattern plain;
    Frame source(TestPattern::kFrameBytes);
    // The same 7 goes to this render and to the expected ones below, so only the controls can make
    // the pictures differ.
    plain.Render(source.data(), 7);
    // One processor serves all the cases while the pattern is new for each, so a setting or table
    // left over from an earlier case would show as a difference.
    host::PictureProcessor processor;
    Frame processed(TestPattern::kFrameBytes);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TestPattern pattern;
        pattern.SetControls(cases[i]);
        Frame expected(TestPattern::kFrameBytes);
        pattern.Render(expected.data(), 7);
        processor.SetControls(cases[i]);
        processor.Apply(source.data(), processed.data());
        std::size_t first = 0;
        // Finds the first byte that differs and stops at the size when none does. The message can
        // then name a row and a column, where comparing the vectors would print whole frames.
        while (first < expected.size() && expected[first] == processed[first]) {
            ++first;
        }
        EXPECT_EQ(first, expected.size())
            << "case " << i << ": first difference at byte " << first << " (row "
            << first / TestPattern::kPitch << ", column " << first % TestPattern::kPitch / 2 << ")";
    }
}

// On a ramp, where each pixel differs from its neighbours (the test pattern's pixels come in equal
// pairs, so it cannot show the two pixels of a group swapped), a mirrored picture shows at pixel
// (x, row) what the plain one shows at (719 - x, row), (x, 479 - row) or both; a group's chroma
// comes with it from the group it mirrors.
TEST(PictureProcessor, MirroringARampTakesEachPixelFromItsMirrorImage) {
    constexpr std::uint32_t kWidth = TestPattern::kWidth;
    constexpr std::uint32_t kHeight = TestPattern::kHeight;
    Frame ramp(TestPattern::kFrameBytes);
    for (std::uint32_t r = 0; r < kHeight; ++r) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* pixel = ramp.data() + std::size_t{r} * TestPattern::kPitch + x * 2;
            pixel[1] = static_cast<std::uint8_t>(x + 3 * r); // luma
            const std::uint32_t group = x / 2;
            pixel[0] = static_cast<std::uint8_t>(x % 2 == 0 ? group + r : 255 - group - r); // U, V
        }
    }
    host::PictureProcessor processor;
    Frame plain(TestPattern::kFrameBytes);
    processor.Apply(ramp.data(), plain.data());
    const auto luma = [](const Frame& frame, std::uint32_t x, std::uint32_t r) {
        return frame[std::size_t{r} * TestPattern::kPitch + x * 2 + 1];
    };
    const auto chroma = [](const Frame& frame, std::uint32_t group, std::uint32_t r, int which) {
        return frame[std::size_t{r} * TestPattern::kPitch + group * 4 + (which == 0 ? 0 : 2)];
    };
    struct Case {
        const char* what;
        bool rows;
        bool columns;
    };
    for (const Case& test :
         {Case{"columns", false, true}, Case{"rows", true, false}, Case{"both", true, true}}) {
        SCOPED_TRACE(test.what);
        PictureControls controls;
        controls.mirrorRows = test.rows;
        controls.mirrorColumns = test.columns;
        processor.SetControls(controls);
        Frame mirrored(TestPattern::kFrameBytes);
        processor.Apply(ramp.data(), mirrored.data());
        int wrong = 0;
        for (std::uint32_t r = 0; r < kHeight && wrong < 5; ++r) {
            const std::uint32_t fromRow = test.rows ? kHeight - 1 - r : r;
            for (std::uint32_t x = 0; x < kWidth && wrong < 5; ++x) {
                const std::uint32_t fromX = test.columns ? kWidth - 1 - x : x;
                if (luma(mirrored, x, r) != luma(plain, fromX, fromRow)) {
                    ADD_FAILURE() << "pixel (" << x << ", " << r << ") shows "
                                  << int{luma(mirrored, x, r)} << ", not pixel (" << fromX << ", "
                                  << fromRow << ")'s " << int{luma(plain, fromX, fromRow)};
                    ++wrong;
                }
                if (x % 2 == 0) {
                    for (int which = 0; which < 2; ++which) {
                        if (chroma(mirrored, x / 2, r, which) !=
                            chroma(plain, fromX / 2, fromRow, which)) {
                            ADD_FAILURE() << "the chroma of group " << x / 2 << " in row " << r
                                          << " is not that of group " << fromX / 2;
                            ++wrong;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
