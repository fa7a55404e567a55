// The hook-switch client over the simulated "EHK1:" driver, in simulated time: the test thread
// and drvMonitor take turns, so every sequence below is exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hook/hook_client.h"
#include "hook/hook_requests.h"
#include "platform/host/faults.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "tests/hook/hook_test_support.h"
#include "tests/support/hex_text.h"

namespace {

using host::HookSwitchDriver;

// Every callback call, in order, from whichever callback was called.
struct Call {
    char side; // 'r' receive, 't' transmit complete
    DWORD_PTR context;
    // Wider than a BYTE so that PrintTo streams it as a number and not as a character.
    unsigned byte;
    DWORD word;
    // Compares all four members, which lets the tests compare whole call lists, order included.
    bool operator==(const Call&) const = default;
};
// Needs no lock, because in simulated time the monitor and the test thread take turns.
std::vector<Call> g_calls;

// A receive callback has no word, so 0 is stored and every expected receive entry ends in 0.
int RecordRx(DWORD_PTR context, BYTE code) {
    g_calls.push_back({'r', context, code, 0});
    return 0;
}

int RecordTx(DWORD_PTR context, BYTE byte, DWORD word) {
    g_calls.push_back({'t', context, byte, word});
    return 0;
}

// Found by gtest when a comparison fails, so the message shows the calls in hex instead of raw
// bytes.
void PrintTo(const Call& call, std::ostream* out) {
    *out << call.side << "(context " << std::hex << call.context << ", byte " << call.byte
         << ", word " << call.word << ")";
}

constexpr DWORD_PTR kRxContext = 0xC0DE0001;
constexpr DWORD_PTR kTxContext = 0xC0DE0002;

class HookClientTest : public test::SimulatedPlatform {
protected:
    void SetUp() override {
        SimulatedPlatform::SetUp();
        driver_ = hooktest::InstalledHookSwitch();
        ASSERT_NE(driver_, nullptr);
        g_calls.clear();
    }
    void TearDown() override {
        HookClientResetForTest();
        SimulatedPlatform::TearDown();
    }

    // Initialises the client and lets the monitor reach its wait.
    JABRA_HAL_OPS* Initialise() {
        JABRA_HAL_OPS* ops = drvEhookJabraHalInit();
        // Without this turn the new monitor would not yet have run when the test goes on, and its
        // first activity would mix with the test's own steps.
        RunMonitor();
        return ops;
    }
    // Lets every other runnable platform thread run until it blocks; the clock stands still.
    static void RunMonitor() { Sleep(0); }

    // Calls the function by name and not through ops->SetCallback, so tests can also use it before
    // initialisation.
    static int SetRx(JABRA_HAL_OPS* ops, JABRA_HAL_RX_CALLBACK callback, DWORD_PTR context) {
        return jabraHalSetCallback(ops, JABRA_HAL_CALLBACK_RX,
                                   reinterpret_cast<JABRA_HAL_CALLBACK>(callback), context);
    }
    static int SetTx(JABRA_HAL_OPS* ops, JABRA_HAL_TX_CALLBACK callback, DWORD_PTR context) {
        return jabraHalSetCallback(ops, JABRA_HAL_CALLBACK_TX,
                                   reinterpret_cast<JABRA_HAL_CALLBACK>(callback), context);
    }
    // Event handle values are not known in advance, so the expected payload is built from what the
    // driver stored.
    static std::string RegistrationBytes(const HookSwitchDriver::Registration& registration) {
        return host::HexBytes(&registration, sizeof registration);
    }

    HookSwitchDriver* driver_ = nullptr;
};

// ---- initialisation ---------------------------------------------------------------------------

TEST_F(HookClientTest, InitialisationOpensOnceRegistersBothEventsAndFillsTheTable) {
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_EQ(ops, &g_hookOps);
    const auto registration = driver_->RegisteredEvents();
    ASSERT_TRUE(registration.has_value());
    EXPECT_NE(registration->rxNotifyEvent, registration->txCompleteEvent);
    EXPECT_EQ(driver_->LastOpenAccess(), 0u);
    EXPECT_EQ(driver_->LastOpenShareMode(), FILE_SHARE_READ | FILE_SHARE_WRITE);

    EXPECT_EQ(ops->reserved, 0u);
    EXPECT_EQ(ops->SendCode, &jabraHalSendCode);
    EXPECT_EQ(ops->SetCallback, &jabraHalSetCallback);
    EXPECT_NE(ops->RxCallback, nullptr);
    EXPECT_EQ(ops->RxContext, 0u);
    EXPECT_NE(ops->TxCallback, nullptr);
    EXPECT_EQ(ops->TxContext, 0u);

    const std::size_t handles = host::Scheduler::Instance().Handles().Count();
    const std::size_t threads = host::Scheduler::Instance().LiveThreads();
    EXPECT_EQ(Initialise(), ops);
    EXPECT_EQ(host::Scheduler::Instance().Handles().Count(), handles) << "no event, device, thread";
    EXPECT_EQ(host::Scheduler::Instance().LiveThreads(), threads) << "no second monitor";

    const std::string registerRecord =
        "ioctl \"EHK1:\" 0x220940 EHOOK_REGISTER_EVENTS in=" + RegistrationBytes(*registration) + " out=0 -> ok ret=-";
    const std::vector<std::string> expected = {"open \"EHK1:\" ok", registerRecord};
    EXPECT_TRUE(hooktest::SameRecords(hooktest::HookTrace(), expected));
}

// One way for initialisation to fail: arm sets it up on the driver or in the platform's fault
// points, and the other fields say what must be left behind.
struct InitFailure {
    const char* name;
    void (*arm)(HookSwitchDriver&);
    const char* line;     // the one debug line, or ""
    bool deviceStaysOpen; // so that sending works after the failure
};

// Makes gtest name the failing case instead of dumping the struct's bytes.
void PrintTo(const InitFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class HookClientInitFailureTest : public HookClientTest,
                                  public ::testing::WithParamInterface<InitFailure> {};

// Fails initialisation at one step, checks what that step left behind, and then shows that a plain
// second call recovers completely.
TEST_P(HookClientInitFailureTest, ReturnsNullReleasesTheEventsAndALaterCallStartsAgain) {
    const InitFailure& failure = GetParam();
    // Taken before the failure is armed. From N handles, a refused open must end at N + 1 for the
    // lock alone, and a refused registration at N + 2 because the device stays open.
    const std::size_t handlesBefore = host::Scheduler::Instance().Handles().Count();
    failure.arm(*driver_);

    EXPECT_EQ(drvEhookJabraHalInit(), nullptr);
    EXPECT_EQ(host::DebugLog::Instance().Text(), failure.line);
    // The pair lock is made once for the process; of the rest only an open device may stay.
    EXPECT_EQ(host::Scheduler::Instance().Handles().Count(),
              handlesBefore + 1 + (failure.deviceStaysOpen ? 1 : 0));
    EXPECT_EQ(host::Scheduler::Instance().LiveThreads(), 1u) << "no monitor";
    // Sending needs only the open device, so it works after a failed registration or monitor start
    // although initialisation returned null.
    EXPECT_EQ(jabraHalSendCode(&g_hookOps, HOOK_CODE_N), failure.deviceStaysOpen ? 1 : 0);
    EXPECT_EQ(SetRx(&g_hookOps, RecordRx, kRxContext), 0) << "not initialised";

    // The armed failure has been used up by the first call, so nothing needs disarming before the
    // retry.
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_EQ(ops, &g_hookOps);
    // Holds for every case: a failed open is not counted, and a device left open by the first
    // attempt is used again and not reopened.
    EXPECT_EQ(driver_->Opens(), 1u);
    ASSERT_EQ(SetRx(ops, RecordRx, kRxContext), 1);
    // A delivered code proves the whole chain after the retry: event, registration, monitor and
    // callback.
    driver_->HeadsetSendsCode(HOOK_CODE_BRACKET);
    RunMonitor();
    EXPECT_EQ(g_calls, (std::vector<Call>{{'r', kRxContext, HOOK_CODE_BRACKET, 0}}));
}

// The number given to Arm selects which creation fails: the receive event is made first, so 1 hits
// it and 2 hits the transmit event. Only these two steps write a debug line, and the text must
// match to the final line break.
const InitFailure kInitFailures[] = {
    {"ReceiveEvent",
     [](HookSwitchDriver&) { host::Faults::Instance().Arm(host::FaultPoint::EventCreate, 1); },
     " drvEhookJabraHalInit: Failed to open RX notify event\r\n", false},
    {"TransmitEvent",
     [](HookSwitchDriver&) { host::Faults::Instance().Arm(host::FaultPoint::EventCreate, 2); },
     " drvEhookJabraHalInit: Failed to open TX complete notify event\r\n", false},
    {"DeviceOpen",
     [](HookSwitchDriver&) { host::Faults::Instance().Arm(host::FaultPoint::DeviceOpen, 1); }, "",
     false},
    {"DriverRefusesOpen", [](HookSwitchDriver& driver) { driver.FailNextOpen(); }, "", false},
    {"Registration",
     [](HookSwitchDriver& driver) { driver.FailNextRequest(HookSwitchDriver::kRegisterEvents); },
     "", true},
    {"MonitorThread",
     [](HookSwitchDriver&) { host::Faults::Instance().Arm(host::FaultPoint::ThreadCreate, 1); }, "",
     true},
};

// Uses the case name as the test name suffix, so names must be unique and contain only characters
// that gtest accepts.
INSTANTIATE_TEST_SUITE_P(EachStep, HookClientInitFailureTest, ::testing::ValuesIn(kInitFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- sending ----------------------------------------------------------------------------------

TEST_F(HookClientTest, SendCodeSendsTheLowByteOfAcceptedCodesOnly) {
    struct Case {
        int code;
        int result;
        const char* sent; // the byte on the wire, or null for nothing at all
    };
    const Case cases[] = {
        {'n', 1, "6e"},      {0x13B, 1, "3b"},      {']', 1, "5d"},
        {';', 1, "3b"},      {0x7FFFFF6E, 1, "6e"}, {'a', 0, nullptr},
        {0x100, 0, nullptr}, {-1, 0, nullptr},      {0x3B00, 0, nullptr},
    };
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    for (const Case& c : cases) {
        host::Trace::Instance().Clear();
        EXPECT_EQ(ops->SendCode(ops, c.code), c.result) << "code " << c.code;
        std::vector<std::string> expected;
        if (c.sent != nullptr) {
            expected = {std::string("debug \"+++++jabraHalSendCode 0x") + c.sent + " +++++\\r\\n\"",
                        std::string("ioctl \"EHK1:\" 0x220944 EHOOK_SEND_CODE in=") + c.sent +
                            " out=0 -> ok ret=-"};
        }
        EXPECT_EQ(hooktest::HookTrace(), expected) << "code " << c.code;
    }
}

// With no device open, a valid code must fail quietly: no log line, no request, and no open as a
// side effect. A null table gives the same result.
TEST_F(HookClientTest, SendCodeBeforeInitialisationSendsNothing) {
    EXPECT_EQ(jabraHalSendCode(&g_hookOps, HOOK_CODE_N), 0);
    EXPECT_EQ(jabraHalSendCode(nullptr, HOOK_CODE_BRACKET), 0);
    EXPECT_EQ(host::DebugLog::Instance().Text(), "");
    EXPECT_EQ(hooktest::HookTrace(), std::vector<std::string>{});
    EXPECT_EQ(driver_->Opens(), 0u);
}

TEST_F(HookClientTest, SendCodeRefusedByTheDriverReturnsZero) {
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    // Refuses one send only, so the second attempt below succeeds without another initialisation.
    driver_->FailNextRequest(HookSwitchDriver::kSendCode);
    EXPECT_EQ(ops->SendCode(ops, HOOK_CODE_N), 0);
    EXPECT_EQ(ops->SendCode(ops, HOOK_CODE_N), 1);
    // One entry after two attempts: the driver does not record a send that it refused.
    EXPECT_EQ(driver_->SentCodes(), std::vector<std::uint8_t>{HOOK_CODE_N});
}

// ---- receiving --------------------------------------------------------------------------------

TEST_F(HookClientTest, HeadsetCodesReachTheReceiveCallbackOnlyWhenValid) {
    struct Case {
        BYTE code;
        const char* line;
        bool called;
    };
    const Case cases[] = {
        {0x5D, "drvMonitor:receive code 0x5d!\r\n", true},
        {0x3B, "drvMonitor:receive code 0x3b!\r\n", true},
        {0x6E, "drvMonitor:receive invalid code 0x6e!\r\n", false},
        {0x00, "drvMonitor:receive invalid code 0x0!\r\n", false},
        {0xFF, "drvMonitor:receive invalid code 0xff!\r\n", false},
    };
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    ASSERT_EQ(SetRx(ops, RecordRx, kRxContext), 1);
    ASSERT_EQ(SetTx(ops, RecordTx, kTxContext), 1);
    for (const Case& c : cases) {
        host::Trace::Instance().Clear();
        host::DebugLog::Instance().Clear();
        g_calls.clear();
        driver_->HeadsetSendsCode(c.code);
        RunMonitor();
        EXPECT_EQ(host::DebugLog::Instance().Text(), c.line);
        std::vector<Call> expectedCalls;
        if (c.called) {
            expectedCalls.push_back({'r', kRxContext, c.code, 0});
        }
        EXPECT_EQ(g_calls, expectedCalls) << "code " << unsigned{c.code};
        const std::string records[] = {
            "headset \"EHK1:\" sends " + test::MemoryHex(c.code, 1),
            "ioctl \"EHK1:\" 0x220948 EHOOK_GET_RX_CODE in=- out=1 -> ok ret=" + test::MemoryHex(c.code, 1),
            "debug \"" + std::string(c.line, std::strlen(c.line) - 2) + "\\r\\n\""};
        const std::vector<std::string> expected = {records[0], records[1], records[2]};
        EXPECT_TRUE(hooktest::SameRecords(hooktest::HookTrace(), expected));
    }
}

// The driver call takes the word first and the callback takes the byte first, so two clearly
// different values expose a swap.
TEST_F(HookClientTest, CompletedTransmissionReachesTheTransmitCallbackWithByteThenWord) {
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    ASSERT_EQ(SetRx(ops, RecordRx, kRxContext), 1);
    ASSERT_EQ(SetTx(ops, RecordTx, kTxContext), 1);
    driver_->HeadsetCompletesTransmission(0x11223344, 0x5A);
    RunMonitor();
    EXPECT_EQ(g_calls, (std::vector<Call>{{'t', kTxContext, 0x5A, 0x11223344}}));
    EXPECT_EQ(host::DebugLog::Instance().Text(), "");
}

TEST_F(HookClientTest, BothEventsSignalledTogetherServeTheReceiveSideFirst) {
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    ASSERT_EQ(SetRx(ops, RecordRx, kRxContext), 1);
    ASSERT_EQ(SetTx(ops, RecordTx, kTxContext), 1);
    host::Trace::Instance().Clear();
    // The transmit side is signalled first: the order of the wait list decides, not arrival.
    driver_->HeadsetCompletesTransmission(7, 0x3B);
    driver_->HeadsetSendsCode(HOOK_CODE_BRACKET);
    RunMonitor();
    EXPECT_EQ(g_calls, (std::vector<Call>{{'r', kRxContext, HOOK_CODE_BRACKET, 0},
                                          {'t', kTxContext, 0x3B, 7}}));
    const std::vector<std::string> expected = {
        "ioctl \"EHK1:\" 0x220948 EHOOK_GET_RX_CODE in=- out=1 -> ok ret=5d",
        "debug \"drvMonitor:receive code 0x5d!\\r\\n\"",
        "ioctl \"EHK1:\" 0x22094c EHOOK_GET_TX_STATUS in=- out=8 -> ok ret=070000003b000000",
    };
    EXPECT_TRUE(hooktest::SameRecords(hooktest::TraceBodies({"ioctl", "debug"}), expected));
}

// A failed read must neither call back with stale data nor end the monitor's loop.
TEST_F(HookClientTest, FailedReadsAreNotHandedOnAndTheMonitorGoesOn) {
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    ASSERT_EQ(SetRx(ops, RecordRx, kRxContext), 1);
    ASSERT_EQ(SetTx(ops, RecordTx, kTxContext), 1);
    // Both failures can be pending together because each waits for its own request code.
    driver_->FailNextRequest(HookSwitchDriver::kGetRxCode);
    driver_->FailNextRequest(HookSwitchDriver::kGetTxStatus);
    driver_->HeadsetSendsCode(HOOK_CODE_BRACKET);
    RunMonitor();
    driver_->HeadsetCompletesTransmission(1, 2);
    RunMonitor();
    EXPECT_EQ(g_calls, std::vector<Call>{});
    // The receive line is written only after a successful read, so a failed one leaves the log
    // empty.
    EXPECT_EQ(host::DebugLog::Instance().Text(), "");

    // Both failures are used up by now, so this code must arrive normally if the monitor is still
    // waiting.
    driver_->HeadsetSendsCode(HOOK_CODE_SEMICOLON);
    RunMonitor();
    EXPECT_EQ(g_calls, (std::vector<Call>{{'r', kRxContext, HOOK_CODE_SEMICOLON, 0}}));
}

// ---- callbacks --------------------------------------------------------------------------------

TEST_F(HookClientTest, SetCallbackWithAnUnknownTypeChangesNothing) {
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    ASSERT_EQ(SetRx(ops, RecordRx, kRxContext), 1);
    // A byte copy of the whole table catches a change to any field, including a context altered
    // without its callback.
    unsigned char before[sizeof(JABRA_HAL_OPS)];
    std::memcpy(before, ops, sizeof before);
    // 0x101 checks that the type is compared whole and not cut to its low byte, as a sent code is.
    for (int type : {0, 3, -1, 0x101}) {
        EXPECT_EQ(ops->SetCallback(ops, type, reinterpret_cast<JABRA_HAL_CALLBACK>(&RecordTx), 9),
                  0)
            << "type " << type;
        EXPECT_EQ(std::memcmp(before, ops, sizeof before), 0) << "type " << type;
    }
    // The receive callback set earlier must still be the one in use after the refused calls.
    driver_->HeadsetSendsCode(HOOK_CODE_BRACKET);
    RunMonitor();
    EXPECT_EQ(g_calls, (std::vector<Call>{{'r', kRxContext, HOOK_CODE_BRACKET, 0}}));
}

TEST_F(HookClientTest, SetCallbackIsRefusedBeforeInitialisationAndForAnotherTable) {
    EXPECT_EQ(SetRx(&g_hookOps, RecordRx, kRxContext), 0);
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    EXPECT_NE(ops->RxCallback, &RecordRx) << "the early call left nothing behind";

    // The copy has the same contents but another address, so the table is recognised by its
    // address and not by what it holds.
    JABRA_HAL_OPS copy = *ops;
    EXPECT_EQ(ops->SetCallback(&copy, JABRA_HAL_CALLBACK_RX,
                               reinterpret_cast<JABRA_HAL_CALLBACK>(&RecordRx), kRxContext),
              0);
    EXPECT_EQ(ops->SetCallback(nullptr, JABRA_HAL_CALLBACK_TX,
                               reinterpret_cast<JABRA_HAL_CALLBACK>(&RecordTx), kTxContext),
              0);
    // Both sides are triggered, because a refused call might have stored its callback in the real
    // table all the same.
    driver_->HeadsetSendsCode(HOOK_CODE_BRACKET);
    driver_->HeadsetCompletesTransmission(0, 0);
    RunMonitor();
    EXPECT_EQ(g_calls, std::vector<Call>{});
}

TEST_F(HookClientTest, NotificationsWithoutACallbackAreLoggedAndDropped) {
    JABRA_HAL_OPS* ops = Initialise();
    ASSERT_NE(ops, nullptr);
    driver_->HeadsetSendsCode(HOOK_CODE_BRACKET);
    driver_->HeadsetCompletesTransmission(0, 0);
    RunMonitor();
    // The code is logged before the callback is called, so the line appears even with the default
    // in place. A completed transmission logs nothing.
    EXPECT_EQ(host::DebugLog::Instance().Text(), "drvMonitor:receive code 0x5d!\r\n");

    // A null callback brings the default back instead of leaving the monitor a null to call.
    ASSERT_EQ(SetRx(ops, RecordRx, kRxContext), 1);
    ASSERT_EQ(SetTx(ops, RecordTx, kTxContext), 1);
    // A null callback is accepted and returns 1, unlike an unknown type or a foreign table.
    EXPECT_EQ(SetRx(ops, nullptr, 5), 1);
    EXPECT_EQ(SetTx(ops, nullptr, 6), 1);
    EXPECT_NE(ops->RxCallback, nullptr);
    EXPECT_NE(ops->TxCallback, nullptr);
    // Triggers both sides again: the recorders must be out of use, and the monitor must get
    // through the defaults.
    driver_->HeadsetSendsCode(HOOK_CODE_SEMICOLON);
    driver_->HeadsetCompletesTransmission(0, 0);
    RunMonitor();
    EXPECT_EQ(g_calls, std::vector<Call>{});
    EXPECT_EQ(driver_->Opens(), 1u);
}

} // namespace
