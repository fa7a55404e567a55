// The hook-switch client under real concurrency: real-time mode, several platform threads. These
// are the tests the thread-sanitizer build is for; they run a fixed number of rounds, not a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "hook/hook_client.h"
#include "hook/hook_requests.h"
#include "platform/host/runtime.h"
#include "tests/hook/hook_test_support.h"

namespace {

using host::HookSwitchDriver;

class HookClientRealTimeTest : public test::SimulatedPlatform {
protected:
    HookClientRealTimeTest() : SimulatedPlatform({host::ClockMode::Real}) {}
    void SetUp() override {
        SimulatedPlatform::SetUp();
        driver_ = hooktest::InstalledHookSwitch();
        ASSERT_NE(driver_, nullptr);
    }
    void TearDown() override {
        HookClientResetForTest();
        SimulatedPlatform::TearDown();
    }

    // Joins every thread before returning, so whatever the threads point to on the caller's stack
    // must stay alive until this call ends. The check does not abort the loop: one failed wait
    // still lets the other threads be joined and closed.
    static void WaitAndClose(const std::vector<HANDLE>& threads) {
        for (HANDLE thread : threads) {
            EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
            CloseHandle(thread);
        }
    }

    HookSwitchDriver* driver_ = nullptr;
};

// ---- callback pairs ---------------------------------------------------------------------------

constexpr int kPairs = 4;

// Gives each pair a context of its own, so pair 2 has 0xA11CE002. A callback that receives another
// pair's value shows that function and context were read from different installations.
constexpr DWORD_PTR PairContext(int pair) {
    return 0xA11CE000 + static_cast<DWORD_PTR>(pair);
}

// What the callbacks saw; they run on drvMonitor.
struct Observed {
    // Atomic because Count raises it before taking the lock.
    std::atomic<int> mismatches{0};
    std::mutex lock;
    std::condition_variable changed;
    int rxCalls = 0; // guarded by lock
    int txCalls = 0; // guarded by lock

    // The counter comes in by reference and is touched only under the lock. The caller must not
    // read it on the way in.
    void Count(int& calls, bool matched) {
        if (!matched) {
            ++mismatches;
        }
        std::lock_guard guard(lock);
        ++calls;
        changed.notify_all();
    }
    // False when the monitor did not answer within a generous limit (a hang, not a timing).
    bool WaitFor(const int& calls, int atLeast) {
        // The predicate reads the counter under the lock, so an increment made before the wait
        // begins is not missed. On a timeout wait_for returns the predicate's last value.
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return calls >= atLeast; });
    }
};
// The callbacks' context argument is taken up by the pair check, so they reach the test's record
// through this pointer. It must be set before any of them is installed.
Observed* g_observed = nullptr;

// The template argument fixes the expected context in the function itself: PairRx<2> called with
// 0xA11CE001 counts as a mismatch.
template <int Pair>
int PairRx(DWORD_PTR context, BYTE) {
    g_observed->Count(g_observed->rxCalls, context == PairContext(Pair));
    return 0;
}

template <int Pair>
int PairTx(DWORD_PTR context, BYTE, DWORD) {
    g_observed->Count(g_observed->txCalls, context == PairContext(Pair));
    return 0;
}

// Index i must hold the callbacks built for PairContext(i). A reordered entry would report
// mismatches that the client did not cause.
const JABRA_HAL_RX_CALLBACK kRxCallbacks[kPairs] = {PairRx<0>, PairRx<1>, PairRx<2>, PairRx<3>};
const JABRA_HAL_TX_CALLBACK kTxCallbacks[kPairs] = {PairTx<0>, PairTx<1>, PairTx<2>, PairTx<3>};

std::atomic<bool> g_stopSwapping{false};

// A platform thread that keeps replacing both pairs until told to stop.
DWORD SwapCallbacks(LPVOID parameter) {
    // The parameter is the first pair to install, which staggers the threads: the one started with
    // 2 installs pairs 2, 3, 0, 1 and so on.
    int round = static_cast<int>(reinterpret_cast<std::uintptr_t>(parameter));
    while (!g_stopSwapping.load()) {
        const int pair = round++ % kPairs;
        // The two sides are set by separate calls, so another swapper can come in between and
        // leave them on different pairs. That is allowed, because each callback checks only its
        // own context.
        g_hookOps.SetCallback(&g_hookOps, JABRA_HAL_CALLBACK_RX,
                              reinterpret_cast<JABRA_HAL_CALLBACK>(kRxCallbacks[pair]),
                              PairContext(pair));
        g_hookOps.SetCallback(&g_hookOps, JABRA_HAL_CALLBACK_TX,
                              reinterpret_cast<JABRA_HAL_CALLBACK>(kTxCallbacks[pair]),
                              PairContext(pair));
    }
    return 0;
}

// Keeps notifications flowing while three threads replace the callbacks, then requires that none
// was lost, repeated or given a foreign context.
TEST_F(HookClientRealTimeTest, CallbacksSwappedWhileTheHeadsetTalksKeepTheirOwnContexts) {
    constexpr int kSwappers = 3;
    constexpr int kRounds = 500;
    Observed observed;
    g_observed = &observed;
    g_stopSwapping = false;

    JABRA_HAL_OPS* ops = drvEhookJabraHalInit();
    ASSERT_EQ(ops, &g_hookOps);
    // Pair 0 goes in before any swapper or notification exists, so even the first round reaches a
    // counting callback and not the default one.
    ASSERT_EQ(ops->SetCallback(ops, JABRA_HAL_CALLBACK_RX,
                               reinterpret_cast<JABRA_HAL_CALLBACK>(kRxCallbacks[0]),
                               PairContext(0)),
              1);
    ASSERT_EQ(ops->SetCallback(ops, JABRA_HAL_CALLBACK_TX,
                               reinterpret_cast<JABRA_HAL_CALLBACK>(kTxCallbacks[0]),
                               PairContext(0)),
              1);
    std::vector<HANDLE> swappers;
    for (int i = 0; i < kSwappers; ++i) {
        HANDLE thread =
            CreateThread(nullptr, 0, SwapCallbacks,
                         reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(i)), 0, nullptr);
        // Records the failure and goes on instead of returning: the swappers already running must
        // still be stopped and joined.
        if (thread == nullptr) {
            ADD_FAILURE() << "no swapper thread";
            break;
        }
        swappers.push_back(thread);
    }
    // Each notification is answered before the next, so none is merged with another and every
    // round reaches a callback while the swappers run.
    bool answered = true;
    for (int round = 1; round <= kRounds && answered; ++round) {
        driver_->HeadsetSendsCode(HOOK_CODE_BRACKET);
        answered = observed.WaitFor(observed.rxCalls, round);
        driver_->HeadsetCompletesTransmission(static_cast<std::uint32_t>(round), 0x3B);
        // After a missed receive answer the second wait is skipped, so a hung monitor costs one 30
        // second limit and not two.
        answered = answered && observed.WaitFor(observed.txCalls, round);
    }
    // The flag must be set before the join, since the swappers have no other way out of their
    // loop.
    g_stopSwapping = true;
    WaitAndClose(swappers);

    EXPECT_TRUE(answered) << "the monitor stopped answering";
    EXPECT_EQ(observed.mismatches.load(), 0);
    std::lock_guard guard(observed.lock);
    EXPECT_EQ(observed.rxCalls, kRounds);
    EXPECT_EQ(observed.txCalls, kRounds);
    // The monitor is ended by the fixture after this, with the default callbacks in place.
    g_observed = nullptr;
}

// ---- initialisation from several threads ------------------------------------------------------

HANDLE g_startInitialising = nullptr;

DWORD InitialiseOnSignal(LPVOID result) {
    // Holds every thread at the same point, so that the initialisations start as close together as
    // possible.
    WaitForSingleObject(g_startInitialising, INFINITE);
    *static_cast<JABRA_HAL_OPS**>(result) = drvEhookJabraHalInit();
    return 0;
}

TEST_F(HookClientRealTimeTest, ConcurrentInitialisationsOpenTheDeviceOnceAndShareTheTable) {
    constexpr int kThreads = 4;
    // Manual reset, initially unsignalled: one SetEvent releases all four threads. An auto-reset
    // event would let one through and leave the join waiting.
    g_startInitialising = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_startInitialising, nullptr);
    JABRA_HAL_OPS* results[kThreads] = {};
    std::vector<HANDLE> threads;
    // Iterates by reference so that each thread gets the address of its own array slot. The slots
    // need no lock, as they are read only after the join.
    for (JABRA_HAL_OPS*& result : results) {
        HANDLE thread = CreateThread(nullptr, 0, InitialiseOnSignal, &result, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        threads.push_back(thread);
    }
    SetEvent(g_startInitialising);
    WaitAndClose(threads);
    CloseHandle(g_startInitialising);

    for (JABRA_HAL_OPS* result : results) {
        EXPECT_EQ(result, &g_hookOps);
    }
    EXPECT_EQ(driver_->Opens(), 1u);
    // The two prefixes select opens and registrations only, so a second open or a repeated
    // registration would raise the count above 2.
    EXPECT_EQ(hooktest::TraceBodies({"open \"EHK1:\"", "ioctl \"EHK1:\" 0x220940"}).size(), 2u)
        << "one open, one registration";
}

} // namespace
