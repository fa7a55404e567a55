// The audio commands played on the simulated phone through the simulator program: "Record Wave"
// read back by third-party tools (sox's soxi and sox, libsndfile's sndfile-info), the loopback's
// playback against its capture, the loopback with its render device failing, and starting and
// stopping.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/script_lines.h"
#include "tests/support/simulator_run.h"

namespace {

using Bytes = std::string; // file contents, byte for byte

constexpr std::size_t kBlock = 8820;            // 50 ms of 44,100 Hz stereo 16-bit
constexpr std::size_t kFiveSeconds = 882000;    // the recording and the loopback's ring
constexpr std::size_t kWaveHeader = 46;         // RIFF, "fmt " with 18 bytes, "data"
constexpr std::size_t kBytesPerSecond = 176400; // 44,100 frames of 4 bytes

// What the capture source's frame counter (audio.capture_source 2) delivers from byte `offset`:
// frame n is n as a 32-bit little-endian number.
Bytes FrameCounter(std::size_t offset, std::size_t count) {
    Bytes bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + i;
        bytes[i] = static_cast<char>(static_cast<std::uint32_t>(at / 4) >> (8 * (at % 4)));
    }
    return bytes;
}

struct ToolResult {
    int status = -1;
    std::string output;
};

// Runs a shell command line, standard output captured.
ToolResult RunTool(const std::string& command) {
    ToolResult result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The third-party tools come from Debian (tools/deps.sh installs them); a missing one fails the
// test that needs it, by name.
::testing::AssertionResult HaveTool(const std::string& tool, const std::string& package) {
    if (RunTool("command -v " + tool + " >/dev/null 2>&1").status == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << tool << " is not installed: it comes with the Debian "
                                         << "package " << package << " (tools/deps.sh installs it)";
}

class AudioScenario : public test::SimulatorRun {
protected:
    // soxi and sndfile-info accept `name` as 44,100 Hz stereo 16-bit PCM of `seconds`, and sox
    // decodes it to `samples`.
    void ExpectToolsRead(const std::string& name, const char* seconds, std::size_t frames,
                         const Bytes& samples) {
        ASSERT_TRUE(HaveTool("soxi", "sox"));
        ASSERT_TRUE(HaveTool("sox", "sox"));
        ASSERT_TRUE(HaveTool("sndfile-info", "sndfile-programs"));
        const std::string file = "'" + Path(name) + "'";
        const struct {
            const char* option;
            std::string expected;
        } soxiFields[] = {
            {"-t", "wav"},
            {"-r", "44100"},
            {"-c", "2"},
            {"-b", "16"},
            {"-e", "Signed Integer PCM"},
            {"-s", std::to_string(frames)},
            {"-D", seconds},
        };
        for (const auto& field : soxiFields) {
            const ToolResult soxi = RunTool(std::string("soxi ") + field.option + " " + file);
            EXPECT_EQ(soxi.status, 0) << "soxi " << field.option;
            EXPECT_EQ(soxi.output, field.expected + "\n") << "soxi " << field.option;
        }

        const ToolResult info = RunTool("sndfile-info " + file);
        EXPECT_EQ(info.status, 0) << info.output;
        const std::string secondsText(seconds);
        for (const std::string& line : {
                 std::string("  Format        : 0x1 => WAVE_FORMAT_PCM\n"),
                 std::string("Sample Rate : 44100\n"),
                 "Frames      : " + std::to_string(frames) + "\n",
                 std::string("Channels    : 2\n"),
                 std::string("Format      : 0x00010002\n"), // WAV, signed 16-bit PCM
                 "Duration    : 00:00:0" + secondsText.substr(0, 5) + "\n",
             }) {
            EXPECT_NE(info.output.find(line), std::string::npos)
                << "sndfile-info lacks \"" << line << "\" in:\n"
                << info.output;
        }

        const ToolResult decoded = RunTool("sox " + file + " -t raw -e signed-integer -b 16 -L -");
        EXPECT_EQ(decoded.status, 0);
        EXPECT_TRUE(decoded.output == samples)
            << "sox decodes " << decoded.output.size() << " bytes that differ from the source's";
    }
};

const std::vector<std::string> kRecordingLines = {
    "Recording  5000 ms to \"wavrec.wav\": S16 44100Hz (  882000 bytes)\r\n",
    "Starting capture...\r\n",
    "Capture completed. Writing wavrec.wav\r\n",
};

TEST_F(AudioScenario, RecordWaveWritesFiveSecondsOfTheSourceThatTheToolsReadAsCdStereo) {
    ASSERT_TRUE(HaveTool("sox", "sox"));
    const struct {
        const char* name;
        const char* setting;
        bool soxSource; // the source plays a file made by sox, in a loop
    } cases[] = {
        {"the frame counter", "set audio.capture_source 2\n", false},
        {"a file made by sox", "set audio.capture_source 3\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes source;
        if (c.soxSource) {
            // 1.3 s of two tones: the recording goes round it almost four times.
            ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 '" + Path("wavsrc.wav") +
                              "' synth 1.3 sine 440 sine 660 gain -3")
                          .status,
                      0);
            const ToolResult raw = RunTool("sox '" + Path("wavsrc.wav") + "' -t raw -");
            ASSERT_EQ(raw.output.size(), 57330u * 4);
            while (source.size() < kFiveSeconds) {
                source += raw.output;
            }
            source.resize(kFiveSeconds);
        } else {
            source = FrameCounter(0, kFiveSeconds);
        }
        Play(std::string(c.setting) + test::Menu(IDM_WAVEIN_RECORD) + "\nwait 6000\nquit\n");

        const Bytes file = File("wavrec.wav");
        ASSERT_EQ(file.size(), 882046u);
        EXPECT_TRUE(file.substr(kWaveHeader) == source) << "the samples as captured";
        ExpectToolsRead("wavrec.wav", "5.000000", 220500, source);
        EXPECT_EQ(LogLines(), kRecordingLines);
        // The main thread is blocked for the five seconds and writes the file when the buffer
        // comes back.
        EXPECT_EQ(TimesOf("wave in done hdr=0 bytes=882000"), std::vector<std::uint32_t>{5000});
        EXPECT_EQ(TimesOf("file open \"wavrec.wav\" write -> ok"),
                  std::vector<std::uint32_t>{5000});
    }
}

TEST_F(AudioScenario, RecordWavePastItsDeadlineKeepsWhatCameAsAFileTheToolsRead) {
    // Capture stalls after two seconds; at six the recording gives up and keeps the two.
    Play("set audio.capture_source 2\n" + test::Menu(IDM_WAVEIN_RECORD) +
         "\nwait 2000\nset audio.wave_in_stalled 1\n"
         "wait 5000\nquit\n");
    const Bytes file = File("wavrec.wav");
    ASSERT_EQ(file.size(), kWaveHeader + 2 * kBytesPerSecond);
    ExpectToolsRead("wavrec.wav", "2.000000", 88200, FrameCounter(0, 2 * kBytesPerSecond));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              kRecordingLines[0], kRecordingLines[1],
                              "Timeout waiting for capture to complete, writing partialy file.\r\n",
                              kRecordingLines[2]}));
    EXPECT_EQ(TimesOf("wave waveInReset -> 0"), std::vector<std::uint32_t>{6000});
}

// "Record Wave" of a wavsrc.wav in another format: the recording is 44.1 kHz stereo and keeps
// the file's tone and level, as the sound verdicts measure them; the conversion is in the trace
// and the log holds the recording's lines only.
TEST_F(AudioScenario, RecordWaveOfASourceFileInAnotherFormatKeepsItsToneAndLevel) {
    ASSERT_TRUE(HaveTool("sox", "sox"));
    const struct {
        const char* name;
        const char* sox; // the file's rate, channels and coding
        const char* described;
    } cases[] = {
        {"8 kHz mono 16-bit", "-r 8000 -c 1 -b 16", "8000 Hz 1 channel 16-bit PCM"},
        {"8 kHz mono 8-bit", "-r 8000 -c 1 -b 8", "8000 Hz 1 channel 8-bit PCM"},
        {"44.1 kHz stereo 24-bit", "-r 44100 -c 2 -b 24", "44100 Hz 2 channels 24-bit PCM"},
        {"16 kHz mono float", "-r 16000 -c 1 -e floating-point -b 32",
         "16000 Hz 1 channel 32-bit float"},
        {"48 kHz stereo 16-bit", "-r 48000 -c 2 -b 16", "48000 Hz 2 channels 16-bit PCM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 300 Hz sine at half of full scale: its RMS is -9.03 dBFS.
        ASSERT_EQ(RunTool(std::string("sox -D -n ") + c.sox + " '" + Path("wavsrc.wav") +
                          "' synth 2 sine 300 gain -6")
                      .status,
                  0);
        Play("set audio.capture_source 3\nmenu WaveIn/Record Wave\nwait 6000\n"
             "expect wave wavrec.wav format 44100 2 16\n"
             "expect wave wavrec.wav tone 300 within 2\n"
             "expect wave wavrec.wav level -9.03 within 0.2\nquit\n");
        EXPECT_EQ(Bodies({"wave source"}),
                  std::vector<std::string>{std::string("wave source file \"wavsrc.wav\" ") +
                                           c.described +
                                           " converted to 44100 Hz 2 channels 16-bit PCM"});
        EXPECT_EQ(LogLines(), kRecordingLines);
    }
}

// A wavsrc.wav that cannot be played records silence, and the log and the trace say why, at the
// device's open.
TEST_F(AudioScenario, RecordWaveOfASourceFileThatCannotBePlayedRecordsSilenceAndSaysWhy) {
    ASSERT_TRUE(HaveTool("sox", "sox"));
    ASSERT_EQ(
        RunTool("sox -D -n -r 8000 -c 1 -b 16 '" + Path("whole.wav") + "' synth 1 sine 300 gain -6")
            .status,
        0);
    const std::string whole = File("whole.wav");
    const struct {
        const char* name;
        std::string file;
        const char* reason;
    } cases[] = {
        {"not a WAV file", "RIFF? no, a text file\n", "not a WAV file"},
        {"cut short inside its format chunk", whole.substr(0, 30), "its format chunk is cut short"},
        {"cut short before its data", whole.substr(0, 36), "no data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Path("wavsrc.wav"), std::ios::binary | std::ios::trunc) << c.file;
        Play("set audio.capture_source 3\nmenu WaveIn/Record Wave\nwait 6000\n"
             "expect wave wavrec.wav silence\nquit\n");
        const std::string said =
            std::string("wave source file \"wavsrc.wav\" ") + c.reason + ": silence";
        EXPECT_EQ(Bodies({"wave source"}), std::vector<std::string>{said});
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{kRecordingLines[0], "WAV1: " + said + "\r\n",
                                            kRecordingLines[1], kRecordingLines[2]}));
    }
}

TEST_F(AudioScenario, LoopbackPlaysWhatWasCapturedFourHundredTenMillisecondsLater) {
    Play("set audio.capture_source 2\nset audio.playback_file 1\n" +
         test::Menu(IDM_AUDIO_LOOPBACK_START) + "\nwait 3000\n" +
         test::Menu(IDM_AUDIO_LOOPBACK_STOP) + "\nwait 1000\nquit\n");
    const Bytes played = File("wavplay.pcm");
    ASSERT_GT(played.size(), 50 * kBlock);
    EXPECT_TRUE(played == FrameCounter(0, played.size())) << "every byte in order, none twice";

    // Capture block k is done at 50 (k + 1) ms and played out 410 ms later: the eight-block
    // pre-roll (400 ms), found at the render thread's next look (every 10 ms).
    const std::uint32_t stop = TimesOf("script " + test::Menu(IDM_AUDIO_LOOPBACK_STOP)).at(0);
    const std::vector<std::uint32_t> captured = TimesOf("wave in done", stop);
    const std::vector<std::uint32_t> rendered = TimesOf("wave out done", stop);
    ASSERT_EQ(captured.size(), 59u);
    ASSERT_EQ(rendered.size(), 51u);
    for (std::size_t k = 0; k < rendered.size(); ++k) {
        ASSERT_EQ(rendered[k] - captured[k], 410u) << "block " << k;
    }
    EXPECT_EQ(TimesOf("wave waveOutWrite").at(0), 410u);

    // "$" when block 0 comes up again: every eight captured blocks, 400 ms apart.
    EXPECT_EQ(TimesOf("debug \"$\""),
              (std::vector<std::uint32_t>{50, 450, 850, 1250, 1650, 2050, 2450, 2850}));
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 5u) << log_;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("appInit : Created hAudioInThread "
                                                      "[0-9a-f]+!\r\n")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("appInit : Created hAudioOutThread "
                                                      "[0-9a-f]+!\r\n")));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Starting capture...\r\n", "Starting render...\r\n",
                                        "StopAudioLoopback\r\n"}));
}

TEST_F(AudioScenario, LoopbackWithoutItsRenderDeviceWritesTheFirstFiveSecondsToWavrec) {
    const struct {
        const char* name;
        const char* arrange;
        const char* line;
    } cases[] = {
        {"no wave-out device", "set audio.wave_out_present 0\n",
         "waveOutOpen failed. mr=00000002\r\n"},
        {"the open fails", "fault wave_out_open 1\n", "waveOutOpen failed. mr=00000004\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Play(std::string(c.arrange) + "set audio.capture_source 2\n" +
             test::Menu(IDM_AUDIO_LOOPBACK_START) + "\nwait 6000\n" +
             test::Menu(IDM_AUDIO_LOOPBACK_STOP) + "\nwait 1000\nquit\n");
        // The 101st block finds the ring full with the first 100: five seconds after the start.
        EXPECT_EQ(TimesOf("file open \"wavrec.wav\" write -> ok"),
                  std::vector<std::uint32_t>{5050});
        EXPECT_EQ(TimesOf("wave waveInClose -> 0"), std::vector<std::uint32_t>{5050})
            << "capture stops";
        const Bytes file = File("wavrec.wav");
        ASSERT_EQ(file.size(), 882046u);
        const Bytes source = FrameCounter(0, kFiveSeconds);
        EXPECT_TRUE(file.substr(kWaveHeader) == source) << "the first five seconds, in order";
        ExpectToolsRead("wavrec.wav", "5.000000", 220500, source);
        const std::vector<std::string> lines = LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << log_;
        EXPECT_EQ(lines.back(), "StopAudioLoopback\r\n");
    }
}

TEST_F(AudioScenario, StartThenStopAtOnceEndsBothThreadsAndTheNextStartWorks) {
    Play(test::Menu(IDM_AUDIO_LOOPBACK_START) + "\n" + test::Menu(IDM_AUDIO_LOOPBACK_STOP) +
         "\nwait 100\n" + test::Menu(IDM_AUDIO_LOOPBACK_START) + "\nwait 500\n" +
         test::Menu(IDM_AUDIO_LOOPBACK_STOP) + "\nwait 1000\nquit\n");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 9u) << log_;
    EXPECT_EQ(lines[2], "Starting capture...\r\n");
    EXPECT_EQ(lines[3], "StopAudioLoopback\r\n") << "render never started";
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("appInit : Created hAudioInThread "
                                                      "[0-9a-f]+!\r\n")))
        << "not refused as already started";
    EXPECT_EQ(lines[8], "StopAudioLoopback\r\n");
    // Each stop says it is done only after both devices were closed; the first within one
    // block of capture.
    EXPECT_EQ(
        Bodies({"wave waveInClose", "wave waveOutClose", "debug \"StopAudioLoopback"}),
        (std::vector<std::string>{"wave waveOutClose -> 0", "wave waveInClose -> 0",
                                  "debug \"StopAudioLoopback\\r\\n\"", "wave waveOutClose -> 0",
                                  "wave waveInClose -> 0", "debug \"StopAudioLoopback\\r\\n\""}));
    EXPECT_EQ(TimesOf("debug \"StopAudioLoopback").at(0), 50u);
}

TEST_F(AudioScenario, TwoHundredStartStopCyclesRunClean) {
    // Under the sanitizer builds the program is built with them too: a report ends it with a
    // non-zero exit, a leak at its exit as well.
    std::string script;
    for (int cycle = 0; cycle < 200; ++cycle) {
        script += test::Menu(IDM_AUDIO_LOOPBACK_START) + "\nwait " +
                  std::to_string(cycle % 9 * 70) + "\n" + test::Menu(IDM_AUDIO_LOOPBACK_STOP) +
                  "\nwait 1600\n";
    }
    Play(script + "quit\n");
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "StopAudioLoopback\r\n"), 200);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Already start audio loopback\r\n"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Not start audio loopback yet\r\n"), 0);
    EXPECT_EQ(TimesOf("wave waveInOpen").size(), 200u);
    EXPECT_EQ(TimesOf("wave waveInClose -> 0").size(), 200u);
    EXPECT_EQ(TimesOf("wave waveOutClose -> 0").size(), 200u);
}

} // namespace
