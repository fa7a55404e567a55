// The capture source's file, "wavsrc.wav" (audio.capture_source 3): what the wave-in device
// makes of a WAV file of any format, and of a file that cannot be played, which it refuses with a
// line in the debug output and a trace record and records as silence.
#include <gtest/gtest.h>

#include <filesystem>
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
};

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
        {"8 kHz mono", true, audiotest::PcmWaveFile({1, 1, 8000, 16000, 2, 16, 0}, Bytes(64, 1)),
         "8000 Hz 1 channel 16-bit PCM, not the device's 44100 Hz 2 channels 16-bit PCM"},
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

} // namespace
