// The waveform-audio service with a stream behind a device: the service's contract (headers
// finish in order as the card moves their bytes, a reset hands every header back with what was
// done, a close with headers queued answers 33, xruns and a lost device) checked with a stream
// whose card is the test itself, and once with ALSA's file plugin.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/host/devices/alsa_wave_backend.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/host/wave/wave_service.h"
#include "platform/kernel.h"
#include "platform/waveform.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

using host::WaveDirection;
using Bytes = std::vector<std::uint8_t>;

// 16-bit stereo makes a frame of 4 bytes, and 44100 frames a second make 176400 bytes. The sizes
// below follow from it: a 400-byte header is 100 frames, one of 8820 bytes is 2205 frames, or 50
// ms.
constexpr WAVEFORMATEX kCdStereo = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

// A stream with no thread: the test plays the card through the port it keeps. Each call the
// service makes of it is noted with what the port says of the head header at that moment.
struct ScriptedStream final : host::WaveStream {
    // The flag changes before the note is taken, so the noted head room is what the port says once
    // the service has already switched the stream.
    void SetRunning(bool on) override {
        running = on;
        Note(on ? "running" : "stopped");
    }
    void Wake() override {
        ++wakes;
        Note("wake");
    }
    void CatchUp() override { Note("catch up"); }
    // Asks the port back in the middle of the service's own call, so a service that held a plain
    // mutex here and took it again in HeadRoom would hang the test. `port` must be set before the
    // first call; Open does that before it hands the stream over.
    void Note(const std::string& call) {
        calls.push_back(call + " head=" + std::to_string(port->HeadRoom()));
    }
    // Not owned: ScriptedBackend::ports holds a share of the same port, which lasts until the next
    // open in that direction replaces it.
    host::WavePort* port = nullptr;
    bool running = false;
    int wakes = 0;
    // One entry per call, in the order made, such as "wake head=400"; tests compare the whole
    // list, so an extra call fails them as much as a missing one.
    std::vector<std::string> calls;
};

// Hands the service streams that do nothing by themselves and keeps a way to reach both ends: the
// port, through which the test acts as the card, and the stream, whose notes it reads. Index 0 is
// capture and 1 is playback in both arrays.
struct ScriptedBackend final : host::WaveBackend {
    const std::string& Name() const override { return name; }
    std::unique_ptr<host::WaveStream> Open(WaveDirection direction, const WAVEFORMATEX&,
                                           std::shared_ptr<host::WavePort> port,
                                           std::string& why) override {
        // Refuses before anything is stored, so `ports` and `streams` still show the last open
        // that succeeded.
        if (refuse) {
            why = "the card is busy";
            return nullptr;
        }
        // Sharing the port, not just pointing at it, lets a test call it after the device is
        // closed, as a late stream would.
        ports[direction == WaveDirection::In ? 0 : 1] = port;
        auto stream = std::make_unique<ScriptedStream>();
        stream->port = port.get();
        // A plain pointer, because the unique_ptr goes to the caller: it may be followed only
        // while the service still has the stream, so not after a close.
        streams[direction == WaveDirection::In ? 0 : 1] = stream.get();
        return stream;
    }
    std::string name = "scripted";
    bool refuse = false;
    std::shared_ptr<host::WavePort> ports[2];
    ScriptedStream* streams[2] = {};
};

// Byte i holds (from + i) modulo 256, so a lost or repeated stretch shows up unless its length is
// a multiple of 256. Counter(1000) ends with 999 - 768 = 231, and Counter(400, 100) comes round to
// 0 at byte 156.
Bytes Counter(std::size_t count, std::uint8_t from = 0) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(from + i);
    }
    return bytes;
}

// Puts a ScriptedBackend behind the service and makes three headers of 400 bytes and one event. A
// test opens a device, queues headers, then plays the card through Port() and looks at the
// headers, the event and the trace. No thread of a stream runs, so each step has taken effect when
// the call returns.
class StreamedWave : public test::SimulatedPlatform {
protected:
    void SetUp() override {
        SimulatedPlatform::SetUp();
        // Counted before the event is created, so TearDown has to close the event before it
        // compares.
        handles_ = host::Scheduler::Instance().Handles().Count();
        backend_ = std::make_shared<ScriptedBackend>();
        host::WaveService::Instance().SetBackend(backend_);
        // Auto-reset and not signalled at first: a wait that succeeds clears it, and several
        // headers that finish before one wait leave a single signal.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        for (std::size_t i = 0; i < 3; ++i) {
            // The 0xEE fill makes bytes that a capture did not write stand out from those it did.
            buffers_[i].assign(400, 0xEE);
            headers_[i] = WAVEHDR{};
            // The header points into the vector's storage, so a buffer must not be resized once
            // this is set; tests copy into it in place.
            headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
            headers_[i].dwBufferLength = 400;
        }
    }
    void TearDown() override {
        CloseHandle(event_);
        EXPECT_EQ(host::Scheduler::Instance().Handles().Count(), handles_) << "a handle was left";
        SimulatedPlatform::TearDown();
    }
    // Polls without waiting, and takes the signal with it: a second call answers false until
    // another header finishes.
    bool Signalled() { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }
    // Needs an earlier successful open in that direction, since the pointer is null until then. It
    // goes on working after the close.
    host::WavePort& Port(WaveDirection direction) {
        return *backend_->ports[direction == WaveDirection::In ? 0 : 1];
    }

    std::shared_ptr<ScriptedBackend> backend_;
    HANDLE event_ = nullptr;
    Bytes buffers_[3];
    WAVEHDR headers_[3];
    std::size_t handles_ = 0;
};

// Plays 1000 bytes into 1200 bytes of headers, so that two fill up and the third is caught half
// full by the reset.
TEST_F(StreamedWave, CaptureFillsTheHeadersInOrderAndAResetHandsBackWhatWasDone) {
    HWAVEIN in = nullptr;
    ASSERT_EQ(
        waveInOpen(&in, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
        MMSYSERR_NOERROR);
    for (WAVEHDR& header : headers_) {
        ASSERT_EQ(waveInPrepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, &header, sizeof header), MMSYSERR_NOERROR);
    }
    // The three headers are queued already, yet the port offers no room, so a stream that asks too
    // early has nothing to fill.
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 0u) << "nothing is captured before a start";
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(backend_->streams[0]->running);
    // Three headers of 400 bytes, all still empty.
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 1200u);

    const Bytes captured = Counter(1000);
    // 300 bytes leave the first header 100 short, so nothing may be signalled yet.
    Port(WaveDirection::In).Captured({captured.data(), 300});
    EXPECT_FALSE(Signalled()) << "a header finishes when it is full, not before";
    // One delivery crosses two header ends: 100 bytes finish the first, 400 fill the second, and
    // the last 200 go into the third. Both finishes share the one signal checked next.
    Port(WaveDirection::In).Captured({captured.data() + 300, 700});
    EXPECT_TRUE(Signalled());
    EXPECT_EQ(headers_[0].dwBytesRecorded, 400u);
    EXPECT_EQ(headers_[1].dwBytesRecorded, 400u);
    EXPECT_NE(headers_[1].dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(headers_[2].dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(Bytes(buffers_[0].begin(), buffers_[0].end()),
              Bytes(captured.begin(), captured.begin() + 400));
    EXPECT_EQ(Bytes(buffers_[1].begin(), buffers_[1].end()),
              Bytes(captured.begin() + 400, captured.begin() + 800));
    // 1200 bytes of room less the 1000 captured, all of it in the third header.
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 200u);

    // The refused close must leave the device open, as the reset that follows uses the same
    // handle.
    EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING) << "a header is still queued";
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(backend_->streams[0]->running);
    EXPECT_NE(headers_[2].dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(headers_[2].dwBytesRecorded, 200u) << "handed back with what it holds";
    // The third header starts at captured byte 800, so its byte 199 is captured byte 999; byte
    // 200, the first one past the recorded length, must still have its fill.
    EXPECT_EQ(buffers_[2][199], captured[999]);
    EXPECT_EQ(buffers_[2][200], 0xEE);
    for (WAVEHDR& header : headers_) {
        EXPECT_EQ(waveInUnprepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    // The stream that outlived its open changes nothing.
    const Bytes late = Counter(400, 7);
    // Goes through the backend's share of the port; the stream pointer must not be used here, as
    // the close may have ended the stream.
    Port(WaveDirection::In).Captured(late);
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 0u);
}

// A stream paced by a clock moves what fell due before the queue changes and looks again after
// it, calling its port meanwhile: the service holds none of its locks while it calls the stream.
TEST_F(StreamedWave, TheStreamCatchesUpBeforeEachChangeOfTheQueueAndLooksAgainAfterIt) {
    // The start comes after both headers are queued, so the expected list shows queueing, starting
    // and resetting as separate steps.
    HWAVEIN in = nullptr;
    ASSERT_EQ(
        waveInOpen(&in, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
        MMSYSERR_NOERROR);
    // Good until waveInClose, which is why the last look at `calls` comes before it.
    ScriptedStream& stream = *backend_->streams[0];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(waveInPrepareHeader(in, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    const Bytes captured = Counter(100);
    Port(WaveDirection::In).Captured(captured);
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    // The head room tells when each call came. The first header turns 0 into 400; the second
    // queues behind it, so the head stays at 400. The 100 captured bytes leave 300, which the
    // reset's catch up still sees, while the stop and the wake after it find the queue empty.
    EXPECT_EQ(stream.calls, (std::vector<std::string>{
                                "catch up head=0", "wake head=400",      // the first header
                                "catch up head=400", "wake head=400",    // the second
                                "catch up head=400", "running head=400", // the start
                                "catch up head=300", "stopped head=0", "wake head=0", // the reset
                            }));
    // Drops the notes so far, so that the next comparison covers the refused calls alone.
    stream.calls.clear();
    // Calls the device refuses change nothing: no wake.
    EXPECT_EQ(waveInAddBuffer(in, &headers_[2], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    const auto notAHandle = reinterpret_cast<HWAVEIN>(std::uintptr_t{0x1235}); // odd: never one
    EXPECT_EQ(waveInStart(notAHandle), MMSYSERR_INVALHANDLE);
    // Two refused calls leave one note between them. Its head is 0 because the reset emptied the
    // queue and the unprepared header was not added.
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"catch up head=0"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(waveInUnprepareHeader(in, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// Handing bytes to the card and the card playing them are separate steps here: NextToPlay copies
// bytes out of the queue, and only Played finishes headers.
TEST_F(StreamedWave, PlaybackFinishesAHeaderWhenItsBytesArePlayedAndAResetThrowsTheRestAway) {
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0,
                          CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    // Into the buffers the headers point at.
    const Bytes first = Counter(400);
    const Bytes second = Counter(400, 100);
    // Both sides are 400 bytes long, so the copy fills the existing storage and lpData stays
    // right.
    std::copy(first.begin(), first.end(), buffers_[0].begin());
    std::copy(second.begin(), second.end(), buffers_[1].begin());
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(waveOutPrepareHeader(out, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // One wake for each header written, so a stream that had run out of data would look at the
    // queue again.
    EXPECT_EQ(backend_->streams[1]->wakes, 2);
    Bytes given(300);
    // NextToPlay sets this to the count that belongs to the bytes it gave, and Played takes it
    // back with them; that is how bytes given before a reset are told from later ones.
    std::uint64_t flushes = 99;
    // Gives as much as `given` has room for: 300 of the first header's 400 bytes.
    ASSERT_EQ(Port(WaveDirection::Out).NextToPlay(given, flushes), 300u);
    EXPECT_EQ(given, Counter(300));
    given.assign(600, 0);
    // 800 bytes were queued and 300 given, so 500 come though 600 were asked for: the first
    // header's last 100 and all 400 of the second.
    ASSERT_EQ(Port(WaveDirection::Out).NextToPlay(given, flushes), 500u) << "all that is queued";
    // Index 99 is the last byte of the first header, with the value 399 - 256 = 143; index 100 is
    // the second header's first, which counts from 100.
    EXPECT_EQ(given[99], first[399]) << "the rest of the first header";
    EXPECT_EQ(given[100], 100) << "then the second";

    // All 800 bytes have been given out, but only 399 have played, so the first header's end at
    // 400 is not reached until the call for one more byte.
    Port(WaveDirection::Out).Played(399, flushes);
    EXPECT_FALSE(Signalled()) << "one byte of the first header is still to be played";
    Port(WaveDirection::Out).Played(1, flushes);
    EXPECT_TRUE(Signalled());
    EXPECT_NE(headers_[0].dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(headers_[1].dwFlags & WHDR_DONE, 0u);

    // A reset while the card holds the second header: it comes back at once, and what the card
    // reports of the bytes it was given before is no longer the program's.
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_NE(headers_[1].dwFlags & WHDR_DONE, 0u);
    // The header is still prepared from its first use, so it can be written again without another
    // prepare.
    ASSERT_EQ(waveOutWrite(out, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // Exactly as many bytes as the new header holds: were the old count accepted, the header would
    // finish here and the next check would fail.
    Port(WaveDirection::Out).Played(400, flushes);
    EXPECT_EQ(headers_[0].dwFlags & WHDR_DONE, 0u) << "played before the reset: not this header";
    // Starts out equal to the old count, so the later inequality shows that NextToPlay wrote a new
    // one after the reset.
    std::uint64_t after = flushes;
    given.assign(400, 0);
    ASSERT_EQ(Port(WaveDirection::Out).NextToPlay(given, after), 400u);
    EXPECT_NE(after, flushes);
    // The same 400 bytes as before, now with the current count, finish the header.
    Port(WaveDirection::Out).Played(400, after);
    EXPECT_NE(headers_[0].dwFlags & WHDR_DONE, 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(waveOutUnprepareHeader(out, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// Sets two kinds of trouble side by side: an xrun is counted and the capture goes on, while a lost
// device offers no room and ignores bytes until the program resets it.
TEST_F(StreamedWave, XrunsAreCountedAndALostDeviceFinishesNothingUntilReset) {
    HWAVEIN in = nullptr;
    ASSERT_EQ(
        waveInOpen(&in, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
        MMSYSERR_NOERROR);
    ASSERT_EQ(waveInPrepareHeader(in, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    // Two reports in a row, to show that each one counts and gets its own trace record with the
    // running total.
    Port(WaveDirection::In).Xrun("overrun");
    Port(WaveDirection::In).Xrun("overrun");
    EXPECT_EQ(host::WaveService::Instance().Xruns(WaveDirection::In), 2u);
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 400u) << "an xrun keeps the queue";

    Port(WaveDirection::In).Lost("cannot read: Input/output error");
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 0u);
    const Bytes captured = Counter(400);
    // The header has room for exactly these 400 bytes, so if the port still took them the header
    // would finish and signal.
    Port(WaveDirection::In).Captured(captured);
    EXPECT_FALSE(Signalled());
    EXPECT_EQ(headers_[0].dwFlags & WHDR_DONE, 0u) << "a lost device finishes no header";
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_NE(headers_[0].dwFlags & WHDR_DONE, 0u);
    // The bytes that came after the loss were dropped, so the reset hands the header back empty.
    EXPECT_EQ(headers_[0].dwBytesRecorded, 0u);
    EXPECT_EQ(waveInUnprepareHeader(in, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(test::TraceBodies({"wave in o"}),
              (std::vector<std::string>{"wave in overrun recovered, 1 so far",
                                        "wave in overrun recovered, 2 so far"}));
    EXPECT_EQ(test::TraceBodies({"wave in lost"}),
              (std::vector<std::string>{"wave in lost: cannot read: Input/output error"}));
}

// A null stream from the backend must fail the open as a whole, and the reason in `why` must reach
// the trace.
TEST_F(StreamedWave, APcmThatDoesNotOpenRefusesTheOpen) {
    backend_->refuse = true;
    HWAVEOUT out = nullptr;
    EXPECT_EQ(
        waveOutOpen(&out, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
        MMSYSERR_ALLOCATED);
    EXPECT_FALSE(host::WaveService::Instance().IsOpen(WaveDirection::Out));
    EXPECT_EQ(test::TraceBodies({"wave out scripted"}),
              (std::vector<std::string>{"wave out scripted refused: the card is busy"}));
    // The same open now succeeds, which shows that the refused one did not leave the direction
    // taken.
    backend_->refuse = false;
    ASSERT_EQ(
        waveOutOpen(&out, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
        MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// ---- ALSA, through its file plugin -------------------------------------------------------

// The ALSA configuration is in place before the phone starts on the real clock.
class AlsaFileWave : public test::SimulatedPlatform {
protected:
    // The real clock, since these streams run by themselves and the tests wait for them;
    // StreamedWave does without, as its test makes each step.
    AlsaFileWave() : SimulatedPlatform({host::ClockMode::Real}) {}
    void SetUp() override {
        // One second of sound in kCdStereo, 176400 bytes, more than any capture test here has room
        // for.
        Bytes samples = Counter(4 * 44100);
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before ALSA can open it; the same goes for the configuration below.
        std::ofstream(scratch_ + "/in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size()));
        // The first line takes in ALSA's usual configuration, because ALSA_CONFIG_PATH replaces it
        // and does not add to it. The asym PCM gives each direction its own file plugin over a
        // null slave: capture reads in.raw, and playback leaves its bytes in out.raw for the test
        // to compare.
        std::ofstream(scratch_ + "/asound.conf")
            << "</usr/share/alsa/alsa.conf>\n"
               "pcm.quorvix_test { type asym\n"
               "  capture.pcm { type file slave.pcm { type null } file \"/dev/null\" infile \""
            << scratch_ << "/in.raw\" format raw }\n"
            << "  playback.pcm { type file slave.pcm { type null } file \"" << scratch_
            << "/out.raw\" format raw } }\n";
        setenv("ALSA_CONFIG_PATH", (scratch_ + "/asound.conf").c_str(), 1);
        SimulatedPlatform::SetUp();
    }
    // The platform goes first, while the variable still names this test's configuration; then it
    // is removed so that later tests do not see it.
    void TearDown() override {
        SimulatedPlatform::TearDown();
        unsetenv("ALSA_CONFIG_PATH");
    }

    test::ScratchDirectory folder_;
    // Must stay below folder_: members are initialised in the order declared, and this one takes
    // its path from folder_.
    const std::string scratch_ = folder_.Path();
};

// Repeats open, capture, reset and close on a running stream, so that the reset comes at different
// moments of the stream's work.
TEST_F(AlsaFileWave, ResetsAndClosesWhileTheCardRunsHandEverythingBack) {
    std::string error;
    auto backend = host::AlsaWaveBackend::Create("quorvix_test", error);
    ASSERT_TRUE(backend) << error;
    host::WaveService::Instance().SetBackend(backend);
    for (int round = 0; round < 20; ++round) {
        // A fresh event: the last round's reset left its own signalled.
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HWAVEIN in = nullptr;
        ASSERT_EQ(
            waveInOpen(&in, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
            MMSYSERR_NOERROR);
        // Four headers of 50 ms. Both vectors have their full size from the start, as the device
        // goes on using the headers' addresses and must not find them moved.
        std::vector<Bytes> buffers(4, Bytes(8820));
        std::vector<WAVEHDR> headers(4);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].lpData = reinterpret_cast<LPSTR>(buffers[i].data());
            headers[i].dwBufferLength = 8820;
            ASSERT_EQ(waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
        // Even rounds reset after at least one header has finished; odd rounds reset straight
        // after the start, when the stream may not have captured anything yet.
        if (round % 2 == 0) {
            ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0) << "round " << round;
            EXPECT_EQ(headers[0].dwBytesRecorded, 8820u);
            // Holds in every even round only because each open reads in.raw from byte 0 again; a
            // file position carried over from the round before would shift the counter.
            EXPECT_EQ(buffers[0], Counter(8820, static_cast<std::uint8_t>(0)))
                << "the capture from the file's start";
        }
        ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
        for (WAVEHDR& header : headers) {
            EXPECT_NE(header.dwFlags & WHDR_DONE, 0u) << "round " << round;
            // A reset may catch a header at any fill from 0 to 8820 bytes, but the stream delivers
            // whole frames of 4 bytes, so a length such as 1102 would mean that one was split.
            EXPECT_EQ(header.dwBytesRecorded % 4, 0u) << "whole frames";
            EXPECT_EQ(waveInUnprepareHeader(in, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
        CloseHandle(event);
    }
}

// Headers smaller than a period (400 bytes: 100 frames of 441) take only what fits: the second
// continues the file's byte counter where the first stopped, whether it was queued with the
// first or only once the first had finished. A stream that read more than the queue could take
// would lose the rest, and the second header would start further on.
TEST_F(AlsaFileWave, CaptureIntoTwoSmallHeadersContinuesTheInputWithoutAGap) {
    std::string error;
    auto backend = host::AlsaWaveBackend::Create("quorvix_test", error);
    ASSERT_TRUE(backend) << error;
    host::WaveService::Instance().SetBackend(backend);
    // The two orders differ in what the stream finds after the first header: more room at once, or
    // a running capture with an empty queue, which must leave the input alone until a header
    // comes.
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "both queued before the start" : "the second queued later");
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HWAVEIN in = nullptr;
        ASSERT_EQ(
            waveInOpen(&in, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
            MMSYSERR_NOERROR);
        // The fill makes a header that was handed back without its data differ from the expected
        // counter.
        std::vector<Bytes> buffers(2, Bytes(400, 0xEE));
        std::vector<WAVEHDR> headers(2);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].lpData = reinterpret_cast<LPSTR>(buffers[i].data());
            headers[i].dwBufferLength = 400;
            ASSERT_EQ(waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveInAddBuffer(in, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        if (together) {
            ASSERT_EQ(waveInAddBuffer(in, &headers[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
        // With both headers queued this one signal may stand for both of them, so the second
        // header is not waited for through the event.
        ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0) << "the first header";
        if (!together) {
            ASSERT_EQ(waveInAddBuffer(in, &headers[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        // The second header's signal may have been the first one's: its unprepare, which the
        // device refuses while it holds the header, tells when it is back.
        ASSERT_TRUE([&] {
            // At most 5000 tries with 2 ms between them, about ten seconds, so a header that never
            // comes back fails the test and does not hang it.
            for (int i = 0; i < 5000; ++i) {
                // The try that succeeds also unprepares the header, so only headers[0] is
                // unprepared at the end.
                if (waveInUnprepareHeader(in, &headers[1], sizeof(WAVEHDR)) !=
                    WAVERR_STILLPLAYING) {
                    return true;
                }
                Sleep(2);
            }
            return false;
        }()) << "the second header";
        EXPECT_NE(headers[1].dwFlags & WHDR_DONE, 0u);
        EXPECT_EQ(headers[0].dwBytesRecorded, 400u);
        EXPECT_EQ(headers[1].dwBytesRecorded, 400u);
        EXPECT_EQ(buffers[0], Counter(400, 0)) << "the file's first 400 bytes";
        // Byte 400 of the file is 400 - 256 = 144. Had a whole period of 441 frames, 1764 bytes,
        // been read for the first header and its rest dropped, this header would start at 1764 -
        // 1536 = 228.
        EXPECT_EQ(buffers[1], Counter(400, static_cast<std::uint8_t>(400 % 256)))
            << "its next 400 bytes, from byte 400 on";
        // No header is queued any more, but the capture is still started; this stops it before the
        // close.
        ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInUnprepareHeader(in, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
        CloseHandle(event);
    }
}

// The first header plays on the PCM as its open prepared it; once the queue has run out or a
// reset has thrown away what the card held, the PCM is prepared again before the next header.
// Each header finishes, and the card receives every byte of each, in the order written.
TEST_F(AlsaFileWave, TheWaveOutPlaysAgainAfterItRanOutAndAfterAReset) {
    std::string error;
    auto backend = host::AlsaWaveBackend::Create("quorvix_test", error);
    ASSERT_TRUE(backend) << error;
    host::WaveService::Instance().SetBackend(backend);
    // One event is enough for the three headers: each is waited for before the next is written, so
    // each signal belongs to one header.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kCdStereo, reinterpret_cast<DWORD_PTR>(event), 0,
                          CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    // The blocks begin with 1, 2 and 3, so a block that is missing, repeated or out of order
    // changes what out.raw holds.
    std::vector<Bytes> blocks = {Counter(8820, 1), Counter(8820, 2), Counter(8820, 3)};
    std::vector<WAVEHDR> headers(blocks.size());
    Bytes expected;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        headers[i].lpData = reinterpret_cast<LPSTR>(blocks[i].data());
        headers[i].dwBufferLength = 8820;
        ASSERT_EQ(waveOutPrepareHeader(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        // Waiting here lets the queue run empty before the next write; written all at once, the
        // headers would play as one run.
        ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0) << "the header finished";
        EXPECT_NE(headers[i].dwFlags & WHDR_DONE, 0u);
        expected.insert(expected.end(), blocks[i].begin(), blocks[i].end());
        // Header 1 has finished by now, so the reset has no header to hand back and leaves no
        // signal that the third wait could take for its own.
        if (i == 1) {
            ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
        }
    }
    for (WAVEHDR& header : headers) {
        EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    CloseHandle(event);
    // Read after the close, when the device writes no more, so the comparison covers the whole
    // output of 3 * 8820 = 26460 bytes.
    std::ifstream file(scratch_ + "/out.raw", std::ios::binary);
    // The parentheses round the first argument are needed: without them the line would declare a
    // function named `played`.
    const Bytes played((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(played, expected);
    // The bytes alone would not show a device reported lost after its last header, so the trace is
    // checked as well.
    EXPECT_TRUE(test::TraceBodies({"wave out lost"}).empty());
}

// ---- ALSA, on a card the test plays by hand ------------------------------------------------

// The functions of tests/devices/scripted_alsa_card.cpp, from the copy of the module that ALSA
// loads for the PCM "quorvix_test". `capture` picks the direction's card.
struct ScriptedCard {
    // Like the other pointers here, it leads into the loaded module and must not be called after
    // dlclose.
    void (*clear)();
    // Counts frames, not bytes, and runs on over prepares, so a test can wait for a total such as
    // 2205.
    std::uint64_t (*transfers)(int capture);
    std::uint64_t (*prepares)(int capture);
    // For playback the position stops at what the card holds: with 1000 frames written, advancing
    // by 3000 moves it to 1000 and the rest is lost. Tests therefore wait for `transfers` first.
    void (*advance)(int capture, std::uint64_t frames);
    // Works once: the card drops the request as it reports the xrun, so the recovery that follows
    // finds a working card.
    void (*xrun)(int capture);
    void (*failTransfer)(int capture, int error);
    // Unlike failTransfer, which fails one transfer, this lasts until `clear`, so a recovery that
    // tries again fails again.
    void (*failPrepare)(int capture, int error);
};

// Loads the card's module, points ALSA at it and starts the platform on the real clock, all by
// itself in place of SimulatedPlatform. The stream is the real ALSA one; the test moves the card
// under it through card_, and has to wait with Eventually or the event for the stream to notice.
class ScriptedAlsaWave : public test::ScratchFolder {
protected:
    void SetUp() override {
        test::ScratchFolder::SetUp();
        // RTLD_NOW resolves all symbols at once, so a module that does not fit fails here with a
        // message and not in the middle of a test.
        module_ = dlopen(QUORVIX_SCRIPTED_CARD, RTLD_NOW);
        ASSERT_NE(module_, nullptr) << dlerror();
        // Takes the pointer's type from the field it fills. decltype gives a reference for
        // `function`, which has to be stripped before it can serve as the type of the cast.
        auto find = [&](auto& function, const char* name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(module_, name));
            ASSERT_NE(function, nullptr) << name;
        };
        find(card_.clear, "quorvix_card_clear");
        find(card_.transfers, "quorvix_card_transfers");
        find(card_.prepares, "quorvix_card_prepares");
        find(card_.advance, "quorvix_card_advance");
        find(card_.xrun, "quorvix_card_xrun");
        find(card_.failTransfer, "quorvix_card_fail_transfer");
        find(card_.failPrepare, "quorvix_card_fail_prepare");
        // The cards are globals of the module, so their state outlives a test whenever the module
        // stays loaded.
        card_.clear();
        // The pcm_type entry tells ALSA which library has the plugin, and the PCM then names that
        // type. The path is the one given to dlopen above, so the functions found there act on the
        // card ALSA plays.
        std::ofstream(scratch_ + "/asound.conf") << "</usr/share/alsa/alsa.conf>\n"
                                                    "pcm_type.quorvix_scripted { lib \""
                                                 << QUORVIX_SCRIPTED_CARD << "\" }\n"
                                                 << "pcm.quorvix_test { type quorvix_scripted }\n";
        setenv("ALSA_CONFIG_PATH", (scratch_ + "/asound.conf").c_str(), 1);
        // The configuration must be in place before this point. The platform is new from here on,
        // so the adopted thread, the backend and the event all have to come after it.
        host::ResetPlatform(host::ClockMode::Real, host::IdlePolicy::AdvanceClock);
        host::Scheduler::Instance().AdoptCurrentThread("test");
        std::string error;
        auto backend = host::AlsaWaveBackend::Create("quorvix_test", error);
        ASSERT_TRUE(backend) << error;
        host::WaveService::Instance().SetBackend(backend);
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    void TearDown() override {
        // Runs even when an ASSERT in SetUp failed. The event is closed while the thread is still
        // adopted, and the platform returns to the simulated clock that other tests expect.
        CloseHandle(event_);
        host::Scheduler::Instance().EndCurrentThread(0);
        host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
        unsetenv("ALSA_CONFIG_PATH");
        // Null if the dlopen failed. The module goes after the platform reset, so the service has
        // let go of its streams first.
        if (module_ != nullptr) {
            dlclose(module_);
        }
        test::ScratchFolder::TearDown();
    }
    // Waits (on the real clock, a long while at most) until `done` holds; false if it never did.
    static bool Eventually(const std::function<bool()>& done) {
        // Looks every 2 ms, for about ten seconds in all, and once more at the end, so that a
        // condition met during the last sleep still counts.
        for (int i = 0; i < 5000; ++i) {
            if (done()) {
                return true;
            }
            Sleep(2);
        }
        return done();
    }
    // The first record of the trace from record `from` on that begins with `prefix`, once
    // there is one.
    static std::string FirstRecord(const char* prefix, std::size_t from) {
        // Filled anew by each poll. If no record comes, the caller gets "(none)", and the failed
        // comparison shows that next to the expected text.
        std::vector<std::string> found;
        Eventually([&] {
            found = test::TraceBodies({prefix}, from);
            return !found.empty();
        });
        return found.empty() ? "(none)" : found.front();
    }

    void* module_ = nullptr;
    ScriptedCard card_{};
    HANDLE event_ = nullptr;
};

// The card ran dry while the stream asked how much room it had: what it held when it stopped
// went out, so the headers it belonged to finish with the underrun, not never.
TEST_F(ScriptedAlsaWave, AnUnderrunSeenWhileAskingForRoomFinishesWhatTheCardHeld) {
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0,
                          CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    // 4000 / 4 = 1000 and 4820 / 4 = 1205, together 2205 frames. The unequal lengths keep the two
    // headers apart in the trace.
    std::vector<Bytes> blocks = {Counter(4000, 1), Counter(4820, 2)}; // 1000 and 1205 frames
    std::vector<WAVEHDR> headers(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        headers[i].lpData = reinterpret_cast<LPSTR>(blocks[i].data());
        headers[i].dwBufferLength = static_cast<DWORD>(blocks[i].size());
        ASSERT_EQ(waveOutPrepareHeader(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // Without this wait the advance below could come before the frames and stop at what had been
    // written so far, and the first header would never finish.
    ASSERT_TRUE(Eventually([&] { return card_.transfers(0) == 2205; }))
        << "the card holds both headers, " << card_.transfers(0) << " frames of 2205";
    // Ends exactly at the first header's last frame and leaves the second's 1205 frames in the
    // card.
    card_.advance(0, 1000);
    ASSERT_EQ(WaitForSingleObject(event_, 10000), WAIT_OBJECT_0) << "the first header played";
    EXPECT_NE(headers[0].dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(headers[1].dwFlags & WHDR_DONE, 0u) << "the card still holds the second";

    // No further advance follows: the second header can finish only if the stream counts the 1205
    // frames as played when it meets the underrun.
    card_.xrun(0); // the card's next report of its position
    EXPECT_EQ(WaitForSingleObject(event_, 10000), WAIT_OBJECT_0)
        << "the second header never finished";
    EXPECT_NE(headers[1].dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(test::TraceBodies({"wave out underrun"}),
              (std::vector<std::string>{"wave out underrun recovered, 1 so far"}));
    // Each header is reported once and with its full length, so the recovery neither finished the
    // first one again nor cut the second short.
    EXPECT_EQ(test::TraceBodies({"wave out done"}),
              (std::vector<std::string>{"wave out done hdr=0 bytes=4000",
                                        "wave out done hdr=1 bytes=4820"}));
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR); // hands back what a failure left queued
    for (WAVEHDR& header : headers) {
        EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_TRUE(test::TraceBodies({"wave out lost"}).empty());
}

// A device lost is traced with what the stream was doing and ALSA's own error: the code the call
// returned, or, for an xrun that did not recover, what the recovery returned; never an xrun
// that did not happen.
TEST_F(ScriptedAlsaWave, ALostDeviceIsTracedWithAlsasOwnError) {
    // The values the card's functions take for `capture`. They are not the indices of
    // ScriptedBackend's arrays, where capture is 0.
    constexpr int kIn = 1;
    constexpr int kOut = 0;
    // `beforeStart` runs after the open and before the stream has work, `whileRunning` once it
    // does, and `lost` is the whole trace record expected.
    struct Case {
        const char* what;
        int capture;
        std::function<void(ScriptedCard&)> beforeStart;
        std::function<void(ScriptedCard&)> whileRunning;
        const char* lost;
    };
    const Case cases[] = {
        {"a write fails", kOut, [](ScriptedCard& card) { card.failTransfer(kOut, -ENODEV); },
         [](ScriptedCard&) {}, "wave out lost: cannot write: No such device"},
        {"an underrun does not recover", kOut, [](ScriptedCard&) {},
         [](ScriptedCard& card) {
             // Once the card holds the whole header: the underrun is seen asking for room.
             ASSERT_TRUE(Eventually([&] { return card.transfers(kOut) == 2205; }));
             // The failing prepare has to be set before the xrun: the other way round, the stream
             // could see the xrun and recover before the failure was in place.
             card.failPrepare(kOut, -EIO);
             card.xrun(kOut);
         },
         "wave out lost: underrun not recovered: Input/output error"},
        {"a read fails", kIn, [](ScriptedCard& card) { card.failTransfer(kIn, -EIO); },
         [](ScriptedCard& card) { card.advance(kIn, 441); },
         "wave in lost: cannot read: Input/output error"},
        {"an overrun does not recover", kIn, [](ScriptedCard&) {},
         [](ScriptedCard& card) {
             // Order matters twice: the prepare must fail before the xrun shows, and the xrun must
             // be set before the advance, which makes the card readable and wakes the stream.
             card.failPrepare(kIn, -EIO);
             card.xrun(kIn);
             card.advance(kIn, 441);
         },
         "wave in lost: overrun not recovered: Input/output error"},
    };
    // The loop variable has the name of the namespace `test`; test::TraceBodies still works, as
    // the lookup of a name before :: passes over variables.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Lifts the failures of the case before: a prepare still set to fail would spoil this
        // case's open, which prepares too.
        card_.clear();
        // Records before this index belong to earlier cases; without it the second case would find
        // the first one's "wave out lost".
        const std::size_t from = test::TraceBodies().size();
        Bytes buffer = Counter(8820);
        WAVEHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(buffer.data());
        header.dwBufferLength = static_cast<DWORD>(buffer.size());
        if (test.capture == kIn) {
            HWAVEIN in = nullptr;
            ASSERT_EQ(waveInOpen(&in, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0,
                                 CALLBACK_EVENT),
                      MMSYSERR_NOERROR);
            ASSERT_EQ(waveInPrepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(in, &header, sizeof header), MMSYSERR_NOERROR);
            test.beforeStart(card_);
            // Taken after the open, which prepares as well, so that a higher count can only come
            // from the start. A prepare sets the position back to 0 and would undo an earlier
            // advance, and a failure set too early would hit the start and not the recovery.
            const std::uint64_t prepared = card_.prepares(kIn);
            ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
            // Capture prepares its card as it starts.
            ASSERT_TRUE(Eventually([&] { return card_.prepares(kIn) > prepared; }));
            test.whileRunning(card_);
            EXPECT_EQ(FirstRecord("wave in lost", from), test.lost);
            // The lost device keeps its header queued, so the unprepare and the close need this
            // reset first.
            ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
            EXPECT_EQ(waveInUnprepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
            EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
        } else {
            HWAVEOUT out = nullptr;
            ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kCdStereo,
                                  reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
                      MMSYSERR_NOERROR);
            // Playback gets its work with waveOutWrite, so a failing transfer has to be set before
            // that.
            test.beforeStart(card_);
            ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
            ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
            test.whileRunning(card_);
            EXPECT_EQ(FirstRecord("wave out lost", from), test.lost);
            ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
            EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
            EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
        }
        // These prefixes match "wave in overrun recovered" and "wave out underrun recovered", but
        // not the expected records, which go on with "lost".
        EXPECT_TRUE(test::TraceBodies({"wave in o", "wave out u"}, from).empty())
            << "no xrun was recovered";
    }
}

} // namespace
