// The capture source's file, "wavsrc.wav" (audio.capture_source 3): what the wave-in device
// makes of a WAV file of any format, and of a file that cannot be played, which it refuses with a
// line in the debug output and a trace record and records as silence.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/host/wave/simulated_wave_backend.h"
#include "platform/kernel.h"
#include "tests/audio_platform/audio_test_support.h"

namespace {

using audiotest::Bytes;
using audiotest::Chunk;
using audiotest::FormatBody;
using audiotest::kCdStereo;
using audiotest::RiffWave;
using audiotest::TraceBodies;
using host::SimulatedWaveBackend;

// Runs sox with `arguments` in the working folder and gives what it wrote to standard output.
std::string Sox(const std::string& arguments) {
    std::string output;
    std::FILE* pipe = popen(("sox " + arguments).c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "sox " << arguments << " failed (sox comes with the Debian package sox, which "
        << "tools/deps.sh installs)";
    return output;
}

// The samples of `format` in `bytes`, channel by channel, as fractions of full scale.
std::vector<std::vector<double>> Channels(const Bytes& bytes, const WAVEFORMATEX& format) {
    std::vector<std::vector<double>> channels(format.nChannels);
    const unsigned sampleBytes = format.wBitsPerSample / 8u;
    for (std::size_t at = 0; at + format.nBlockAlign <= bytes.size(); at += format.nBlockAlign) {
        for (unsigned channel = 0; channel < format.nChannels; ++channel) {
            const std::uint8_t* sample = bytes.data() + at + channel * sampleBytes;
            const double value =
                sampleBytes == 1 ? (sample[0] - 128) / 128.0
                                 : static_cast<std::int16_t>(sample[0] | sample[1] << 8) / 32768.0;
            channels[channel].push_back(value);
        }
    }
    return channels;
}

// How often a sine crosses zero upwards in `samples`: its frequency, for a second of them.
int UpwardCrossings(const std::vector<double>& samples) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        crossings += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    }
    return crossings;
}

double Peak(const std::vector<double>& samples) {
    double peak = 0;
    for (const double sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

// The largest step from one sample to the next.
double LargestStep(const std::vector<double>& samples) {
    double step = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    }
    return step;
}

Bytes AsBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class CaptureFile : public audiotest::AudioPlatform {
protected:
    void SetUp() override {
        AudioPlatform::SetUp();
        host::CaptureSettings capture = SimulatedWaveBackend::Instance().Capture();
        capture.kind = host::CaptureKind::File;
        SimulatedWaveBackend::Instance().SetCapture(capture);
    }

    // What the device records into one header of `length` bytes from its open, as the program
    // records: open for `format` with an event, a header queued, started, the header waited for.
    static Bytes Record(const WAVEFORMATEX& format, DWORD length) {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HWAVEIN in = nullptr;
        Bytes bytes(length, 0xEE);
        WAVEHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(bytes.data());
        header.dwBufferLength = length;
        EXPECT_EQ(
            waveInOpen(&in, 0, &format, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
            MMSYSERR_NOERROR);
        EXPECT_EQ(waveInPrepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInAddBuffer(in, &header, sizeof header), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInStart(in), MMSYSERR_NOERROR);
        EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(header.dwBytesRecorded, length);
        EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInUnprepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
        CloseHandle(event);
        return bytes;
    }
    static Bytes Source(const WAVEFORMATEX& format, std::uint64_t offset, std::size_t count) {
        return SimulatedWaveBackend::Instance().CaptureBytes(format, offset, count);
    }
    // The data chunk of the file sox made, decoded by sox.
    static Bytes DataOf(const std::string& file) { return AsBytes(Sox(file + " -t raw -")); }
};

constexpr WAVEFORMATEX kMono8k8 = {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
constexpr WAVEFORMATEX kStereo48k = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
constexpr WAVEFORMATEX kEight44k = {WAVE_FORMAT_PCM, 8, 44100, 705600, 16, 16, 0};

// A file whose samples cannot be played is never played as something else: the device hears
// silence, and says why once at the open, in the trace and in the debug output.
TEST_F(CaptureFile, AFileThatCannotBePlayedIsRefusedWithALogLineAndATraceRecord) {
    const Bytes cd = audiotest::PcmWaveFile(kCdStereo, Bytes(400, 7));
    const auto cut = [&cd](std::size_t size) { return Bytes(cd.begin(), cd.begin() + size); };
    const auto format = [](std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                           std::uint16_t bits) {
        return RiffWave(
            {Chunk("fmt ", FormatBody(tag, channels, rate, bits)), Chunk("data", Bytes(64, 1))});
    };
    Bytes misaligned = FormatBody(1, 2, 44100, 16);
    misaligned[12] = 3; // the block align
    Bytes unknownGuid = audiotest::ExtensibleFormatBody(1, 2, 44100, 16, 3);
    unknownGuid.back() ^= 0xFF;
    const struct {
        const char* name;
        bool present;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"no such file", false, {}, "unreadable"},
        {"a text", true, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'}, "not a WAV file"},
        {"an empty file", true, {}, "not a WAV file"},
        {"the RIFF header alone", true, cut(12), "no format chunk"},
        {"cut inside its format chunk", true, cut(12 + 8 + 10), "its format chunk is cut short"},
        {"cut after its format chunk", true, cut(12 + 8 + 16), "no data chunk"},
        {"a data chunk and no format", true, RiffWave({Chunk("data", Bytes(8, 1))}),
         "no format chunk"},
        {"a format chunk of 14 bytes", true,
         RiffWave({Chunk("fmt ", Bytes(14, 1)), Chunk("data", Bytes(8, 1))}),
         "its format chunk is too short"},
        {"ADPCM", true, format(2, 1, 8000, 4),
         "format 0x0002, which cannot be read (only PCM and float can)"},
        {"12-bit PCM", true, format(1, 1, 8000, 12), "12-bit PCM, which cannot be read"},
        {"16-bit float", true, format(3, 1, 8000, 16), "16-bit float, which cannot be read"},
        {"no channel", true, format(1, 0, 8000, 16),
         "0 channels, which cannot be played (1 to 8 can)"},
        {"nine channels", true, format(1, 9, 8000, 16),
         "9 channels, which cannot be played (1 to 8 can)"},
        {"a rate of 0", true, format(1, 1, 0, 16),
         "a rate of 0 Hz, which cannot be played (1000 to 768000 Hz can)"},
        {"a rate of 1 MHz", true, format(1, 1, 1000000, 16),
         "a rate of 1000000 Hz, which cannot be played (1000 to 768000 Hz can)"},
        {"frames that do not fit its samples", true,
         RiffWave({Chunk("fmt ", misaligned), Chunk("data", Bytes(8, 1))}),
         "frames of 3 bytes, which 2 samples of 16 bits do not fill"},
        {"an extensible format of another kind", true,
         RiffWave({Chunk("fmt ", unknownGuid), Chunk("data", Bytes(8, 1))}),
         "an extensible format of a sub-format that cannot be read"},
        {"an extensible format chunk of 16 bytes", true,
         RiffWave({Chunk("fmt ", FormatBody(0xFFFE, 2, 44100, 16)), Chunk("data", Bytes(8, 1))}),
         "its extensible format chunk is too short"},
        {"less than a frame of data", true, cut(12 + 8 + 16 + 8 + 3),
         "not a whole frame in its data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("wavsrc.wav");
        if (c.present) {
            audiotest::WriteHostFile("wavsrc.wav", c.file);
        }
        host::Trace::Instance().Clear();
        host::DebugLog::Instance().Clear();
        EXPECT_EQ(Record(kCdStereo, 400), Bytes(400, 0));
        const std::string said =
            std::string("wave source file \"wavsrc.wav\" ") + c.reason + ": silence";
        EXPECT_EQ(TraceBodies({"wave source"}), std::vector<std::string>{said});
        EXPECT_EQ(audiotest::Log(), "WAV1: " + said + "\r\n");
        EXPECT_EQ(TraceBodies({"debug"}),
                  std::vector<std::string>{"debug " + host::Quoted("WAV1: " + said + "\r\n")});
    }
}

// A file in the device's own format is its bytes, unchanged: no conversion, nothing said.
TEST_F(CaptureFile, ASourceInTheDevicesOwnFormatPassesThroughBitForBit) {
    Sox("-D -n -r 44100 -c 2 -b 16 cd.wav synth 0.1 sine 300 sine 440 gain -6");
    Sox("-D -n -r 8000 -c 1 -b 8 mono8.wav synth 0.1 sine 300 gain -6");
    const Bytes cd = DataOf("cd.wav");
    const struct {
        const char* name;
        WAVEFORMATEX device;
        Bytes file;
        Bytes data;
    } cases[] = {
        {"44.1 kHz stereo 16-bit", kCdStereo, audiotest::ReadHostFile("cd.wav"), cd},
        {"the same as WAVE_FORMAT_EXTENSIBLE", kCdStereo,
         RiffWave({Chunk("fmt ", audiotest::ExtensibleFormatBody(1, 2, 44100, 16, 3)),
                   Chunk("data", cd)}),
         cd},
        {"8 kHz mono 8-bit", kMono8k8, audiotest::ReadHostFile("mono8.wav"), DataOf("mono8.wav")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        audiotest::WriteHostFile("wavsrc.wav", c.file);
        host::Trace::Instance().Clear();
        host::DebugLog::Instance().Clear();
        const DWORD length = static_cast<DWORD>(2 * c.data.size() + c.device.nBlockAlign * 7);
        Bytes expected;
        while (expected.size() < length) {
            expected.insert(expected.end(), c.data.begin(), c.data.end());
        }
        expected.resize(length);
        EXPECT_TRUE(Record(c.device, length) == expected) << "the file's bytes, round and round";
        EXPECT_EQ(TraceBodies({"wave source"}), std::vector<std::string>{});
        EXPECT_EQ(audiotest::Log(), "");
    }
}

// A mono file plays in every channel of the device, each sample as it is: FFmpeg's own mix
// would put it 3 dB down.
TEST_F(CaptureFile, AMonoSourcePlaysInEveryChannelAtItsOwnLevel) {
    Sox("-D -n -r 44100 -c 1 -b 16 mono.wav synth 0.2 sine 300 gain -6");
    const Bytes data = DataOf("mono.wav");
    ASSERT_EQ(data.size(), 8820u * 2);
    audiotest::WriteHostFile("wavsrc.wav", audiotest::ReadHostFile("mono.wav"));
    for (const WAVEFORMATEX& device : {kCdStereo, kEight44k}) {
        SCOPED_TRACE(std::to_string(device.nChannels) + " channels");
        host::Trace::Instance().Clear();
        const Bytes recorded = Record(device, 8820u * device.nBlockAlign);
        for (std::size_t frame = 0; frame < 8820; ++frame) {
            for (unsigned channel = 0; channel < device.nChannels; ++channel) {
                const std::size_t at = frame * device.nBlockAlign + channel * 2u;
                ASSERT_TRUE(recorded[at] == data[2 * frame] &&
                            recorded[at + 1] == data[2 * frame + 1])
                    << "frame " << frame << ", channel " << channel;
            }
        }
        EXPECT_EQ(TraceBodies({"wave source"}),
                  std::vector<std::string>{
                      "wave source file \"wavsrc.wav\" 44100 Hz 1 channel 16-bit PCM converted to "
                      "44100 Hz " +
                      std::to_string(device.nChannels) + " channels 16-bit PCM"});
    }
}

// Samples of another width or coding at the device's rate and channel count come out as sox
// makes 16-bit samples of them, within the rounding of the last bit.
TEST_F(CaptureFile, SamplesOfAnotherCodingBecomeTheDevicesAsSoxMakesThem) {
    const struct {
        const char* name;
        const char* sox; // the coding, as sox's output options
        const char* described;
    } cases[] = {
        {"8-bit", "-b 8", "8-bit PCM"},
        {"24-bit", "-b 24", "24-bit PCM"},
        {"32-bit", "-b 32", "32-bit PCM"},
        {"32-bit float", "-e floating-point -b 32", "32-bit float"},
        {"64-bit float", "-e floating-point -b 64", "64-bit float"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sox(std::string("-D -n -r 44100 -c 2 ") + c.sox +
            " wavsrc.wav synth 0.1 sine 300 sine 1234 gain -1");
        const Bytes expected = AsBytes(Sox("-D wavsrc.wav -t raw -e signed-integer -b 16 -"));
        ASSERT_EQ(expected.size(), 4410u * 4);
        host::Trace::Instance().Clear();
        host::DebugLog::Instance().Clear();
        const Bytes recorded = Record(kCdStereo, 4410 * 4);
        const auto got = Channels(recorded, kCdStereo);
        const auto want = Channels(expected, kCdStereo);
        for (unsigned channel = 0; channel < 2; ++channel) {
            for (std::size_t i = 0; i < want[channel].size(); ++i) {
                ASSERT_NEAR(got[channel][i] * 32768, want[channel][i] * 32768, 1.0)
                    << "channel " << channel << ", frame " << i;
            }
        }
        EXPECT_EQ(TraceBodies({"wave source"}),
                  std::vector<std::string>{std::string("wave source file \"wavsrc.wav\" 44100 Hz "
                                                       "2 channels ") +
                                           c.described +
                                           " converted to 44100 Hz 2 channels 16-bit PCM"});
        EXPECT_EQ(audiotest::Log(), "") << "a conversion is no fault";
    }
}

// A file of another rate keeps its tone's frequency and level at the device's rate: the 300 Hz
// tone of an 8 kHz file comes out at 300 Hz (played as 44.1 kHz stereo it was 3,276 Hz).
TEST_F(CaptureFile, AFileOfAnotherRateKeepsItsTonesFrequencyAndLevel) {
    const struct {
        const char* name;
        const char* sox; // rate, channels and coding of the file
        WAVEFORMATEX device;
    } cases[] = {
        {"8 kHz mono 16-bit", "-r 8000 -c 1 -b 16", kCdStereo},
        {"8 kHz mono 8-bit", "-r 8000 -c 1 -b 8", kCdStereo},
        {"48 kHz stereo 16-bit", "-r 48000 -c 2 -b 16", kCdStereo},
        {"22.05 kHz mono float", "-r 22050 -c 1 -e floating-point -b 32", kCdStereo},
        {"96 kHz stereo 24-bit", "-r 96000 -c 2 -b 24", kCdStereo},
        {"44.1 kHz stereo into an 8 kHz mono 8-bit device", "-r 44100 -c 2 -b 16", kMono8k8},
        {"8 kHz mono into a 48 kHz stereo device", "-r 8000 -c 1 -b 16", kStereo48k},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Half a second: the device goes round it twice in the second measured.
        Sox(std::string("-D -n ") + c.sox + " wavsrc.wav synth 0.5 sine 300 gain -6");
        const Bytes recorded = Record(c.device, c.device.nAvgBytesPerSec);
        for (const std::vector<double>& channel : Channels(recorded, c.device)) {
            EXPECT_NEAR(UpwardCrossings(channel), 300, 1);
            EXPECT_NEAR(Peak(channel), 0.501, 0.02);
        }
    }
}

// The converted stream is one stream however the device takes it: a stretch asked for on its
// own, far on and after many rounds of the file, is the stretch of the stream made from the
// start, and the rounds join without a seam.
TEST_F(CaptureFile, AConvertedFileIsOneStreamHoweverItIsTaken) {
    // 800 frames of 8 kHz mono, 30 whole cycles of 300 Hz at half of full scale: rounds that
    // join without a seam make one unbroken sine. (sox's sine does not join so.)
    Bytes data;
    for (int frame = 0; frame < 800; ++frame) {
        const auto sample = static_cast<std::int16_t>(
            std::lround(16384 * std::sin(2 * std::numbers::pi * 300 * frame / 8000)));
        audiotest::PutLe(data, static_cast<std::uint16_t>(sample), 2);
    }
    audiotest::WriteHostFile("wavsrc.wav",
                             audiotest::PcmWaveFile({1, 1, 8000, 16000, 2, 16, 0}, data));
    const std::size_t second = kCdStereo.nAvgBytesPerSec;
    const Bytes stream = Source(kCdStereo, 0, 3 * second);
    EXPECT_TRUE(Record(kCdStereo, static_cast<DWORD>(second)) ==
                Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(second)))
        << "what the device records is what the stream holds";
    for (const std::size_t offset : {std::size_t{0}, std::size_t{3}, std::size_t{17641},
                                     std::size_t{65537}, second + 1, 2 * second + 4001}) {
        const Bytes piece = Source(kCdStereo, offset, 9000);
        EXPECT_TRUE(piece == Bytes(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                                   stream.begin() + static_cast<std::ptrdiff_t>(offset + 9000)))
            << "from byte " << offset;
    }
    // A 300 Hz sine of peak 0.5 moves at most 2 pi 300 / 44100 x 0.5 = 0.0214 a sample; a frame
    // of the file lost or repeated at the end of a round would jump by five times that.
    const auto channels = Channels(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(second),
                                         stream.begin() + static_cast<std::ptrdiff_t>(2 * second)),
                                   kCdStereo);
    for (const std::vector<double>& channel : channels) {
        EXPECT_NEAR(UpwardCrossings(channel), 300, 1);
        EXPECT_LT(LargestStep(channel), 0.0214 * 1.1);
    }
}

} // namespace
