// --record-screen in runs of the simulator, read back with FFmpeg's tools: a headless run on the
// simulated clock has a frame at every 1/30 s of its time and lasts as long, shows what the screen
// showed then, and leaves the trace as it was; a full disk stops the recording with one line, the
// file keeps what was written whole and plays, and the phone runs on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/screen/png_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;

bool Have(const char* tool) {
    return ::access(tool, X_OK) == 0;
}

class ScreenRecordingRun : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        if (!Have("/usr/bin/ffprobe") || !Have("/usr/bin/ffmpeg")) {
            GTEST_SKIP() << "ffprobe and ffmpeg (Debian package ffmpeg) are needed";
        }
    }
    test::ProgramResult Run(const std::vector<std::string>& arguments) {
        return test::RunProgram(arguments, "", scratch_, scratch_);
    }
    test::ProgramResult RunScript(const std::string& script,
                                  const std::vector<std::string>& options) {
        std::ofstream(Path("s.script"), std::ios::binary) << script;
        std::vector<std::string> arguments{"/usr/bin/timeout", "120",      kBinary,
                                           "--headless",       "--script", "s.script"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Run(arguments);
    }
    // What ffprobe says of the video's stream and its length: KEY=VALUE lines.
    std::string Probe(const std::string& video, const std::string& entries) {
        const auto probed =
            Run({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries", entries,
                 "-of", "default=noprint_wrappers=1", video});
        EXPECT_EQ(probed.exitCode, 0) << probed.standardError;
        return test::ReadWholeFile(Path("stdout.txt"));
    }
    // The frame shown at `seconds` into the video, as a picture.
    host::RgbImage FrameAt(const std::string& video, const std::string& seconds) {
        const auto decoded = Run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-ss", seconds, "-i",
                                  video, "-frames:v", "1", "frame.png"});
        EXPECT_EQ(decoded.exitCode, 0) << decoded.standardError;
        std::string error;
        auto picture = host::ReadPng(Path("frame.png"), error);
        EXPECT_TRUE(picture) << error;
        return picture.value_or(host::RgbImage{});
    }
};

// How far the region's pixels are from grey, on average: the colour bars are far, a monochrome
// picture is near 0.
double Colourfulness(const host::RgbImage& picture, int left, int top, int right, int bottom) {
    double sum = 0;
    int count = 0;
    for (int y = top; y < bottom && y < picture.height; ++y) {
        for (int x = left; x < right && x < picture.width; ++x) {
            const std::uint32_t pixel =
                picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
            const int r = static_cast<int>((pixel >> 16) & 0xFF);
            const int g = static_cast<int>((pixel >> 8) & 0xFF);
            const int b = static_cast<int>(pixel & 0xFF);
            sum += std::abs(r - g) + std::abs(g - b) + std::abs(b - r);
            ++count;
        }
    }
    return count == 0 ? 0 : sum / count;
}

TEST_F(ScreenRecordingRun, AHeadlessSimulatedRunHasAFrameForEachThirtiethOfItsTime) {
    // Frame k is the screen at ceil(k * 1000 / 30) ms; those before the run's end are the
    // video: 2000 ms give frames 0 to 59, 1005 ms frames 0 to 30 (frame 30 is at 1000 ms).
    const struct {
        const char* waits;
        const char* frames;
        const char* duration;
    } kCases[] = {
        {"wait 1000\nwait 1000\n", "nb_read_frames=60", "duration=2.000000"},
        {"wait 1005\n", "nb_read_frames=31", "duration=1.033333"},
    };
    for (const auto& test : kCases) {
        const auto run = RunScript(std::string("menu Camera/Start\n") + test.waits,
                                   {"--record-screen", "v.mp4"});
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(run.standardError.find("quorvix:"), std::string::npos) << run.standardError;
        const std::string stream =
            Probe("v.mp4", "stream=codec_name,width,height,r_frame_rate,nb_read_frames");
        EXPECT_NE(stream.find("codec_name=h264\n"), std::string::npos) << stream;
        EXPECT_NE(stream.find("width=800\nheight=480\n"), std::string::npos) << stream;
        EXPECT_NE(stream.find("r_frame_rate=30/1\n"), std::string::npos) << stream;
        EXPECT_NE(stream.find(std::string(test.frames) + "\n"), std::string::npos)
            << test.waits << stream;
        const std::string length = Probe("v.mp4", "format=duration");
        EXPECT_EQ(length, std::string(test.duration) + "\n") << test.waits;
    }
}

TEST_F(ScreenRecordingRun, TheVideoShowsTheScreenAtItsTimeAndTheTraceIsAsWithout) {
    // The colour bars for a second, then monochrome.
    const std::string script = "menu Camera/Start\nwait 1000\nset camera.special_effect 1\n"
                               "wait 1000\n";
    const auto recorded = RunScript(script, {"--record-screen", "v.mp4", "--trace", "with.trace"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.standardError;
    const auto plain = RunScript(script, {"--trace", "without.trace"});
    ASSERT_EQ(plain.exitCode, 0) << plain.standardError;
    EXPECT_EQ(test::ReadWholeFile(Path("with.trace")), test::ReadWholeFile(Path("without.trace")));
    // The bars' region, below the command bar and right of the PIP's place.
    const double bars = Colourfulness(FrameAt("v.mp4", "0.8"), 200, 40, 700, 340);
    const double mono = Colourfulness(FrameAt("v.mp4", "1.8"), 200, 40, 700, 340);
    EXPECT_GT(bars, 100) << "the colour bars at 0.8 s";
    EXPECT_LT(mono, 10) << "the monochrome picture at 1.8 s";
}

TEST_F(ScreenRecordingRun, AHeadlessRunOnTheRealClockRecordsAPlayableVideo) {
    // The frames come as the run lets time pass; how many is the machine's business.
    const auto run = RunScript("menu Camera/Start\nwait 700\nmenu Camera/Stop\n",
                               {"--clock", "real", "--record-screen", "v.mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const auto decoded = Run({"/usr/bin/ffmpeg", "-v", "error", "-i", "v.mp4", "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.standardError, "");
    const std::string stream = Probe("v.mp4", "stream=nb_read_frames");
    EXPECT_GT(std::atoi(stream.substr(stream.find('=') + 1).c_str()), 0) << stream;
}

TEST_F(ScreenRecordingRun, AFullDiskStopsTheRecordingWithOneLineAndThePhoneRunsOn) {
    // A limit on the size of files stands for the full disk: the video is cut short after a few
    // seconds; the script's expectation after it still passes.
    const std::string script = "menu Camera/Start\nwait 6000\nmenu Camera/Stop\n"
                               "wait 100\nexpect log camera driver frames\n";
    std::ofstream(Path("s.script"), std::ios::binary) << script;
    const std::string limit = "40000";
    const auto run =
        Run({"/usr/bin/prlimit", "--fsize=" + limit, "/usr/bin/timeout", "120", kBinary,
             "--headless", "--script", "s.script", "--record-screen", "v.mp4"});
    // The lost output ends the run with 3, as a lost trace does; the expectation passed.
    EXPECT_EQ(run.exitCode, 3) << run.standardError;
    const std::string line =
        "quorvix: the screen recording v.mp4 stopped: File too large; the phone runs on\n";
    EXPECT_NE(run.standardError.find(line), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.find(line), run.standardError.rfind(line)) << "said once";
    EXPECT_EQ(run.standardError.find("expected"), std::string::npos) << run.standardError;
    const auto size = std::filesystem::file_size(Path("v.mp4"));
    EXPECT_LE(size, std::stoul(limit));
    // What is left plays through without an error: the fragments written whole.
    const auto decoded = Run({"/usr/bin/ffmpeg", "-v", "error", "-i", "v.mp4", "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.standardError, "");
    const std::string stream = Probe("v.mp4", "stream=nb_read_frames");
    const int frames = std::atoi(stream.substr(stream.find('=') + 1).c_str());
    EXPECT_GE(frames, 30) << stream; // a second at least
    EXPECT_LT(frames, 180) << stream;
    EXPECT_EQ(frames % 30, 0) << "whole fragments of a second each: " << stream;
}

} // namespace
