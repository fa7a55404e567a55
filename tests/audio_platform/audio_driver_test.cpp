// The simulated audio driver "WAV1:" seen through the device service: its eleven requests with
// their codes, widths and directions, what it refuses, and the state the bench sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/host/drivers/audio_driver.h"
#include "platform/host/drivers/device_registry.h"
#include "tests/audio_platform/audio_test_support.h"

namespace {

using audiotest::Bytes;
using host::AudioDriver;

// Sends requests to the simulated driver through CreateFileW and DeviceIoControl, as a program
// would, and looks at the outcome from the bench's side through Driver(), which finds the driver
// object in the device registry. The fixture holds one handle for the length of a test, and
// Request sends a request on it and gives back the success flag with the output bytes. The tests
// move between these two sides: they set by request and read the state, or set on the bench and
// read by request. Values travel low byte first.
host::AudioDriver& Driver() {
    auto* driver =
        dynamic_cast<host::AudioDriver*>(host::DeviceRegistry::Instance().FindDevice("WAV1:"));
    EXPECT_NE(driver, nullptr) << "WAV1: is served by the audio driver";
    return *driver;
}

class AudioDriverTest : public audiotest::AudioPlatform {
protected:
    void SetUp() override {
        AudioPlatform::SetUp();
        device_ = CreateFileW(L"WAV1:", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so no request is sent on an
        // invalid handle.
        ASSERT_NE(device_, INVALID_HANDLE_VALUE);
        // Drops the record of the open above, so a test can compare the trace with its own steps
        // alone.
        host::Trace::Instance().Clear();
    }
    void TearDown() override {
        CloseHandle(device_);
        AudioPlatform::TearDown();
    }

    struct Answer {
        BOOL ok;
        Bytes out;
    };
    // An empty `in` or an `outSize` of 0 goes out as a null pointer with length zero. `in` is
    // taken by value so that its bytes can be passed as a writable pointer.
    Answer Request(std::uint32_t code, Bytes in, std::size_t outSize) {
        // The 0xEE filling marks bytes the driver did not write; after a refused request the whole
        // buffer must still hold it.
        Answer answer{FALSE, Bytes(outSize, 0xEE)};
        answer.ok = DeviceIoControl(device_, code, in.empty() ? nullptr : in.data(),
                                    static_cast<DWORD>(in.size()),
                                    outSize == 0 ? nullptr : answer.out.data(),
                                    static_cast<DWORD>(outSize), nullptr, nullptr);
        return answer;
    }

    HANDLE device_ = INVALID_HANDLE_VALUE;
};

// Sets and the gets that read them back, in this order on one handle.
struct Exchange {
    std::uint32_t code;
    Bytes in;
    // The exact width the driver accepts: 2 for reading a volume, 4 for reading another value, 0
    // for a set.
    std::size_t outSize;
    const char* trace;
};

TEST_F(AudioDriverTest, ElevenRequestsCarryOneBareValueEachWay) {
    // The order counts, because a get returns what an earlier row set: 0x1D000F reads the volume
    // of 0x1D000E, 0x1D0011 the value of 0x1D0010, 0x1D0016 that of 0x1D0013 and 0x1D0018 that of
    // 0x1D0017.
    const Exchange exchanges[] = {
        {0x1D000D,
         {0x02, 0x00, 0x00, 0x00},
         0,
         "ioctl \"WAV1:\" 0x1d000d AUDIO_SET_WAVEIN_ROUTE in=02000000 out=0 -> ok ret=-"},
        {0x1D000E,
         {0x46, 0x00},
         0,
         "ioctl \"WAV1:\" 0x1d000e AUDIO_SET_WAVEIN_VOLUME in=4600 out=0 -> ok ret=-"},
        {0x1D000F,
         {},
         2,
         "ioctl \"WAV1:\" 0x1d000f AUDIO_GET_WAVEIN_VOLUME in=- out=2 -> ok ret=4600"},
        {0x1D0010,
         {0x78, 0x56, 0x34, 0x12},
         0,
         "ioctl \"WAV1:\" 0x1d0010 AUDIO_SET_PARAM_10 in=78563412 out=0 -> ok ret=-"},
        {0x1D0011,
         {},
         4,
         "ioctl \"WAV1:\" 0x1d0011 AUDIO_GET_PARAM_11 in=- out=4 -> ok ret=78563412"},
        {0x1D0012,
         {0x03, 0x00, 0x00, 0x00},
         0,
         "ioctl \"WAV1:\" 0x1d0012 AUDIO_SET_WAVEOUT_ROUTE in=03000000 out=0 -> ok ret=-"},
        {0x1D0013,
         {0x7F, 0x00},
         0,
         "ioctl \"WAV1:\" 0x1d0013 AUDIO_SET_WAVEOUT_VOLUME in=7f00 out=0 -> ok ret=-"},
        {0x1D0016,
         {},
         2,
         "ioctl \"WAV1:\" 0x1d0016 AUDIO_GET_WAVEOUT_VOLUME in=- out=2 -> ok ret=7f00"},
        {0x1D0017,
         {0xEF, 0xBE, 0xAD, 0xDE},
         0,
         "ioctl \"WAV1:\" 0x1d0017 AUDIO_SET_PARAM_17 in=efbeadde out=0 -> ok ret=-"},
        {0x1D0018,
         {},
         4,
         "ioctl \"WAV1:\" 0x1d0018 AUDIO_GET_PARAM_18 in=- out=4 -> ok ret=efbeadde"},
        {0x1D0019,
         {0x01, 0x00, 0x00, 0x00},
         0,
         "ioctl \"WAV1:\" 0x1d0019 AUDIO_SET_ANALOG_LOOPBACK in=01000000 out=0 -> ok ret=-"},
    };
    std::vector<std::string> expected;
    for (const Exchange& e : exchanges) {
        SCOPED_TRACE(e.trace);
        EXPECT_TRUE(Request(e.code, e.in, e.outSize).ok);
        expected.push_back(e.trace);
    }
    EXPECT_EQ(audiotest::TraceBodies({"ioctl"}), expected);
    // The routes and the loopback have no get request, so the driver's state is where they can be
    // checked. The bytes 78 56 34 12 must have become 0x12345678.
    const AudioDriver::State state = Driver().GetState();
    EXPECT_EQ(state.waveInRoute, 2);
    EXPECT_EQ(state.waveOutRoute, 3);
    EXPECT_EQ(state.waveInVolume, 70);
    EXPECT_EQ(state.waveOutVolume, 127);
    EXPECT_EQ(state.analogLoopback, 1u);
    EXPECT_EQ(state.param10, 0x12345678u);
    EXPECT_EQ(state.param17, 0xDEADBEEFu);
}

TEST_F(AudioDriverTest, WrongWidthsDirectionsAndUnknownCodesAreRefused) {
    // Widths must match exactly, too wide being refused like too narrow, and a buffer on the wrong
    // side is refused as well. 0x1D0014 and 0x1D0015 are gaps inside the range of codes, and the
    // last row differs in the upper half of the code, which holds the device type.
    const struct {
        const char* name;
        std::uint32_t code;
        Bytes in;
        std::size_t outSize;
    } cases[] = {
        {"a route in two bytes", 0x1D000D, {0x01, 0x00}, 0},
        {"a route in eight bytes", 0x1D0012, Bytes(8, 0), 0},
        {"a volume in four bytes", 0x1D000E, {0x10, 0x00, 0x00, 0x00}, 0},
        {"a volume in one byte", 0x1D0013, {0x10}, 0},
        {"a set with an output buffer", 0x1D0019, {0x01, 0x00, 0x00, 0x00}, 4},
        {"a set without its value", 0x1D0010, {}, 0},
        {"a get with an input buffer", 0x1D000F, {0x00, 0x00}, 2},
        {"a volume read into four bytes", 0x1D0016, {}, 4},
        {"an opaque value read into two bytes", 0x1D0011, {}, 2},
        {"a get without a buffer", 0x1D0018, {}, 0},
        {"0x1D0014 does not exist", 0x1D0014, {0x00, 0x00, 0x00, 0x00}, 0},
        {"0x1D0015 does not exist", 0x1D0015, {}, 4},
        {"below the set", 0x1D000C, {0x00, 0x00, 0x00, 0x00}, 0},
        {"above the set", 0x1D001A, {0x00, 0x00, 0x00, 0x00}, 0},
        {"another device type", 0x22000D, {0x00, 0x00, 0x00, 0x00}, 0},
    };
    // Taken once before all the rows, so a refused set that still stored its value is found at the
    // end.
    const AudioDriver::State before = Driver().GetState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = Request(c.code, c.in, c.outSize);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.out, Bytes(c.outSize, 0xEE)) << "nothing written back";
    }
    const AudioDriver::State after = Driver().GetState();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "nothing changed";
}

TEST_F(AudioDriverTest, BenchSettingsAreWhatTheGetsAnswer) {
    host::Settings& settings = Driver().GetSettings();
    // As a 16-bit value -5 is 0xFFFB, so the get returns FB and then FF; nothing holds it to the
    // volume range on the way.
    settings.Find("wave_in_volume")->set(-5);
    settings.Find("wave_out_volume")->set(200);
    settings.Find("param_17")->set(0xCAFEF00D);
    EXPECT_EQ(Request(0x1D000F, {}, 2).out, (Bytes{0xFB, 0xFF})) << "a negative volume";
    EXPECT_EQ(Request(0x1D0016, {}, 2).out, (Bytes{0xC8, 0x00}));
    EXPECT_EQ(Request(0x1D0018, {}, 4).out, (Bytes{0x0D, 0xF0, 0xFE, 0xCA}));

    // The setting holds the code to refuse; 0 lifts the refusal.
    settings.Find("refuse_request")->set(0x1D000F);
    EXPECT_FALSE(Request(0x1D000F, {}, 2).ok) << "the refused request";
    EXPECT_TRUE(Request(0x1D0016, {}, 2).ok) << "the others still pass";
    settings.Find("refuse_request")->set(0);
    EXPECT_TRUE(Request(0x1D000F, {}, 2).ok);

    // The opposite direction: a value set by request is read back through the settings.
    EXPECT_TRUE(Request(0x1D000D, {0x01, 0x00, 0x00, 0x00}, 0).ok);
    EXPECT_EQ(settings.Find("wave_in_route")->get(), 1) << "what the program set, for scripts";
}

TEST_F(AudioDriverTest, AbsentDeviceCannotBeOpened) {
    Driver().GetSettings().Find("present")->set(0);
    EXPECT_EQ(CreateFileW(L"WAV1:", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
    // Read straight after the failed open, before another call can replace the error code.
    EXPECT_EQ(GetLastError(), ERROR_DEV_NOT_EXIST);
    EXPECT_EQ(audiotest::TraceBodies(), std::vector<std::string>{"open \"WAV1:\" fail"});
}

// The handle opened in SetUp goes on working after the reset, as the get below shows. That get
// also proves two things at once: the volume is back from 1 to 35, and the refusal set just before
// is lifted.
TEST_F(AudioDriverTest, ResetGivesTheBootState) {
    ASSERT_TRUE(Request(0x1D000E, {0x01, 0x00}, 0).ok);
    Driver().RefuseRequests(0x1D000F);
    Driver().Reset();
    EXPECT_EQ(Request(0x1D000F, {}, 2).out, (Bytes{35, 0x00}));
    const AudioDriver::State state = Driver().GetState();
    EXPECT_EQ(state.waveOutVolume, 64);
    EXPECT_EQ(state.waveInRoute, 0);
    EXPECT_EQ(state.analogLoopback, 0u);
}

} // namespace
