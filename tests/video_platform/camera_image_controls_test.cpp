// The camera's image controls on "CAM1:": the 24 requests with their widths and directions, the
// values they hold (odd ones too) and their settings, the frame-rate pacing on the simulated
// clock, and how the values reach the picture (test_pattern_test.cpp has what the picture does).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host/drivers/request_names.h"
#include "tests/support/hex_text.h"
#include "tests/support/platform_fixture.h"
#include "tests/video_platform/camera_support.h"

namespace {

using namespace cameratest;
using host::CameraDriver;
using host::PictureControls;
using host::TestPattern;

enum class Direction { Get, Set };

// One row per request, filled in by position, so the members must keep the order of the
// initialisers below. Values sit in 32 bits whatever the width, and each has to fit its row's
// width: LittleEndian drops higher bytes, and the comparison with the setting would then fail.
struct ImageControlRequest {
    DWORD code;
    const char* name; // the table's name, as in the "_fails" settings
    Direction direction;
    std::size_t width;
    // Null for set_mirror, so code that builds a string from it or looks it up must test it first.
    const char* setting; // the value's own setting
    std::uint32_t boot;  // what a freshly booted camera holds
    // For a set row this value and the odd one are sent as requests. For a get row they are
    // written through the setting, as decimal text, and read back by the request.
    std::uint32_t usual; // a value the program sends
    std::uint32_t odd;   // one it never sends: kept and answered all the same
};

constexpr Direction kGet = Direction::Get;
constexpr Direction kSet = Direction::Set;

// Mirror keeps no value of its own (its setting is the flips' state); its own test follows.
constexpr ImageControlRequest kImageControls[] = {
    {0x220860, "get_frame_rate", kGet, 4, "frame_rate_selection", 0, 12, 45},
    {0x220864, "set_frame_rate", kSet, 4, "frame_rate_selection", 0, 12, 0xFFFFFFFF},
    {0x220868, "set_mirror", kSet, 1, nullptr, 0, 1, 0xFF},
    {0x22086C, "set_special_effect", kSet, 1, "special_effect", 0, 2, 7},
    {0x220870, "get_special_effect", kGet, 1, "special_effect", 0, 2, 7},
    {0x220874, "get_gamma", kGet, 1, "gamma", 0, 1, 4},
    {0x220878, "set_gamma", kSet, 1, "gamma", 0, 1, 255},
    {0x22087C, "get_contrast", kGet, 1, "contrast", 0, 3, 9},
    {0x220880, "set_contrast", kSet, 1, "contrast", 0, 3, 200},
    {0x220884, "get_saturation", kGet, 1, "saturation", 128, 64, 255},
    {0x220888, "set_saturation", kSet, 1, "saturation", 128, 254, 255},
    {0x22088C, "get_auto_white_balance", kGet, 4, "auto_white_balance", 1, 0, 2},
    {0x220890, "set_auto_white_balance", kSet, 4, "auto_white_balance", 1, 0, 0x80000000},
    {0x220894, "get_auto_exposure", kGet, 4, "auto_exposure", 1, 0, 2},
    {0x220898, "set_auto_exposure", kSet, 4, "auto_exposure", 1, 0, 0xFFFFFFFF},
    {0x22089C, "get_aperture_correction", kGet, 4, "aperture_correction", 0, 1, 2},
    {0x2208A0, "set_aperture_correction", kSet, 4, "aperture_correction", 0, 1, 7},
    {0x2208A4, "get_aperture_gain", kGet, 2, "aperture_gain", 0x1208, 0x3F08, 0xC7FF},
    {0x2208A8, "set_aperture_gain", kSet, 2, "aperture_gain", 0x1208, 8, 0xFFFF},
    {0x2208AC, "get_brightness_target", kGet, 1, "brightness_target", 60, 200, 230},
    {0x2208B0, "set_brightness_target", kSet, 1, "brightness_target", 60, 0, 230},
    {0x2208B4, "get_stability", kGet, 1, "stability", 10, 31, 255},
    {0x2208B8, "set_stability", kSet, 1, "stability", 10, 0, 32},
    {0x2208BC, "set_flicker_avoidance", kSet, 1, "flicker_avoidance", 60, 50, 0},
};

std::string Hex(const Bytes& bytes) {
    return test::HexBytes(bytes);
}

// Lowest byte first: 0x1208 at width 2 becomes 08 12. The width may be at most 4, since a 32-bit
// value must not be shifted by 32 or more. Bits above the width are dropped.
Bytes LittleEndian(std::uint32_t value, std::size_t width) {
    Bytes bytes(width);
    for (std::size_t i = 0; i < width; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

std::string Code(DWORD code) {
    return test::Hex(code, 6);
}

// The code and the program's name as the request's record writes them: the settings' name is
// the program's without "CAMERA_", in lower case.
std::string CodeAndName(const ImageControlRequest& r) {
    std::string name = "CAMERA_";
    // toupper takes an int that must be in unsigned char range, hence the inner cast. "get_gamma"
    // comes out as "CAMERA_GET_GAMMA".
    for (const char* c = r.name; *c != '\0'; ++c) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return Code(r.code) + " " + name;
}

// Finds a setting of the live camera by name. The function returns a reference, so it can't use
// ASSERT, which needs a void function: an unknown name marks the test failed and yields a static
// empty entry, so the reference doesn't dangle.
const host::Settings::Entry& Setting(const char* name) {
    const host::Settings::Entry* entry = Camera().GetSettings().Find(name);
    EXPECT_NE(entry, nullptr) << name;
    static const host::Settings::Entry none{};
    return entry != nullptr ? *entry : none;
}

// Looks a row up by its name in the table. An unknown name fails the test but still returns the
// first row, because a reference has to refer to something; later failures in that test may then
// be mere consequences.
const ImageControlRequest& Row(const char* name) {
    for (const ImageControlRequest& r : kImageControls) {
        // One side is made a string so that the text is compared; two char pointers would compare
        // addresses.
        if (std::string(r.name) == name) {
            return r;
        }
    }
    ADD_FAILURE() << "no request " << name;
    return kImageControls[0];
}

// The get request of the value a set request sets.
const ImageControlRequest* GetterOf(const ImageControlRequest& set) {
    // Matches on the shared setting name: set_gamma and get_gamma both carry "gamma". The result
    // is null for set_mirror, which has no setting, and for set_flicker_avoidance, which no get
    // row shares.
    for (const ImageControlRequest& r : kImageControls) {
        // The order of the tests matters. The direction check skips the mirror row, whose null
        // setting can't be made into a string, and the null check covers a mirror row passed in as
        // the argument.
        if (r.direction == kGet && set.setting != nullptr &&
            std::string(r.setting) == set.setting) {
            return &r;
        }
    }
    return nullptr;
}

// Gives each test a simulated platform with the camera already open. The device is opened after
// the platform comes up and closed before it goes down, so derived fixtures must nest their own
// steps inside these.
class CameraControlsTest : public test::SimulatedPlatform {
protected:
    void SetUp() override {
        test::SimulatedPlatform::SetUp();
        device_ = OpenCamera();
        ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        // Closes whatever device_ holds by then, so a test that reopens the camera has to store
        // the new handle here.
        CloseHandle(device_);
        test::SimulatedPlatform::TearDown();
    }

    // A get as the program sends it: no input, an output of the value's width.
    Bytes Get(const ImageControlRequest& r) {
        Bytes out;
        EXPECT_TRUE(Request(device_, r.code, {}, r.width, &out)) << r.name;
        return out;
    }
    // Sends a set that must succeed, with the value cut to the row's width. Requests expected to
    // fail go through Request directly, since this helper would report them as errors.
    void Send(const ImageControlRequest& r, std::uint32_t value) {
        EXPECT_TRUE(Request(device_, r.code, LittleEndian(value, r.width), 0, nullptr)) << r.name;
    }
    // Takes the newest trace line, so it must be read straight after the request in question:
    // another request in between adds a record of its own. The trace must not be empty.
    static std::string LastRecord() { return test::TraceBodies().back(); }

    HANDLE device_ = INVALID_HANDLE_VALUE;
};

TEST_F(CameraControlsTest, EveryImageControlIsARowOfTheRequestTable) {
    std::size_t rows = 0;
    for (const CameraDriver::Request& row : CameraDriver::Requests()) {
        if (row.code < 0x220860) {
            continue; // the connection's requests
        }
        ++rows;
        const auto* known =
            std::find_if(std::begin(kImageControls), std::end(kImageControls),
                         [&](const ImageControlRequest& r) { return r.code == row.code; });
        // This has to stop the test, because the lines below dereference the found row.
        ASSERT_NE(known, std::end(kImageControls)) << Code(row.code) << " is not tested here";
        EXPECT_EQ(host::SettingsNameOf(row.name), known->name);
        // A request carries data one way, so the size on the other side must be 0.
        EXPECT_EQ(row.inputSize, known->direction == kSet ? known->width : 0) << known->name;
        EXPECT_EQ(row.outputSize, known->direction == kGet ? known->width : 0) << known->name;
        // The function number sits above the two low bits of the code, hence the factor 4. Row 0
        // gives 4 * 536 = 0x860, so 0x220860; row 23 gives 4 * 559 = 0x8BC, so 0x2208BC. The index
        // comes from the position in kImageControls, which must therefore stay in code order
        // without gaps.
        EXPECT_EQ(row.code, 0x220000 + 4 * (536 + (known - kImageControls))) << "function order";
    }
    // The lookup above finds driver rows missing from this table; the count finds rows listed here
    // that the driver lacks.
    EXPECT_EQ(rows, std::size(kImageControls)) << "functions 536 to 559, each once";
}

TEST_F(CameraControlsTest, GetsAnswerTheBootValuesAndTheTraceShowsTheBytes) {
    for (const ImageControlRequest& r : kImageControls) {
        if (r.direction != kGet) {
            continue;
        }
        const Bytes answer = Get(r);
        EXPECT_EQ(answer, LittleEndian(r.boot, r.width)) << r.name;
        // "in=-" stands for no input, while out gives the size asked for and ret the bytes
        // answered. For the aperture gain these are out=2 and the bytes 08 12.
        EXPECT_EQ(LastRecord(), "ioctl \"CAM1:\" " + CodeAndName(r) +
                                    " in=- out=" + std::to_string(r.width) +
                                    " -> ok ret=" + Hex(LittleEndian(r.boot, r.width)));
    }
    // The two without a get: their settings hold the boot state.
    EXPECT_EQ(Setting("mirror").get(), 0);
    EXPECT_EQ(Setting("flicker_avoidance").get(), 60);
}

TEST_F(CameraControlsTest, SetsStoreWhatTheyCarryUsualOrOddAndTheGetAnswersIt) {
    for (const ImageControlRequest& r : kImageControls) {
        if (r.direction != kSet || r.setting == nullptr) {
            continue;
        }
        // Null for flicker avoidance, whose value is then checked through the trace and the
        // setting alone.
        const ImageControlRequest* get = GetterOf(r);
        for (std::uint32_t value : {r.usual, r.odd}) {
            Send(r, value);
            const Bytes sent = LittleEndian(value, r.width);
            // Checked before the get below, which would put its own record last in the trace.
            EXPECT_EQ(LastRecord(), "ioctl \"CAM1:\" " + CodeAndName(r) + " in=" + Hex(sent) +
                                        " out=0 -> ok ret=-");
            // The setting shows it; 4-byte values as the program's signed integers or flags.
            const std::int64_t held = Setting(r.setting).get();
            // Settings are 64-bit, so a signed -1 and an unsigned 0xFFFFFFFF differ there. The
            // cast brings both to the same 32 bits, and the two checks after the loop pin down the
            // sign.
            EXPECT_EQ(static_cast<std::uint32_t>(held), value) << r.name;
            if (get != nullptr) {
                EXPECT_EQ(Get(*get), sent) << get->name << " after " << value;
            }
        }
    }
    // Relies on the odd value being sent after the usual one: 0xFFFFFFFF is what the loop leaves
    // in both settings.
    EXPECT_EQ(Setting("frame_rate_selection").get(), -1) << "read back signed";
    EXPECT_EQ(Setting("auto_exposure").get(), 0xFFFFFFFF) << "flags read back unsigned";
}

TEST_F(CameraControlsTest, SettingsTakeTheOddValuesAndGetsAnswerThem) {
    // As a script writes them: each get's own values in decimal, and the other spellings.
    std::vector<std::tuple<const char*, std::string, DWORD, Bytes>> cases = {
        {"frame_rate_selection", "-1", 0x220860, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"auto_exposure", "0xFFFFFFFF", 0x220894, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"aperture_correction", "-2", 0x22089C, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"aperture_gain", "0xC7FF", 0x2208A4, {0xFF, 0xC7}},
        {"contrast", "0xFF", 0x22087C, {255}},
    };
    for (const ImageControlRequest& r : kImageControls) {
        // Adds two cases for each get row. The frame rate's 45, for example, becomes the text "45"
        // and the expected bytes 2D 00 00 00.
        if (r.direction == kGet) {
            for (std::uint32_t value : {r.usual, r.odd}) {
                cases.emplace_back(r.setting, std::to_string(value), r.code,
                                   LittleEndian(value, r.width));
            }
        }
    }
    for (const auto& [setting, text, get, answer] : cases) {
        const host::Settings::Entry& entry = Setting(setting);
        std::string error;
        const auto value = Camera().GetSettings().Parse(entry, text, error);
        ASSERT_TRUE(value.has_value()) << setting << " " << text << ": " << error;
        entry.set(*value);
        Bytes out;
        // The expected answer also supplies the output size, so it must have the request's exact
        // width or the request is refused.
        ASSERT_TRUE(Request(device_, get, {}, answer.size(), &out));
        EXPECT_EQ(out, answer) << setting << " " << text;
    }
    // Past a value's width a script stops before it runs.
    for (auto [setting, text] : {std::pair{"saturation", "256"},
                                 {"aperture_gain", "0x10000"},
                                 {"mirror", "4"},
                                 {"auto_exposure", "0x100000000"}}) {
        std::string error;
        // Each text is one past the largest value that fits: 255 for one byte, 0xFFFF for two, 3
        // for the two mirror bits and 0xFFFFFFFF for four bytes.
        EXPECT_FALSE(Camera().GetSettings().Parse(Setting(setting), text, error)) << setting;
    }
}

TEST_F(CameraControlsTest, RequestsOfTheWrongShapeAreRefusedTracedAndChangeNothing) {
    for (const ImageControlRequest& r : kImageControls) {
        const std::size_t w = r.width;
        // Input and output sizes the program never sends for this request: an input to a get or
        // an output to a set, a byte short or over, nothing at all.
        using Shapes = std::vector<std::pair<std::size_t, std::size_t>>;
        // Pairs of input and output size. For a two-byte get they are 2/2, 0/1, 0/3, 0/0 and 1/0,
        // where 0/2 would be right. With a width of 1 or 4 some pairs coincide, which merely
        // repeats a check.
        const Shapes shapes = r.direction == kGet
                                  ? Shapes{{w, w}, {0, w - 1}, {0, w + 1}, {0, 0}, {1, 0}}
                                  : Shapes{{w, w}, {w - 1, 0}, {w + 1, 0}, {0, w}, {4, 4}};
        for (auto [in, out] : shapes) {
            // A copy taken before each request, so that the comparison at the end shows any change
            // this one shape made.
            const CameraDriver::ImageControls before = Camera().GetImageControls();
            // Parentheses give a count and a fill byte; braces would make a list of two bytes. The
            // filler matches no boot value, and as a mirror value it would toggle both flips, so a
            // request that acted would show.
            const Bytes input(in, 0x07);
            EXPECT_FALSE(Request(device_, r.code, input, out, nullptr))
                << r.name << " in=" << in << " out=" << out;
            const auto bodies = test::TraceBodies();
            // A refusal leaves two records: first the camera's reason, then the failed call
            // itself. This reads the one before the last.
            EXPECT_EQ(bodies.end()[-2],
                      "camera " + Code(r.code) + " wrong width in=" + std::to_string(in) +
                          " out=" + std::to_string(out) +
                          ", expects in=" + std::to_string(r.direction == kSet ? w : 0) +
                          " out=" + std::to_string(r.direction == kGet ? w : 0));
            EXPECT_EQ(bodies.back(), "ioctl \"CAM1:\" " + CodeAndName(r) + " in=" + Hex(input) +
                                         " out=" + std::to_string(out) + " -> fail ret=-");
            EXPECT_TRUE(Camera().GetImageControls() == before) << r.name << " acted";
        }
    }
}

TEST_F(CameraControlsTest, MirrorRequestsToggleTheFlipsTheirBitsName) {
    // The low two bits sent are flipped in the state instead of being stored. The steps build on
    // each other, so their order matters: 0 becomes 1, 0, 2, 3 and 0, stays 0 for the values 0 and
    // 0xFC, and 0x81 then sets bit 0.
    const ImageControlRequest& mirror = Row("set_mirror");
    const struct {
        std::uint8_t sent;
        std::int64_t flips; // bit 0 rows, bit 1 columns
    } steps[] = {
        {1, 1},    // "Morror Row": upside down
        {1, 0},    // pressed again: back
        {2, 2},    // "Mirror Column"
        {1, 3},    // both
        {3, 0},    // a value the program never sends toggles both
        {0, 0},    // and 0 nothing
        {0xFC, 0}, // nor do the bits above
        {0x81, 1},
    };
    for (const auto& step : steps) {
        Send(mirror, step.sent);
        // The conversion to int makes the message print a number; a uint8_t would print as a
        // character.
        EXPECT_EQ(Setting("mirror").get(), step.flips) << "after " << int{step.sent};
        const PictureControls picture = Camera().Picture();
        EXPECT_EQ(picture.mirrorRows, (step.flips & 1) != 0);
        EXPECT_EQ(picture.mirrorColumns, (step.flips & 2) != 0);
    }
    // The state is 1 at this point. Toggling with 2 would give 3, so rows being off below shows
    // that the setting replaces the state.
    Setting("mirror").set(2);
    EXPECT_TRUE(Camera().Picture().mirrorColumns) << "the setting sets the state";
    EXPECT_FALSE(Camera().Picture().mirrorRows);
}

TEST_F(CameraControlsTest, FailedRequestsActOnNothingAndWriteNothing) {
    const ImageControlRequest& setGamma = Row("set_gamma");
    // Arms a single failure: the request below fails and leaves gamma at its boot value, and the
    // same request then succeeds.
    Setting("set_gamma_fails").set(1);
    EXPECT_FALSE(Request(device_, setGamma.code, {2}, 0, nullptr));
    EXPECT_EQ(Setting("gamma").get(), 0);
    Send(setGamma, 2);
    EXPECT_EQ(Setting("gamma").get(), 2) << "only the next one failed";

    Camera().FailNext(CameraDriver::kGetApertureGain);
    // Filled with a pattern so that any write shows. The call is made directly, because the test
    // has to own the output buffer to look at it after the failure.
    std::uint8_t untouched[2] = {0xEE, 0xEE};
    EXPECT_FALSE(DeviceIoControl(device_, CameraDriver::kGetApertureGain, nullptr, 0, untouched, 2,
                                 nullptr, nullptr));
    EXPECT_EQ(untouched[0], 0xEE);
    EXPECT_EQ(untouched[1], 0xEE);
}

TEST_F(CameraControlsTest, ControlsOutliveStopAndCloseAndABootRestoresThem) {
    const HANDLE frameReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(StartCapture(device_, frameReady));
    Send(Row("set_gamma"), 2);
    Send(Row("set_aperture_correction"), 1);
    Send(Row("set_mirror"), 2); // columns
    StopCapture(device_, frameReady);
    CloseHandle(device_);
    // Kept in the member so that TearDown closes the new handle, not the one closed above.
    device_ = OpenCamera();
    EXPECT_EQ(Get(Row("get_gamma")), Bytes{2});
    EXPECT_EQ(Get(Row("get_aperture_correction")), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Setting("mirror").get(), 2);
    // Acts as the boot. Afterwards the controls must equal a default-constructed ImageControls,
    // which makes the defaults of that type the boot values.
    host::DeviceRegistry::Instance().ResetAll();
    EXPECT_TRUE(Camera().GetImageControls() == CameraDriver::ImageControls{});
    EXPECT_TRUE(Camera().Picture() == PictureControls{}) << "the plain picture";
    CloseHandle(frameReady);
}

// ---- frame rate ------------------------------------------------------------------------------

class CameraFrameRateTest : public CameraControlsTest {
protected:
    void SetUp() override {
        CameraControlsTest::SetUp();
        // Auto-reset and initially unsignalled: a successful wait uses up the signal, so each wait
        // stands for one new frame.
        frameReady_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_TRUE(StartCapture(device_, frameReady_));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: capture stops before its event is closed, and the base closes
        // the device last.
        StopCapture(device_, frameReady_);
        CloseHandle(frameReady_);
        CameraControlsTest::TearDown();
    }
    // Waits for a frame and hands it straight back. The timeout of 5000 ms leaves room for the
    // slowest rate tested, one frame in 1000 ms. A failed ASSERT leaves this helper but not the
    // calling test.
    void NextFrame() {
        ASSERT_EQ(WaitForSingleObject(frameReady_, 5000), WAIT_OBJECT_0);
        ReleaseFrame(device_, GetFrame(device_));
    }
    void SelectRate(std::uint32_t selection) { Send(Row("set_frame_rate"), selection); }

    HANDLE frameReady_ = nullptr;
};

TEST_F(CameraFrameRateTest, TheSelectionPacesTheFramesFromWhenItIsSet) {
    const struct {
        std::uint32_t selection;
        std::uint32_t rate;
    } cases[] = {
        {10, 10},         {1, 1}, {25, 25},
        {30, 30},         {2, 2}, {0, 30}, // variable: the sensor's native rate
        {45, 30},                          // more than the sensor can: as fast as it can
        {0xFFFFFFFF, 30},                  // the program's "no selection"
    };
    for (const auto& c : cases) {
        NextFrame(); // just after a frame: none is pending when the rate changes
        SelectRate(c.selection);
        // Taken right after the selection, because the new pace is counted from there and not from
        // the previous frame.
        const DWORD selected = GetTickCount();
        for (std::uint32_t i = 0; i < c.rate; ++i) {
            NextFrame();
        }
        // Exact even where the interval isn't a whole number: at 30 a second, thirty frames of 33
        // ms would end at 990, so the fractions must be carried along.
        EXPECT_EQ(GetTickCount() - selected, 1000u) << c.selection << ": a second's frames";
        // Waits one millisecond less than the interval rounded down, so 32 ms at 30 frames a
        // second and 999 ms at 1. The clock then stands between two frames, which is why each case
        // begins with NextFrame.
        EXPECT_EQ(WaitForSingleObject(frameReady_, 1000 / c.rate - 1), WAIT_TIMEOUT)
            << c.selection << ": and none early";
        Bytes out;
        ASSERT_TRUE(Request(device_, CameraDriver::kQuery, {}, 4, &out));
        EXPECT_EQ(WordAt(out.data(), 0), c.rate) << "CAMERA_QUERY answers the rate it runs at";
    }
}

TEST_F(CameraFrameRateTest, TheSelectionIsKeptForTheNextStartAndTheBenchCanOverrideIt) {
    SelectRate(5);
    StopCapture(device_, frameReady_);
    // Clears a signal that may remain from before the stop; it would end the first wait at once
    // and spoil the 200 ms measured below.
    ResetEvent(frameReady_);
    Bytes out;
    const Bytes setup = SetupRecord(frameReady_);
    // Init and start are sent by hand here because the start's answer is checked: it carries the
    // frame rate, 5.
    ASSERT_TRUE(Request(device_, CameraDriver::kInit, setup, 4, nullptr));
    ASSERT_TRUE(Request(device_, CameraDriver::kStart, setup, 4, &out));
    EXPECT_EQ(WordAt(out.data(), 0), 5u);
    const DWORD started = GetTickCount();
    NextFrame();
    // 1000 ms / 5 frames, counted from the start.
    EXPECT_EQ(GetTickCount() - started, 200u);
    // The bench's sensor rate wins until the program selects again.
    Setting("frame_rate").set(50);
    const DWORD overridden = GetTickCount();
    NextFrame();
    // 1000 ms / 50 frames. The bench's rate may exceed the 30 that a selection is held to.
    EXPECT_EQ(GetTickCount() - overridden, 20u);
    EXPECT_EQ(Setting("frame_rate_selection").get(), 5) << "the selection is the program's";
    // The value is the one already held, so a driver that skipped unchanged values would stay at
    // 20 ms here.
    SelectRate(5);
    const DWORD selected = GetTickCount();
    NextFrame();
    EXPECT_EQ(GetTickCount() - selected, 200u) << "the same selection again paces anew";
}

// ---- from the controls to the picture --------------------------------------------------------

TEST_F(CameraControlsTest, ImageControlsReachThePictureAsItUnderstandsThem) {
    const struct {
        const char* setting;
        std::int64_t value;
        // Edits a plain picture into the expected one. The whole structures are compared, so a
        // case also fails when an unrelated field moves; an empty body means the picture must stay
        // plain.
        std::function<void(PictureControls&)> expected;
    } cases[] = {
        {"special_effect", 7, [](PictureControls& p) { p.specialEffect = 7; }},
        {"gamma", 2, [](PictureControls& p) { p.gamma = 2; }},
        {"contrast", 9, [](PictureControls& p) { p.contrast = 9; }},
        {"saturation", 255, [](PictureControls& p) { p.saturation = 255; }},
        {"auto_white_balance", 0, [](PictureControls& p) { p.autoWhiteBalance = false; }},
        {"auto_white_balance", 2, [](PictureControls&) {}},
        {"auto_exposure", 0, [](PictureControls& p) { p.autoExposure = false; }},
        {"brightness_target", 230, [](PictureControls& p) { p.brightnessTarget = 230; }},
        {"aperture_gain", 0x3F08, [](PictureControls&) {}}, // without correction, no gain
        {"aperture_correction", 2, [](PictureControls& p) { p.apertureGainEighths = 8; }},
        {"stability", 0, [](PictureControls&) {}},
        {"flicker_avoidance", 50, [](PictureControls&) {}},
        {"frame_rate_selection", 12, [](PictureControls&) {}},
    };
    for (const auto& c : cases) {
        // Without this the cases would add up. The gain of 0x3F08 set in one case would reach the
        // aperture correction case, which expects 8 from the boot word 0x1208.
        host::DeviceRegistry::Instance().ResetAll();
        Setting(c.setting).set(c.value);
        PictureControls expected;
        c.expected(expected);
        EXPECT_TRUE(Camera().Picture() == expected) << c.setting << " " << c.value;
    }
    // The gain word's mantissa and exponent, whatever else the word carries.
    const struct {
        // Bits 8 to 10 are the mantissa and bits 11 to 13 the exponent; the low byte and the top
        // two bits are ignored. 0x1208 has 2 and 2, so 2 << 2 = 8; 0x3F08 has 7 and 7, so 7 << 7 =
        // 896; 0x2000 has mantissa 0 and gives 0 whatever its exponent.
        std::uint16_t word;
        std::uint16_t eighths;
    } gains[] = {{0x1208, 8},  {0x0008, 0},   {0x0708, 7},   {0xC7FF, 7},
                 {0x1408, 16}, {0x3F08, 896}, {0xFFFF, 896}, {0x2000, 0}};
    // The last case's reset turned correction off, and without it the gain word doesn't reach the
    // picture.
    Setting("aperture_correction").set(1);
    for (const auto& g : gains) {
        Setting("aperture_gain").set(g.word);
        EXPECT_EQ(Camera().Picture().apertureGainEighths, g.eighths) << std::hex << g.word;
    }
}

TEST_F(CameraControlsTest, AnEffectSetWhileVideoRunsShowsOnTheNextFrame) {
    const HANDLE frameReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(StartCapture(device_, frameReady));
    ASSERT_EQ(WaitForSingleObject(frameReady, 5000), WAIT_OBJECT_0);
    // Kept unreleased until the end, so that the next frame has to go elsewhere and this one can
    // be looked at again.
    const Descriptor plain = GetFrame(device_);
    // Shows that there is colour to lose; on a picture already grey the check after the effect
    // would prove nothing.
    EXPECT_NE(PixelAt(FrameOf(plain), 90 + 45, 40).u, 128) << "yellow";
    Send(Row("set_special_effect"), 1); // monochrome
    ASSERT_EQ(WaitForSingleObject(frameReady, 5000), WAIT_OBJECT_0);
    const Descriptor grey = GetFrame(device_);
    // Chroma is at the even offsets and luma at the odd ones, hence the step of 2. A chroma of 128
    // means no colour.
    for (std::size_t i = 0; i < TestPattern::kFrameBytes; i += 2) {
        // ASSERT ends the test at the first wrong byte instead of reporting every one in the
        // frame.
        ASSERT_EQ(FrameOf(grey)[i], 128) << "chroma byte " << i;
    }
    EXPECT_NE(PixelAt(FrameOf(plain), 90 + 45, 40).u, 128) << "the held frame is not redrawn";
    // Both frames go back before the capture stops, since the test took both without NextFrame.
    ReleaseFrame(device_, plain);
    ReleaseFrame(device_, grey);
    StopCapture(device_, frameReady);
    CloseHandle(frameReady);
}

} // namespace
