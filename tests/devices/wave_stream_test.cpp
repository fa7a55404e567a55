// The waveform-audio service with a stream behind a device: the service's contract (headers
// finish in order as the card moves their bytes, a reset hands every header back with what was
// done, a close with headers queued answers 33, xruns and a lost device) checked with a stream
// whose card is the test itself, and once with ALSA's file plugin.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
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

constexpr WAVEFORMATEX kCdStereo = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

// A stream with no thread: the test plays the card through the port it keeps.
struct ScriptedStream final : host::WaveStream {
    void SetRunning(bool on) override { running = on; }
    void Wake() override { ++wakes; }
    bool running = false;
    int wakes = 0;
};

struct ScriptedBackend final : host::WaveBackend {
    const std::string& Name() const override { return name; }
    std::unique_ptr<host::WaveStream> Open(WaveDirection direction, const WAVEFORMATEX&,
                                           std::shared_ptr<host::WavePort> port,
                                           std::string& why) override {
        if (refuse) {
            why = "the card is busy";
            return nullptr;
        }
        ports[direction == WaveDirection::In ? 0 : 1] = port;
        auto stream = std::make_unique<ScriptedStream>();
        streams[direction == WaveDirection::In ? 0 : 1] = stream.get();
        return stream;
    }
    std::string name = "scripted";
    bool refuse = false;
    std::shared_ptr<host::WavePort> ports[2];
    ScriptedStream* streams[2] = {};
};

Bytes Counter(std::size_t count, std::uint8_t from = 0) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(from + i);
    }
    return bytes;
}

class StreamedWave : public test::SimulatedPlatform {
protected:
    void SetUp() override {
        SimulatedPlatform::SetUp();
        handles_ = host::Scheduler::Instance().Handles().Count();
        backend_ = std::make_shared<ScriptedBackend>();
        host::WaveService::Instance().SetBackend(backend_);
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        for (std::size_t i = 0; i < 3; ++i) {
            buffers_[i].assign(400, 0xEE);
            headers_[i] = WAVEHDR{};
            headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
            headers_[i].dwBufferLength = 400;
        }
    }
    void TearDown() override {
        CloseHandle(event_);
        EXPECT_EQ(host::Scheduler::Instance().Handles().Count(), handles_) << "a handle was left";
        SimulatedPlatform::TearDown();
    }
    bool Signalled() { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }
    host::WavePort& Port(WaveDirection direction) {
        return *backend_->ports[direction == WaveDirection::In ? 0 : 1];
    }

    std::shared_ptr<ScriptedBackend> backend_;
    HANDLE event_ = nullptr;
    Bytes buffers_[3];
    WAVEHDR headers_[3];
    std::size_t handles_ = 0;
};

TEST_F(StreamedWave, CaptureFillsTheHeadersInOrderAndAResetHandsBackWhatWasDone) {
    HWAVEIN in = nullptr;
    ASSERT_EQ(
        waveInOpen(&in, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
        MMSYSERR_NOERROR);
    for (WAVEHDR& header : headers_) {
        ASSERT_EQ(waveInPrepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, &header, sizeof header), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 0u) << "nothing is captured before a start";
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(backend_->streams[0]->running);
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 1200u);

    const Bytes captured = Counter(1000);
    Port(WaveDirection::In).Captured({captured.data(), 300});
    EXPECT_FALSE(Signalled()) << "a header finishes when it is full, not before";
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
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 200u);

    EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING) << "a header is still queued";
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(backend_->streams[0]->running);
    EXPECT_NE(headers_[2].dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(headers_[2].dwBytesRecorded, 200u) << "handed back with what it holds";
    EXPECT_EQ(buffers_[2][199], captured[999]);
    EXPECT_EQ(buffers_[2][200], 0xEE);
    for (WAVEHDR& header : headers_) {
        EXPECT_EQ(waveInUnprepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    // The stream that outlived its open changes nothing.
    const Bytes late = Counter(400, 7);
    Port(WaveDirection::In).Captured(late);
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 0u);
}

TEST_F(StreamedWave, PlaybackFinishesAHeaderWhenItsBytesArePlayedAndAResetThrowsTheRestAway) {
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0,
                          CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    // Into the buffers the headers point at.
    const Bytes first = Counter(400);
    const Bytes second = Counter(400, 100);
    std::copy(first.begin(), first.end(), buffers_[0].begin());
    std::copy(second.begin(), second.end(), buffers_[1].begin());
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(waveOutPrepareHeader(out, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(backend_->streams[1]->wakes, 2);
    Bytes given(300);
    std::uint64_t flushes = 99;
    ASSERT_EQ(Port(WaveDirection::Out).NextToPlay(given, flushes), 300u);
    EXPECT_EQ(given, Counter(300));
    given.assign(600, 0);
    ASSERT_EQ(Port(WaveDirection::Out).NextToPlay(given, flushes), 500u) << "all that is queued";
    EXPECT_EQ(given[99], first[399]) << "the rest of the first header";
    EXPECT_EQ(given[100], 100) << "then the second";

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
    ASSERT_EQ(waveOutWrite(out, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    Port(WaveDirection::Out).Played(400, flushes);
    EXPECT_EQ(headers_[0].dwFlags & WHDR_DONE, 0u) << "played before the reset: not this header";
    std::uint64_t after = flushes;
    given.assign(400, 0);
    ASSERT_EQ(Port(WaveDirection::Out).NextToPlay(given, after), 400u);
    EXPECT_NE(after, flushes);
    Port(WaveDirection::Out).Played(400, after);
    EXPECT_NE(headers_[0].dwFlags & WHDR_DONE, 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(waveOutUnprepareHeader(out, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(StreamedWave, XrunsAreCountedAndALostDeviceFinishesNothingUntilReset) {
    HWAVEIN in = nullptr;
    ASSERT_EQ(
        waveInOpen(&in, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
        MMSYSERR_NOERROR);
    ASSERT_EQ(waveInPrepareHeader(in, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    Port(WaveDirection::In).Xrun("overrun");
    Port(WaveDirection::In).Xrun("overrun");
    EXPECT_EQ(host::WaveService::Instance().Xruns(WaveDirection::In), 2u);
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 400u) << "an xrun keeps the queue";

    Port(WaveDirection::In).Lost("cannot read: Input/output error");
    EXPECT_EQ(Port(WaveDirection::In).CaptureRoom(), 0u);
    const Bytes captured = Counter(400);
    Port(WaveDirection::In).Captured(captured);
    EXPECT_FALSE(Signalled());
    EXPECT_EQ(headers_[0].dwFlags & WHDR_DONE, 0u) << "a lost device finishes no header";
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_NE(headers_[0].dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(headers_[0].dwBytesRecorded, 0u);
    EXPECT_EQ(waveInUnprepareHeader(in, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(test::TraceBodies({"wave in o"}),
              (std::vector<std::string>{"wave in overrun recovered, 1 so far",
                                        "wave in overrun recovered, 2 so far"}));
    EXPECT_EQ(test::TraceBodies({"wave in lost"}),
              (std::vector<std::string>{"wave in lost: cannot read: Input/output error"}));
}

TEST_F(StreamedWave, APcmThatDoesNotOpenRefusesTheOpen) {
    backend_->refuse = true;
    HWAVEOUT out = nullptr;
    EXPECT_EQ(
        waveOutOpen(&out, 0, &kCdStereo, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT),
        MMSYSERR_ALLOCATED);
    EXPECT_FALSE(host::WaveService::Instance().IsOpen(WaveDirection::Out));
    EXPECT_EQ(test::TraceBodies({"wave out scripted"}),
              (std::vector<std::string>{"wave out scripted refused: the card is busy"}));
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
    AlsaFileWave() : SimulatedPlatform({host::ClockMode::Real}) {}
    void SetUp() override {
        Bytes samples = Counter(4 * 44100);
        std::ofstream(scratch_ + "/in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size()));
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
    void TearDown() override {
        SimulatedPlatform::TearDown();
        unsetenv("ALSA_CONFIG_PATH");
    }

    test::ScratchDirectory folder_;
    const std::string scratch_ = folder_.Path();
};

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
        std::vector<Bytes> buffers(4, Bytes(8820));
        std::vector<WAVEHDR> headers(4);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].lpData = reinterpret_cast<LPSTR>(buffers[i].data());
            headers[i].dwBufferLength = 8820;
            ASSERT_EQ(waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
        if (round % 2 == 0) {
            ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0) << "round " << round;
            EXPECT_EQ(headers[0].dwBytesRecorded, 8820u);
            EXPECT_EQ(buffers[0], Counter(8820, static_cast<std::uint8_t>(0)))
                << "the capture from the file's start";
        }
        ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
        for (WAVEHDR& header : headers) {
            EXPECT_NE(header.dwFlags & WHDR_DONE, 0u) << "round " << round;
            EXPECT_EQ(header.dwBytesRecorded % 4, 0u) << "whole frames";
            EXPECT_EQ(waveInUnprepareHeader(in, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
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
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kCdStereo, reinterpret_cast<DWORD_PTR>(event), 0,
                          CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    std::vector<Bytes> blocks = {Counter(8820, 1), Counter(8820, 2), Counter(8820, 3)};
    std::vector<WAVEHDR> headers(blocks.size());
    Bytes expected;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        headers[i].lpData = reinterpret_cast<LPSTR>(blocks[i].data());
        headers[i].dwBufferLength = 8820;
        ASSERT_EQ(waveOutPrepareHeader(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0) << "the header finished";
        EXPECT_NE(headers[i].dwFlags & WHDR_DONE, 0u);
        expected.insert(expected.end(), blocks[i].begin(), blocks[i].end());
        if (i == 1) {
            ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
        }
    }
    for (WAVEHDR& header : headers) {
        EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    CloseHandle(event);
    std::ifstream file(scratch_ + "/out.raw", std::ios::binary);
    const Bytes played((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(played, expected);
    EXPECT_TRUE(test::TraceBodies({"wave out lost"}).empty());
}

} // namespace
