// The controller's view of simulated time (script player, scenario tests), alarms, and the
// same services in real time.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/host/kernel/event.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/runtime.h"
#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"

namespace {

using host::ClockMode;
using host::IdlePolicy;
using host::Scheduler;

// Filled by the thread and read by the controller, which looks only after RunUntilIdle or
// AdvanceBy has returned.
struct Ticks {
    HANDLE event;
    std::vector<DWORD> seen;
    int wanted;
};

// Notes the time of each wake-up and returns after the wanted number, so the thread's end shows
// that no signal was missed.
DWORD NoteEachSignal(LPVOID parameter) {
    auto* ticks = static_cast<Ticks*>(parameter);
    while (static_cast<int>(ticks->seen.size()) < ticks->wanted) {
        WaitForSingleObject(ticks->event, INFINITE);
        ticks->seen.push_back(GetTickCount());
    }
    return 0;
}

// Idle threads hand control back here instead of moving the clock. The test body adopts no thread:
// it stands outside the scheduler and decides when time passes.
class Controller : public test::SimulatedPlatform {
protected:
    Controller()
        : SimulatedPlatform({ClockMode::Simulated, IdlePolicy::ReturnToController, nullptr}) {}
};

TEST_F(Controller, AlarmsActLikeInterruptsAndTheClockMovesOnlyWhenAsked) {
    auto& scheduler = Scheduler::Instance();
    auto event = std::make_shared<host::EventObject>(false, false);
    Ticks ticks{host::InsertObject(event), {}, 3};
    auto thread = scheduler.StartThread("ticks", [&] { return NoteEachSignal(&ticks); });
    // A device that interrupts every 33 ms.
    std::function<void(std::uint64_t)> arm = [&](std::uint64_t when) {
        // The next alarm is reckoned from the due time and not from the current time, so the
        // period cannot drift: 33, 66, 99. The callback refers to arm and event on the test's
        // stack.
        scheduler.Alarms().Schedule(when, [&, when] {
            event->Set();
            arm(when + 33);
        });
    };
    arm(33);
    // Lets the thread run up to its first wait, so it is already listening when the first alarm
    // fires.
    scheduler.RunUntilIdle();
    EXPECT_EQ(scheduler.Now(), 0u) << "idle does not move the clock";
    EXPECT_TRUE(ticks.seen.empty());
    scheduler.AdvanceBy(70);
    EXPECT_EQ(scheduler.Now(), 70u);
    EXPECT_EQ(ticks.seen, (std::vector<DWORD>{33, 66}));
    // 70 + 29 = 99, exactly the third due time: an alarm due at the target itself still fires.
    scheduler.AdvanceBy(29);
    EXPECT_EQ(ticks.seen, (std::vector<DWORD>{33, 66, 99}));
    EXPECT_TRUE(scheduler.HasEnded(*thread));
    // The alarm for 132 is still pending and refers to locals of this test, so it must go before
    // they do.
    scheduler.Alarms().CancelAll();
}

// The threads move the clock themselves while the controller waits; what they make due at the
// target itself, after its deadline fired, still happens within the same wait, and the turns
// follow the deadlines in order.
TEST_F(Controller, WhatFallsDueAtTheTargetItselfHappensWithinTheWait) {
    auto& scheduler = Scheduler::Instance();
    auto tick = std::make_shared<host::EventObject>(false, false);
    auto echo = std::make_shared<host::EventObject>(false, false);
    HANDLE tickHandle = host::InsertObject(tick);
    HANDLE echoHandle = host::InsertObject(echo);
    // Both threads append without a lock, which works only because simulated threads do not run at
    // the same time.
    std::vector<std::pair<char, DWORD>> journal;
    auto listener = scheduler.StartThread("listener", [&] {
        for (int i = 0; i < 2; ++i) {
            WaitForSingleObject(tickHandle, INFINITE);
            journal.emplace_back('t', GetTickCount());
            // A device answering at once: due now, at the moment of the tick.
            scheduler.Alarms().Schedule(scheduler.Now(), [&] { echo->Set(); });
            WaitForSingleObject(echoHandle, INFINITE);
            journal.emplace_back('e', GetTickCount());
        }
        return 0u;
    });
    auto sleeper = scheduler.StartThread("sleeper", [&] {
        Sleep(30);
        journal.emplace_back('s', GetTickCount());
        return 0u;
    });
    scheduler.Alarms().Schedule(20, [&] { tick->Set(); });
    scheduler.Alarms().Schedule(50, [&] { tick->Set(); });
    // At 50 the tick wakes the listener, which then schedules another alarm for 50. A wait that
    // returned as soon as the clock reached its target would lose the last 'e' and leave the
    // listener blocked.
    scheduler.AdvanceBy(50);
    EXPECT_EQ(scheduler.Now(), 50u);
    EXPECT_EQ(journal, (std::vector<std::pair<char, DWORD>>{
                           {'t', 20}, {'e', 20}, {'s', 30}, {'t', 50}, {'e', 50}}));
    EXPECT_TRUE(scheduler.HasEnded(*listener));
    EXPECT_TRUE(scheduler.HasEnded(*sleeper));
    CloseHandle(tickHandle);
    CloseHandle(echoHandle);
}

TEST_F(Controller, ThreadSleepingPastTheTargetStaysAsleep) {
    auto& scheduler = Scheduler::Instance();
    std::atomic<DWORD> wokeAt{0};
    auto thread = scheduler.StartThread("sleeper", [&] {
        Sleep(500);
        wokeAt = GetTickCount();
        return 0u;
    });
    // The thread first runs at time 0, before the clock moves, so its sleep ends at 500 and 499
    // falls one short.
    scheduler.AdvanceBy(499);
    EXPECT_FALSE(scheduler.HasEnded(*thread));
    scheduler.AdvanceBy(1);
    EXPECT_TRUE(scheduler.HasEnded(*thread));
    EXPECT_EQ(wokeAt.load(), 500u);
}

TEST_F(Controller, RunUntilEndedStopsWhenNothingMoreCanHappen) {
    auto& scheduler = Scheduler::Instance();
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto waiter = scheduler.StartThread("waiter", [&] {
        WaitForSingleObject(never, INFINITE);
        return 0u;
    });
    auto sleeper = scheduler.StartThread("sleeper", [] {
        Sleep(1000);
        return 0u;
    });
    // Moves the clock itself, to the sleeper's deadline at 1000; the blocked waiter does not hold
    // it up.
    scheduler.RunUntilEnded(*sleeper);
    EXPECT_TRUE(scheduler.HasEnded(*sleeper));
    EXPECT_EQ(scheduler.Now(), 1000u);
    scheduler.RunUntilEnded(*waiter); // blocked for ever: returns instead of hanging
    EXPECT_FALSE(scheduler.HasEnded(*waiter));
    SetEvent(never); // the controller may signal, like a device
    // The wake-up needs no time to pass, so running until idle is enough.
    scheduler.RunUntilIdle();
    EXPECT_TRUE(scheduler.HasEnded(*waiter));
    CloseHandle(never);
}

// In real time the threads run at once; these checks are what the thread sanitizer watches.
class RealTime : public test::SimulatedPlatform {
protected:
    // No thread is adopted here, so each test adopts itself as "main" before it waits on anything
    // and ends that thread as its last step.
    RealTime() : SimulatedPlatform({ClockMode::Real, IdlePolicy::ReturnToController, nullptr}) {}
};

// The lock guards shared, while stop is touched only through interlocked calls. The record lives
// on the test's stack, so the thread must have ended before the test returns.
struct PingPong {
    HANDLE ping;
    HANDLE pong;
    CRITICAL_SECTION lock;
    LONG volatile stop = 0;
    int shared = 0;
};

DWORD Ponger(LPVOID parameter) {
    auto* game = static_cast<PingPong*>(parameter);
    for (;;) {
        WaitForSingleObject(game->ping, INFINITE);
        // Exchanging 0 for 0 changes nothing; it is an atomic read of stop.
        if (InterlockedCompareExchange(&game->stop, 0, 0) != 0) {
            return 0;
        }
        EnterCriticalSection(&game->lock);
        ++game->shared;
        LeaveCriticalSection(&game->lock);
        SetEvent(game->pong);
    }
}

TEST_F(RealTime, EventsThreadsAndSectionsWorkAcrossRealThreads) {
    auto main = Scheduler::Instance().AdoptCurrentThread("main");
    PingPong game;
    game.ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    game.pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    InitializeCriticalSection(&game.lock);
    HANDLE thread = CreateThread(nullptr, 0, Ponger, &game, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    for (int i = 0; i < 200; ++i) {
        // Strict turns, one pong for each ping, so after round i the count is exactly i + 1.
        SetEvent(game.ping);
        ASSERT_EQ(WaitForSingleObject(game.pong, INFINITE), WAIT_OBJECT_0);
        EnterCriticalSection(&game.lock);
        EXPECT_EQ(game.shared, i + 1);
        LeaveCriticalSection(&game.lock);
    }
    // The flag must be set before the last ping. The other way round, the thread could read 0,
    // answer once more and block for good, and the wait for its end would hang.
    InterlockedExchange(&game.stop, 1);
    SetEvent(game.ping);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // The stopping ping is not answered, so no pong may be left over.
    EXPECT_EQ(WaitForSingleObject(game.pong, 1), WAIT_TIMEOUT);
    CloseHandle(thread);
    CloseHandle(game.ping);
    CloseHandle(game.pong);
    DeleteCriticalSection(&game.lock);
    Scheduler::Instance().EndCurrentThread(0);
}

TEST_F(RealTime, AlarmThreadFiresAtItsTime) {
    auto& scheduler = Scheduler::Instance();
    auto main = scheduler.AdoptCurrentThread("main");
    auto event = std::make_shared<host::EventObject>(false, false);
    HANDLE handle = host::InsertObject(event);
    const std::uint64_t start = scheduler.Now();
    // The callback holds its own reference to the event, so the object lives for as long as the
    // alarm may need it.
    scheduler.Alarms().Schedule(start + 5, [event] { event->Set(); });
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
    // Only a lower bound can be checked: in real time the thread may wake later than the alarm was
    // due.
    EXPECT_GE(scheduler.Now(), start + 5);
    CloseHandle(handle);
    scheduler.EndCurrentThread(0);
}

} // namespace
