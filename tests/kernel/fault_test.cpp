// Armed faults: the Nth call from now fails once, the way the phone's service fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/display_escape.h"
#include "platform/file_io.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/fault_count.h"
#include "platform/host/faults.h"
#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/scratch_platform.h"

namespace {

// Arms the host's fault points and checks how the kernel services fail when one fires. The fixture
// keeps a file and a device open for a table of service calls, while the last test drives the bare
// counting type without the platform. Arming goes through the shared `host::Faults::Instance()`,
// so what a service call returns depends on the arming and the calls that came before it in the
// test. The sentinel is planted in the last error before a call that should fail: if it is still
// there afterwards, the call set no error.
constexpr DWORD kSentinelError = 0xDEADBEEF;

// Thread body that ends at once with exit code 0, so the infinite wait on it in the ThreadCreate
// case returns.
DWORD Nothing(LPVOID) {
    return 0;
}

class Faults : public test::ScratchPlatform {
protected:
    // The base set-up has to run first, because the file name is relative and the registry belongs
    // to the platform. Both handles are opened before a test arms anything, so these opens use up
    // no armed count.
    void SetUp() override {
        test::ScratchPlatform::SetUp();
        file_ = CreateFileW(L"data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file_, INVALID_HANDLE_VALUE);
        // A device that takes any request: the fault, not a driver, must make it fail.
        host::DeviceRegistry::Instance().Install(
            std::make_unique<host::StreamDriver>("TST1:", "bench"));
        device_ = CreateFileW(L"TST1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
        ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    }
    // Closes the handles while the platform is still up; the base tear-down comes last.
    void TearDown() override {
        CloseHandle(file_);
        CloseHandle(device_);
        test::ScratchPlatform::TearDown();
    }

    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE device_ = INVALID_HANDLE_VALUE;
};

// One call of a service: true when it succeeded; a failure must also leave `error` set.
struct FaultCase {
    host::FaultPoint point;
    // With 0 the test expects the planted sentinel to survive, which shows that the failure
    // touched no last error.
    DWORD expectedError; // 0: the service reports no last-error
    // Makes the call and undoes it on success, so that it can be run three times over. The handles
    // are the fixture's; a case that needs neither ignores them.
    std::function<bool(HANDLE file, HANDLE device)> call;
};

TEST_F(Faults, NthCallFailsOnceWithThePhonesResult) {
    // The order matters for the file cases, which share one handle: the writes put bytes into the
    // file, the seek goes back to its start, and the read then finds data there.
    const FaultCase cases[] = {
        {host::FaultPoint::EventCreate, ERROR_NOT_ENOUGH_MEMORY,
         [](HANDLE, HANDLE) {
             HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
             // The `&&` skips the close when creation failed, so no second call can replace the
             // error that the test is about to read.
             return event != nullptr && CloseHandle(event);
         }},
        {host::FaultPoint::ThreadCreate, ERROR_NOT_ENOUGH_MEMORY,
         [](HANDLE, HANDLE) {
             HANDLE thread = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
             // A result of 0 is WAIT_OBJECT_0. Waiting before the close means the thread has ended
             // by the time the next call is made.
             return thread != nullptr && WaitForSingleObject(thread, INFINITE) == 0 &&
                    CloseHandle(thread);
         }},
        {host::FaultPoint::HeapAlloc, ERROR_NOT_ENOUGH_MEMORY,
         [](HANDLE, HANDLE) {
             void* block = HeapAlloc(GetProcessHeap(), 0, 16);
             return block != nullptr && HeapFree(GetProcessHeap(), 0, block);
         }},
        {host::FaultPoint::FileOpen, ERROR_ACCESS_DENIED,
         [](HANDLE, HANDLE) {
             HANDLE file =
                 CreateFileW(L"other.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             const bool ok = file != INVALID_HANDLE_VALUE;
             // Clean-up runs only after a successful open. After a failed one, nothing must come
             // between CreateFileW and the test's GetLastError.
             if (ok) {
                 CloseHandle(file);
                 std::remove("other.bin");
             }
             return ok;
         }},
        {host::FaultPoint::FileWrite, ERROR_DISK_FULL,
         [](HANDLE file, HANDLE) {
             // Starts at a value no 4-byte write can report, so the comparison with 4 proves that
             // the count was filled in.
             DWORD written = 99;
             const BOOL ok = WriteFile(file, "abcd", 4, &written, nullptr);
             return ok && written == 4;
         }},
        {host::FaultPoint::FileSeek, ERROR_INVALID_PARAMETER,
         [](HANDLE file, HANDLE) {
             return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
         }},
        {host::FaultPoint::FileRead, ERROR_READ_FAULT,
         [](HANDLE file, HANDLE) {
             char buffer[4];
             DWORD read = 99;
             return ReadFile(file, buffer, 4, &read, nullptr) != FALSE;
         }},
        {host::FaultPoint::DeviceOpen, ERROR_DEV_NOT_EXIST,
         [](HANDLE, HANDLE) {
             HANDLE device =
                 CreateFileW(L"WAV1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             return device != INVALID_HANDLE_VALUE && CloseHandle(device);
         }},
        {host::FaultPoint::DeviceRequest, ERROR_GEN_FAILURE,
         [](HANDLE, HANDLE device) {
             DWORD value = 1;
             return DeviceIoControl(device, 0x220850, &value, 4, nullptr, 0, nullptr, nullptr) !=
                    FALSE;
         }},
        {host::FaultPoint::Escape, 0,
         [](HANDLE, HANDLE) {
             HDC screen = GetDC(nullptr);
             const DWORD on = 1;
             const int answer =
                 ExtEscape(screen, 100018, sizeof on, reinterpret_cast<LPCSTR>(&on), 0, nullptr);
             // Runs after a failed escape as well, so for this case the sentinel has to survive
             // the release of the screen as well as the escape.
             ReleaseDC(nullptr, screen);
             return answer > 0;
         }},
    };
    for (const FaultCase& c : cases) {
        const std::string name(host::Faults::Name(c.point));
        // Armed with 2, the first call passes and brings the count to 1, the second fails, and the
        // third passes again because the firing used up the arming.
        host::Faults::Instance().Arm(c.point, 2);
        EXPECT_TRUE(c.call(file_, device_)) << name << ": first call";
        // Planted after the first call, whose success may have left a last error of its own.
        SetLastError(kSentinelError);
        EXPECT_FALSE(c.call(file_, device_)) << name << ": second call must fail";
        EXPECT_EQ(GetLastError(), c.expectedError == 0 ? kSentinelError : c.expectedError) << name;
        EXPECT_TRUE(c.call(file_, device_)) << name << ": the fault fires only once";
    }
}

TEST_F(Faults, FiredFaultIsTracedAndZeroDisarms) {
    host::Faults::Instance().Arm(host::FaultPoint::HeapAlloc, 1);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
    // Arms a fault for the very next call and takes it back with 0. The allocation that follows
    // must succeed, which shows that 0 cancels a pending fault instead of firing at once.
    host::Faults::Instance().Arm(host::FaultPoint::HeapAlloc, 1);
    host::Faults::Instance().Arm(host::FaultPoint::HeapAlloc, 0);
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 8);
    ASSERT_NE(block, nullptr);
    // Index 7 is the last of the 8 bytes, so the zeroing has to reach the end of the block.
    EXPECT_EQ(static_cast<unsigned char*>(block)[7], 0);
    HeapFree(GetProcessHeap(), 0, block);
    const auto bodies = test::TraceBodies();
    // Searches the whole trace for the line, since other entries may stand before or after it. The
    // line comes from the first allocation, the one that fired.
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "fault heap_alloc"), bodies.end());
}

// Calls ask without the lock while no point at all is armed: whatever was armed, fired,
// re-armed or disarmed before, an armed point still fires on its call.
TEST_F(Faults, AnArmedPointFiresWhateverHappenedToTheOthersBefore) {
    auto& faults = host::Faults::Instance();
    // Makes one allocation, and so uses up one armed call each time it is asked. Every check below
    // therefore moves the heap count on by one.
    const auto heapFails = [] {
        void* block = HeapAlloc(GetProcessHeap(), 0, 8);
        HeapFree(GetProcessHeap(), 0, block);
        return block == nullptr;
    };
    const auto eventFails = [] {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        CloseHandle(event);
        return event == nullptr;
    };
    // The second arming replaces the first and does not add to it: of the next calls the first
    // passes and the second fails. With the old count of 1 kept, the first would have failed.
    faults.Arm(host::FaultPoint::HeapAlloc, 1);
    faults.Arm(host::FaultPoint::HeapAlloc, 2); // armed again while armed
    faults.Arm(host::FaultPoint::EventCreate, 1);
    // Fires the event's fault while the heap's is still pending. The heap count must neither move
    // nor be forgotten when another point uses up its own.
    EXPECT_TRUE(eventFails());
    EXPECT_FALSE(heapFails());
    EXPECT_TRUE(heapFails()) << "the second call, as armed last";
    EXPECT_FALSE(heapFails()) << "fired once";
    faults.Arm(host::FaultPoint::HeapAlloc, 1);
    EXPECT_TRUE(heapFails()) << "armed again after it fired";
    faults.Arm(host::FaultPoint::HeapAlloc, 1);
    // Disarming an idle point must change nothing. If it lowered a shared tally of armed points,
    // the tally could reach zero with the heap fault still pending, and the heap call would then
    // skip the check.
    faults.Arm(host::FaultPoint::FileOpen, 0); // a point that was not armed disarmed
    faults.Arm(host::FaultPoint::EventCreate, 1);
    faults.Arm(host::FaultPoint::EventCreate, 0);
    EXPECT_FALSE(eventFails());
    EXPECT_TRUE(heapFails()) << "still armed after the others were disarmed";
    faults.Arm(host::FaultPoint::HeapAlloc, 1);
    // Clearing drops the pending heap fault without firing it, so the next allocation succeeds.
    faults.Clear();
    EXPECT_FALSE(heapFails()) << "cleared";
    faults.Arm(host::FaultPoint::HeapAlloc, 1);
    EXPECT_TRUE(heapFails()) << "armed after a clear";
}

TEST_F(Faults, StandingsShowTheCallsToGoAndEachFiring) {
    auto& faults = host::Faults::Instance();
    // The standings are indexed by the numeric value of the fault point.
    const auto at = static_cast<std::size_t>(host::FaultPoint::HeapAlloc);
    // Firings are compared with this starting value, so the test does not rely on the counter
    // being zero when it begins.
    const std::uint64_t firedBefore = faults.Standings()[at].fired;
    faults.Arm(host::FaultPoint::HeapAlloc, 2);
    EXPECT_EQ(faults.Standings()[at].callsToGo, 2u);
    void* block = HeapAlloc(GetProcessHeap(), 0, 8);
    ASSERT_NE(block, nullptr);
    HeapFree(GetProcessHeap(), 0, block);
    EXPECT_EQ(faults.Standings()[at].callsToGo, 1u);
    // A call that passes lowers the calls to go but is not counted as a firing.
    EXPECT_EQ(faults.Standings()[at].fired, firedBefore);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
    EXPECT_EQ(faults.Standings()[at].callsToGo, 0u);
    EXPECT_EQ(faults.Standings()[at].fired, firedBefore + 1);
    // Another service's standing is its own.
    EXPECT_EQ(faults.Standings()[static_cast<std::size_t>(host::FaultPoint::FileOpen)].callsToGo,
              0u);
    // Clearing resets the count of past firings too, not just what is armed.
    faults.Clear();
    EXPECT_EQ(faults.Standings()[at].fired, 0u);
}

TEST_F(Faults, NamesRoundTripAndUnknownNamesAreRefused) {
    // Walks the enumerators from 0 up to `kCount`, so a new point placed before `kCount` is
    // covered without touching the test.
    for (int i = 0; i < static_cast<int>(host::FaultPoint::kCount); ++i) {
        const auto point = static_cast<host::FaultPoint>(i);
        EXPECT_EQ(host::Faults::FromName(host::Faults::Name(point)), point);
    }
    // The start of a name is not enough: the heap point is traced as "heap_alloc", and "heap"
    // gives no point.
    EXPECT_FALSE(host::Faults::FromName("heap"));
    EXPECT_FALSE(host::Faults::FromName(""));
}

// Which of eight calls fail ('x') under a count armed with `armed`, after `added` more.
template <host::FaultRule kRule>
std::string FailedCalls(std::uint32_t armed, std::uint32_t added = 0) {
    // A fresh count for each run, so no rule's result depends on a previous one.
    host::FaultCount<kRule> count;
    count.Arm(armed);
    // `Add` is compiled and called for the NextCalls rule alone; under the other rules `added` is
    // ignored. For example, armed with 1 and 2 added gives three failures, "xxx.....".
    if constexpr (kRule == host::FaultRule::NextCalls) {
        count.Add(added);
    }
    std::string calls;
    for (int i = 0; i < 8; ++i) {
        calls += count.Fires() ? 'x' : '.';
    }
    return calls;
}

TEST(FaultRules, EachRuleFailsTheCallsItsArmingNames) {
    using host::FaultRule;
    // The failed strings are worked out while the table is built; the loop below just compares
    // them. Under UntilReset the number is a value to keep, not a count, so a nonzero one fails
    // all eight calls.
    const struct {
        const char* what;
        std::string failed;
        std::string expected;
    } cases[] = {
        {"the third call, once", FailedCalls<FaultRule::NthCallOnce>(3), "..x....."},
        {"the next call, once", FailedCalls<FaultRule::NthCallOnce>(1), "x......."},
        {"no call: 0 disarms", FailedCalls<FaultRule::NthCallOnce>(0), "........"},
        {"the next three calls", FailedCalls<FaultRule::NextCalls>(3), "xxx....."},
        {"the next call and two added", FailedCalls<FaultRule::NextCalls>(1, 2), "xxx....."},
        {"no call of the next: 0 disarms", FailedCalls<FaultRule::NextCalls>(0), "........"},
        {"every call until reset", FailedCalls<FaultRule::UntilReset>(0x80004005), "xxxxxxxx"},
        {"no call when reset", FailedCalls<FaultRule::UntilReset>(0), "........"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failed, c.expected) << c.what;
    }
    host::FaultCount<FaultRule::UntilReset> standing;
    standing.Arm(0x80004005);
    standing.Fires();
    EXPECT_EQ(standing.Armed(), 0x80004005u)
        << "a standing failure keeps the value it was armed with";
    host::FaultCount<FaultRule::NextCalls> next;
    // Armed with 2, one failing call leaves 1. Here `Armed` reads back a falling count, whereas
    // the UntilReset rule above gives back its value unchanged.
    next.Arm(2);
    next.Fires();
    EXPECT_EQ(next.Armed(), 1u) << "what a NAME_fails setting reads back: the calls still to fail";
}

} // namespace
