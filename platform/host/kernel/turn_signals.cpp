#include "platform/host/kernel/turn_signals.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace host {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t* Word(std::atomic<std::uint32_t>& word) {
    return reinterpret_cast<std::uint32_t*>(&word);
}

// Sleeps while `word` holds `expected`; returns at once when it does not, and may return early.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    (void)::syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word, int count) {
    (void)::syscall(SYS_futex, Word(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

} // namespace

void TurnSignal::Give() {
    if (state_.exchange(kGiven, std::memory_order_release) == kSleeping) {
        FutexWake(state_, 1);
    }
}

void TurnSignal::Take() {
    for (;;) {
        std::uint32_t seen = kGiven;
        if (state_.compare_exchange_strong(seen, kNone, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            return;
        }
        // Say that the taker sleeps; a turn given meanwhile is taken on the next round.
        if (seen == kNone &&
            !state_.compare_exchange_strong(seen, kSleeping, std::memory_order_relaxed,
                                            std::memory_order_relaxed)) {
            continue;
        }
        FutexWait(state_, kSleeping);
    }
}

void Doorbell::Ring() {
    rings_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) {
        FutexWake(rings_, INT_MAX);
    }
}

void Doorbell::WaitPast(std::uint32_t seen) {
    // Counted in before the last look at the bell: a ring after that look sees the sleeper and
    // wakes it; one before it is seen here.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (rings_.load(std::memory_order_seq_cst) == seen) {
        FutexWait(rings_, seen);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace host
