// Events and waits: results and last-errors as the phone's kernel gives them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"

namespace {

// Stored before a call that should fail, so that the error read afterwards must have been set by
// that call and is not left over from an earlier one.
constexpr DWORD kSentinelError = 0xDEADBEEF;

class EventWait : public test::SimulatedPlatform {};

TEST_F(EventWait, AutoResetEventWakesOneWaitAndResets) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // A time-out of 0 polls: it reports the state at once and does not block.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    ASSERT_TRUE(SetEvent(event)); // two signals still leave only one to consume
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(EventWait, ManualResetEventStaysSignalledUntilReset) {
    // Created as manual-reset and already signalled, so both waits succeed without a SetEvent and
    // neither uses up the signal.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST_F(EventWait, TimeOutComesExactlyOnTheSimulatedClock) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const DWORD start = GetTickCount();
    // Nobody signals the event and no other thread is started, so the clock can go straight to the
    // end of the wait.
    EXPECT_EQ(WaitForSingleObject(event, 250), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount() - start, 250u);
    CloseHandle(event);
}

// The parameter is the event handle itself, not a pointer to one.
DWORD SignalAfterSleep(LPVOID parameter) {
    Sleep(40);
    SetEvent(static_cast<HANDLE>(parameter));
    return 7;
}

TEST_F(EventWait, InfiniteWaitEndsWhenAnotherThreadSignals) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, SignalAfterSleep, event, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    // Compared with 40 directly, without a start time, so this relies on the clock standing at 0
    // when the test begins.
    EXPECT_EQ(GetTickCount(), 40u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(event);
}

TEST_F(EventWait, BadHandlesFailWithInvalidHandle) {
    // The value is kept after the close to serve as a stale handle. No other object is created
    // meanwhile that could be given the same value.
    HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // The last case has a bit set above the low 32. Cut to 32 bits it would become 0x100, so the
    // lookup has to refuse it by its full width.
    const struct {
        const char* what;
        HANDLE handle;
    } cases[] = {
        {"null", nullptr},
        {"invalid handle value", INVALID_HANDLE_VALUE},
        {"closed", closed},
        {"never issued", reinterpret_cast<HANDLE>(std::uintptr_t{0x7FFF0})},
        {"above 32 bits", reinterpret_cast<HANDLE>(std::uintptr_t{0x100000100ull})},
    };
    for (const auto& c : cases) {
        SetLastError(kSentinelError);
        EXPECT_EQ(WaitForSingleObject(c.handle, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.what;
        // Stored again, because the failed wait has just left the same error that SetEvent is
        // expected to give.
        SetLastError(kSentinelError);
        EXPECT_FALSE(SetEvent(c.handle)) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.what;
    }
    SetLastError(kSentinelError);
    // A second close of the same handle must fail as well.
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(EventWait, WaitAnyGivesLowestSignalledIndexAndResetsOnlyThatOne) {
    HANDLE events[3];
    for (HANDLE& event : events) {
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    SetEvent(events[2]);
    SetEvent(events[1]);
    // Index 2 was signalled first, but the lowest signalled index wins. The signal on 2 is left
    // alone and satisfies the next call, after which nothing remains and the poll times out.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, INFINITE), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE event : events) {
        CloseHandle(event);
    }
}

struct TwoEvents {
    HANDLE first;
    HANDLE second;
};

DWORD SignalBothTogether(LPVOID parameter) {
    auto* events = static_cast<TwoEvents*>(parameter);
    // Gives the test thread time to block in its wait. The two signals then follow with no wait
    // between them, so both are there when the waiter runs.
    Sleep(5);
    SetEvent(events->second);
    SetEvent(events->first);
    return 0;
}

TEST_F(EventWait, BlockedWaitAnySeesEverySignalMadeBeforeItRuns) {
    TwoEvents events{CreateEventW(nullptr, FALSE, FALSE, nullptr),
                     CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    HANDLE handles[] = {events.first, events.second};
    HANDLE thread = CreateThread(nullptr, 0, SignalBothTogether, &events, 0, nullptr);
    // The signaller sets the higher index first, yet the woken waiter takes the lowest.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, INFINITE), WAIT_OBJECT_0);
    // The first wait used up its own event alone, so the other signal is still there to be taken.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(events.first);
    CloseHandle(events.second);
}

TEST_F(EventWait, WaitAnyRefusesBadParameters) {
    // Starts signalled, so a refused call that went ahead with the wait would succeed and use up
    // the signal, and the last check would show it.
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    // One handle repeated is enough, since the oversized case must be refused for its count. The
    // array really has that many entries, so the count does not run past its end.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
    const struct {
        const char* what;
        DWORD count;
        const HANDLE* handles;
        // In the last case the count and the array are valid, so waiting for all is the one reason
        // to refuse it.
        BOOL waitAll;
    } cases[] = {
        {"no objects", 0, many.data(), FALSE},
        {"more than the maximum", MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE},
        {"no array", 1, nullptr, FALSE},
        {"wait for all", 1, many.data(), TRUE},
    };
    for (const auto& c : cases) {
        SetLastError(kSentinelError);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
    // None of the refused calls consumed the signal.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST_F(EventWait, NamedEventsAreNotOffered) {
    SetLastError(kSentinelError);
    // The arguments match the other auto-reset events here except for the name, so the name alone
    // causes the failure. The result is null, which leaves no handle to close.
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, L"shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

} // namespace
