// The simulator with real devices behind its drivers: a generated graph and a clip as the
// camera, ALSA's file plugin as the sound card (an ALSA configuration the test writes, so that
// no card is needed), and a webcam when the machine has one. Runs on the real clock check
// content and order only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/screen/png_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/script_lines.h"
#include "tests/support/trace_bodies.h"
#include "tests/support/watched_fifo.h"

namespace {

class RealDevicesRun : public test::ScratchFolder {
protected:
    void TearDown() override {
        unsetenv("ALSA_CONFIG_PATH");
        ScratchFolder::TearDown();
    }

    // Plays `script` with the scratch directory as the phone's root folder and `options` on
    // the command line; the exit code.
    int Play(const std::vector<std::string>& options, const std::string& script) {
        const std::filesystem::path previous = std::filesystem::current_path();
        EXPECT_EQ(chdir(scratch_.c_str()), 0);
        std::vector<std::string> arguments = {
            QUORVIX_BINARY, "--headless",      "--script", "-",
            "--trace",      Path("trace.txt"), "--log",    Path("log.txt")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto result = test::RunProgram(arguments, script, scratch_);
        EXPECT_EQ(chdir(previous.c_str()), 0);
        standardError_ = result.standardError;
        return result.exitCode;
    }

    bool MakeWithFfmpeg(const std::string& name, const std::string& arguments) {
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y " + arguments + " '" + Path(name) + "'";
        return std::system(command.c_str()) == 0;
    }

    // An ALSA configuration with the PCM "quorvix_test": capture reads `input` as raw samples,
    // playback writes what it plays to `output`.
    void UseAlsaFiles(const std::string& input, const std::string& output) {
        std::ofstream(Path("asound.conf"))
            << "</usr/share/alsa/alsa.conf>\n"
               "pcm.quorvix_test {\n"
               "    type asym\n"
               "    capture.pcm { type file slave.pcm { type null } file \"/dev/null\"\n"
               "                  infile \""
            << input
            << "\" format raw }\n"
               "    playback.pcm { type file slave.pcm { type null } file \""
            << output << "\" format raw }\n}\n";
        setenv("ALSA_CONFIG_PATH", Path("asound.conf").c_str(), 1);
    }

    std::string Read(const std::string& name) const { return test::ReadWholeFile(Path(name)); }

    std::vector<std::string> TraceLines() const { return test::RecordBodies(Read("trace.txt")); }

    std::string standardError_;
};

// ---- the camera ------------------------------------------------------------------------------

// The colour of the phone's screen in the middle of the video, where the menu bar is not.
std::uint32_t VideoPixel(const std::string& png, int x = 400, int y = 260) {
    std::string error;
    const auto image = host::ReadPng(png, error);
    EXPECT_TRUE(image) << png << ": " << error;
    return image ? image->pixels[static_cast<std::size_t>(y) * image->width + x] : 0;
}

int Red(std::uint32_t pixel) {
    return static_cast<int>(pixel >> 16 & 0xFF);
}
int Green(std::uint32_t pixel) {
    return static_cast<int>(pixel >> 8 & 0xFF);
}
int Blue(std::uint32_t pixel) {
    return static_cast<int>(pixel & 0xFF);
}

TEST_F(RealDevicesRun, SnapshotsShowTheSourcesPictureAndTheControlsActOnIt) {
    // Left half red, right half blue: the mirror swaps them, the negative turns red cyan.
    const std::string graph =
        "lavfi:color=c=red:size=360x480:rate=30[l];color=c=blue:size=360x480:rate=30[r];"
        "[l][r]hstack";
    ASSERT_TRUE(MakeWithFfmpeg("clip.mp4", "-f lavfi -i color=c=yellow:size=320x240:rate=25 "
                                           "-t 1 -c:v mpeg4 -q:v 2"));
    const std::string script = test::Menu(IDM_CAMERA_START) +
                               "\nwait 500\n"
                               "snapshot plain.png\n"
                               "set camera.mirror 2\n"
                               "wait 200\n"
                               "snapshot mirrored.png\n"
                               "set camera.mirror 0\n"
                               "set camera.special_effect 3\n"
                               "wait 200\n"
                               "snapshot negative.png\n" +
                               test::Menu(IDM_CAMERA_STOP) + "\nquit\n";
    ASSERT_EQ(Play({"--camera", graph}, script), 0) << standardError_;
    const std::uint32_t left = VideoPixel(Path("plain.png"), 200);
    const std::uint32_t right = VideoPixel(Path("plain.png"), 600);
    EXPECT_GT(Red(left), 200) << std::hex << left;
    EXPECT_LT(Blue(left), 60) << std::hex << left;
    EXPECT_GT(Blue(right), 200) << std::hex << right;
    EXPECT_LT(Red(right), 60) << std::hex << right;
    const std::uint32_t mirrored = VideoPixel(Path("mirrored.png"), 200);
    EXPECT_GT(Blue(mirrored), 200) << std::hex << mirrored;
    const std::uint32_t negative = VideoPixel(Path("negative.png"), 200);
    EXPECT_LT(Red(negative), 60) << std::hex << negative;
    EXPECT_GT(Green(negative), 150) << std::hex << negative;
    EXPECT_GT(Blue(negative), 150) << std::hex << negative;
    EXPECT_EQ(TraceLines().front(), "camera source " + graph);

    // A clip: yellow, not the pattern's white bar at the left.
    ASSERT_EQ(Play({"--camera", "file:" + Path("clip.mp4")}, test::Menu(IDM_CAMERA_START) +
                                                                 "\nwait 1500\n"
                                                                 "snapshot clip.png\nquit\n"),
              0)
        << standardError_;
    const std::uint32_t yellow = VideoPixel(Path("clip.png"), 200);
    EXPECT_GT(Red(yellow), 200) << std::hex << yellow;
    EXPECT_GT(Green(yellow), 200) << std::hex << yellow;
    EXPECT_LT(Blue(yellow), 80) << std::hex << yellow;
}

TEST_F(RealDevicesRun, TheMirrorDialogActsOnTheSourceInBothOverlays) {
    const std::string graph =
        "lavfi:color=c=red:size=360x480:rate=30[l];color=c=blue:size=360x480:rate=30[r];"
        "[l][r]hstack";
    const std::string script =
        test::Menu(IDM_CAMERA_START) + "\nwait 500\n" + test::Menu(IDM_CAMERA_PIP_START) +
        "\nwait 500\n"
        "snapshot before.png\n" +
        test::Menu(IDM_CAMERA_MIRROR) + "\nclick " + std::to_string(IDC_MIRROR_COLUMN) +
        "\nclose\n"
        "wait 500\n"
        "snapshot after.png\n" +
        test::Menu(IDM_CAMERA_STOP) + "\nquit\n";
    ASSERT_EQ(Play({"--camera", graph}, script), 0) << standardError_;
    struct Spot {
        const char* where;
        int x, y;
        bool redBefore;
    };
    // The main overlay's left and right, and the PIP's (180 x 120 in the upper-left corner).
    for (const Spot& spot :
         {Spot{"main, left", 200, 260, true}, Spot{"main, right", 600, 260, false},
          Spot{"PIP, left", 40, 90, true}, Spot{"PIP, right", 140, 90, false}}) {
        const std::uint32_t before = VideoPixel(Path("before.png"), spot.x, spot.y);
        const std::uint32_t after = VideoPixel(Path("after.png"), spot.x, spot.y);
        EXPECT_EQ(Red(before) > 200, spot.redBefore) << spot.where << std::hex << " " << before;
        EXPECT_EQ(Blue(before) > 200, !spot.redBefore) << spot.where << std::hex << " " << before;
        EXPECT_EQ(Red(after) > 200, !spot.redBefore) << spot.where << std::hex << " " << after;
        EXPECT_EQ(Blue(after) > 200, spot.redBefore) << spot.where << std::hex << " " << after;
    }
}

TEST_F(RealDevicesRun, FramesComeInOrderAtTheSelectedRateAndRunsAreTheSame) {
    const std::string script = "set camera.frame_rate_selection 15\n" +
                               test::Menu(IDM_CAMERA_START) +
                               "\n"
                               "wait 4100\n" +
                               test::Menu(IDM_CAMERA_STOP) +
                               "\n"
                               "quit\n";
    const std::vector<std::string> options = {"--camera", "lavfi:testsrc2=size=640x480:rate=25"};
    ASSERT_EQ(Play(options, script), 0) << standardError_;
    const std::string firstTrace = Read("trace.txt");
    const std::string log = Read("log.txt");
    EXPECT_NE(log.find("FrameRate:15\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("FrameRate:25"), std::string::npos) << log;
    // Every frame request answers the next frame number: none lost, none twice.
    std::uint32_t expected = 1;
    std::uint32_t frames = 0;
    std::ifstream trace(Path("trace.txt"));
    for (std::string line; std::getline(trace, line);) {
        const std::size_t at = line.find("0x22084c CAMERA_GET_FRAME in=- out=36 -> ok ret=");
        if (at == std::string::npos) {
            continue;
        }
        const std::string descriptor = line.substr(line.find("ret=") + 4);
        const std::uint32_t number =
            static_cast<std::uint32_t>(std::stoul(descriptor.substr(16, 2), nullptr, 16) |
                                       std::stoul(descriptor.substr(18, 2), nullptr, 16) << 8);
        EXPECT_EQ(number, expected) << line;
        expected = number + 1;
        ++frames;
    }
    EXPECT_GE(frames, 60u);
    EXPECT_LE(frames, 62u);
    ASSERT_EQ(Play(options, script), 0) << standardError_;
    EXPECT_EQ(Read("trace.txt"), firstTrace) << "the same run, byte for byte";
}

TEST_F(RealDevicesRun, ASourceThatEndsStopsTheFramesAndTheVideoStillStops) {
    // One second at 30 frames a second, then the graph ends: the camera delivers nothing more,
    // the trace says why once, and Stop and the end of the run do not hang.
    const std::string graph = "lavfi:color=c=red:size=64x48:rate=30:duration=1";
    ASSERT_EQ(Play({"--camera", graph}, test::Menu(IDM_CAMERA_START) + "\nwait 3000\n" +
                                            test::Menu(IDM_CAMERA_STOP) + "\nquit\n"),
              0)
        << standardError_;
    const std::vector<std::string> lines = TraceLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "camera source " + graph + " lost: the stream ended"),
              1);
    const std::string log = Read("log.txt");
    const std::size_t at = log.find("camera driver frames:");
    ASSERT_NE(at, std::string::npos) << log;
    const int frames = std::stoi(log.substr(at + 21));
    EXPECT_GE(frames, 28) << log;
    EXPECT_LE(frames, 30) << "no frame after the source's last one: " << log;
}

TEST_F(RealDevicesRun, BadDevicesStopTheStartWithOneLine) {
    std::ofstream(Path("notes.txt")) << "not a video\n";
    test::WatchedFifo fifo(Path("camera.pipe"));
    ASSERT_TRUE(fifo.Made());
    UseAlsaFiles("/dev/null", "/dev/null");
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    const Case cases[] = {
        {{"--camera", "file:" + Path("none.mp4")},
         "quorvix: camera source 'file:" + Path("none.mp4") + "': No such file or directory\n"},
        {{"--camera", "file:" + Path("notes.txt")},
         "quorvix: camera source 'file:" + Path("notes.txt") +
             "': Invalid data found when processing input\n"},
        {{"--camera", "file:" + Path("camera.pipe")},
         "quorvix: camera source 'file:" + Path("camera.pipe") + "': a FIFO, not a regular file\n"},
        {{"--camera", "file:" + scratch_},
         "quorvix: camera source 'file:" + scratch_ + "': a directory, not a regular file\n"},
        {{"--camera", "v4l2:/dev/video0", "--clock", "sim"},
         "quorvix: camera source 'v4l2:/dev/video0': a webcam needs the real clock (--clock "
         "real)\n"},
        {{"--camera", "v4l2:" + Path("no-camera"), "--clock", "real"},
         "quorvix: camera source 'v4l2:" + Path("no-camera") +
             "': No such file or directory (FFmpeg: Cannot open video device " + Path("no-camera") +
             ": No such file or directory)\n"},
        {{"--camera", "lavfi:testsrc2,foo"},
         "quorvix: camera source 'lavfi:testsrc2,foo': Invalid argument (FFmpeg: No such filter: "
         "'foo')\n"},
        {{"--audio", "alsa", "--clock", "sim"},
         "quorvix: audio 'alsa': a sound card needs the real clock (--clock real)\n"},
        {{"--audio", "alsa:no_such_pcm", "--clock", "real"},
         "quorvix: audio 'alsa:no_such_pcm': capture: cannot open plug:'no_such_pcm': No such "
         "file or directory\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Play(c.options, "quit\n"), 2) << c.line;
        EXPECT_EQ(standardError_, c.line);
    }
    EXPECT_FALSE(fifo.OpenedForReading()) << "the FIFO was refused without being opened";
}

// FFmpeg's libraries are most of a process's memory and start-up: they come with the media
// plugin, which a run loads only when it needs one of them (a real camera or sound card, a
// recording of the screen, a wave-in source file to convert), and a run with the simulated
// devices loads none of them. The dynamic loader names each library it loads (LD_DEBUG=files).
TEST_F(RealDevicesRun, FfmpegIsLoadedOnlyWhenARunNeedsIt) {
    UseAlsaFiles("/dev/null", "/dev/null");
    // The wave-in device records 44.1 kHz stereo 16-bit PCM: a file in that format plays as it
    // is, one of 8 kHz mono is converted.
    ASSERT_TRUE(MakeWithFfmpeg("as-device.wav", "-f lavfi -i sine=frequency=300:duration=1 "
                                                "-ar 44100 -ac 2 -c:a pcm_s16le"));
    ASSERT_TRUE(MakeWithFfmpeg("other.wav", "-f lavfi -i sine=frequency=300:duration=1 "
                                            "-ar 8000 -ac 1 -c:a pcm_s16le"));
    const std::string record = "set audio.capture_source 3\nmenu WaveIn/Record Wave\nwait 500\n";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string wavsrc; // copied to wavsrc.wav, when named
        std::string script;
        bool loaded;
    };
    const Case cases[] = {
        {"the simulated devices", {}, "", "wait 100\n", false},
        {"named simulated devices",
         {"--camera", "pattern", "--audio", "sim"},
         "",
         "wait 100\n",
         false},
        {"a source file in the device's format", {}, "as-device.wav", record, false},
        {"a source file to convert", {}, "other.wav", record, true},
        {"a graph as the camera",
         {"--camera", "lavfi:color=c=red:size=64x48"},
         "",
         "wait 100\n",
         true},
        {"a sound card",
         {"--audio", "alsa:quorvix_test", "--clock", "real"},
         "",
         "wait 100\n",
         true},
        {"a recording of the screen", {"--record-screen", Path("v.mp4")}, "", "wait 100\n", true},
    };
    setenv("LD_DEBUG", "files", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("wavsrc.wav"));
        if (!c.wavsrc.empty()) {
            std::filesystem::copy_file(Path(c.wavsrc), Path("wavsrc.wav"));
        }
        const int exitCode = Play(c.options, c.script + "quit\n");
        const std::string loader = standardError_;
        EXPECT_EQ(exitCode, 0) << loader;
        for (const char* library :
             {"quorvix-media.so", "libavformat.so", "libavcodec.so", "libswresample.so"}) {
            const bool found = loader.find(std::string("/") + library) != std::string::npos;
            EXPECT_EQ(found, c.loaded) << library;
        }
    }
    unsetenv("LD_DEBUG");
}

// Without the media plugin (a program copied away from it), what needs it stops the start with
// one line, or, for a wave-in source file to convert, records silence and says why; a run that
// needs nothing of it runs as before.
TEST_F(RealDevicesRun, WithoutTheMediaPluginWhatNeedsItSaysSo) {
    const std::string missing = Path("no-plugin.so");
    const std::string why = "cannot load the media plugin: " + missing +
                            ": cannot open shared object file: No such file or directory";
    ASSERT_TRUE(MakeWithFfmpeg("wavsrc.wav", "-f lavfi -i sine=frequency=300:duration=1 "
                                             "-ar 8000 -ac 1 -c:a pcm_s16le"));
    setenv("QUORVIX_MEDIA_PLUGIN", missing.c_str(), 1);
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    const Case cases[] = {
        {{"--camera", "lavfi:testsrc2"}, "quorvix: camera source 'lavfi:testsrc2': " + why + "\n"},
        {{"--record-screen", Path("v.mp4")},
         "quorvix: cannot record the screen to " + Path("v.mp4") + ": " + why + "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Play(c.options, "quit\n"), 2) << c.line;
        EXPECT_EQ(standardError_, c.line);
    }
    EXPECT_EQ(Play({}, "set audio.capture_source 3\nmenu WaveIn/Record Wave\nwait 6000\n"
                       "expect wave wavrec.wav silence\nquit\n"),
              0)
        << standardError_;
    const std::string said = "wave source file \"wavsrc.wav\" " + why + ": silence";
    EXPECT_NE(Read("trace.txt").find(" " + said + "\n"), std::string::npos) << said;
    unsetenv("QUORVIX_MEDIA_PLUGIN");
}

// A library that is not the plugin (one without its entry point) is refused with the loader's
// reason, and the start stops as without the plugin.
TEST_F(RealDevicesRun, ALibraryWithoutThePluginsEntryIsRefused) {
    setenv("QUORVIX_MEDIA_PLUGIN", "libm.so.6", 1);
    EXPECT_EQ(Play({"--camera", "lavfi:testsrc2"}, "quit\n"), 2) << standardError_;
    EXPECT_EQ(standardError_.rfind("quorvix: camera source 'lavfi:testsrc2': cannot load the media "
                                   "plugin: libm.so.6 has no entry point: ",
                                   0),
              0u)
        << standardError_;
    unsetenv("QUORVIX_MEDIA_PLUGIN");
}

TEST_F(RealDevicesRun, AWebcamShowsItsPictureWhenThereIsOne) {
    std::string device;
    for (int n = 0; n < 64 && device.empty(); ++n) {
        if (std::filesystem::exists("/dev/video" + std::to_string(n))) {
            device = "/dev/video" + std::to_string(n);
        }
    }
    if (device.empty()) {
        GTEST_SKIP() << "no /dev/video* device on this machine: the webcam test was skipped";
    }
    const int exitCode = Play({"--camera", "v4l2:" + device, "--clock", "real"},
                              test::Menu(IDM_CAMERA_START) + "\nwait 2000\n" +
                                  test::Menu(IDM_CAMERA_STOP) + "\nquit\n");
    if (exitCode == 2 && standardError_.find("camera source") != std::string::npos) {
        GTEST_SKIP() << device << " cannot be used (" << standardError_ << "): skipped";
    }
    ASSERT_EQ(exitCode, 0) << standardError_;
    const std::string log = Read("log.txt");
    EXPECT_NE(log.find("received frames:"), std::string::npos) << log;
    EXPECT_EQ(log.find("received frames:0,"), std::string::npos) << log;
}

// ---- the sound card through ALSA's file plugin -----------------------------------------------

// Frames of a 32-bit counter split over the two channels: frame n is (n & 0xFFFF, n >> 16).
std::string CounterSamples(std::uint32_t frames) {
    std::string bytes;
    for (std::uint32_t n = 0; n < frames; ++n) {
        const std::uint16_t low = static_cast<std::uint16_t>(n & 0xFFFF);
        const std::uint16_t high = static_cast<std::uint16_t>(n >> 16);
        bytes.push_back(static_cast<char>(low & 0xFF));
        bytes.push_back(static_cast<char>(low >> 8));
        bytes.push_back(static_cast<char>(high & 0xFF));
        bytes.push_back(static_cast<char>(high >> 8));
    }
    return bytes;
}

std::uint32_t FrameAt(const std::string& bytes, std::size_t offset) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[offset + i]); };
    return static_cast<std::uint32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
}

TEST_F(RealDevicesRun, RecordWaveHoldsTheCapturedSamplesInOrderWithNoGap) {
    const std::string input = CounterSamples(44100 * 6);
    std::ofstream(Path("in.raw"), std::ios::binary) << input;
    UseAlsaFiles(Path("in.raw"), "/dev/null");
    // The recording blocks the program for its five seconds and then writes the file.
    ASSERT_EQ(Play({"--audio", "alsa:quorvix_test", "--clock", "real"},
                   test::Menu(IDM_WAVEIN_RECORD) + "\nwait 6000\nquit\n"),
              0)
        << standardError_;
    const std::string wave = Read("wavrec.wav");
    ASSERT_EQ(wave.size(), 44u + 2 + 882000u) << "five seconds of 44,100 Hz stereo 16-bit";
    const std::string data = wave.substr(46);
    EXPECT_EQ(data, input.substr(0, 882000)) << "the capture from its first sample on";
    EXPECT_EQ(TraceLines().front(), "wave devices on alsa:quorvix_test");
}

TEST_F(RealDevicesRun, TheLoopbackPlaysTheCapturedSamplesInOrderAfterItsPreRoll) {
    constexpr std::uint32_t kInputFrames = 44100 * 4;
    std::ofstream(Path("in.raw"), std::ios::binary) << CounterSamples(kInputFrames);
    UseAlsaFiles(Path("in.raw"), Path("out.raw"));
    ASSERT_EQ(Play({"--audio", "alsa:quorvix_test", "--clock", "real"},
                   test::Menu(IDM_AUDIO_LOOPBACK_START) + "\nwait 1500\n" +
                       test::Menu(IDM_AUDIO_LOOPBACK_STOP) + "\nquit\n"),
              0)
        << standardError_;
    const std::string played = Read("out.raw");
    ASSERT_GE(played.size(), 8u * 8820) << "at least the pre-roll's eight blocks";
    // Silence first, then the counter rising: the capture's samples in the order captured.
    // The file devices keep no time, so how much of the capture the loopback's ring let
    // through is not fixed; the order is.
    std::size_t at = 0;
    while (at < played.size() && FrameAt(played, at) == 0) {
        at += 4;
    }
    ASSERT_LT(at, played.size()) << "nothing but silence was played";
    std::uint32_t previous = FrameAt(played, at);
    std::size_t counted = 1;
    // The file devices keep no time: the capture reaches the file's end within the run, and
    // what the file plugin delivers after its end is its own affair.
    for (at += 4; at + 4 <= played.size() && previous + 1 < kInputFrames; at += 4) {
        const std::uint32_t frame = FrameAt(played, at);
        if (frame == 0) {
            continue; // the render thread's silence while the ring was empty
        }
        ASSERT_GT(frame, previous) << "at byte " << at;
        previous = frame;
        ++counted;
    }
    EXPECT_GE(counted, 2205u * 8) << "at least the eight blocks after the pre-roll";
}

} // namespace
