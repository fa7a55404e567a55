// "Record Wave" on the simulated clock: five seconds of the capture source into "wavrec.wav",
// byte for byte, and every failure branch with its lines, its status and what it leaves on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/wave_recording.h"
#include "platform/host/faults.h"
#include "platform/host/wave/simulated_wave_backend.h"
#include "platform/host/wave/wave_service.h"
#include "tests/audio_platform/audio_test_support.h"
#include "tests/support/permissions_enforced.h"

namespace {

using audiotest::Bytes;
using audiotest::kCdStereo;
using audiotest::Log;
using audiotest::ReadHostFile;
using host::FaultPoint;
using host::SimulatedWaveBackend;
using host::WaveDirection;
using host::WaveService;

// Records from the simulated capture source and checks the log, the status, the simulated time,
// the handles and the file left on disk. The expected file is put together apart from the
// recorder: Source asks the backend for the captured bytes, Header writes the header and
// WaveFileOf joins them. Armed faults, a missing device or a stalled one steer a recording into
// its failure branches. When the reset fails, the device keeps the buffer, and the test has to
// force the device closed before it releases that memory.
constexpr const char* kRecordingLine =
    "Recording  5000 ms to \"wavrec.wav\": S16 44100Hz (  882000 bytes)\r\n";

// 44100 frames of 4 bytes make 176400 bytes a second, so 5000 ms come to 882000 bytes, the size
// that recurs in the log, header and file checks. A change here also touches the format bytes
// written out in Header and the hex in the waveInOpen trace line.
const WaveFormat kRecordFormat = {WAVE_FORMAT_TAG_PCM, 2, 44100, 176400, 4, 16, 0};

// Asks for kCdStereo, so the result can be compared with recordings made in kRecordFormat but not
// with the mono one.
Bytes Source(std::uint64_t offset, std::size_t count) {
    return SimulatedWaveBackend::Instance().CaptureBytes(kCdStereo, offset, count);
}

// The 46-byte header of a file of `dataLength` bytes of kCdStereo.
Bytes Header(std::uint32_t dataLength) {
    // Each cast keeps the low eight bits, so the order does not depend on the host: 882000 is
    // 0x000D7550 and gives 50 75 0D 00.
    auto le32 = [](std::uint32_t v) {
        return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                     static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    };
    // The RIFF size leaves out the first eight bytes of the file: 46 - 8 = 38 plus the samples, or
    // 882038 for a full recording. The format block has 18 bytes because it ends with the
    // extra-size field, here zero.
    Bytes header = {'R', 'I', 'F', 'F'};
    for (const Bytes& part :
         {le32(38 + dataLength), Bytes{'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, le32(18),
          Bytes{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02,
                0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00, 'd',  'a',  't',  'a'},
          le32(dataLength)}) {
        header.insert(header.end(), part.begin(), part.end());
    }
    return header;
}

// The header's length comes from the samples given, so after a short recording the file is
// expected to announce what was captured, not what was asked for.
Bytes WaveFileOf(const Bytes& samples) {
    Bytes file = Header(static_cast<std::uint32_t>(samples.size()));
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

class WaveRecording : public audiotest::AudioPlatform {
protected:
    // Runs even after a fatal assertion ended the test, so an input device left open is closed
    // before the base class takes its turn.
    void TearDown() override {
        // A device the recording could not close is the bench's to reset.
        WaveService::Instance().ForceClose(WaveDirection::In);
        AudioPlatform::TearDown();
    }
};

TEST_F(WaveRecording, RecordsFiveSecondsOfTheSourceIntoWavrec) {
    host::CaptureSettings ramp = SimulatedWaveBackend::Instance().Capture();
    ramp.kind = host::CaptureKind::Ramp; // every frame different: order and gaps show
    SimulatedWaveBackend::Instance().SetCapture(ramp);
    // Longer than the 882046 bytes to come, so writing over the old file without cutting it would
    // leave a tail.
    audiotest::WriteHostFile("wavrec.wav", Bytes(1000000, 0xAA));
    EXPECT_EQ(RecordWave(), 0u);
    EXPECT_EQ(Now(), 5000u) << "done when the last byte has arrived";
    EXPECT_EQ(Log(), std::string(kRecordingLine) + "Starting capture...\r\n"
                                                   "Capture completed. Writing wavrec.wav\r\n");
    const Bytes file = ReadHostFile("wavrec.wav");
    ASSERT_EQ(file.size(), 882046u) << "replaced, not appended to";
    EXPECT_EQ(file, WaveFileOf(Source(0, 882000)));

    // ReadWaveFile hands over two heap blocks, the format and the samples, which the caller frees.
    // The assertions come before the memcmp calls so that these do not run on a failed read or a
    // wrong length.
    WaveFormat* format = nullptr;
    DWORD dataLength = 0;
    LPVOID data = nullptr;
    ASSERT_EQ(ReadWaveFile(L"wavrec.wav", &format, &dataLength, &data), 0u);
    EXPECT_EQ(std::memcmp(format, &kRecordFormat, sizeof(WaveFormat)), 0);
    ASSERT_EQ(dataLength, 882000u);
    EXPECT_EQ(std::memcmp(data, Source(0, 882000).data(), 882000), 0);
    HeapFree(GetProcessHeap(), 0, format);
    HeapFree(GetProcessHeap(), 0, data);

    // The order is part of the check: prepare, add, start, and unprepare only after the buffer is
    // done. The format is printed as raw bytes, so 44ac0000 is 44100 and 10b10200 is 176400.
    EXPECT_EQ(audiotest::TraceBodies({"wave"}),
              (std::vector<std::string>{
                  "wave waveInOpen dev=0 fmt=0100020044ac000010b10200040010000000 cb=event -> 0",
                  "wave waveInPrepareHeader hdr=0 len=882000 -> 0",
                  "wave waveInAddBuffer hdr=0 len=882000 -> 0",
                  "wave waveInStart -> 0",
                  "wave in done hdr=0 bytes=882000",
                  "wave waveInUnprepareHeader hdr=0 -> 0",
                  "wave waveInClose -> 0",
              }));
}

TEST_F(WaveRecording, AnotherFormatIsAnnouncedAndRecordedAsItIs) {
    const WaveFormat mono = {WAVE_FORMAT_TAG_PCM, 1, 8000, 8000, 1, 8, 0};
    EXPECT_EQ(RecordWaveFile(L"mono.wav", 0, &mono, 100), 0u);
    // 8000 bytes a second over 100 ms give 800. The duration and the rate are padded to five
    // places and the size to eight, hence the runs of spaces.
    EXPECT_EQ(Log(), "Recording   100 ms to \"mono.wav\": M08  8000Hz (     800 bytes)\r\n"
                     "Starting capture...\r\n"
                     "Capture completed. Writing mono.wav\r\n");
    EXPECT_EQ(ReadHostFile("mono.wav").size(), 46u + 800u);
}

struct FailureCase {
    const char* name;
    // Called after the loop has cleared the faults and restored the device, since those steps
    // would undo it.
    std::function<void()> arrange;
    const char* lines; // after the recording line
    // Matches the "mr" of the last failure line, which is printed in hex: 00000021 is 33. The
    // failed buffer allocation has no such line and gives 7.
    DWORD status;
    std::optional<Bytes> file; // none: the old file stays as it was
};

// Failures up to and including the close leave the old file alone, because the file is written
// only after the recording succeeded. A timeout alone is no failure: after a good reset the status
// is 0 and the file holds what arrived, in this table nothing. The number given to Arm says which
// call fails: the fifth file write is the samples, so a whole header announcing 882000 bytes stays
// on disk with nothing after it.
TEST_F(WaveRecording, EveryFailureHasItsLinesStatusAndFile) {
    const FailureCase cases[] = {
        {"the buffer cannot be allocated",
         [] { host::Faults::Instance().Arm(FaultPoint::HeapAlloc, 1); },
         "Unable to allocate 882000 bytes for 5000 ms of audio data\r\n", 7, std::nullopt},
        {"the event cannot be created",
         [] { host::Faults::Instance().Arm(FaultPoint::EventCreate, 1); },
         "Unable to create completion event\r\nRecordWaveBuffer failed. mr=00000007\r\n", 7,
         std::nullopt},
        {"the device cannot be opened",
         [] { host::Faults::Instance().Arm(FaultPoint::WaveInOpen, 1); },
         "waveInOpen failed. mr=00000004\r\nRecordWaveBuffer failed. mr=00000004\r\n", 4,
         std::nullopt},
        {"there is no wave-in device",
         [] { WaveService::Instance().SetPresent(WaveDirection::In, false); },
         "waveInOpen failed. mr=00000002\r\nRecordWaveBuffer failed. mr=00000002\r\n", 2,
         std::nullopt},
        {"the header cannot be prepared",
         [] { host::Faults::Instance().Arm(FaultPoint::WaveInPrepare, 1); },
         "waveInPrepareHeader failed. mr=00000007\r\nRecordWaveBuffer failed. mr=00000007\r\n", 7,
         std::nullopt},
        {"the header cannot be added",
         [] { host::Faults::Instance().Arm(FaultPoint::WaveInAddBuffer, 1); },
         "waveInAddBuffer failed. mr=00000001\r\nRecordWaveBuffer failed. mr=00000001\r\n", 1,
         std::nullopt},
        {"capture cannot start", [] { host::Faults::Instance().Arm(FaultPoint::WaveInStart, 1); },
         "Starting capture...\r\nwaveInStart failed. mr=00000001\r\n"
         "RecordWaveBuffer failed. mr=00000001\r\n",
         1, std::nullopt},
        {"the header cannot be unprepared",
         [] { host::Faults::Instance().Arm(FaultPoint::WaveInUnprepare, 1); },
         "Starting capture...\r\nwaveInUnprepareHeader failed. mr=00000001\r\n"
         "RecordWaveBuffer failed. mr=00000001\r\n",
         1, std::nullopt},
        {"only the close fails", [] { host::Faults::Instance().Arm(FaultPoint::WaveInClose, 1); },
         "Starting capture...\r\nwarning: waveInClose failed. mr=00000001\r\n"
         "RecordWaveBuffer failed. mr=00000001\r\n",
         1, std::nullopt},
        {"the deadline passes with nothing recorded",
         [] { SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, true); },
         "Starting capture...\r\n"
         "Timeout waiting for capture to complete, writing partialy file.\r\n"
         "Capture completed. Writing wavrec.wav\r\n",
         0, Header(0)},
        {"the deadline passes and the reset fails too",
         [] {
             // The stall brings the timeout, and the fault keeps the reset from taking the buffer
             // back. Unprepare and close then fail without faults of their own, because the header
             // is still queued.
             SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, true);
             host::Faults::Instance().Arm(FaultPoint::WaveInReset, 1);
         },
         "Starting capture...\r\n"
         "Timeout waiting for capture to complete, writing partialy file.\r\n"
         "warning: waveInReset failed. mr=00000001\r\n"
         "waveInUnprepareHeader failed. mr=00000021\r\n"
         "warning: waveInClose failed. mr=00000021\r\n"
         "RecordWaveBuffer failed. mr=00000021\r\n",
         33, std::nullopt},
        {"the file's samples cannot be written",
         [] { host::Faults::Instance().Arm(FaultPoint::FileWrite, 5); },
         "Starting capture...\r\nCapture completed. Writing wavrec.wav\r\n"
         "Error writing PCM data\r\nWriteWaveFile failed. mr=00000001\r\n",
         1, Header(882000)},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so the log, the faults, the device's presence and the stall
        // are put back by hand before the next row.
        host::DebugLog::Instance().Clear();
        host::Faults::Instance().Clear();
        WaveService::Instance().SetPresent(WaveDirection::In, true);
        SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, false);
        // Ten bytes of 0xAA cannot pass for a wave header, so an untouched file is told from a
        // rewritten one.
        audiotest::WriteHostFile("wavrec.wav", Bytes(10, 0xAA));
        const std::size_t handles = OpenHandles();
        c.arrange();
        EXPECT_EQ(RecordWaveFile(WAVE_RECORD_FILE, 0, &kRecordFormat, 5000), c.status);
        EXPECT_EQ(Log(), std::string(kRecordingLine) + c.lines);
        EXPECT_EQ(ReadHostFile("wavrec.wav"), c.file.value_or(Bytes(10, 0xAA)));
        // A device left open holds its handle; the bench takes it back.
        SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, false);
        // A buffer still queued here now belongs to the test. The device is closed first and the
        // memory freed after, so the device is not left pointing at released memory.
        for (void* held : WaveService::Instance().QueuedBuffers(WaveDirection::In)) {
            WaveService::Instance().ForceClose(WaveDirection::In);
            HeapFree(GetProcessHeap(), 0, held);
        }
        // Needed for a device left open with an empty queue, as when only the close fails; the
        // loop above does nothing then. It has to come before the handles are counted.
        WaveService::Instance().ForceClose(WaveDirection::In);
        EXPECT_EQ(OpenHandles(), handles) << "event and device handles closed";
    }
}

TEST_F(WaveRecording, DeadlineKeepsWhatWasRecordedUntilTheReset) {
    // At 80 % of the byte rate, 6,000 ms bring 4.8 seconds of audio.
    SimulatedWaveBackend::Instance().SetSpeedPercent(80);
    // The full 882000 bytes would take 6.25 seconds at 141120 bytes a second, so the recording
    // runs into its limit with data already in the buffer.
    EXPECT_EQ(RecordWaveFile(WAVE_RECORD_FILE, 0, &kRecordFormat, 5000), 0u);
    EXPECT_EQ(Now(), 6000u);
    EXPECT_EQ(Log(), std::string(kRecordingLine) +
                         "Starting capture...\r\n"
                         "Timeout waiting for capture to complete, writing partialy file.\r\n"
                         "Capture completed. Writing wavrec.wav\r\n");
    // 846720 bytes, or 211680 whole frames. The product before the division is 846,720,000, which
    // fits a 32-bit int; much larger numbers here would not.
    const std::size_t recorded = 6000 * 141120 / 1000;
    EXPECT_EQ(ReadHostFile("wavrec.wav"), WaveFileOf(Source(0, recorded)));
}

TEST_F(WaveRecording, BufferTheDeviceStillHoldsIsNotReleased) {
    // Reset and close both fail, so the device keeps the header and goes on recording into it
    // once it runs again: the buffer must still be there (the address sanitizer watches).
    SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, true);
    host::Faults::Instance().Arm(FaultPoint::WaveInReset, 1);
    EXPECT_EQ(RecordWaveFile(WAVE_RECORD_FILE, 0, &kRecordFormat, 5000), 33u);
    const std::vector<void*> held = WaveService::Instance().QueuedBuffers(WaveDirection::In);
    ASSERT_EQ(held.size(), 1u);
    SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, false);
    // Moves the simulated clock on by more than the 5000 ms a full buffer takes, so the device
    // fills it to the last byte.
    Sleep(6000);
    EXPECT_EQ(std::memcmp(held[0], Source(0, 882000).data(), 882000), 0);
    // The recorder left this buffer allocated, so the test frees it, and only once the device has
    // let go of it.
    WaveService::Instance().ForceClose(WaveDirection::In);
    HeapFree(GetProcessHeap(), 0, held[0]);
}

TEST_F(WaveRecording, HeaderTheDeviceKeptIsNeverZeroedOrReused) {
    // The first recording leaves its header with the device (stalled, its reset and close
    // failing). The next one finds the device still open; whatever it does, the header the
    // device holds must still point at the first buffer, and that buffer must still be there
    // when the device goes on writing into it (the address sanitizer watches).
    SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, true);
    host::Faults::Instance().Arm(FaultPoint::WaveInReset, 1);
    ASSERT_EQ(RecordWaveFile(WAVE_RECORD_FILE, 0, &kRecordFormat, 5000), 33u);
    const std::vector<void*> held = WaveService::Instance().QueuedBuffers(WaveDirection::In);
    ASSERT_EQ(held.size(), 1u);

    host::DebugLog::Instance().Clear();
    // The open is refused because the first recording's device is still open, so this call ends
    // before it has a header to queue.
    EXPECT_EQ(RecordWaveFile(WAVE_RECORD_FILE, 0, &kRecordFormat, 5000), 4u);
    EXPECT_EQ(Log(),
              std::string(kRecordingLine) +
                  "waveInOpen failed. mr=00000004\r\nRecordWaveBuffer failed. mr=00000004\r\n");
    // Compares the buffer pointers the queued headers hold, so a header that was zeroed or pointed
    // at a new buffer shows up here.
    ASSERT_EQ(WaveService::Instance().QueuedBuffers(WaveDirection::In), held)
        << "the header the device holds was changed";

    SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, false);
    Sleep(6000);
    EXPECT_EQ(std::memcmp(held[0], Source(0, 882000).data(), 882000), 0);

    // Once the bench has the device back, the next recording is whole again.
    WaveService::Instance().ForceClose(WaveDirection::In);
    HeapFree(GetProcessHeap(), 0, held[0]);
    host::DebugLog::Instance().Clear();
    // The clock has already run through the first timeout and the sleep, so the duration is
    // measured from here.
    const DWORD start = Now();
    EXPECT_EQ(RecordWaveFile(WAVE_RECORD_FILE, 0, &kRecordFormat, 5000), 0u);
    EXPECT_EQ(Now() - start, 5000u);
    EXPECT_EQ(ReadHostFile("wavrec.wav"), WaveFileOf(Source(0, 882000)));
}

TEST_F(WaveRecording, ReadOnlyDirectoryFailsTheFileAndTheStatusSaysSo) {
    ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
    // Declared outside the block so that it outlives `enforced`, which is gone before the
    // directory's mode is put back.
    DWORD status = 0;
    {
        test::PermissionsEnforced enforced;
        status = RecordWaveFile(WAVE_RECORD_FILE, 0, &kRecordFormat, 5000);
    }
    ASSERT_EQ(chmod(directory_.c_str(), 0755), 0);
    EXPECT_EQ(status, 1u);
    // The capture runs to its end before the file is opened, so its lines come before the error.
    // The line with the error code ends in "\n" alone, unlike its neighbours.
    EXPECT_EQ(Log(), std::string(kRecordingLine) +
                         "Starting capture...\r\n"
                         "Capture completed. Writing wavrec.wav\r\n"
                         "Error opening wavrec.wav. Error code = 0x00000005\n"
                         "WriteWaveFile failed. mr=00000001\r\n");
    EXPECT_FALSE(std::filesystem::exists("wavrec.wav"));
}

TEST_F(WaveRecording, BusyDeviceIsReportedWithTheServicesAnswer) {
    HWAVEIN other = nullptr;
    ASSERT_EQ(waveInOpen(&other, 0, &kCdStereo, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(RecordWaveFile(WAVE_RECORD_FILE, 0, &kRecordFormat, 5000), 4u);
    EXPECT_EQ(Log(),
              std::string(kRecordingLine) +
                  "waveInOpen failed. mr=00000004\r\nRecordWaveBuffer failed. mr=00000004\r\n");
    // The handle still closes normally, which shows that the failed recording did not close a
    // device it had not opened.
    EXPECT_EQ(waveInClose(other), MMSYSERR_NOERROR);
}

} // namespace
