// The digital audio loopback on the simulated clock: what the playback sink receives against
// what the capture source produced, the pace of both threads, start and stop in every order,
// the ring filling up, and each failure with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/audio_loopback.h"
#include "audio/audio_ring.h"
#include "audio/wave_file.h"
#include "platform/host/faults.h"
#include "platform/host/wave/simulated_wave_backend.h"
#include "platform/host/wave/wave_service.h"
#include "platform/host/wave/wave_stream.h"
#include "tests/audio_platform/audio_test_support.h"
#include "tests/support/hex_text.h"

namespace {

using audiotest::Bytes;
using audiotest::kCdStereo;
using audiotest::Log;
using audiotest::ReadHostFile;
using host::FaultPoint;
using host::SimulatedWaveBackend;
using host::WaveDirection;
using host::WaveService;

// One block is 50 ms of sound: at 176,400 bytes a second that is 8,820 bytes. The times and file
// sizes expected below are built on it.
constexpr DWORD kBlock = LOOPBACK_BLOCK_SIZE;

Bytes Source(std::uint64_t offset, std::size_t count) {
    return SimulatedWaveBackend::Instance().CaptureBytes(kCdStereo, offset, count);
}

// The log as lines, without the capture thread's "$" marks, which have no line end of their own.
std::vector<std::string> LogLines() {
    // A "$" would otherwise stand at the front of the line written after it, and a search for that
    // exact line would miss it. The lines keep their "\r\n", so the expected texts carry it too.
    std::string log = Log();
    log.erase(std::remove(log.begin(), log.end(), '$'), log.end());
    return test::LinesOf(log);
}

// A handle as the program's "%x" writes it: the digits without "0x".
std::string Hex(HANDLE handle) {
    return test::Hex(HandleToULong(handle)).substr(2);
}

// The times of the trace records that begin with `prefix`.
std::vector<DWORD> TimesOf(std::string_view prefix) {
    std::vector<DWORD> times;
    for (const std::string& line : audiotest::TraceLines(prefix)) {
        // A trace line begins with its time in milliseconds. stoul reads those digits and stops at
        // the first character that is no digit; a line without a leading number would throw.
        times.push_back(static_cast<DWORD>(std::stoul(line)));
    }
    return times;
}

class AudioLoopbackTest : public audiotest::AudioPlatform {
protected:
    void SetUp() override {
        AudioPlatform::SetUp();
        host::CaptureSettings ramp = SimulatedWaveBackend::Instance().Capture();
        ramp.kind = host::CaptureKind::Ramp; // every frame different: order and gaps show
        SimulatedWaveBackend::Instance().SetCapture(ramp);
        ASSERT_TRUE(SimulatedWaveBackend::Instance().SetPlaybackFile("played.pcm"));
    }
    void TearDown() override {
        if (InterlockedCompareExchange(&g_audioLoopback.running, 0, 0) != 0) {
            StopAudioLoopback();
        }
        WaveService::Instance().ForceClose(WaveDirection::In);
        WaveService::Instance().ForceClose(WaveDirection::Out);
        AudioPlatform::TearDown();
    }
    static void ExpectReleased() {
        EXPECT_EQ(g_audioRing.storage, nullptr);
        EXPECT_EQ(g_audioLoopback.captureBuffer, nullptr);
        EXPECT_EQ(g_audioLoopback.renderBuffer, nullptr);
        EXPECT_EQ(g_audioLoopback.hAudioInThread, nullptr);
        EXPECT_EQ(g_audioLoopback.hAudioOutThread, nullptr);
        EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::In));
        EXPECT_FALSE(WaveService::Instance().IsOpen(WaveDirection::Out));
    }
};

TEST_F(AudioLoopbackTest, PlaybackIsTheCaptureInOrderDelayedByThePreRoll) {
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(3000);
    // Taken before the stop, which may itself let the clock run on while it waits for the threads.
    const DWORD stopAt = Now();
    ASSERT_EQ(StopAudioLoopback(), 1u);
    const Bytes played = ReadHostFile("played.pcm");
    // A lower bound of 441,000 bytes, 2.5 seconds of sound. Without it a short or empty file would
    // pass the comparison below, which is made over the played length.
    ASSERT_GT(played.size(), 2500u * 176400 / 1000);
    EXPECT_EQ(played, Source(0, played.size())) << "every byte, in order, none twice";

    // Capture block k is recorded from 50k ms and played from 410 + 50k ms: the eight-block
    // pre-roll, found by the render thread's first look after it is complete (every 10 ms).
    std::vector<DWORD> captured = TimesOf("wave in done");
    std::vector<DWORD> rendered = TimesOf("wave out done");
    // What the stop's resets hand back is not played through.
    std::erase_if(captured, [&](DWORD t) { return t >= stopAt; });
    std::erase_if(rendered, [&](DWORD t) { return t >= stopAt; });
    // Block 60 is complete at 3,000 ms, the moment of the stop, and is filtered out, which leaves
    // 59. Playback ends block 51 at 410 + 2,550 = 2,960 ms, and the next would end at 3,010.
    ASSERT_EQ(captured.size(), 59u);
    ASSERT_EQ(rendered.size(), 51u);
    for (std::size_t k = 0; k < captured.size(); ++k) {
        ASSERT_EQ(captured[k], 50 * (k + 1)) << k;
    }
    for (std::size_t k = 0; k < rendered.size(); ++k) {
        ASSERT_EQ(rendered[k], 410 + 50 * (k + 1)) << k;
    }
}

TEST_F(AudioLoopbackTest, RenderTakesABlockOnlyWhenTheRingHoldsMoreThanOne) {
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(700);
    ASSERT_EQ(StopAudioLoopback(), 1u);
    // Eight headers at the start; then, at each finished block, the ring holds exactly one
    // block, so the thread sleeps 50 ms and takes it when the next has come.
    const std::vector<DWORD> writes = TimesOf("wave waveOutWrite");
    // Must stop the test when it fails: the range below reads twelve entries from the start of the
    // vector.
    ASSERT_GE(writes.size(), 12u);
    // The first header is played out at 460 ms, when eight of the nine captured blocks are taken
    // and one is left. The thread sleeps to 510, finds the block of 500 ms there as well and
    // writes. The second header ended at 510, again with one block left, so the next write comes
    // at 560, and so on every 50 ms.
    EXPECT_EQ(std::vector<DWORD>(writes.begin(), writes.begin() + 12),
              (std::vector<DWORD>{410, 410, 410, 410, 410, 410, 410, 410, 510, 560, 610, 660}));
}

TEST_F(AudioLoopbackTest, DollarMarksEveryEighthCapturedBlock) {
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(2000);
    const std::vector<DWORD> marks = TimesOf("debug \"$\"");
    // The first block is marked, then each eighth after it: blocks 1, 9, 17, 25 and 33, at 50 ms a
    // block. Block 41 would come at 2,050 ms, after the sleep.
    EXPECT_EQ(marks, (std::vector<DWORD>{50, 450, 850, 1250, 1650}));
    ASSERT_EQ(StopAudioLoopback(), 1u);
    const std::string log = Log();
    // Counted again after the stop: the buffers its reset hands back add no mark.
    EXPECT_EQ(std::count(log.begin(), log.end(), '$'), 5);
}

TEST_F(AudioLoopbackTest, StartThenStopAtOnceEndsBothThreadsAndReleasesEverything) {
    // Counted before the start, so the comparison after the stop covers whatever the start and
    // both threads opened.
    const std::size_t handles = OpenHandles();
    ASSERT_EQ(StartAudioLoopback(), 1u);
    const std::string started = Log();
    // Compared before the stop, which sets both thread handles to null. "Starting capture..." is
    // not in the log yet, since on the simulated clock the new threads have not run until this
    // thread waits.
    EXPECT_EQ(started, "appInit : Created hAudioInThread " + Hex(g_audioLoopback.hAudioInThread) +
                           "!\r\nappInit : Created hAudioOutThread " +
                           Hex(g_audioLoopback.hAudioOutThread) + "!\r\n");
    ASSERT_EQ(StopAudioLoopback(), 1u);
    EXPECT_EQ(Now(), 0u) << "neither thread had anything to wait for";
    EXPECT_EQ(Log(), started + "Starting capture...\r\nStopAudioLoopback\r\n");
    ExpectReleased();
    EXPECT_EQ(OpenHandles(), handles) << "threads, events, devices and the ring lock";
    // Both devices are closed before the stop says it is done.
    const std::vector<std::string> order =
        audiotest::TraceBodies({"wave waveInClose", "wave waveOutClose", "debug \"Stop"});
    EXPECT_EQ(order, (std::vector<std::string>{"wave waveInClose -> 0", "wave waveOutClose -> 0",
                                               "debug \"StopAudioLoopback\\r\\n\""}));
}

TEST_F(AudioLoopbackTest, StopWaitsForBothThreadsWhereverTheyAre) {
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(1000);
    // Stall capture: the render thread runs dry and sits in its tries.
    SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, true);
    Sleep(800);
    ASSERT_EQ(StopAudioLoopback(), 1u);
    ExpectReleased();
    const std::vector<std::string> tail = LogLines();
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.back(), "StopAudioLoopback\r\n");
}

TEST_F(AudioLoopbackTest, SecondStartAndStopWithoutStartOnlySaySo) {
    EXPECT_EQ(StopAudioLoopback(), 0u);
    EXPECT_EQ(Log(), "Not start audio loopback yet\r\n");
    ASSERT_EQ(StartAudioLoopback(), 1u);
    const std::string started = Log();
    // Counted with the loopback already running, so a second set of threads, events or buffers'
    // handles from the refused start would show.
    const std::size_t handles = OpenHandles();
    EXPECT_EQ(StartAudioLoopback(), 0u);
    EXPECT_EQ(Log(), started + "Already start audio loopback\r\n");
    EXPECT_EQ(OpenHandles(), handles) << "nothing else was made";
    ASSERT_EQ(StopAudioLoopback(), 1u);
    // Emptied so that the line of this last stop is compared by itself. It shows that a finished
    // stop puts the loopback back to "not started", just as before the first start.
    host::DebugLog::Instance().Clear();
    EXPECT_EQ(StopAudioLoopback(), 0u);
    EXPECT_EQ(Log(), "Not start audio loopback yet\r\n");
}

TEST_F(AudioLoopbackTest, TwoHundredStartStopCyclesLeaveNothingBehind) {
    const std::size_t handles = OpenHandles();
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(StartAudioLoopback(), 1u);
        EXPECT_EQ(ringUsed(), 0u) << "every start begins with an empty ring";
        // From 0 to 560 ms in steps of 70. Steps 0 to 5 stop at 350 ms or earlier, while the
        // render thread still waits for its pre-roll; steps 6 to 8, at 420, 490 and 560 ms, stop
        // while it plays.
        Sleep(static_cast<DWORD>(cycle % 9) * 70);
        ASSERT_EQ(StopAudioLoopback(), 1u);
        ExpectReleased();
        // An ASSERT, so the first cycle that leaves a handle behind ends the test and is named by
        // the trace, instead of failing each cycle after it.
        ASSERT_EQ(OpenHandles(), handles);
    }
}

TEST_F(AudioLoopbackTest, WithoutPlaybackTheRingFillsAndIsWrittenToWavrec) {
    // Without a playback device the render thread gives up at its open and nothing takes blocks
    // out of the ring, so capture alone fills it.
    WaveService::Instance().SetPresent(WaveDirection::Out, false);
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(6000);
    // The 101st block finds the ring full, five seconds of capture in it.
    EXPECT_EQ(TimesOf("file open \"wavrec.wav\""), std::vector<DWORD>{5050});
    const Bytes file = ReadHostFile("wavrec.wav");
    // A header of 46 bytes and 882,000 of sound: 100 blocks of 8,820 bytes, or five seconds at
    // 176,400 bytes a second. The comparison below skips the header.
    ASSERT_EQ(file.size(), 882046u);
    EXPECT_TRUE(std::equal(file.begin() + 46, file.end(), Source(0, 882000).begin()))
        << "the first five seconds, in order";
    EXPECT_EQ(TimesOf("wave waveInClose"), std::vector<DWORD>{5050}) << "capture has stopped";
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "waveOutOpen failed. mr=00000002\r\n"),
              lines.end());
    // The capture thread has ended by itself, but the loopback counts as started until a stop. The
    // stop is still needed to release the ring, the buffers and the thread handles.
    EXPECT_EQ(StartAudioLoopback(), 0u) << "still started";
    ASSERT_EQ(StopAudioLoopback(), 1u);
    ExpectReleased();
}

TEST_F(AudioLoopbackTest, RenderWithoutDataPlaysTheBlockAgainAfterTenTries) {
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(600);
    // Capture delivers its block of 600 ms and then nothing.
    SimulatedWaveBackend::Instance().SetStalled(WaveDirection::In, true);
    Sleep(2900);
    ASSERT_EQ(StopAudioLoopback(), 1u);
    // Blocks 0 to 10 came through; block 11 stays in the ring, since one block is not enough.
    // From then on every header waits ten tries of 50 ms and goes back with its old block:
    // headers 3 to 7 still hold blocks 3 to 7.
    std::vector<DWORD> writes = TimesOf("wave waveOutWrite");
    std::erase_if(writes, [](DWORD t) { return t <= 610; });
    // The stop at 3,500 ms finds the thread in its tries, which it finishes first.
    EXPECT_EQ(writes, (std::vector<DWORD>{1110, 1610, 2110, 2610, 3110, 3610}));
    const Bytes played = ReadHostFile("played.pcm");
    Bytes expected = Source(0, 11 * kBlock);
    for (DWORD block = 3; block <= 7; ++block) {
        const Bytes old = Source(block * kBlock, kBlock);
        expected.insert(expected.end(), old.begin(), old.end());
    }
    EXPECT_EQ(played, expected);
}

TEST_F(AudioLoopbackTest, RenderPreRollEndsWithTheStopWhenCaptureNeverComes) {
    WaveService::Instance().SetPresent(WaveDirection::In, false);
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(5000);
    const DWORD stopAt = Now();
    ASSERT_EQ(StopAudioLoopback(), 1u);
    // The render thread looks for the stop each time it polls for the pre-roll, so the stop waits
    // one poll interval at the longest.
    EXPECT_LE(Now() - stopAt, LOOPBACK_PREROLL_POLL_MS);
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "waveInOpen failed. mr=00000002\r\n"),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Starting render...\r\n"), lines.end());
    // No header was queued, so there is neither a write nor a reset that would take headers back.
    EXPECT_TRUE(audiotest::TraceBodies({"wave waveOutWrite", "wave waveOutReset"}).empty());
    ExpectReleased();
}

// Wave devices on a stream of the PC's, as on ALSA, whose card is the test: nothing is captured
// or played but what the test hands over through the ports.
struct HandDrivenBackend final : host::WaveBackend {
    // Starting, stopping and waking the stream need no action here, because the test moves the
    // data itself.
    struct Stream final : host::WaveStream {
        void SetRunning(bool) override {}
        void Wake() override {}
    };
    const std::string& Name() const override { return name; }
    std::unique_ptr<host::WaveStream> Open(WaveDirection direction, const WAVEFORMATEX&,
                                           std::shared_ptr<host::WavePort> port,
                                           std::string&) override {
        // Keeps the port through which the test plays the card: slot 0 for capture, slot 1 for
        // playback. A later open in the same direction replaces the port in its slot.
        ports[direction == WaveDirection::In ? 0 : 1] = std::move(port);
        return std::make_unique<Stream>();
    }
    std::string name = "hand";
    std::shared_ptr<host::WavePort> ports[2];
};

// A wave-out whose reset failed keeps its headers queued and answers the close with 33, so it
// stays open. The next start's render thread is refused its open and never fills or zeroes the
// process-wide headers the device still holds; the device plays them out afterwards with the
// blocks they were given.
TEST_F(AudioLoopbackTest, AStartNeverTouchesTheHeadersAWaveOutStillHolds) {
    auto backend = std::make_shared<HandDrivenBackend>();
    WaveService::Instance().SetBackend(backend);
    ASSERT_EQ(StartAudioLoopback(), 1u);
    // Gives both threads their first turn, in which they open their devices; before it the two
    // ports are still empty.
    Sleep(10);
    ASSERT_TRUE(backend->ports[0] && backend->ports[1]) << "both devices open on the backend";
    Bytes captured(LOOPBACK_PREROLL);
    for (std::size_t i = 0; i < captured.size(); ++i) {
        // The low byte of the sum. i * 7 alone repeats every 256 bytes; the slowly growing i / 251
        // shifts the pattern along, so blocks that were swapped or repeated would not compare
        // equal.
        captured[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    // A block at a time: each finished header is one signal of the capture thread's event.
    for (DWORD block = 0; block < LOOPBACK_BLOCKS; ++block) {
        backend->ports[0]->Captured(
            std::span<const std::uint8_t>(&captured[block * kBlock], kBlock));
        Sleep(1);
    }
    // Time for the render thread's next poll to find the pre-roll complete and to write its eight
    // headers.
    Sleep(100);
    ASSERT_EQ(WaveService::Instance().QueuedBuffers(WaveDirection::Out).size(), LOOPBACK_BLOCKS)
        << "the render thread wrote its eight headers and the card has played none";

    // Fails the next reset, the one the stop makes, so the eight headers stay with the device and
    // its close is refused.
    host::Faults::Instance().Arm(FaultPoint::WaveOutReset, 1);
    ASSERT_EQ(StopAudioLoopback(), 1u);
    ASSERT_TRUE(WaveService::Instance().IsOpen(WaveDirection::Out)) << "its close answered 33";
    EXPECT_EQ(audiotest::TraceBodies({"wave waveOutClose"}),
              (std::vector<std::string>{"wave waveOutClose -> 33"}));
    // Taken between the stop and the next start: the device's queue and a byte copy of the
    // headers. Both must be the same after that start, whose render thread has no right to them.
    const std::vector<void*> held = WaveService::Instance().QueuedBuffers(WaveDirection::Out);
    WAVEHDR before[LOOPBACK_BLOCKS];
    std::copy(std::begin(g_audioLoopback.renderHeaders), std::end(g_audioLoopback.renderHeaders),
              before);

    // Emptied so that a "waveOutOpen failed" line found below can come from the second start
    // alone.
    host::DebugLog::Instance().Clear();
    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(100);
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "waveOutOpen failed. mr=00000004\r\n"),
              lines.end());
    EXPECT_EQ(WaveService::Instance().QueuedBuffers(WaveDirection::Out), held);
    for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
        // The whole header is compared, flags and pointers included, so zeroing, filling or
        // preparing it again would show.
        EXPECT_EQ(std::memcmp(&g_audioLoopback.renderHeaders[i], &before[i], sizeof(WAVEHDR)), 0)
            << "header " << i;
    }
    ASSERT_EQ(StopAudioLoopback(), 1u);

    Bytes played(LOOPBACK_PREROLL);
    std::uint64_t flushes = 0;
    // The card now asks for sound for the first time, after a stop, a start and another stop. It
    // must get the whole pre-roll in one go; `flushes` is filled in here and handed back with
    // Played below.
    ASSERT_EQ(backend->ports[1]->NextToPlay(played, flushes), LOOPBACK_PREROLL);
    EXPECT_EQ(played, captured) << "the held blocks, in order, as the ring gave them";
    // Reports the bytes as played, which completes the eight headers: the queue empties and each
    // header is marked done.
    backend->ports[1]->Played(LOOPBACK_PREROLL, flushes);
    EXPECT_TRUE(WaveService::Instance().QueuedBuffers(WaveDirection::Out).empty());
    for (const WAVEHDR& header : g_audioLoopback.renderHeaders) {
        EXPECT_NE(header.dwFlags & WHDR_DONE, 0u);
    }
}

// A device that kept headers across a failed close, yet let go of the device so that the next
// open succeeds, may still write into them: a start fills none of a direction's headers while
// one is still queued, says so, and closes the device it opened without using it.
TEST_F(AudioLoopbackTest, AStartLeavesTheHeadersADeviceKeptAcrossAFailedCloseAsTheyAre) {
    // What such a device leaves in the process-wide record: its headers queued, on its blocks.
    std::vector<BYTE> kept(2 * LOOPBACK_BUFFER_SIZE);
    WAVEHDR* directions[] = {g_audioLoopback.captureHeaders, g_audioLoopback.renderHeaders};
    for (std::size_t d = 0; d < 2; ++d) {
        for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
            WAVEHDR& header = directions[d][i];
            header = {};
            header.lpData =
                reinterpret_cast<LPSTR>(kept.data() + d * LOOPBACK_BUFFER_SIZE + i * kBlock);
            header.dwBufferLength = kBlock;
            header.dwBytesRecorded = i;
            header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
        }
    }
    WAVEHDR before[2][LOOPBACK_BLOCKS];
    for (std::size_t d = 0; d < 2; ++d) {
        std::copy(directions[d], directions[d] + LOOPBACK_BLOCKS, before[d]);
    }

    ASSERT_EQ(StartAudioLoopback(), 1u);
    Sleep(100);
    for (std::size_t d = 0; d < 2; ++d) {
        for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
            EXPECT_EQ(std::memcmp(&directions[d][i], &before[d][i], sizeof(WAVEHDR)), 0)
                << (d == 0 ? "capture" : "render") << " header " << i;
        }
    }
    const std::vector<std::string> lines = LogLines();
    for (const char* line : {"Capture headers still queued on a device\r\n",
                             "Render headers still queued on a device\r\n"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_TRUE(
        audiotest::TraceBodies({"wave waveInPrepareHeader", "wave waveOutPrepareHeader"}).empty())
        << "no header was prepared";
    EXPECT_EQ(audiotest::TraceBodies({"wave waveInClose", "wave waveOutClose"}),
              (std::vector<std::string>{"wave waveInClose -> 0", "wave waveOutClose -> 0"}));
    ASSERT_EQ(StopAudioLoopback(), 1u);
    ExpectReleased();
    for (WAVEHDR* headers : directions) {
        std::fill(headers, headers + LOOPBACK_BLOCKS, WAVEHDR{}); // the kept blocks go now
    }
}

struct LoopbackFailure {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> lines; // in this order among the log's lines
    // 0 when the failure is met in the start itself, 1 when it is met later in one of the threads,
    // where the start can no longer see it.
    DWORD startResult;
    // Not the same as startResult: when a thread cannot be created the start returns 0, yet the
    // loopback counts as started and needs a stop to release what was made.
    bool started;             // the loopback counts as started afterwards
    bool inStaysOpen = false; // its close failed, so the device is still open
};

TEST_F(AudioLoopbackTest, EveryFailureWritesItsLineAndTheStopCleansUp) {
    // Builds the action without arming anything. Point and count are captured by value, since the
    // returned function runs long after this call has ended, and after the loop has cleared the
    // faults.
    auto fault = [](FaultPoint point, std::uint32_t nth) {
        return [point, nth] { host::Faults::Instance().Arm(point, nth); };
    };
    // The number picks which call of its kind fails. Of the heap allocations the first is the
    // ring, the second the capture buffer and the third the render buffer; of the events the
    // capture thread makes the first and the render thread the second. A change in the order of
    // these steps shifts the rows.
    const LoopbackFailure cases[] = {
        {"the ring cannot be allocated",
         fault(FaultPoint::HeapAlloc, 1),
         {"ringInit failed\r\n"},
         0,
         false},
        {"the capture buffer cannot be allocated",
         fault(FaultPoint::HeapAlloc, 2),
         {"InitWaveBuffer failed\r\n"},
         0,
         false},
        {"the render buffer cannot be allocated",
         fault(FaultPoint::HeapAlloc, 3),
         {"InitWaveBuffer failed\r\n"},
         0,
         false},
        {"the capture thread cannot be created",
         fault(FaultPoint::ThreadCreate, 1),
         {"appInit : Create hAudioInThread failed!\r\n"},
         0,
         true},
        {"the render thread cannot be created",
         fault(FaultPoint::ThreadCreate, 2),
         {"appInit : Create hAudioOutThread failed!\r\n", "Starting capture...\r\n"},
         0,
         true},
        {"the capture event cannot be created",
         fault(FaultPoint::EventCreate, 1),
         {"Unable to create completion event\r\n"},
         1,
         true},
        {"the render event cannot be created",
         fault(FaultPoint::EventCreate, 2),
         {"Starting capture...\r\n", "Unable to create completion event\r\n"},
         1,
         true},
        {"wave-in cannot be opened",
         fault(FaultPoint::WaveInOpen, 1),
         {"waveInOpen failed. mr=00000004\r\n"},
         1,
         true},
        {"a capture header cannot be prepared",
         fault(FaultPoint::WaveInPrepare, 3),
         {"waveInPrepareHeader failed. mr=00000007\r\n"},
         1,
         true},
        {"a capture header cannot be added",
         fault(FaultPoint::WaveInAddBuffer, 2),
         {"waveInAddBuffer failed. mr=00000001\r\n"},
         1,
         true},
        {"capture cannot start",
         fault(FaultPoint::WaveInStart, 1),
         {"Starting capture...\r\n", "waveInStart failed. mr=00000001\r\n"},
         1,
         true},
        {"a capture header cannot be unprepared",
         fault(FaultPoint::WaveInUnprepare, 1),
         {"Starting render...\r\n", "waveInUnprepareHeader failed. mr=00000001\r\n",
          "StopAudioLoopback\r\n"},
         1,
         true},
        {"wave-in cannot be closed",
         fault(FaultPoint::WaveInClose, 1),
         {"warning: waveInClose failed. mr=00000001\r\n", "StopAudioLoopback\r\n"},
         1,
         true,
         true},
        {"wave-out cannot be opened",
         fault(FaultPoint::WaveOutOpen, 1),
         {"waveOutOpen failed. mr=00000004\r\n"},
         1,
         true},
        {"a render header cannot be prepared",
         fault(FaultPoint::WaveOutPrepare, 5),
         {"waveOutPrepareHeader failed. mr=00000007\r\n"},
         1,
         true},
        {"a render header cannot be unprepared",
         fault(FaultPoint::WaveOutUnprepare, 2),
         {"Starting render...\r\n", "waveOutUnprepareHeader failed. mr=00000001\r\n",
          "StopAudioLoopback\r\n"},
         1,
         true},
    };
    for (const LoopbackFailure& c : cases) {
        SCOPED_TRACE(c.name);
        host::DebugLog::Instance().Clear();
        // Takes away a fault that the row before may not have used up, before this row arms its
        // own.
        host::Faults::Instance().Clear();
        const std::size_t handles = OpenHandles();
        c.arrange();
        EXPECT_EQ(StartAudioLoopback(), c.startResult);
        // Well past the 410 ms at which rendering begins, so the rows that fail in the cleanup
        // have headers that were really queued and played.
        Sleep(1000);
        EXPECT_EQ(StopAudioLoopback(), c.started ? 1u : 0u);
        std::vector<std::string> lines = LogLines();
        auto at = lines.begin();
        for (const std::string& line : c.lines) {
            // Each search starts where the last line was found, so other lines may stand between
            // but the order must hold. After a miss `at` is the end, and the lines after it are
            // reported as missing too.
            at = std::find(at, lines.end(), line);
            EXPECT_NE(at, lines.end()) << "missing or out of order: " << line;
        }
        EXPECT_EQ(WaveService::Instance().IsOpen(WaveDirection::In), c.inStaysOpen);
        // After the check of its state, a device whose close failed is closed by force:
        // ExpectReleased wants both closed, and the next row must be able to open it.
        WaveService::Instance().ForceClose(WaveDirection::In);
        ExpectReleased();
        EXPECT_EQ(OpenHandles(), handles);
    }
}

// The calls one thread made on its device, in order: "waveInAddBuffer -> 0", with a run of the
// same call and result written once with its count ("waveInAddBuffer -> 0 x8").
std::vector<std::string> DeviceCalls(std::string_view device) {
    std::vector<std::string> calls;
    std::string last;
    int repeats = 0;
    // Writes out the run collected so far, without a count when it is a single call. Before the
    // first line `repeats` is 0 and nothing is written.
    auto flush = [&] {
        if (repeats > 0) {
            calls.push_back(repeats == 1 ? last : last + " x" + std::to_string(repeats));
        }
    };
    for (const std::string& line : audiotest::TraceLines("wave " + std::string(device))) {
        // Takes the call's name, the word after "wave ", and its result, the text after the last
        // space; the arguments between them are dropped so that equal calls on different headers
        // compare equal.
        const std::size_t name = line.find("wave ") + 5;
        const std::size_t end = line.find(' ', name);
        const std::string call =
            line.substr(name, end - name) + " -> " + line.substr(line.rfind(' ') + 1);
        // The result is part of the comparison, so a failing call ends a run: one good add and one
        // failed add give "waveInAddBuffer -> 0" and "waveInAddBuffer -> 1".
        if (call == last) {
            ++repeats;
            continue;
        }
        flush();
        last = call;
        repeats = 1;
    }
    // The last run has no different call after it to write it out. With no calls at all the list
    // stays empty.
    flush();
    return calls;
}

struct DeviceCallCase {
    const char* name;
    FaultPoint point;
    std::uint32_t nth;
    std::vector<std::string> capture; // the capture thread's wave-in calls
    std::vector<std::string> render;  // the render thread's wave-out calls
};

// Each step's failure ends the steps after it and takes back exactly what was done before it:
// headers that could not all be prepared are not unprepared, queued headers are reset first.
TEST_F(AudioLoopbackTest, EveryFailureKeepsTheOrderOfTheDeviceCalls) {
    // The counts follow from the 1,000 ms each row runs. Capture hands back a block every 50 ms
    // and queues its header again, hence 20 adds after the first eight. Render writes eight
    // headers at 410 ms, ten from 510 to 960 and one at 1,010, when it wakes after the stop has
    // begun: 19. Where one side fails early the other still goes through its own steps; without
    // captured data render prepares and unprepares but neither writes nor resets.
    const DeviceCallCase cases[] = {
        {"wave-in cannot be opened",
         FaultPoint::WaveInOpen,
         1,
         {"waveInOpen -> 4"},
         {"waveOutOpen -> 0", "waveOutPrepareHeader -> 0 x8", "waveOutUnprepareHeader -> 0 x8",
          "waveOutClose -> 0"}},
        {"a capture header cannot be prepared",
         FaultPoint::WaveInPrepare,
         3,
         {"waveInOpen -> 0", "waveInPrepareHeader -> 0 x2", "waveInPrepareHeader -> 7",
          "waveInClose -> 0"},
         {"waveOutOpen -> 0", "waveOutPrepareHeader -> 0 x8", "waveOutUnprepareHeader -> 0 x8",
          "waveOutClose -> 0"}},
        {"the first capture header cannot be added: nothing to reset",
         FaultPoint::WaveInAddBuffer,
         1,
         {"waveInOpen -> 0", "waveInPrepareHeader -> 0 x8", "waveInAddBuffer -> 1",
          "waveInUnprepareHeader -> 0 x8", "waveInClose -> 0"},
         {"waveOutOpen -> 0", "waveOutPrepareHeader -> 0 x8", "waveOutUnprepareHeader -> 0 x8",
          "waveOutClose -> 0"}},
        {"a capture header cannot be added",
         FaultPoint::WaveInAddBuffer,
         2,
         {"waveInOpen -> 0", "waveInPrepareHeader -> 0 x8", "waveInAddBuffer -> 0",
          "waveInAddBuffer -> 1", "waveInReset -> 0", "waveInUnprepareHeader -> 0 x8",
          "waveInClose -> 0"},
         {"waveOutOpen -> 0", "waveOutPrepareHeader -> 0 x8", "waveOutUnprepareHeader -> 0 x8",
          "waveOutClose -> 0"}},
        {"capture cannot start",
         FaultPoint::WaveInStart,
         1,
         {"waveInOpen -> 0", "waveInPrepareHeader -> 0 x8", "waveInAddBuffer -> 0 x8",
          "waveInStart -> 1", "waveInReset -> 0", "waveInUnprepareHeader -> 0 x8",
          "waveInClose -> 0"},
         {"waveOutOpen -> 0", "waveOutPrepareHeader -> 0 x8", "waveOutUnprepareHeader -> 0 x8",
          "waveOutClose -> 0"}},
        {"wave-out cannot be opened",
         FaultPoint::WaveOutOpen,
         1,
         {"waveInOpen -> 0", "waveInPrepareHeader -> 0 x8", "waveInAddBuffer -> 0 x8",
          "waveInStart -> 0", "waveInAddBuffer -> 0 x20", "waveInReset -> 0",
          "waveInUnprepareHeader -> 0 x8", "waveInClose -> 0"},
         {"waveOutOpen -> 4"}},
        {"a render header cannot be prepared",
         FaultPoint::WaveOutPrepare,
         5,
         {"waveInOpen -> 0", "waveInPrepareHeader -> 0 x8", "waveInAddBuffer -> 0 x8",
          "waveInStart -> 0", "waveInAddBuffer -> 0 x20", "waveInReset -> 0",
          "waveInUnprepareHeader -> 0 x8", "waveInClose -> 0"},
         {"waveOutOpen -> 0", "waveOutPrepareHeader -> 0 x4", "waveOutPrepareHeader -> 7",
          "waveOutClose -> 0"}},
        {"a capture header cannot be unprepared",
         FaultPoint::WaveInUnprepare,
         1,
         {"waveInOpen -> 0", "waveInPrepareHeader -> 0 x8", "waveInAddBuffer -> 0 x8",
          "waveInStart -> 0", "waveInAddBuffer -> 0 x20", "waveInReset -> 0",
          "waveInUnprepareHeader -> 1", "waveInClose -> 0"},
         {"waveOutOpen -> 0", "waveOutPrepareHeader -> 0 x8", "waveOutWrite -> 0 x19",
          "waveOutReset -> 0", "waveOutUnprepareHeader -> 0 x8", "waveOutClose -> 0"}},
        {"a render header cannot be unprepared",
         FaultPoint::WaveOutUnprepare,
         2,
         {"waveInOpen -> 0", "waveInPrepareHeader -> 0 x8", "waveInAddBuffer -> 0 x8",
          "waveInStart -> 0", "waveInAddBuffer -> 0 x20", "waveInReset -> 0",
          "waveInUnprepareHeader -> 0 x8", "waveInClose -> 0"},
         {"waveOutOpen -> 0", "waveOutPrepareHeader -> 0 x8", "waveOutWrite -> 0 x19",
          "waveOutReset -> 0", "waveOutUnprepareHeader -> 0", "waveOutUnprepareHeader -> 1",
          "waveOutClose -> 0"}},
    };
    for (const DeviceCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // DeviceCalls reads the whole trace, so the calls of the row before must be gone.
        host::Trace::Instance().Clear();
        host::Faults::Instance().Clear();
        host::Faults::Instance().Arm(c.point, c.nth);
        // Each failure in this table happens inside a thread, so the start succeeds in every row
        // and the stop has both threads to end.
        ASSERT_EQ(StartAudioLoopback(), 1u);
        Sleep(1000);
        ASSERT_EQ(StopAudioLoopback(), 1u);
        // The two devices are compared apart, so the order in which the threads' calls interleave
        // does not matter, just the order within each thread.
        EXPECT_EQ(DeviceCalls("waveIn"), c.capture);
        EXPECT_EQ(DeviceCalls("waveOut"), c.render);
    }
}

} // namespace
