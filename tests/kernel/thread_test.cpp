// Threads, priorities and the simulated single-core scheduling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"

namespace {

// Stored as the last error just before a call that must fail, so the check afterwards shows that
// this call set the error and not an earlier one.
constexpr DWORD kSentinelError = 0xDEADBEEF;

class Threads : public test::SimulatedPlatform {};

// Hands the parameter back as the exit code, so one number checks both ways: 42 goes in as a
// pointer value and must come out of GetExitCodeThread. The cast goes through uintptr_t because a
// 64-bit pointer cannot be cast straight to a 32-bit DWORD.
DWORD ReturnArgument(LPVOID parameter) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

TEST_F(Threads, ThreadRunsWithItsArgumentAndItsEndWakesTheWait) {
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReturnArgument, reinterpret_cast<LPVOID>(42), 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE); // created running, but it has not had a turn yet
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // An ended thread stays signalled for every later wait.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST_F(Threads, PriorityIsOnThePhonesScaleAndRefusedOutsideIt) {
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    // -1 and 8 lie just outside the scale of 0 to 7.
    for (int bad : {-1, 8, 251}) {
        SetLastError(kSentinelError);
        EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), bad)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << bad;
    }
    // The refused calls must leave the earlier setting in place.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    SetLastError(kSentinelError);
    EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Shared by the test body and its workers without a lock: the turn passes only at a blocking call,
// and none happens during a push_back.
struct Journal {
    std::vector<std::string> entries;
    HANDLE go = nullptr;
};

struct Worker {
    Journal* journal;
    const char* name;
    int priority;
};

// The worker sets its own priority before it waits, so the priority already counts when the event
// makes all the workers runnable at once.
DWORD RecordWhenReleased(LPVOID parameter) {
    auto* worker = static_cast<Worker*>(parameter);
    SetThreadPriority(GetCurrentThread(), worker->priority);
    WaitForSingleObject(worker->journal->go, INFINITE);
    worker->journal->entries.push_back(worker->name);
    return 0;
}

TEST_F(Threads, MostUrgentRunnableThreadRunsFirstAndNobodyIsPreempted) {
    Journal journal;
    // Manual reset, so a single SetEvent releases all three workers; an auto-reset event would
    // release one and leave the others waiting forever.
    journal.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A lower number is more urgent. The workers are created as 5, 1, 3 but must record as 1, 3,
    // 5, so creation order cannot pass for priority order.
    Worker workers[] = {{&journal, "low", 5}, {&journal, "high", 1}, {&journal, "normal", 3}};
    HANDLE threads[3];
    for (int i = 0; i < 3; ++i) {
        threads[i] = CreateThread(nullptr, 0, RecordWhenReleased, &workers[i], 0, nullptr);
    }
    Sleep(1); // every worker gets to its wait
    SetEvent(journal.go);
    journal.entries.push_back("signaller"); // keeps the turn until it blocks
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"signaller", "high", "normal", "low"}));
    CloseHandle(journal.go);
}

struct Sleeper {
    std::vector<DWORD>* wakeTimes;
    DWORD milliseconds;
};

DWORD SleepAndNote(LPVOID parameter) {
    auto* sleeper = static_cast<Sleeper*>(parameter);
    Sleep(sleeper->milliseconds);
    sleeper->wakeTimes->push_back(GetTickCount());
    return 0;
}

TEST_F(Threads, SleepersWakeInDeadlineOrderAtExactTimes) {
    std::vector<DWORD> wakeTimes;
    // Created out of deadline order on purpose: 30, 10, 20 must wake as 10, 20, 30.
    Sleeper sleepers[] = {{&wakeTimes, 30}, {&wakeTimes, 10}, {&wakeTimes, 20}};
    HANDLE threads[3];
    for (int i = 0; i < 3; ++i) {
        threads[i] = CreateThread(nullptr, 0, SleepAndNote, &sleepers[i], 0, nullptr);
    }
    // The first handle is the longest sleeper, so the other two have noted their times at 10 and
    // 20 by the time this returns at 30, and the waits below add nothing to the clock.
    EXPECT_EQ(WaitForMultipleObjects(1, &threads[0], FALSE, INFINITE), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    EXPECT_EQ(wakeTimes, (std::vector<DWORD>{10, 20, 30}));
    EXPECT_EQ(GetTickCount(), 30u);
}

// The section guards the three numbers; maxInside above 1 would mean that two threads were in it
// together.
struct Counter {
    CRITICAL_SECTION lock;
    int inside = 0;
    int maxInside = 0;
    int total = 0;
};

DWORD CountUnderLock(LPVOID parameter) {
    auto* counter = static_cast<Counter*>(parameter);
    for (int i = 0; i < 5; ++i) {
        EnterCriticalSection(&counter->lock);
        EnterCriticalSection(&counter->lock); // the owner may enter again
        ++counter->inside;
        counter->maxInside = std::max(counter->maxInside, counter->inside);
        // Without this sleep no other thread would get a turn inside the section, and maxInside
        // would stay 1 even if the lock kept nobody out.
        Sleep(3); // hand the turn over while holding the section
        ++counter->total;
        --counter->inside;
        // Two enters need two leaves: the first only undoes the nested enter, and the second lets
        // another thread in.
        LeaveCriticalSection(&counter->lock);
        LeaveCriticalSection(&counter->lock);
    }
    return 0;
}

TEST_F(Threads, CriticalSectionKeepsOthersOutWhileItsOwnerSleeps) {
    Counter counter;
    InitializeCriticalSection(&counter.lock);
    HANDLE threads[3];
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 0, CountUnderLock, &counter, 0, nullptr);
    }
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    EXPECT_EQ(counter.maxInside, 1);
    EXPECT_EQ(counter.total, 15);
    EXPECT_EQ(GetTickCount(), 45u); // fifteen sleeps of 3 ms, one after the other
    DeleteCriticalSection(&counter.lock);
}

TEST_F(Threads, InterlockedOperationsReturnWhatThePhoneReturns) {
    // Increment and decrement return the new value, the exchanges the old one. The compare forms
    // take the new value before the comparand, so (1, 4) on 9 stores nothing and (1, 9) stores 1.
    LONG volatile value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 4), 9); // no match: unchanged
    // Swapping 0 for 0 changes nothing whether or not it matches, which makes it a plain read.
    EXPECT_EQ(InterlockedCompareExchange(&value, 0, 0), 9); // the program's read of a flag
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
    int first = 0;
    int second = 0;
    int third = 0;
    PVOID volatile pointer = &first;
    EXPECT_EQ(InterlockedExchangePointer(&pointer, &second), &first);
    EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &third, &first), &second); // no match
    EXPECT_EQ(pointer, &second);
    EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, nullptr, nullptr), &second); // a read
    EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &third, &second), &second);
    EXPECT_EQ(pointer, &third);
}

TEST_F(Threads, SleepZeroLetsAnEqualThreadRunAndKeepsTheClock) {
    std::vector<DWORD> wakeTimes;
    Sleeper sleeper{&wakeTimes, 0};
    HANDLE thread = CreateThread(nullptr, 0, SleepAndNote, &sleeper, 0, nullptr);
    // Two yields are needed because the thread sleeps too: the first lets it reach its own
    // Sleep(0), the second lets it note the time, still 0. The check comes before the wait on the
    // thread, so the yields alone must have let it run.
    Sleep(0);
    Sleep(0);
    EXPECT_EQ(wakeTimes, (std::vector<DWORD>{0}));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

} // namespace
