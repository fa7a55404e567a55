// How the scheduler wakes whom it hands the turn to, without a lock held across the wake-up: a
// futex word each. A hand-over from one thread to another then costs the giver one wake and the
// taker one wait, where a condition variable's waiter would first have to take the kernel lock
// back from whoever still holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace host {

// One platform thread's turn in simulated time. Only that thread takes it; anyone may give it.
// A turn given before the thread sleeps is kept for its next Take.
class TurnSignal {
public:
    void Give();
    // Sleeps until a turn is there, then takes it.
    void Take();

private:
    static constexpr std::uint32_t kNone = 0;
    static constexpr std::uint32_t kGiven = 1;
    static constexpr std::uint32_t kSleeping = 2; // none, and the taker sleeps (or is about to)
    std::atomic<std::uint32_t> state_{kNone};
};

// Wakes every thread waiting for a change of state that is guarded by a lock (the controller's
// waits for the platform threads): like a condition variable, but Ring may come after the lock
// is let go and wakes nobody when nobody waits.
class Doorbell {
public:
    // After a change of the guarded state.
    void Ring();
    // How many rings so far: read under the lock before looking at the state.
    std::uint32_t Rings() const { return rings_.load(std::memory_order_acquire); }
    // Sleeps until the bell has rung since `seen` was read (at once if it has).
    void WaitPast(std::uint32_t seen);
    // Under `lock`: waits until `ready()`, letting go of the lock while asleep.
    template <class Ready>
    void Wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        for (;;) {
            const std::uint32_t seen = Rings();
            if (ready()) {
                return;
            }
            lock.unlock();
            WaitPast(seen);
            lock.lock();
        }
    }

private:
    std::atomic<std::uint32_t> rings_{0};
    std::atomic<std::uint32_t> sleepers_{0};
};

} // namespace host
