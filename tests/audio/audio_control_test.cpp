// The audio driver's operations as the program calls them: the bytes each request carries, the
// 0/1 status convention, what a get writes back, and the driver absent or refusing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_control.h"
#include "platform/file_io.h"
#include "platform/host/drivers/audio_driver.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/faults.h"
#include "tests/audio_platform/audio_test_support.h"

namespace {

using audiotest::TraceBodies;

// Looks the driver up afresh on each call and dereferences the cast unchecked, so "WAV1:" must be
// registered as a host::AudioDriver whenever a test calls this.
host::AudioDriver& Driver() {
    return *dynamic_cast<host::AudioDriver*>(host::DeviceRegistry::Instance().FindDevice("WAV1:"));
}

class AudioControl : public audiotest::AudioPlatform {
protected:
    void SetUp() override {
        AudioPlatform::SetUp();
        // The handle is a global that outlives a test, and OpenAudioDriver keeps a handle that is
        // already open. Resetting it makes each test start closed, so its first open really
        // reaches the driver.
        g_hAudioDriver = INVALID_HANDLE_VALUE;
    }
    void TearDown() override {
        // Closes while the platform still stands. A test that never opened the driver, or closed
        // it itself, may come here too, since closing twice returns 0.
        CloseAudioDriver();
        AudioPlatform::TearDown();
    }
};

TEST_F(AudioControl, OpenTakesWav1ForControlOnlyAndOnce) {
    EXPECT_EQ(OpenAudioDriver(), 0);
    EXPECT_NE(g_hAudioDriver, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Driver().LastOpenAccess(), 0u) << "no access rights: device control only";
    EXPECT_EQ(Driver().LastOpenShareMode(), FILE_SHARE_READ | FILE_SHARE_WRITE);
    const HANDLE first = g_hAudioDriver;
    // The second open succeeds without opening anything: same handle, and the driver still counts
    // one open.
    EXPECT_EQ(OpenAudioDriver(), 0);
    EXPECT_EQ(g_hAudioDriver, first) << "the open handle is kept, not lost";
    EXPECT_EQ(Driver().Opens(), 1u);

    EXPECT_EQ(CloseAudioDriver(), 0);
    EXPECT_EQ(g_hAudioDriver, INVALID_HANDLE_VALUE);
    // With the handle closed, a request fails with 1 before it reaches the driver, which is why
    // the trace below holds no ioctl record.
    EXPECT_EQ(SetWaveInRoute(1), 1);
    EXPECT_EQ(CloseAudioDriver(), 0) << "closing a closed driver is harmless";
    // Two opens and two closes leave one record of each, so the repeated calls did not touch the
    // device.
    EXPECT_EQ(TraceBodies(), (std::vector<std::string>{"open \"WAV1:\" ok", "close \"WAV1:\""}));
}

// Each row pairs a call with the request it must send. Input bytes stand in memory order, low byte
// first: volume 70 is 0x46 and travels as the two bytes 4600, while 0x12345 is cut to 0x2345 and
// travels as 4523. Routes, loopback and the opaque parameters carry four bytes, so -2 becomes
// feffffff. A get sends no input ("in=-") and names the size of its answer.
TEST_F(AudioControl, EachOperationSendsItsExactBytes) {
    ASSERT_EQ(OpenAudioDriver(), 0);
    SHORT volume = 0;
    DWORD value = 0;
    const struct {
        const char* name;
        std::function<int()> call;
        const char* trace;
    } cases[] = {
        {"WaveIn Handset", [] { return SetWaveInRoute(WAVEIN_ROUTE_HANDSET); },
         "0x1d000d AUDIO_SET_WAVEIN_ROUTE in=00000000 out=0"},
        {"WaveIn Headset", [] { return SetWaveInRoute(WAVEIN_ROUTE_HEADSET); },
         "0x1d000d AUDIO_SET_WAVEIN_ROUTE in=01000000 out=0"},
        {"WaveIn Microphone", [] { return SetWaveInRoute(WAVEIN_ROUTE_MICROPHONE); },
         "0x1d000d AUDIO_SET_WAVEIN_ROUTE in=02000000 out=0"},
        {"WaveOut Handset", [] { return SetWaveOutRoute(WAVEOUT_ROUTE_HANDSET); },
         "0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=00000000 out=0"},
        {"WaveOut Headset", [] { return SetWaveOutRoute(WAVEOUT_ROUTE_HEADSET); },
         "0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=01000000 out=0"},
        {"WaveOut Speaker", [] { return SetWaveOutRoute(WAVEOUT_ROUTE_SPEAKER); },
         "0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=02000000 out=0"},
        {"WaveOut Stereo", [] { return SetWaveOutRoute(WAVEOUT_ROUTE_STEREO); },
         "0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=03000000 out=0"},
        {"Analog Loopback Start", [] { return SetAnalogLoopback(1); },
         "0x1d0019 AUDIO_SET_ANALOG_LOOPBACK in=01000000 out=0"},
        {"Analog Loopback Stop", [] { return SetAnalogLoopback(0); },
         "0x1d0019 AUDIO_SET_ANALOG_LOOPBACK in=00000000 out=0"},
        {"input volume 70", [] { return SetWaveInVolume(70); },
         "0x1d000e AUDIO_SET_WAVEIN_VOLUME in=4600 out=0"},
        {"output volume 127", [] { return SetWaveOutVolume(127); },
         "0x1d0013 AUDIO_SET_WAVEOUT_VOLUME in=7f00 out=0"},
        {"the low 16 bits only", [] { return SetWaveInVolume(0x12345); },
         "0x1d000e AUDIO_SET_WAVEIN_VOLUME in=4523 out=0"},
        {"opaque 0x10", [] { return SetAudioParam10(-2); },
         "0x1d0010 AUDIO_SET_PARAM_10 in=feffffff out=0"},
        {"opaque 0x17", [] { return SetAudioParam17(0x01020304); },
         "0x1d0017 AUDIO_SET_PARAM_17 in=04030201 out=0"},
        {"input volume read", [&] { return GetWaveInVolume(&volume); },
         "0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2"},
        {"output volume read", [&] { return GetWaveOutVolume(&volume); },
         "0x1d0016 AUDIO_GET_WAVEOUT_VOLUME in=- out=2"},
        {"opaque 0x11", [&] { return GetAudioParam11(&value); },
         "0x1d0011 AUDIO_GET_PARAM_11 in=- out=4"},
        {"opaque 0x18", [&] { return GetAudioParam18(&value); },
         "0x1d0018 AUDIO_GET_PARAM_18 in=- out=4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the open's record and those of earlier rows, so that the count of one below
        // concerns this call alone.
        host::Trace::Instance().Clear();
        EXPECT_EQ(c.call(), 0);
        const std::vector<std::string> records = TraceBodies({"ioctl"});
        ASSERT_EQ(records.size(), 1u);
        // The record ends in " -> " and the driver's result, which for a get depends on the
        // driver's state. Cutting there compares only what was asked.
        EXPECT_EQ(records[0].substr(0, records[0].find(" -> ")),
                  std::string("ioctl \"WAV1:\" ") + c.trace);
    }
}

TEST_F(AudioControl, GetsWriteTheCallersVariableOnlyWhenTheDriverAnswers) {
    ASSERT_EQ(OpenAudioDriver(), 0);
    // The state is fetched, changed and put back whole, so the fields not named here keep their
    // values. The four values differ, so a get that read the wrong field would show.
    host::AudioDriver::State state = Driver().GetState();
    state.waveInVolume = -5;
    state.waveOutVolume = 127;
    state.param10 = 0xA1B2C3D4;
    state.param17 = 7;
    Driver().SetState(state);

    SHORT volume = 99;
    EXPECT_EQ(GetWaveInVolume(&volume), 0);
    EXPECT_EQ(volume, -5) << "read as signed";
    EXPECT_EQ(GetWaveOutVolume(&volume), 0);
    EXPECT_EQ(volume, 127);
    DWORD value = 0;
    // The opaque gets read what the setter with the code one lower stores: 0x11 returns param10
    // and 0x18 returns param17.
    EXPECT_EQ(GetAudioParam11(&value), 0);
    EXPECT_EQ(value, 0xA1B2C3D4u);
    EXPECT_EQ(GetAudioParam18(&value), 0);
    EXPECT_EQ(value, 7u);

    // Refuses by request code, here the input volume get. The variable is set to 99 first because
    // a mistaken write would leave the driver's -5 in it.
    Driver().RefuseRequests(0x1D000F);
    volume = 99;
    EXPECT_EQ(GetWaveInVolume(&volume), 1);
    EXPECT_EQ(volume, 99) << "untouched when refused";
    // Zero lifts the refusal, as the successful get just below shows.
    Driver().RefuseRequests(0);

    host::Trace::Instance().Clear();
    EXPECT_EQ(GetWaveInVolume(nullptr), 0) << "a null pointer still asks the driver";
    EXPECT_EQ(GetAudioParam11(nullptr), 1) << "a null pointer sends nothing";
    EXPECT_EQ(GetAudioParam18(nullptr), 1);
    // Of the three calls only the volume get leaves a record. Its answer fbff is -5, or 0xFFFB as
    // 16 bits, low byte first; the two parameter gets return 1 without a request.
    EXPECT_EQ(TraceBodies(),
              std::vector<std::string>{
                  "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=fbff"});
}

// Fails a request in two ways. The refusal hits only the input route's code, so the output route
// still succeeds; the armed fault hits the next device request whatever its code and is then
// spent, so the same loopback call fails once and works the second time.
TEST_F(AudioControl, RefusedOrFailedRequestReportsOne) {
    ASSERT_EQ(OpenAudioDriver(), 0);
    Driver().RefuseRequests(0x1D000D);
    EXPECT_EQ(SetWaveInRoute(1), 1);
    EXPECT_EQ(SetWaveOutRoute(1), 0);
    host::Faults::Instance().Arm(host::FaultPoint::DeviceRequest, 1);
    EXPECT_EQ(SetAnalogLoopback(1), 1);
    EXPECT_EQ(SetAnalogLoopback(1), 0);
}

TEST_F(AudioControl, WithoutTheDriverEveryOperationReportsOneAndSendsNothing) {
    // Must come before the open, which then fails and leaves the handle invalid for all the calls
    // that follow.
    Driver().GetSettings().Find("present")->set(0);
    EXPECT_EQ(OpenAudioDriver(), 1);
    EXPECT_EQ(g_hAudioDriver, INVALID_HANDLE_VALUE);
    // Both start at 42, a value to recognise afterwards: the four gets must return 1 without
    // writing to them.
    SHORT volume = 42;
    DWORD value = 42;
    const std::function<int()> calls[] = {
        [] { return SetWaveInRoute(WAVEIN_ROUTE_HANDSET); },
        [] { return SetWaveOutRoute(WAVEOUT_ROUTE_STEREO); },
        [] { return SetAnalogLoopback(1); },
        [] { return SetWaveInVolume(70); },
        [] { return SetWaveOutVolume(0); },
        [] { return SetAudioParam10(1); },
        [] { return SetAudioParam17(1); },
        [&] { return GetWaveInVolume(&volume); },
        [&] { return GetWaveOutVolume(&volume); },
        [&] { return GetAudioParam11(&value); },
        [&] { return GetAudioParam18(&value); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(call(), 1);
    }
    EXPECT_EQ(volume, 42);
    EXPECT_EQ(value, 42u);
    // The trace is compared whole rather than filtered to ioctls, so the failed open must be the
    // only thing the eleven calls leave behind.
    EXPECT_EQ(TraceBodies(), std::vector<std::string>{"open \"WAV1:\" fail"});
}

} // namespace
