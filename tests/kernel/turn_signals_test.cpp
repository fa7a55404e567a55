// The scheduler's wake-ups on real threads: a turn handed back and forth is never lost, whether
// it comes before or after its taker sleeps, and a ring after a change of state wakes every
// waiter. A lost wake-up shows as a test that never ends.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/kernel/turn_signals.h"

namespace {

using host::Doorbell;
using host::TurnSignal;

TEST(TurnSignals, AGivenTurnIsKeptForTheNextTake) {
    TurnSignal turn;
    turn.Give();
    turn.Take(); // returns: the turn came first
    turn.Give();
    turn.Give(); // a second give before a take is still one turn
    turn.Take();
    std::thread giver([&] { turn.Give(); });
    turn.Take(); // before or after the giver, it returns once the turn is there
    giver.join();
}

TEST(TurnSignals, TwoThreadsTakingTurnsSeeEachOthersWorkInOrder) {
    constexpr int kRounds = 20000;
    TurnSignal first;
    TurnSignal second;
    std::vector<int> order; // written only by whoever holds the turn
    order.reserve(2 * kRounds);
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            second.Take();
            order.push_back(2 * i + 1);
            first.Give();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        order.push_back(2 * i);
        second.Give();
        first.Take();
    }
    other.join();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(2 * kRounds));
    for (int i = 0; i < 2 * kRounds; ++i) {
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(TurnSignals, ARingAfterTheLockIsLetGoWakesEveryWaiter) {
    constexpr int kWaiters = 4;
    constexpr int kSteps = 2000;
    std::mutex lock;
    Doorbell bell;
    int step = 0; // guarded by `lock`
    std::vector<std::thread> waiters;
    std::vector<int> seen(kWaiters, 0);
    for (int w = 0; w < kWaiters; ++w) {
        waiters.emplace_back([&, w] {
            std::unique_lock guard(lock);
            for (int wanted = 1; wanted <= kSteps; ++wanted) {
                bell.Wait(guard, [&] { return step >= wanted; });
                seen[static_cast<std::size_t>(w)] = step;
            }
        });
    }
    for (int i = 0; i < kSteps; ++i) {
        {
            std::lock_guard guard(lock);
            ++step;
        }
        bell.Ring();
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    for (int w = 0; w < kWaiters; ++w) {
        EXPECT_EQ(seen[static_cast<std::size_t>(w)], kSteps) << "waiter " << w;
    }
}

} // namespace
