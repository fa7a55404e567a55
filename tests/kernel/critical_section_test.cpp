// Critical sections: exclusion, re-entry, the order in which waiters get the section on the
// simulated clock, real threads contending for it, and records that name no section.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/runtime.h"
#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"

namespace {

using host::ClockMode;
using host::IdlePolicy;
using host::Scheduler;

// These cases rely on simulated time: a Sleep in the test thread lets the others run up to the
// section, and the times in the expected records are exact.
class CriticalSections : public test::SimulatedPlatform {};

// Who took the section, and when, in ms from the start of the case.
struct Queue {
    // Guards the order list once the waiting threads have been started.
    CRITICAL_SECTION lock;
    // Taken when the queue is constructed, so a second queue in the same test counts from 0 again,
    // although the clock has moved on.
    DWORD start = GetTickCount();
    std::vector<std::string> order;
};

// Handed to a thread by address, so it and its queue must outlive that thread.
struct Waiter {
    Queue* queue;
    const char* name;
};

// Enters, notes the time, and keeps the section for 2 ms. The note is made inside, so it gives the
// time of getting the section and not of asking for it, and the next waiter comes 2 ms later.
DWORD TakeAndNote(LPVOID parameter) {
    auto* waiter = static_cast<Waiter*>(parameter);
    EnterCriticalSection(&waiter->queue->lock);
    waiter->queue->order.push_back(std::string(waiter->name) + "@" +
                                   std::to_string(GetTickCount() - waiter->queue->start));
    Sleep(2);
    LeaveCriticalSection(&waiter->queue->lock);
    return 0;
}

// The holder keeps the section across a sleep; the others queue up in the order they asked
// (equal priorities) or by priority, and each gets it when the one before leaves.
TEST_F(CriticalSections, WaitersGetTheSectionInTheSchedulersOrder) {
    struct Case {
        int priorities[3]; // of the waiters a, b, c, started in that order
        std::vector<std::string> expected;
    };
    // The holder leaves at 5 and each waiter stays 2 ms, which gives 5, 7 and 9. In the second
    // case c asks last but has the highest priority, so it goes first, and a and b keep their
    // order behind it.
    const Case cases[] = {
        {{THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL},
         {"holder@0", "a@5", "b@7", "c@9"}},
        {{THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_HIGHEST},
         {"holder@0", "c@5", "a@7", "b@9"}},
    };
    for (const Case& test : cases) {
        Queue queue;
        InitializeCriticalSection(&queue.lock);
        // Taken before any waiter exists, so none of them can get in ahead of the holder.
        EnterCriticalSection(&queue.lock);
        queue.order.push_back("holder@" + std::to_string(GetTickCount() - queue.start));
        Waiter waiters[] = {{&queue, "a"}, {&queue, "b"}, {&queue, "c"}};
        HANDLE threads[3];
        for (int i = 0; i < 3; ++i) {
            threads[i] = CreateThread(nullptr, 0, TakeAndNote, &waiters[i], 0, nullptr);
            ASSERT_NE(threads[i], nullptr);
            // It does not matter whether a raised thread runs at once: the section is held, so it
            // can do no more than join the queue.
            SetThreadPriority(threads[i], test.priorities[i]);
        }
        Sleep(5); // all three block on the section meanwhile
        LeaveCriticalSection(&queue.lock);
        for (HANDLE thread : threads) {
            // The threads use the queue and the waiters on this stack, so all must have ended
            // before the section is deleted and the next case begins.
            EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
            CloseHandle(thread);
        }
        EXPECT_EQ(queue.order, test.expected);
        DeleteCriticalSection(&queue.lock);
        Sleep(1);
    }
}

TEST_F(CriticalSections, TheOwnerEntersAgainAndOthersWaitUntilTheLastLeave) {
    Queue queue;
    InitializeCriticalSection(&queue.lock);
    EnterCriticalSection(&queue.lock);
    // Entering again does not block the owner, but each enter needs a leave of its own.
    EnterCriticalSection(&queue.lock);
    EnterCriticalSection(&queue.lock);
    Waiter waiter{&queue, "other"};
    HANDLE thread = CreateThread(nullptr, 0, TakeAndNote, &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Lets the other thread run and block, so that it is already waiting at every leave that
    // follows.
    Sleep(1);
    LeaveCriticalSection(&queue.lock);
    Sleep(1);
    LeaveCriticalSection(&queue.lock);
    Sleep(1);
    EXPECT_TRUE(queue.order.empty()) << "one enter is still open";
    LeaveCriticalSection(&queue.lock);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // Three sleeps of 1 ms come before the third leave, so the waiter gets in at 3, not at 1 or 2.
    EXPECT_EQ(queue.order, (std::vector<std::string>{"other@3"}));
    CloseHandle(thread);
    DeleteCriticalSection(&queue.lock);
}

TEST_F(CriticalSections, ACopiedRecordNamesTheSameSection) {
    Queue queue;
    InitializeCriticalSection(&queue.lock);
    // The test enters through the copy and leaves through the original, while the other thread
    // uses the original. It works only if both records lead to one section, wherever the record
    // itself is stored.
    CRITICAL_SECTION copy = queue.lock;
    EnterCriticalSection(&copy);
    Waiter waiter{&queue, "other"};
    HANDLE thread = CreateThread(nullptr, 0, TakeAndNote, &waiter, 0, nullptr);
    Sleep(4);
    EXPECT_TRUE(queue.order.empty());
    LeaveCriticalSection(&queue.lock);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // The section was held for the 4 ms of the sleep, so entering through the copy did keep the
    // other thread out.
    EXPECT_EQ(queue.order, (std::vector<std::string>{"other@4"}));
    CloseHandle(thread);
    DeleteCriticalSection(&queue.lock);
}

// Records that name no section stop the program with a message instead of corrupting memory.
class CriticalSectionFaults : public test::SimulatedPlatform {};

// Each death runs in a child of its own, which runs the test afresh up to it: the phone is the
// one SetUp started.
TEST_F(CriticalSectionFaults, RecordsThatNameNoSectionStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*misuse)();
        const char* message;
    };
    const Case cases[] = {
        {"never initialised",
         [] {
             CRITICAL_SECTION section{};
             EnterCriticalSection(&section);
         },
         "EnterCriticalSection on a critical section that is not initialised"},
        {"deleted",
         [] {
             CRITICAL_SECTION section;
             InitializeCriticalSection(&section);
             CRITICAL_SECTION copy = section;
             DeleteCriticalSection(&section);
             EnterCriticalSection(&copy);
         },
         "EnterCriticalSection on a critical section that is not initialised"},
        {"from before a reset",
         [] {
             Scheduler::Instance().EndCurrentThread(0);
             CRITICAL_SECTION section;
             InitializeCriticalSection(&section);
             host::ResetPlatform(ClockMode::Simulated, IdlePolicy::AdvanceClock);
             Scheduler::Instance().AdoptCurrentThread("test");
             EnterCriticalSection(&section);
         },
         "EnterCriticalSection on a critical section that is not initialised"},
        {"garbage in the record",
         [] {
             CRITICAL_SECTION section;
             InitializeCriticalSection(&section);
             section.reserved[0] ^= 0x5a5a;
             section.objectHandle += 4;
             LeaveCriticalSection(&section);
         },
         "LeaveCriticalSection on a critical section that is not initialised"},
        {"left by a thread that does not own it",
         [] {
             CRITICAL_SECTION section;
             InitializeCriticalSection(&section);
             LeaveCriticalSection(&section);
         },
         "LeaveCriticalSection by a thread that does not own it"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_DEATH(test.misuse(), test.message);
    }
}

// Real threads that contend all the time: never two inside, no enter lost. The thread sanitizer
// watches the fast paths here.
struct Contended {
    // Guards the total, which is a plain int on purpose: two threads inside at once could lose an
    // addition. The other two counters are interlocked, so they stay exact even if exclusion
    // fails.
    CRITICAL_SECTION lock;
    LONG volatile inside = 0;
    LONG volatile overlaps = 0;
    int total = 0;
};

constexpr int kRounds = 2000;

DWORD Contend(LPVOID parameter) {
    auto* shared = static_cast<Contended*>(parameter);
    for (int i = 0; i < kRounds; ++i) {
        EnterCriticalSection(&shared->lock);
        // Every third round enters twice, so re-entry and the inner leave are exercised under
        // contention too.
        if (i % 3 == 0) {
            EnterCriticalSection(&shared->lock);
        }
        // The call returns the new value: 1 means this thread is alone inside, 2 or more that
        // another is in there with it.
        if (InterlockedIncrement(&shared->inside) != 1) {
            InterlockedIncrement(&shared->overlaps);
        }
        ++shared->total;
        InterlockedDecrement(&shared->inside);
        if (i % 3 == 0) {
            LeaveCriticalSection(&shared->lock);
        }
        LeaveCriticalSection(&shared->lock);
        // Gives up the turn now and then, after the section has been left.
        if (i % 64 == 0) {
            Sleep(0);
        }
    }
    return 0;
}

class CriticalSectionRealTime : public test::SimulatedPlatform {
protected:
    CriticalSectionRealTime()
        : SimulatedPlatform({ClockMode::Real, IdlePolicy::ReturnToController, "main"}) {}
};

TEST_F(CriticalSectionRealTime, ContendingThreadsNeverOverlapAndLoseNoEnter) {
    Contended shared;
    InitializeCriticalSection(&shared.lock);
    HANDLE threads[4];
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 0, Contend, &shared, 0, nullptr);
        ASSERT_NE(thread, nullptr);
    }
    Contend(&shared);
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    EXPECT_EQ(shared.overlaps, 0);
    EXPECT_EQ(shared.total, 5 * kRounds);
    DeleteCriticalSection(&shared.lock);
}

// The section's first user enters without any atomic read-modify-write; a second thread must
// still never be inside with it. Like the audio ring: one thread enters often, another between,
// and what they guard is two plain counters that must always agree.
struct FastAndSlow {
    CRITICAL_SECTION lock;
    int written = 0; // both changed together, inside the section only
    int read = 0;
    int disagreements = 0;
};

constexpr int kFastRounds = 100000;
constexpr int kSlowRounds = 2000;

DWORD EnterNowAndThen(LPVOID parameter) {
    auto* shared = static_cast<FastAndSlow*>(parameter);
    for (int i = 0; i < kSlowRounds; ++i) {
        EnterCriticalSection(&shared->lock);
        if (shared->written != shared->read) {
            ++shared->disagreements;
        }
        ++shared->written;
        ++shared->read;
        LeaveCriticalSection(&shared->lock);
        Sleep(0); // lets the fast thread in again between two enters of this one
    }
    return 0;
}

TEST_F(CriticalSectionRealTime, TheFirstUsersFastEntersExcludeAnotherThread) {
    FastAndSlow shared;
    InitializeCriticalSection(&shared.lock);
    EnterCriticalSection(&shared.lock); // the first to enter: the fast way is this thread's
    LeaveCriticalSection(&shared.lock);
    HANDLE other = CreateThread(nullptr, 0, EnterNowAndThen, &shared, 0, nullptr);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < kFastRounds; ++i) {
        EnterCriticalSection(&shared.lock);
        if (shared.written != shared.read) {
            ++shared.disagreements;
        }
        ++shared.written;
        if (i % 50 == 0) {
            Sleep(0); // now and then inside with the counters apart, for the other to run into
        }
        ++shared.read;
        LeaveCriticalSection(&shared.lock);
    }
    EXPECT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
    CloseHandle(other);
    EnterCriticalSection(&shared.lock);
    EXPECT_EQ(shared.disagreements, 0);
    EXPECT_EQ(shared.written, kFastRounds + kSlowRounds);
    EXPECT_EQ(shared.read, kFastRounds + kSlowRounds);
    LeaveCriticalSection(&shared.lock);
    DeleteCriticalSection(&shared.lock);
}

} // namespace
