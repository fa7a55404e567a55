// The simulated hook-switch driver "EHK1:" seen from the device service, without the client.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/file_io.h"
#include "platform/host/runtime.h"
#include "tests/hook/hook_test_support.h"

namespace {

using host::HookSwitchDriver;

// An answer keeps the whole output buffer, even when the request was refused, so a test can look
// at both.
struct Answer {
    BOOL ok;
    std::vector<std::uint8_t> out;
};

// Each case starts with one open handle to the device and two events that exist but are not
// registered yet. The tests work from both ends: through driver_ they play the headset, through
// device_ they send requests as the device service would.
class HookSwitchDriverTest : public test::SimulatedPlatform {
protected:
    void SetUp() override {
        SimulatedPlatform::SetUp();
        driver_ = hooktest::InstalledHookSwitch();
        ASSERT_NE(driver_, nullptr);
        // The driver counts this open too, which matters to the case that checks Opens().
        device_ = Open();
        ASSERT_NE(device_, INVALID_HANDLE_VALUE);
        // Both events are auto-reset and start unsignalled, so a successful wait also uses up the
        // signal.
        rx_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        tx_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(rx_, nullptr);
        ASSERT_NE(tx_, nullptr);
    }

    static HANDLE Open() {
        return CreateFileW(L"EHK1:", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    }
    // Handles travel in the register payload as 32-bit values. The cast keeps the low 32 bits, so
    // INVALID_HANDLE_VALUE becomes 0xFFFFFFFF.
    static std::uint32_t Value(HANDLE handle) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
    }
    // Builds the 8-byte register payload, two 32-bit words with the lowest byte first: 0x11223344
    // becomes 44 33 22 11.
    static std::vector<std::uint8_t> Record(std::uint32_t first, std::uint32_t second) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t value : {first, second}) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<std::uint8_t>(value >> shift));
            }
        }
        return bytes;
    }
    // An empty input or a zero output size is passed as a null pointer with length 0, so "nothing
    // in" and "no out" are real absences and not empty buffers.
    Answer Request(std::uint32_t code, std::vector<std::uint8_t> in, std::size_t outSize) {
        // The 0xEE fill tells a byte the driver left alone from a zero it wrote, such as the
        // padding at the end of the transmit status.
        Answer answer{FALSE, std::vector<std::uint8_t>(outSize, 0xEE)};
        answer.ok = DeviceIoControl(device_, code, in.empty() ? nullptr : in.data(),
                                    static_cast<DWORD>(in.size()),
                                    outSize == 0 ? nullptr : answer.out.data(),
                                    static_cast<DWORD>(outSize), nullptr, nullptr);
        return answer;
    }
    BOOL Register(std::uint32_t rx, std::uint32_t tx) {
        return Request(HookSwitchDriver::kRegisterEvents, Record(rx, tx), 0).ok;
    }
    // Polls without blocking. A true result consumes the signal, so a second call is false unless
    // the event was set again in between.
    static bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

    // Borrowed from the device registry; the fixture never deletes it.
    HookSwitchDriver* driver_ = nullptr;
    HANDLE device_ = INVALID_HANDLE_VALUE;
    HANDLE rx_ = nullptr;
    HANDLE tx_ = nullptr;
};

TEST_F(HookSwitchDriverTest, EachRequestTakesOnlyItsOwnPayloadWidths) {
    struct Case {
        const char* what;
        std::uint32_t code;
        std::size_t inSize;
        std::size_t outSize;
        BOOL accepted;
    };
    // A control code holds its method in bits 0 and 1 and its function number from bit 2 up.
    // 0x22093C is function 0x93C >> 2 = 591 and 0x220950 is 596, the neighbours just outside the
    // driver's own codes 0x220940 to 0x22094C (592 to 595).
    const Case cases[] = {
        {"register, 8 in", HookSwitchDriver::kRegisterEvents, 8, 0, TRUE},
        {"register, 4 in", HookSwitchDriver::kRegisterEvents, 4, 0, FALSE},
        {"register, 12 in", HookSwitchDriver::kRegisterEvents, 12, 0, FALSE},
        {"register, 8 in 1 out", HookSwitchDriver::kRegisterEvents, 8, 1, FALSE},
        {"send, 1 in", HookSwitchDriver::kSendCode, 1, 0, TRUE},
        {"send, nothing in", HookSwitchDriver::kSendCode, 0, 0, FALSE},
        {"send, 4 in", HookSwitchDriver::kSendCode, 4, 0, FALSE},
        {"send, 1 in 1 out", HookSwitchDriver::kSendCode, 1, 1, FALSE},
        {"rx, 1 out", HookSwitchDriver::kGetRxCode, 0, 1, TRUE},
        {"rx, no out", HookSwitchDriver::kGetRxCode, 0, 0, FALSE},
        {"rx, 4 out", HookSwitchDriver::kGetRxCode, 0, 4, FALSE},
        {"rx, 1 in 1 out", HookSwitchDriver::kGetRxCode, 1, 1, FALSE},
        {"tx, 8 out", HookSwitchDriver::kGetTxStatus, 0, 8, TRUE},
        {"tx, 5 out", HookSwitchDriver::kGetTxStatus, 0, 5, FALSE},
        {"tx, 16 out", HookSwitchDriver::kGetTxStatus, 0, 16, FALSE},
        {"tx, 1 in 8 out", HookSwitchDriver::kGetTxStatus, 1, 8, FALSE},
        {"function 591", 0x22093C, 0, 0, FALSE},
        {"function 596", 0x220950, 0, 0, FALSE},
        {"send with method 1", HookSwitchDriver::kSendCode | 1, 1, 0, FALSE},
    };
    for (const Case& c : cases) {
        // Each input starts with content its request accepts, so only the widths decide.
        std::vector<std::uint8_t> in = c.code == HookSwitchDriver::kRegisterEvents
                                           ? Record(Value(rx_), Value(tx_))
                                           : std::vector<std::uint8_t>{0x6E};
        // Cuts or zero-pads to the width under test: the send byte widened to 4 becomes 6E 00 00
        // 00, and a register payload cut to 4 keeps the receive handle alone.
        in.resize(c.inSize, 0);
        EXPECT_EQ(Request(c.code, in, c.outSize).ok, c.accepted) << c.what;
    }
    EXPECT_EQ(driver_->SentCodes(), std::vector<std::uint8_t>{0x6E})
        << "only the well-formed send reaches the headset";
}

TEST_F(HookSwitchDriverTest, RegistrationRefusesHandlesThatAreNotEvents) {
    // No handle is created between this close and the loop below, so the value cannot have been
    // issued again.
    HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    struct Case {
        const char* what;
        std::uint32_t rx;
        std::uint32_t tx;
    };
    // Each case pairs one bad value with one good event, on either side, so the refusal can come
    // from that value alone.
    const Case cases[] = {
        {"null receive event", 0, Value(tx_)},
        {"null transmit event", Value(rx_), 0},
        {"a device handle", Value(device_), Value(tx_)},
        {"the invalid handle", Value(rx_), 0xFFFFFFFF},
        {"a closed event", Value(closed), Value(tx_)},
        {"a value never issued", 0x12345678, Value(tx_)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Register(c.rx, c.tx)) << c.what;
    }
    // A good event in a refused pair is not kept either: rx_ was valid in two of the cases, yet
    // the code sent next must not signal it.
    EXPECT_FALSE(driver_->RegisteredEvents().has_value());
    driver_->HeadsetSendsCode(0x5D);
    EXPECT_FALSE(Signalled(rx_));
}

TEST_F(HookSwitchDriverTest, HeadsetCodeBeforeRegistrationIsKeptButSignalsNothing) {
    driver_->HeadsetSendsCode(0x3B);
    EXPECT_FALSE(Signalled(rx_));
    const Answer answer = Request(HookSwitchDriver::kGetRxCode, {}, 1);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.out, std::vector<std::uint8_t>{0x3B});
    const std::vector<std::string> expected = {"headset \"EHK1:\" sends 3b (no events registered)",
                                               "ioctl \"EHK1:\" 0x220948 EHOOK_GET_RX_CODE in=- out=1 -> ok ret=3b"};
    EXPECT_TRUE(hooktest::SameRecords(hooktest::TraceBodies({"headset", "ioctl"}), expected));
}

TEST_F(HookSwitchDriverTest, HeadsetCodeSignalsOnlyTheReceiveEventAndTheNewestCodeIsRead) {
    ASSERT_TRUE(Register(Value(rx_), Value(tx_)));
    driver_->HeadsetSendsCode(0x3B);
    // The driver holds one received code, not a queue: 0x5D replaces 0x3B, which is never read.
    driver_->HeadsetSendsCode(0x5D);
    EXPECT_TRUE(Signalled(rx_));
    EXPECT_FALSE(Signalled(rx_)) << "two codes before a read are one signal";
    EXPECT_FALSE(Signalled(tx_));
    EXPECT_EQ(Request(HookSwitchDriver::kGetRxCode, {}, 1).out, std::vector<std::uint8_t>{0x5D});
}

TEST_F(HookSwitchDriverTest, CompletedTransmissionSignalsOnlyTheTransmitEventWithItsRecord) {
    ASSERT_TRUE(Register(Value(rx_), Value(tx_)));
    // The record is the word, lowest byte first, then the byte and three zeros: 44 33 22 11 5A 00
    // 00 00.
    driver_->HeadsetCompletesTransmission(0x11223344, 0x5A);
    EXPECT_TRUE(Signalled(tx_));
    EXPECT_FALSE(Signalled(rx_));
    const Answer answer = Request(HookSwitchDriver::kGetTxStatus, {}, 8);
    EXPECT_TRUE(answer.ok);
    const std::vector<std::string> expected = {
        "headset \"EHK1:\" completes 443322115a000000",
        "ioctl \"EHK1:\" 0x22094c EHOOK_GET_TX_STATUS in=- out=8 -> ok ret=443322115a000000"};
    // The filter names the transmit-status code because the register request above left an ioctl
    // record as well.
    EXPECT_TRUE(hooktest::SameRecords(
        hooktest::TraceBodies({"headset", "ioctl \"EHK1:\" 0x22094c"}), expected));
}

TEST_F(HookSwitchDriverTest, ArmedRequestFailureRefusesOnlyTheNextRequestWithItsCode) {
    driver_->FailNextRequest(HookSwitchDriver::kSendCode);
    // A request with another code passes and leaves the failure armed. The next send uses it up,
    // so the one after that goes through.
    EXPECT_TRUE(Request(HookSwitchDriver::kGetRxCode, {}, 1).ok);
    EXPECT_FALSE(Request(HookSwitchDriver::kSendCode, {0x6E}, 0).ok);
    EXPECT_TRUE(Request(HookSwitchDriver::kSendCode, {0x3B}, 0).ok);
    EXPECT_EQ(driver_->SentCodes(), std::vector<std::uint8_t>{0x3B});

    driver_->FailNextRequest(HookSwitchDriver::kRegisterEvents);
    EXPECT_FALSE(Register(Value(rx_), Value(tx_)));
    // The handles were valid, but a request refused by an armed failure must have no effect; the
    // same call then succeeds.
    EXPECT_FALSE(driver_->RegisteredEvents().has_value());
    EXPECT_TRUE(Register(Value(rx_), Value(tx_)));

    const std::vector<std::string> expected = {"fault \"EHK1:\" request 0x220944",
                                               "fault \"EHK1:\" request 0x220940"};
    EXPECT_TRUE(hooktest::SameRecords(hooktest::TraceBodies({"fault"}), expected));
}

TEST_F(HookSwitchDriverTest, ArmedOpenFailureFailsOnlyTheNextOpen) {
    driver_->FailNextOpen();
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
    HANDLE again = Open();
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    // The refused open is not counted: three calls to Open() in all, two opens.
    EXPECT_EQ(driver_->Opens(), 2u) << "the fixture's open and this one";
    CloseHandle(again);
}

TEST_F(HookSwitchDriverTest, RegistrationEndsWithTheLastHandle) {
    HANDLE second = Open();
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Register(Value(rx_), Value(tx_)));
    // This handle made the registration, yet closing it changes nothing while another is open: the
    // registration belongs to the device, not to one handle.
    ASSERT_TRUE(CloseHandle(device_));
    EXPECT_TRUE(driver_->RegisteredEvents().has_value()) << "one handle is still open";
    ASSERT_TRUE(CloseHandle(second));
    EXPECT_FALSE(driver_->RegisteredEvents().has_value());
    driver_->HeadsetSendsCode(0x5D);
    EXPECT_FALSE(Signalled(rx_));
}

TEST_F(HookSwitchDriverTest, ScriptSettingsActAsTheHeadsetAndArmFailures) {
    host::Settings* settings = host::DeviceRegistry::Instance().FindSettings("hook");
    ASSERT_NE(settings, nullptr);
    // ASSERT_NE returns from the lambda only, so an unknown name is reported as a failure while
    // the test body carries on.
    auto set = [&](const char* name, std::int64_t value) {
        const host::Settings::Entry* entry = settings->Find(name);
        ASSERT_NE(entry, nullptr) << name;
        entry->set(value);
    };
    auto get = [&](const char* name) { return settings->Find(name)->get(); };
    ASSERT_TRUE(Register(Value(rx_), Value(tx_)));

    set("rx_code", 0x5D);
    EXPECT_TRUE(Signalled(rx_));
    EXPECT_EQ(get("rx_code"), 0x5D);

    set("tx_word", 0x01020304);
    set("tx_byte", 0x3B);
    EXPECT_FALSE(Signalled(tx_)) << "the fields alone complete nothing";
    set("tx_complete", 1);
    EXPECT_TRUE(Signalled(tx_));
    EXPECT_EQ(get("tx_complete"), 1);
    EXPECT_EQ(Request(HookSwitchDriver::kGetTxStatus, {}, 8).out,
              (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01, 0x3B, 0, 0, 0}));

    set("fail_next_request", HookSwitchDriver::kGetRxCode);
    // Reading the setting tells whether a failure is armed, 1 or 0, and not the control code that
    // was written to it.
    EXPECT_EQ(get("fail_next_request"), 1);
    EXPECT_FALSE(Request(HookSwitchDriver::kGetRxCode, {}, 1).ok);
    EXPECT_EQ(get("fail_next_request"), 0);

    set("fail_next_open", 1);
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
    set("present", 0);
    // The open before this one used up the armed failure, so this refusal comes from the device
    // being absent.
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
}

} // namespace
