// The waveform-audio service with its simulated devices, as the program sees them through
// platform/waveform.h: the devices' pace on the simulated clock, what a reset hands back, the
// capture sources and the playback sink, the checks of each call, its faults, and the trace
// records.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/host/faults.h"
#include "platform/host/wave/simulated_wave_backend.h"
#include "platform/host/wave/wave_buffer_numbers.h"
#include "platform/host/wave/wave_levels.h"
#include "platform/host/wave/wave_service.h"
#include "platform/kernel.h"
#include "tests/audio_platform/audio_test_support.h"

namespace {

using audiotest::Bytes;
using audiotest::kCdStereo;
using audiotest::TraceBodies;
using host::SimulatedWaveBackend;
using host::WaveDirection;
using host::WaveService;

// 8,820 bytes are 2,205 whole frames of 4 bytes, so a block loses nothing to frame rounding, and
// blocks queued back to back end on exact milliseconds: 50, 100, 150.
constexpr DWORD kBlock = 8820; // 50 ms of kCdStereo

// A header with its own buffer.
struct Block {
    // The fill marks bytes the device has not written: a test that finds 0xEE after a recording
    // knows the device stopped short of it. The header points into the storage of `bytes`; moving
    // a vector hands that storage over, but the header of a copied block would still point at the
    // source's buffer. While the device holds a header, the block must stay where it is, so the
    // tests finish growing their vectors before they queue them.
    explicit Block(DWORD length, std::uint8_t fill = 0xEE) : bytes(length, fill) {
        header.lpData = reinterpret_cast<LPSTR>(bytes.data());
        header.dwBufferLength = length;
    }
    Bytes bytes;
    WAVEHDR header{};
};

// Fixture for both directions, which share one event. `in_` and `out_` are non-null while the
// fixture has a device to close, so a test that closes one itself must set the member back to
// null, or TearDown closes it a second time and fails. The trailing underscore keeps the name from
// clashing with host::WaveService, which the using-declaration above brings in.
class WaveService_ : public audiotest::AudioPlatform {
protected:
    void SetUp() override {
        AudioPlatform::SetUp();
        // Auto-reset and initially unsignalled: a successful wait consumes the signal, and two
        // signals set before a wait count as one. Tests that count signals therefore rely on
        // headers finishing at different milliseconds.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(event_, nullptr);
    }
    // The reset comes first because a close is refused with WAVERR_STILLPLAYING while a header is
    // queued. The event is closed after the devices, which were opened with it as their callback.
    void TearDown() override {
        if (in_ != nullptr) {
            waveInReset(in_);
            EXPECT_EQ(waveInClose(in_), MMSYSERR_NOERROR);
        }
        if (out_ != nullptr) {
            waveOutReset(out_);
            EXPECT_EQ(waveOutClose(out_), MMSYSERR_NOERROR);
        }
        CloseHandle(event_);
        AudioPlatform::TearDown();
    }

    // Opens device 0 by number, while OpenOut goes through WAVE_MAPPER; the trace test expects the
    // difference as dev=0 and dev=-1. A failed open leaves the handle null, so TearDown then has
    // nothing to close.
    MMRESULT OpenIn(const WAVEFORMATEX& format = kCdStereo) {
        return waveInOpen(&in_, 0, &format, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT);
    }
    MMRESULT OpenOut(const WAVEFORMATEX& format = kCdStereo) {
        return waveOutOpen(&out_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event_), 0,
                           CALLBACK_EVENT);
    }
    // Prepares before adding, since the device refuses an unprepared header, and queues in vector
    // order, which is the order in which the headers fill. The assertions return from this helper
    // alone: a failure is recorded, but the calling test runs on.
    void Queue(std::vector<Block>& blocks) {
        for (Block& block : blocks) {
            ASSERT_EQ(waveInPrepareHeader(in_, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(in_, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }
    // Playback has no start call: the first write sets the device going, so the time of a test's
    // blocks counts from here. Capture, in contrast, waits for waveInStart after Queue.
    void Play(std::vector<Block>& blocks) {
        for (Block& block : blocks) {
            ASSERT_EQ(waveOutPrepareHeader(out_, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            ASSERT_EQ(waveOutWrite(out_, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }
    // The clock time of each of the next `count` signals.
    std::vector<DWORD> SignalTimes(int count) {
        // The clock is simulated, so reading it right after a wait gives the millisecond of the
        // signal, with no scheduling noise, and tests can compare times exactly.
        std::vector<DWORD> times;
        for (int i = 0; i < count; ++i) {
            // The 10,000 ms is simulated time and merely bounds a wait for a signal that does not
            // come. EXPECT is needed here because ASSERT cannot be used in a function that returns
            // a value.
            EXPECT_EQ(WaitForSingleObject(event_, 10000), WAIT_OBJECT_0);
            times.push_back(Now());
        }
        return times;
    }
    // Valid once the device has handed the headers back; an unprepare of a queued header gives
    // WAVERR_STILLPLAYING.
    static void Unprepare(HWAVEIN in, std::vector<Block>& blocks) {
        for (Block& block : blocks) {
            EXPECT_EQ(waveInUnprepareHeader(in, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }
    // Asks the backend directly for a stretch of the capture stream, without a device, and so
    // gives the bytes a recording should hold. The offset is in bytes of `format` from the start
    // of the stream: 100 ms of kCdStereo is offset 17,640.
    static Bytes Source(const WAVEFORMATEX& format, std::uint64_t offset, std::size_t count) {
        return SimulatedWaveBackend::Instance().CaptureBytes(format, offset, count);
    }
    // Reads the current settings and changes the kind alone, so the tone's frequency and level
    // keep their values.
    static void SetCapture(host::CaptureKind kind) {
        host::CaptureSettings capture = SimulatedWaveBackend::Instance().Capture();
        capture.kind = kind;
        SimulatedWaveBackend::Instance().SetCapture(capture);
    }

    HANDLE event_ = nullptr;
    HWAVEIN in_ = nullptr;
    HWAVEOUT out_ = nullptr;
};

// ---- pace --------------------------------------------------------------------------------

TEST_F(WaveService_, CaptureFinishesEachHeaderWhenItsBytesHaveArrived) {
    // Rounding up to a millisecond applies to the running total, not to each header. At 88.2 bytes
    // a millisecond, 1,000, 2,000 and 3,000 bytes are there after 11.34, 22.68 and 34.01 ms, which
    // gives 12, 23 and 35; rounding each header by itself would give 12, 24 and 36.
    const struct {
        const char* name;
        WAVEFORMATEX format;
        DWORD length;
        std::vector<DWORD> times; // of three headers
    } cases[] = {
        {"44,100 Hz stereo 16-bit: 8,820 bytes every 50 ms", kCdStereo, kBlock, {50, 100, 150}},
        {"8,000 Hz mono 8-bit: 400 bytes every 50 ms",
         {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0},
         400,
         {50, 100, 150}},
        // 1,000 bytes are 11.34 ms of 88,200 bytes a second: each header is done at the first
        // millisecond by which all its bytes are there.
        {"44,100 Hz mono 16-bit, 1,000 bytes",
         {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0},
         1000,
         {12, 23, 35}},
        {"a partial last frame is not recorded", kCdStereo, kBlock + 3, {50, 100, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock runs on from one case to the next, so the signal times are taken relative to
        // this start; the first case alone uses 150 ms.
        const DWORD start = Now();
        ASSERT_EQ(OpenIn(c.format), MMSYSERR_NOERROR);
        std::vector<Block> blocks;
        for (int i = 0; i < 3; ++i) {
            blocks.emplace_back(c.length);
        }
        Queue(blocks);
        ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
        std::vector<DWORD> times = SignalTimes(3);
        for (DWORD& time : times) {
            time -= start;
        }
        EXPECT_EQ(times, c.times);
        // The header's length rounded down to whole frames: 8,823 bytes with frames of 4 leave a
        // remainder of 3, so 8,820 are recorded and the header is done at the same time as one of
        // 8,820.
        const DWORD whole = c.length - c.length % c.format.nBlockAlign;
        Bytes recorded;
        for (Block& block : blocks) {
            // A finished header loses WHDR_INQUEUE and keeps WHDR_PREPARED, so it can be queued
            // again without a new prepare.
            EXPECT_EQ(block.header.dwFlags, WHDR_DONE | WHDR_PREPARED);
            EXPECT_EQ(block.header.dwBytesRecorded, whole);
            recorded.insert(recorded.end(), block.bytes.begin(), block.bytes.begin() + whole);
        }
        // The unused tail of one header takes nothing out of the stream: the next header goes on
        // with the byte that follows the last one recorded, so the three pieces join into one
        // unbroken stretch.
        EXPECT_EQ(recorded, Source(c.format, 0, 3 * whole)) << "in order, none skipped";
        ASSERT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
        Unprepare(in_, blocks);
        ASSERT_EQ(waveInClose(in_), MMSYSERR_NOERROR);
        in_ = nullptr;
    }
}

TEST_F(WaveService_, CaptureTraceShowsEachHeaderDoneAtItsTime) {
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    std::vector<Block> blocks;
    blocks.emplace_back(kBlock);
    blocks.emplace_back(kBlock);
    Queue(blocks);
    ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
    SignalTimes(2);
    // These time stamps are absolute. They equal the elapsed time because the fresh phone's clock
    // starts at 0 and opening, queueing and starting take no simulated time.
    EXPECT_EQ(audiotest::TraceLines("wave in done"),
              (std::vector<std::string>{"50 wave in done hdr=0 bytes=8820",
                                        "100 wave in done hdr=1 bytes=8820"}));
}

TEST_F(WaveService_, BytesCapturedWhileNoHeaderIsQueuedAreLost) {
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
    // Once started, the stream moves on with or without a header. 100 ms at 176,400 bytes a second
    // are 17,640 bytes, or 2 * kBlock, which no header receives. The header queued at 100 ms then
    // needs its own 50 ms and is done at 150.
    Sleep(100);
    std::vector<Block> blocks;
    blocks.emplace_back(kBlock);
    Queue(blocks);
    EXPECT_EQ(SignalTimes(1), std::vector<DWORD>{150});
    EXPECT_EQ(blocks[0].bytes, Source(kCdStereo, 2 * kBlock, kBlock))
        << "the header starts where the stream is, 100 ms in";
    Unprepare(in_, blocks);
}

TEST_F(WaveService_, ResetHandsBackEveryHeaderWithWhatItHoldsSoFar) {
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    std::vector<Block> blocks;
    blocks.emplace_back(kBlock);
    blocks.emplace_back(kBlock);
    Queue(blocks);
    ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
    // 30 ms is less than the 50 ms a block needs, so the reset finds the first header partly
    // filled and the second untouched. Both must come back marked done, the second with 0 bytes.
    Sleep(30);
    ASSERT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
    const DWORD partial = 30 * 176400 / 1000; // 5,292 bytes: 30 ms
    EXPECT_EQ(blocks[0].header.dwBytesRecorded, partial);
    EXPECT_EQ(blocks[1].header.dwBytesRecorded, 0u);
    for (Block& block : blocks) {
        EXPECT_EQ(block.header.dwFlags, WHDR_DONE | WHDR_PREPARED);
    }
    EXPECT_EQ(Bytes(blocks[0].bytes.begin(), blocks[0].bytes.begin() + partial),
              Source(kCdStereo, 0, partial));
    EXPECT_EQ(blocks[0].bytes[partial], 0xEE) << "nothing written past what was recorded";
    // Waiting with a timeout of 0 shows the event was already set when the reset returned. It also
    // uses up the signal: left in place, it would end the wait below at once and look like a
    // header finishing on a stopped device.
    EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0) << "the event tells of the reset";
    EXPECT_EQ(
        TraceBodies({"wave in done"}),
        (std::vector<std::string>{"wave in done hdr=0 bytes=5292", "wave in done hdr=1 bytes=0"}));
    // Stopped: nothing more arrives, even with a header queued again.
    ASSERT_EQ(waveInAddBuffer(in_, &blocks[1].header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // A running device would fill this block in 50 ms, so 500 ms without a signal shows that the
    // reset stopped it. The header is still queued afterwards, hence the second reset before it
    // can be unprepared.
    EXPECT_EQ(WaitForSingleObject(event_, 500), WAIT_TIMEOUT);
    ASSERT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
    Unprepare(in_, blocks);
}

TEST_F(WaveService_, PlaybackPlaysHeadersInOrderAndGoesQuietWhenItRunsDry) {
    ASSERT_TRUE(SimulatedWaveBackend::Instance().SetPlaybackFile("played.pcm"));
    ASSERT_EQ(OpenOut(), MMSYSERR_NOERROR);
    std::vector<Block> first;
    first.emplace_back(kBlock, 0x11);
    first.emplace_back(kBlock, 0x22);
    Play(first);
    EXPECT_EQ(SignalTimes(2), (std::vector<DWORD>{50, 100}));
    for (Block& block : first) {
        EXPECT_EQ(block.header.dwFlags, WHDR_DONE | WHDR_PREPARED);
    }
    // The second block ended at 100 ms, so the device stands idle until 300. The next block then
    // takes its full 50 ms and ends at 350: idle time is not credited to it.
    Sleep(200);
    std::vector<Block> second;
    second.emplace_back(kBlock, 0x33);
    Play(second);
    EXPECT_EQ(SignalTimes(1), std::vector<DWORD>{350}) << "starts again when fed";
    // The file holds what was played and nothing for the pause: three blocks make 26,460 bytes,
    // while 200 ms of silence would have added 35,280.
    Bytes expected(kBlock, 0x11);
    expected.insert(expected.end(), kBlock, 0x22);
    expected.insert(expected.end(), kBlock, 0x33);
    EXPECT_EQ(audiotest::ReadHostFile("played.pcm"), expected);
    EXPECT_EQ(SimulatedWaveBackend::Instance().PlayedBytes(), 3u * kBlock);
    for (auto* blocks : {&first, &second}) {
        for (Block& block : *blocks) {
            EXPECT_EQ(waveOutUnprepareHeader(out_, &block.header, sizeof(WAVEHDR)),
                      MMSYSERR_NOERROR);
        }
    }
}

TEST_F(WaveService_, PlaybackResetKeepsWhatWasPlayedAndHandsEverythingBack) {
    ASSERT_TRUE(SimulatedWaveBackend::Instance().SetPlaybackFile("played.pcm"));
    ASSERT_EQ(OpenOut(), MMSYSERR_NOERROR);
    std::vector<Block> blocks;
    blocks.emplace_back(kBlock, 0x11);
    blocks.emplace_back(kBlock, 0x22);
    Play(blocks);
    // 70 ms covers the first block's 50 ms and 20 ms of the second, which is 3,528 bytes. The file
    // must end there, at 12,348 bytes, although the second header comes back marked done like the
    // first.
    Sleep(70);
    ASSERT_EQ(waveOutReset(out_), MMSYSERR_NOERROR);
    Bytes expected(kBlock, 0x11);
    expected.insert(expected.end(), 20 * 176400 / 1000, 0x22);
    EXPECT_EQ(audiotest::ReadHostFile("played.pcm"), expected);
    for (Block& block : blocks) {
        EXPECT_EQ(block.header.dwFlags, WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(waveOutUnprepareHeader(out_, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(out_), MMSYSERR_NOERROR);
    out_ = nullptr;
}

TEST_F(WaveService_, StalledDeviceMovesNothingUntilItRunsAgain) {
    SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, true);
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    std::vector<Block> blocks;
    blocks.emplace_back(kBlock);
    Queue(blocks);
    ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
    // A stall differs from a missing header: here the stream itself stands still. The 1,000 ms
    // spent waiting bring no bytes, so after the release the block still needs its whole 50 ms,
    // ends at 1,050 and begins with byte 0 of the stream.
    EXPECT_EQ(WaitForSingleObject(event_, 1000), WAIT_TIMEOUT);
    SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, false);
    EXPECT_EQ(SignalTimes(1), std::vector<DWORD>{1050});
    EXPECT_EQ(blocks[0].bytes, Source(kCdStereo, 0, kBlock)) << "the stream resumes, not skips";
    Unprepare(in_, blocks);
}

TEST_F(WaveService_, SpeedScalesThePaceFromTheNextOpen) {
    // 1000 percent is ten times the normal pace, so blocks of 50 ms finish at 5 and 10 ms. The
    // speed has to be set before the open, which is when a device takes it up.
    SimulatedWaveBackend::Instance().SetSpeedPercent(1000);
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    std::vector<Block> blocks;
    blocks.emplace_back(kBlock);
    blocks.emplace_back(kBlock);
    Queue(blocks);
    ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
    EXPECT_EQ(SignalTimes(2), (std::vector<DWORD>{5, 10}));
    Unprepare(in_, blocks);
}

// ---- capture sources ---------------------------------------------------------------------

std::int16_t Sample(const Bytes& bytes, std::size_t index) {
    // `index` counts samples, not frames: in stereo, frame f has its left sample at 2 * f and its
    // right one at 2 * f + 1. The cast restores the sign, so the bytes FF FF, which combine to
    // 65,535, become -1.
    return static_cast<std::int16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

TEST_F(WaveService_, DefaultSourceIsAOneKilohertzToneOnBothChannels) {
    const Bytes bytes = Source(kCdStereo, 0, 4 * 441);
    for (std::size_t frame = 0; frame < 441; ++frame) {
        const double expected =
            8192.0 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 44100);
        // Rounding the exact sine to a whole sample moves it by at most 0.5, so this tolerance
        // admits the nearest integer. The right channel is compared with the left for equality,
        // not with the sine.
        ASSERT_NEAR(Sample(bytes, 2 * frame), expected, 0.5) << frame;
        ASSERT_EQ(Sample(bytes, 2 * frame), Sample(bytes, 2 * frame + 1)) << frame;
    }
    // Ten periods in 441 frames: the stream starts over in phase.
    EXPECT_EQ(Source(kCdStereo, 4 * 441, 400), Source(kCdStereo, 0, 400));
}

// The tone's bytes anywhere in the stream, however a read is cut: every byte is its frame's
// sample, worked out here from the frame's number alone. The cases cover a short repeat, one
// of a whole second, one too long for the source to keep, 8-bit samples, eight channels and
// frequencies that give a silent stream.
TEST_F(WaveService_, ToneBytesAreTheirFramesSamplesAtAnyOffset) {
    // The tone repeats after rate / gcd(rate, hz) frames. 1,000 Hz at 44,100 Hz repeats after 441
    // frames, 997 Hz at 48,000 Hz after 48,000 frames or 192,000 bytes, and 1 Hz at 192,000 Hz
    // with 16-byte frames after 3,072,000 bytes. At 0 Hz or at the rate itself the phase is a
    // whole number of turns in each frame, which gives silence.
    const struct {
        const char* name;
        WAVEFORMATEX format;
        std::uint32_t hz;
        std::uint32_t level;
    } cases[] = {
        {"CD stereo, 1 kHz", kCdStereo, 1000, 8192},
        {"8-bit mono, 1 kHz", {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0}, 1000, 8192},
        {"48 kHz stereo, 997 Hz: a second before it repeats",
         {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0},
         997,
         30000},
        {"192 kHz, eight channels, 1 Hz",
         {WAVE_FORMAT_PCM, 8, 192000, 3072000, 16, 16, 0},
         1,
         32767},
        {"0 Hz", kCdStereo, 0, 8192},
        {"at the rate itself", {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0}, 22050, 8192},
        {"8-bit mono, 3 kHz, full scale", {WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0}, 3000, 32767},
    };
    for (const auto& c : cases) {
        host::CaptureSettings capture = SimulatedWaveBackend::Instance().Capture();
        capture.kind = host::CaptureKind::Tone;
        capture.toneHz = c.hz;
        capture.toneLevel = c.level;
        SimulatedWaveBackend::Instance().SetCapture(capture);
        const unsigned blockAlign = c.format.nBlockAlign;
        const unsigned sampleBytes = c.format.wBitsPerSample / 8;
        // Works from the byte's position alone, sharing no state between reads, so it can't repeat
        // an error made by carrying on from an earlier read.
        const auto expectedByte = [&](std::uint64_t position) {
            const std::uint64_t frame = position / blockAlign;
            // The first remainder is the byte's place in its frame, the second its place in its
            // sample. The channels carry the same sample, so the channel number drops out: in
            // kCdStereo, position 6 lies in frame 1 at byte 2, the low byte of the right sample.
            const unsigned within = static_cast<unsigned>(position % blockAlign) % sampleBytes;
            const std::uint64_t rate = c.format.nSamplesPerSec;
            // The product is reduced modulo the rate in 64-bit integers before it becomes a
            // double. The sine's argument then stays below one turn, and frame 250,000,001, which
            // the farthest offset reaches in CD stereo, is as exact as frame 1.
            const double phase = 2.0 * std::numbers::pi * static_cast<double>(c.hz * frame % rate) /
                                 static_cast<double>(rate);
            const auto value = static_cast<std::int32_t>(
                std::lround(static_cast<double>(c.level) * std::sin(phase)));
            if (sampleBytes == 1) {
                // Scales a 16-bit value to 8 bits around the middle level of 128, with the
                // division truncating towards zero. A level of 8192 swings from 96 to 160, and
                // 32767 from 1 to 255, so the result stays within a byte.
                return static_cast<std::uint8_t>(128 + value / 256);
            }
            return static_cast<std::uint8_t>(value >> (8 * within));
        };
        // From the start, across the end of a repeat with reads cut inside a frame, and far on.
        const std::uint64_t offsets[] = {0, 3, 4 * 441 - 5, 192000 - 7, 1000000007};
        // With CD stereo, offset 1,759 begins inside a frame, 5 bytes before the 1 kHz tone's
        // repeat at 1,764, and the read of 2,000 bytes runs across it. 191,993 does the same for
        // the 48 kHz case, 7 bytes before its repeat.
        for (const std::uint64_t offset : offsets) {
            const Bytes bytes = Source(c.format, offset, 2000);
            ASSERT_EQ(bytes.size(), 2000u);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                ASSERT_EQ(bytes[i], expectedByte(offset + i)) << c.name << ", byte " << offset + i;
            }
        }
    }
}

TEST_F(WaveService_, SilenceRampAndFileSourcesGiveTheirBytes) {
    const WAVEFORMATEX mono8 = {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    SetCapture(host::CaptureKind::Silence);
    EXPECT_EQ(Source(kCdStereo, 0, 8), Bytes(8, 0));
    EXPECT_EQ(Source(mono8, 0, 4), Bytes(4, 0x80)) << "8-bit silence is the middle level";

    SetCapture(host::CaptureKind::Ramp);
    // Frame 65,535 is the last whose number fits the low 16 bits. The next one, 65,536, must carry
    // into the upper half and reads 00 00 01 00, which shows that the number fills the whole
    // 4-byte frame, low byte first.
    const Bytes ramp = Source(kCdStereo, 4 * 65535, 8);
    EXPECT_EQ(ramp, (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}))
        << "each frame carries its number";

    // A file with a chunk before "data" (of an odd length, so padded) and two frames and a
    // piece of one, played round and round in whole frames.
    audiotest::WriteHostFile(
        "wavsrc.wav",
        audiotest::RiffWave({audiotest::Chunk("fmt ", audiotest::FormatBody(1, 2, 44100, 16)),
                             audiotest::Chunk("LIST", {9, 9, 9}),
                             audiotest::Chunk("data", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}));
    SetCapture(host::CaptureKind::File);
    // The 11 data bytes hold two frames of 4 bytes; the odd 3 are dropped, so a round is 8 bytes.
    // Offset 2 gives bytes 3 to 8 and then begins again at 1. Finding this data also needs the pad
    // byte after LIST's 3 bytes to be skipped, or the next chunk's id would be read one byte
    // early.
    EXPECT_EQ(Source(kCdStereo, 2, 12), (Bytes{3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6}));
}

// The bench's files are files of the phone's folder: a FIFO, a device, a directory or a link in
// their place is refused at once, never read from or written through.
TEST_F(WaveService_, SourceAndPlaybackFilesAreRegularFilesOfTheFolder) {
    const Bytes wave = audiotest::PcmWaveFile(kCdStereo, {1, 2, 3, 4});
    audiotest::WriteHostFile("elsewhere.wav", wave);
    // An ordinary open of a FIFO for reading waits until a writer comes, so a source that tried it
    // would hang the test. The hard link is a regular file by type; what sets it apart is that its
    // link count is 2.
    const struct {
        const char* what;
        std::function<void()> plant; // puts it under the name "wavsrc.wav"
    } cases[] = {
        {"a FIFO", [] { ASSERT_EQ(mkfifo("wavsrc.wav", 0644), 0); }},
        {"a link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", "wavsrc.wav"), 0); }},
        {"a directory", [] { ASSERT_EQ(mkdir("wavsrc.wav", 0755), 0); }},
        {"a link to a wave file", [] { ASSERT_EQ(symlink("elsewhere.wav", "wavsrc.wav"), 0); }},
        {"a hard link to a wave file", [] { ASSERT_EQ(link("elsewhere.wav", "wavsrc.wav"), 0); }},
    };
    SetCapture(host::CaptureKind::File);
    for (const auto& c : cases) {
        // Clears whatever the last case planted, a directory included. A symbolic link is removed
        // itself and not followed, so the wave file it points to is still there for the next case.
        std::filesystem::remove_all("wavsrc.wav");
        c.plant();
        host::Trace::Instance().Clear();
        // A refused source does not fail the open: the device opens as usual, leaves its one trace
        // record and delivers silence.
        ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR) << c.what;
        EXPECT_EQ(TraceBodies({"wave source"}),
                  std::vector<std::string>{"wave source file \"wavsrc.wav\" unreadable: silence"})
            << c.what;
        EXPECT_EQ(Source(kCdStereo, 0, 4), Bytes(4, 0)) << c.what;
        EXPECT_EQ(waveInClose(in_), MMSYSERR_NOERROR);
        in_ = nullptr;
    }
    std::filesystem::remove_all("wavsrc.wav");

    ASSERT_EQ(mkfifo("fifo.pcm", 0644), 0);
    ASSERT_EQ(symlink("elsewhere.wav", "link.pcm"), 0);
    ASSERT_EQ(symlink("gone.pcm", "dangling.pcm"), 0);
    for (const char* name : {"fifo.pcm", "link.pcm", "dangling.pcm"}) {
        // The playback sink, unlike the source, reports a refusal to its caller. The checks below
        // show that nothing happened through the links either: the wave file was not emptied, and
        // the dangling link's target was not created.
        EXPECT_FALSE(SimulatedWaveBackend::Instance().SetPlaybackFile(name)) << name;
    }
    EXPECT_EQ(audiotest::ReadHostFile("elsewhere.wav"), wave);
    EXPECT_FALSE(std::filesystem::exists("gone.pcm"));

    // A hard link is replaced by a file of its own: the other name keeps its contents.
    ASSERT_EQ(link("elsewhere.wav", "hard.pcm"), 0);
    EXPECT_TRUE(SimulatedWaveBackend::Instance().SetPlaybackFile("hard.pcm"));
    EXPECT_TRUE(SimulatedWaveBackend::Instance().SetPlaybackFile(""));
    EXPECT_EQ(audiotest::ReadHostFile("elsewhere.wav"), wave);
    // Two hard links are names for one file, so truncating it in place would have emptied
    // elsewhere.wav as well. A link count of 1 and a size of 0 show that hard.pcm now names a new,
    // empty file.
    EXPECT_EQ(std::filesystem::hard_link_count("hard.pcm"), 1u);
    EXPECT_EQ(std::filesystem::file_size("hard.pcm"), 0u);
}

// The source is read from the file as the device asks: data far into a large file plays without
// the file being taken into memory.
TEST_F(WaveService_, SourceFileIsReadWhereTheDataIs) {
    constexpr std::uint32_t kJunk = 64u << 20; // a 64 MiB chunk before the data, left sparse
    // The RIFF length written here covers the format chunk alone; the chunks added by hand below
    // lie beyond it. The test thus also expects the source to find its data past that length.
    Bytes header =
        audiotest::RiffWave({audiotest::Chunk("fmt ", audiotest::FormatBody(1, 2, 44100, 16))});
    header.insert(header.end(), {'J', 'U', 'N', 'K'});
    for (int shift = 0; shift < 32; shift += 8) {
        header.push_back(static_cast<std::uint8_t>(kJunk >> shift));
    }
    audiotest::WriteHostFile("wavsrc.wav", header);
    // Growing the file makes the added range read as zeros without writing them, and a file system
    // with sparse files gives it no blocks. The append below then lands directly after the 64 MiB.
    std::filesystem::resize_file("wavsrc.wav", header.size() + kJunk);
    {
        std::ofstream out("wavsrc.wav", std::ios::binary | std::ios::app);
        const char data[] = {'d', 'a', 't', 'a', 4, 0, 0, 0, 5, 6, 7, 8};
        out.write(data, sizeof data);
    }
    SetCapture(host::CaptureKind::File);
    // The data chunk is a single frame, 5 6 7 8, so a read of 6 bytes from offset 1 goes round
    // twice: 6 7 8, 5 6 7 from the start of the next rounds.
    EXPECT_EQ(Source(kCdStereo, 1, 6), (Bytes{6, 7, 8, 5, 6, 7}));
}

// ---- checks of each call -----------------------------------------------------------------

TEST_F(WaveService_, OpenChecksDeviceFormatAndCallback) {
    WAVEFORMATEX misaligned = kCdStereo;
    misaligned.nBlockAlign = 2;
    WAVEFORMATEX wrongRate = kCdStereo;
    wrongRate.nAvgBytesPerSec = 44100;
    WAVEFORMATEX notPcm = kCdStereo;
    notPcm.wFormatTag = 3;
    // This format agrees with itself: 2 channels of 3 bytes make 6, and 6 * 44,100 is 264,600. It
    // can therefore be refused for its sample width alone, not for a mismatch between fields.
    const WAVEFORMATEX bits24 = {WAVE_FORMAT_PCM, 2, 44100, 264600, 6, 24, 0};
    const struct {
        const char* name;
        std::function<void()> arrange;
        UINT device;
        const WAVEFORMATEX* format;
        DWORD flags;
        bool validEvent;
        MMRESULT expected;
    } cases[] = {
        {"device 1 does not exist", [] {}, 1, &kCdStereo, CALLBACK_EVENT, true,
         MMSYSERR_BADDEVICEID},
        {"an absent device", [] { WaveService::Instance().SetPresent(WaveDirection::In, false); },
         0, &kCdStereo, CALLBACK_EVENT, true, MMSYSERR_BADDEVICEID},
        {"no format", [] {}, 0, nullptr, CALLBACK_EVENT, true, MMSYSERR_INVALPARAM},
        {"block align not channels times bytes", [] {}, 0, &misaligned, CALLBACK_EVENT, true,
         WAVERR_BADFORMAT},
        {"byte rate not block align times rate", [] {}, 0, &wrongRate, CALLBACK_EVENT, true,
         WAVERR_BADFORMAT},
        {"not PCM", [] {}, 0, &notPcm, CALLBACK_EVENT, true, WAVERR_BADFORMAT},
        {"24-bit samples", [] {}, 0, &bits24, CALLBACK_EVENT, true, WAVERR_BADFORMAT},
        {"a function callback", [] {}, 0, &kCdStereo, 0x00030000, true, MMSYSERR_NOTSUPPORTED},
        {"an event callback without an event", [] {}, 0, &kCdStereo, CALLBACK_EVENT, false,
         MMSYSERR_INVALPARAM},
        {"an unknown flag", [] {}, 0, &kCdStereo, CALLBACK_EVENT | 0x8, true, MMSYSERR_INVALFLAG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the device back before each case, since the case of the absent device would
        // otherwise make those after it fail for the wrong reason.
        WaveService::Instance().SetPresent(WaveDirection::In, true);
        c.arrange();
        // Starts as a junk value, so the check for null proves that a failed open writes the
        // handle and doesn't merely leave it alone.
        HWAVEIN in = reinterpret_cast<HWAVEIN>(std::uintptr_t{0x1234});
        // 0x5678 stands for a callback value that is no event, which an open with CALLBACK_EVENT
        // has to notice.
        const DWORD_PTR callback = c.validEvent ? reinterpret_cast<DWORD_PTR>(event_) : 0x5678;
        EXPECT_EQ(waveInOpen(&in, c.device, c.format, callback, 0, c.flags), c.expected);
        EXPECT_EQ(in, nullptr) << "a failed open leaves no handle";
        EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::In));
    }
    EXPECT_EQ(waveInOpen(nullptr, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0,
                         CALLBACK_EVENT | WAVE_FORMAT_QUERY),
              MMSYSERR_NOERROR)
        << "a format query opens nothing";
    EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::In));
    EXPECT_EQ(waveInOpen(&in_, WAVE_MAPPER, &kCdStereo, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR)
        << "the default device is device 0";
}

TEST_F(WaveService_, SecondOpenOfABusyDeviceIsRefusedAsAllocated) {
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    ASSERT_EQ(OpenOut(), MMSYSERR_NOERROR);
    HWAVEIN secondIn = nullptr;
    HWAVEOUT secondOut = nullptr;
    EXPECT_EQ(waveInOpen(&secondIn, 0, &kCdStereo, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutOpen(&secondOut, 0, &kCdStereo, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    ASSERT_EQ(waveInClose(in_), MMSYSERR_NOERROR);
    // The close leaves the old value in `in_`, so this call really passes a stale handle. The open
    // that follows overwrites it with a live one, which TearDown then closes.
    EXPECT_EQ(waveInStart(in_), MMSYSERR_INVALHANDLE) << "a closed handle is gone for good";
    EXPECT_EQ(waveInOpen(&in_, 0, &kCdStereo, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR)
        << "free again after the close";
}

TEST_F(WaveService_, HeaderCallsRefuseWhatTheDeviceCannotTake) {
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    Block block(kBlock);
    Block empty(0);
    Block tiny(3); // less than one frame
    WAVEHDR noData{};
    noData.dwBufferLength = kBlock;
    EXPECT_EQ(waveInAddBuffer(in_, &block.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    EXPECT_EQ(waveInPrepareHeader(in_, &block.header, 16), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInPrepareHeader(in_, nullptr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInPrepareHeader(nullptr, &block.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
    // Preparing does not judge the buffer; queueing does. The three headers have a length of 0, a
    // length below one 4-byte frame, and a length with no data pointer. A refused header is not
    // queued, so it can be unprepared at once.
    for (WAVEHDR* header : {&empty.header, &tiny.header, &noData}) {
        ASSERT_EQ(waveInPrepareHeader(in_, header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInAddBuffer(in_, header, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
        EXPECT_EQ(waveInUnprepareHeader(in_, header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // From here the flags are followed through a header's life: prepared, then prepared and
    // queued, and at the end done alone, as unprepare clears WHDR_PREPARED but leaves WHDR_DONE.
    // While the header is queued, a second add, an unprepare and a close are refused, and the
    // reset releases it even though the device was never started.
    ASSERT_EQ(waveInPrepareHeader(in_, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(block.header.dwFlags, WHDR_PREPARED);
    ASSERT_EQ(waveInAddBuffer(in_, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(block.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(waveInAddBuffer(in_, &block.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInUnprepareHeader(in_, &block.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(in_), WAVERR_STILLPLAYING) << "the device still holds a header";
    ASSERT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(in_, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(block.header.dwFlags, WHDR_DONE);
}

// ---- faults ------------------------------------------------------------------------------

struct FaultCase {
    host::FaultPoint point;
    const char* call;
    MMRESULT result;
};

TEST_F(WaveService_, EveryCallCanBeFaultedAndTheFaultedCallHasNoEffect) {
    const FaultCase cases[] = {
        {host::FaultPoint::WaveInOpen, "waveInOpen", MMSYSERR_ALLOCATED},
        {host::FaultPoint::WaveInPrepare, "waveInPrepareHeader", MMSYSERR_NOMEM},
        {host::FaultPoint::WaveInAddBuffer, "waveInAddBuffer", MMSYSERR_ERROR},
        {host::FaultPoint::WaveInStart, "waveInStart", MMSYSERR_ERROR},
        {host::FaultPoint::WaveInReset, "waveInReset", MMSYSERR_ERROR},
        {host::FaultPoint::WaveInUnprepare, "waveInUnprepareHeader", MMSYSERR_ERROR},
        {host::FaultPoint::WaveInClose, "waveInClose", MMSYSERR_ERROR},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.call);
        host::Trace::Instance().Clear();
        // Armed for one failure: the next call at this point fails and its repeat goes through, so
        // a session can run to its end whichever call is struck.
        host::Faults::Instance().Arm(c.point, 1);
        // A whole session; each call is repeated once the faulted one has failed.
        MMRESULT first = OpenIn();
        if (first != MMSYSERR_NOERROR) {
            EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::In));
            ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
        }
        Block block(kBlock);
        MMRESULT results[6];
        // Keeps the first result and repeats the call only if it failed. The calls passed in carry
        // their own state checks, which therefore run for the failed attempt and for the repeat.
        auto twice = [&](MMRESULT& result, auto call) {
            result = call();
            if (result != MMSYSERR_NOERROR) {
                EXPECT_EQ(call(), MMSYSERR_NOERROR) << "the fault fires once";
            }
        };
        twice(results[0], [&] { return waveInPrepareHeader(in_, &block.header, 32); });
        twice(results[1], [&] {
            const MMRESULT result = waveInAddBuffer(in_, &block.header, 32);
            EXPECT_EQ((block.header.dwFlags & WHDR_INQUEUE) != 0, result == MMSYSERR_NOERROR);
            return result;
        });
        twice(results[2], [&] { return waveInStart(in_); });
        // Must stay below the 50 ms the block needs. The header is then still queued at the reset,
        // and a failed reset shows by the queue not being empty; with a finished header the queue
        // would be empty either way.
        Sleep(10);
        twice(results[3], [&] {
            const MMRESULT result = waveInReset(in_);
            EXPECT_EQ(WaveService::Instance().QueuedBuffers(WaveDirection::In).empty(),
                      result == MMSYSERR_NOERROR);
            return result;
        });
        twice(results[4], [&] { return waveInUnprepareHeader(in_, &block.header, 32); });
        twice(results[5], [&] {
            const MMRESULT result = waveInClose(in_);
            EXPECT_EQ(WaveService::Instance().IsOpen(WaveDirection::In),
                      result != MMSYSERR_NOERROR);
            return result;
        });
        in_ = nullptr;
        std::vector<MMRESULT> failed = {first};
        failed.insert(failed.end(), std::begin(results), std::end(results));
        failed.erase(std::remove(failed.begin(), failed.end(), MMSYSERR_NOERROR), failed.end());
        // Of the session's seven first attempts, exactly one may fail, and with the expected
        // result. A fault that never fired or that struck a second call as well makes the list
        // differ.
        EXPECT_EQ(failed, std::vector<MMRESULT>{c.result});
        const std::vector<std::string> faulted =
            TraceBodies({"fault", std::string("wave ") + c.call});
        ASSERT_GE(faulted.size(), 2u);
        // The fault's record comes before that of the call it struck, and the successful repeat
        // follows as a third. For waveInOpen the second record ends in " -> 4", the value of
        // MMSYSERR_ALLOCATED.
        EXPECT_EQ(faulted[0], "fault " + std::string(host::Faults::Name(c.point)));
        EXPECT_TRUE(faulted[1].ends_with(" -> " + std::to_string(c.result))) << faulted[1];
    }
}

TEST_F(WaveService_, EveryPlaybackCallCanBeFaulted) {
    const FaultCase cases[] = {
        {host::FaultPoint::WaveOutOpen, "waveOutOpen", MMSYSERR_ALLOCATED},
        {host::FaultPoint::WaveOutPrepare, "waveOutPrepareHeader", MMSYSERR_NOMEM},
        {host::FaultPoint::WaveOutWrite, "waveOutWrite", MMSYSERR_ERROR},
        {host::FaultPoint::WaveOutReset, "waveOutReset", MMSYSERR_ERROR},
        {host::FaultPoint::WaveOutUnprepare, "waveOutUnprepareHeader", MMSYSERR_ERROR},
        {host::FaultPoint::WaveOutClose, "waveOutClose", MMSYSERR_ERROR},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.call);
        host::Faults::Instance().Arm(c.point, 1);
        std::vector<MMRESULT> results;
        // The playback counterpart of `twice`: first attempts go into `results`, and a failed call
        // must succeed on its repeat. Six calls are made, one fewer than for capture, as there is
        // no start.
        auto call = [&](auto once) {
            MMRESULT result = once();
            results.push_back(result);
            if (result != MMSYSERR_NOERROR) {
                EXPECT_EQ(once(), MMSYSERR_NOERROR) << "the fault fires once";
            }
        };
        Block block(kBlock);
        call([&] { return OpenOut(); });
        call([&] { return waveOutPrepareHeader(out_, &block.header, 32); });
        call([&] { return waveOutWrite(out_, &block.header, 32); });
        Sleep(10);
        call([&] { return waveOutReset(out_); });
        call([&] { return waveOutUnprepareHeader(out_, &block.header, 32); });
        call([&] { return waveOutClose(out_); });
        EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::Out));
        out_ = nullptr;
        results.erase(std::remove(results.begin(), results.end(), MMSYSERR_NOERROR), results.end());
        EXPECT_EQ(results, std::vector<MMRESULT>{c.result});
    }
}

// ---- the trace ---------------------------------------------------------------------------

TEST_F(WaveService_, TraceShowsEveryCallWithItsArgumentsAndResult) {
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    Block block(kBlock);
    waveInPrepareHeader(in_, &block.header, sizeof(WAVEHDR));
    waveInAddBuffer(in_, &block.header, sizeof(WAVEHDR));
    waveInStart(in_);
    Sleep(20);
    waveInReset(in_);
    waveInUnprepareHeader(in_, &block.header, sizeof(WAVEHDR));
    waveInClose(in_);
    in_ = nullptr;
    ASSERT_EQ(OpenOut(), MMSYSERR_NOERROR);
    waveOutPrepareHeader(out_, &block.header, sizeof(WAVEHDR));
    waveOutWrite(out_, &block.header, sizeof(WAVEHDR));
    // Writes the header again while it is still queued. The trace must show the refusal as 33,
    // WAVERR_STILLPLAYING, so failed calls leave a record too.
    waveOutWrite(out_, &block.header, sizeof(WAVEHDR));
    Sleep(10);
    waveOutReset(out_);
    waveOutUnprepareHeader(out_, &block.header, sizeof(WAVEHDR));
    waveOutClose(out_);
    out_ = nullptr;
    // The prefix "wave" takes in both the calls and the "done" records. A reset hands its header
    // back before it returns, so the done record stands ahead of the reset's own: 20 ms of capture
    // give 3,528 bytes, 10 ms of playback 1,764.
    EXPECT_EQ(TraceBodies({"wave"}),
              (std::vector<std::string>{
                  "wave waveInOpen dev=0 fmt=0100020044ac000010b10200040010000000 cb=event -> 0",
                  "wave waveInPrepareHeader hdr=0 len=8820 -> 0",
                  "wave waveInAddBuffer hdr=0 len=8820 -> 0",
                  "wave waveInStart -> 0",
                  "wave in done hdr=0 bytes=3528",
                  "wave waveInReset -> 0",
                  "wave waveInUnprepareHeader hdr=0 -> 0",
                  "wave waveInClose -> 0",
                  "wave waveOutOpen dev=-1 fmt=0100020044ac000010b10200040010000000 cb=event -> 0",
                  "wave waveOutPrepareHeader hdr=0 len=8820 -> 0",
                  "wave waveOutWrite hdr=0 len=8820 -> 0",
                  "wave waveOutWrite hdr=0 len=8820 -> 33",
                  "wave out done hdr=0 bytes=1764",
                  "wave waveOutReset -> 0",
                  "wave waveOutUnprepareHeader hdr=0 -> 0",
                  "wave waveOutClose -> 0",
              }));
    // Both calls fail on the null handle with 5, MMSYSERR_INVALHANDLE, and are still recorded. A
    // header without a number appears as "?", a null one as "-", and its length as "-" because
    // there is no header to read it from.
    host::Trace::Instance().Clear();
    Block unknown(kBlock);
    waveInUnprepareHeader(nullptr, &unknown.header, sizeof(WAVEHDR));
    waveInAddBuffer(nullptr, nullptr, sizeof(WAVEHDR));
    EXPECT_EQ(TraceBodies(), (std::vector<std::string>{
                                 "wave waveInUnprepareHeader hdr=? -> 5",
                                 "wave waveInAddBuffer hdr=- len=- -> 5",
                             }))
        << "a header the device does not know, and none at all";
}

// ---- buffer numbers ----------------------------------------------------------------------

TEST(WaveBufferNumbers, GiveEachAddressOneNumberAndTheAddressBack) {
    Bytes a(16);
    Bytes b(16);
    // A number must be stable for its address, differ between addresses and lead back to the
    // address. 0 is kept for null in both directions, which is why a real buffer may not get it.
    const DWORD first = WaveBufferNumber(a.data());
    EXPECT_NE(first, 0u);
    EXPECT_EQ(WaveBufferNumber(a.data()), first);
    EXPECT_NE(WaveBufferNumber(b.data()), first);
    EXPECT_EQ(WaveBufferAddress(first), reinterpret_cast<LPSTR>(a.data()));
    EXPECT_EQ(WaveBufferNumber(nullptr), 0u);
    EXPECT_EQ(WaveBufferAddress(0), nullptr);
    EXPECT_EQ(WaveBufferAddress(0xFFFFFF00u), nullptr) << "a number never given names nothing";
    WAVEHDR header{};
    // An address inside a buffer, which this test has not numbered before, must come back from the
    // header's field unchanged, offset included.
    header.lpData = reinterpret_cast<LPSTR>(a.data() + 3);
    EXPECT_EQ(static_cast<LPSTR>(header.lpData), reinterpret_cast<LPSTR>(a.data() + 3));
}

} // namespace

// ---- levels, for the bench panel's meters ----------------------------------------------------

namespace {

// Lays the frames out as the device does, left before right and low byte first: {16384, 0} becomes
// 00 40 00 00, and -16384 gives 00 C0.
Bytes Stereo16(const std::vector<std::pair<std::int16_t, std::int16_t>>& frames) {
    Bytes bytes;
    for (const auto& [left, right] : frames) {
        for (const std::int16_t sample : {left, right}) {
            bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return bytes;
}

} // namespace

TEST(WaveLevels, PeakAndRmsOfEachChannelInFractionsOfFullScale) {
    const WAVEFORMATEX mono8 = {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    const WAVEFORMATEX adpcm = {2, 2, 44100, 176400, 4, 16, 0};
    // Full scale is 32768, or 128 for 8-bit samples. Left samples of -32768 and 0 give a peak of 1
    // and an RMS of sqrt(1 / 2) = 0.70711. The 8-bit samples are 0, 0.5, -0.5 and 0, so their RMS
    // is sqrt(0.5 / 4) = 0.35355. Blocks that can't be measured report 0 channels.
    const struct {
        const char* name;
        WAVEFORMATEX format;
        Bytes bytes;
        int channels;
        float peak[2];
        float rms[2];
    } cases[] = {
        {"square on the left, silence on the right",
         kCdStereo,
         Stereo16({{16384, 0}, {-16384, 0}, {16384, 0}, {-16384, 0}}),
         2,
         {0.5f, 0},
         {0.5f, 0}},
        {"full scale negative",
         kCdStereo,
         Stereo16({{-32768, 8192}, {0, -8192}}),
         2,
         {1.0f, 0.25f},
         {0.70711f, 0.25f}},
        {"8-bit mono: 128 is silence",
         mono8,
         Bytes{128, 192, 64, 128},
         1,
         {0.5f, 0},
         {0.35355f, 0}},
        {"a cut frame is not measured", kCdStereo, Bytes{1, 2, 3}, 0, {0, 0}, {0, 0}},
        {"not PCM", adpcm, Stereo16({{100, 100}}), 0, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        const host::WaveLevel level = host::MeasureBlock(c.format, c.bytes);
        // Stops the test on a wrong channel count, since the loop below reads that many entries of
        // the expected values.
        ASSERT_EQ(level.channels, c.channels) << c.name;
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_NEAR(level.channel[i].peak, c.peak[i], 1e-4) << c.name << " channel " << i;
            EXPECT_NEAR(level.channel[i].rms, c.rms[i], 1e-4) << c.name << " channel " << i;
        }
    }
}

TEST_F(WaveService_, WatchedLevelsFollowWhatTheDeviceCaptures) {
    host::WaveLevels::Instance().Watch();
    // The count belongs to a shared instance and need not start at 0, so the test asks for a rise
    // over this value and not for a fixed number.
    const std::uint64_t before = host::WaveLevels::Instance().Level(WaveDirection::In).blocks;
    ASSERT_EQ(OpenIn(), MMSYSERR_NOERROR);
    std::vector<Block> blocks;
    blocks.emplace_back(8820);
    Queue(blocks);
    ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
    SignalTimes(1);
    const host::WaveLevel level = host::WaveLevels::Instance().Level(WaveDirection::In);
    EXPECT_GT(level.blocks, before);
    ASSERT_EQ(level.channels, 2);
    // The default source: a tone of peak 8192 on both channels, a sine's RMS.
    for (int i = 0; i < 2; ++i) {
        // 8192 of 32768 is a peak of 0.25, and a sine's RMS is its peak divided by the square root
        // of 2, here about 0.177.
        EXPECT_NEAR(level.channel[i].peak, 0.25f, 0.001f);
        EXPECT_NEAR(level.channel[i].rms, 0.25f / std::sqrt(2.0f), 0.002f);
    }
    waveInReset(in_);
    Unprepare(in_, blocks);
}
