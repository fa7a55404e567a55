// The one clock and the scheduler behind every blocking platform call.
//
// Real time: platform threads are ordinary concurrent threads and time-outs are real.
// Simulated time: platform threads take turns like on the phone's single core. One runs at a
// time (it holds the turn); it keeps the turn until it blocks in a platform call, then the most
// urgent runnable thread takes over (priority 0..7, ties first come first served). The clock
// stands still while any thread can run. When none can, the clock jumps to the next deadline
// while the controller (a test or the script player, which is not a platform thread) lets time
// pass (AdvanceBy) or when there is no controller; otherwise the controller gets control. The
// thread that blocked last moves the clock itself, so that the turn goes straight to whoever the
// deadline wakes, often that same thread, without a round through the controller.
//
// Every kernel object's state is guarded by the one kernel lock held by the scheduler.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/alarm_clock.h"
#include "platform/host/kernel/handle_table.h"
#include "platform/host/kernel/turn_signals.h"

namespace host {

enum class ClockMode { Real, Simulated };

// What happens in simulated time when every platform thread is blocked.
enum class IdlePolicy {
    AdvanceClock,      // jump to the next deadline; no deadline at all is a fatal deadlock
    ReturnToController // hand control to the controller, which advances the clock itself
};

class ThreadObject;

// A kernel object that threads can wait for. Its state is guarded by the kernel lock.
class Waitable : public KernelObject {
public:
    // Whether `thread` could take the object now.
    virtual bool IsReadyFor(const ThreadObject& thread) const = 0;
    // Takes the object after IsReadyFor said yes: an automatic-reset event resets, a critical
    // section becomes owned.
    virtual void Acquire(ThreadObject& thread) = 0;

private:
    friend class Scheduler;
    std::vector<ThreadObject*> waiters_;
};

enum class ThreadState { Runnable, Running, Blocked, Ended };

// The phone's normal thread priority on its 0..7 scale.
inline constexpr int kNormalPriority = 3;

class ThreadObject final : public Waitable {
public:
    ThreadObject(std::uint32_t id, std::string name, int priority)
        : id_(id), name_(std::move(name)), priority_(priority) {}

    Kind GetKind() const override { return Kind::Thread; }
    bool IsReadyFor(const ThreadObject&) const override { return state_ == ThreadState::Ended; }
    void Acquire(ThreadObject&) override {}

    std::uint32_t Id() const { return id_; }
    const std::string& Name() const { return name_; }
    // Guarded by the kernel lock.
    int Priority() const { return priority_; }
    ThreadState State() const { return state_; }
    std::uint32_t ExitCode() const { return exitCode_; }

private:
    friend class Scheduler;
    const std::uint32_t id_;
    const std::string name_;
    int priority_;
    ThreadState state_ = ThreadState::Runnable;
    std::uint32_t exitCode_ = 0;
    std::uint64_t readySequence_ = 0; // first come first served among equal priorities
    std::optional<std::uint64_t> deadline_;
    bool woken_ = false;             // real time: something it waits for changed
    std::condition_variable wakeup_; // real time
    TurnSignal turn_;                // simulated time: it was given the turn
    int osThreadId_ = 0;             // Linux thread id, for its host priority
    // The OS thread StartThread made for it (none for an adopted thread), joined once the
    // thread has ended; and whether that thread is unwinding to its start at the process's end.
    std::thread host_;
    bool leaving_ = false;
};

class Scheduler {
public:
    // Inline, with Current(): critical sections' fast paths ask both on every enter and leave.
    static Scheduler& Instance() {
        static Scheduler* const instance = new Scheduler();
        return *instance;
    }

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Starts afresh: clock at 0, no objects, no handles. Every platform thread of the previous
    // run must have ended; one still alive is a fatal error (its state would leak into the next
    // run). Not a platform call; the caller must not be a platform thread.
    void Reset(ClockMode mode, IdlePolicy policy);
    ClockMode Mode() const { return mode_; }
    // Counts the resets: objects made in an earlier run are stale. Lock-free.
    static std::uint64_t Run() { return run_.load(std::memory_order_acquire); }

    // ---- the clock --------------------------------------------------------------------------
    // Milliseconds since Reset. Lock-free, so tracers and drivers may read it anywhere.
    std::uint64_t Now() const;
    AlarmClock& Alarms() { return *alarms_; }

    // ---- platform threads -------------------------------------------------------------------
    // Makes the calling OS thread a platform thread (running, priority normal). Used by tests
    // and for the program's main thread.
    std::shared_ptr<ThreadObject> AdoptCurrentThread(std::string name);
    // Ends the adopted calling thread as if its start routine had returned `exitCode`.
    void EndCurrentThread(std::uint32_t exitCode);
    // Creates a platform thread running `body`; it is runnable at once.
    std::shared_ptr<ThreadObject> StartThread(std::string name,
                                              std::function<std::uint32_t()> body);
    // The platform thread the caller is, or null for other threads (the controller, alarms).
    static ThreadObject* Current() { return current_; }
    void SetPriority(ThreadObject& thread, int priority);

    // ---- blocking ---------------------------------------------------------------------------
    static constexpr int kTimedOut = -1;
    // Waits until one of `objects` is ready for the calling thread and takes the lowest ready
    // one (its index is returned), or until `timeoutMs` has passed (kTimedOut). INFINITE-like
    // waits pass std::nullopt. The caller must be a platform thread.
    int WaitAny(std::span<Waitable* const> objects, std::optional<std::uint32_t> timeoutMs);
    // Gives other runnable threads a turn (Sleep(0)).
    void Yield();
    // Under the kernel lock: `object` changed, so its waiters must look again.
    void WakeWaiters(Waitable& object);
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(lock_); }
    std::mutex& KernelLock() { return lock_; }

    // ---- the controller (simulator, scenario tests) -----------------------------------------
    // Lets platform threads run until every one is blocked. In real time it waits until they
    // all are blocked in platform calls.
    void RunUntilIdle();
    // Advances the clock by `ms`, running threads and alarms at every deadline on the way.
    void AdvanceBy(std::uint64_t ms);
    // Number of platform threads not yet ended.
    std::size_t LiveThreads();
    bool HasEnded(const ThreadObject& thread);
    // Waits (as the controller) until `thread` has ended, letting threads run meanwhile; in
    // simulated time it also stops when every thread is blocked and nothing is due.
    void RunUntilEnded(const ThreadObject& thread);

    HandleTable& Handles() { return handles_; }

    // ---- the process's end ------------------------------------------------------------------
    // Ends the threads the platform started, so that the process can end with none of them
    // running: the real-time alarms' thread, and every platform thread StartThread made, where
    // it waits for its turn or in a platform call. Such a thread runs nothing more of the
    // program: its stack unwinds to its start (running the destructors on the way), it counts
    // as ended, and its OS thread is joined. The calling thread and adopted threads are left as
    // they are. A thread that comes to no platform call within `patience` (on the real clock,
    // busy outside them) is left running. Nothing is traced and no waiter is woken: the run is
    // over, and only a reset makes the platform usable again.
    void EndThreads(std::chrono::milliseconds patience);
    // On a platform thread StartThread made: hands `end`, the process's end, to the controller,
    // which runs it at its next wait in the scheduler (RunUntilIdle, AdvanceBy, RunUntilEnded),
    // and the calling thread leaves as EndThreads would make it (this call does not return).
    // So the process ends on its main thread, the last one left. False, with nothing handed,
    // when the caller is no such thread or the controller does not come to a wait within
    // `patience` (it is busy elsewhere): the caller then ends the process itself.
    bool HandEndToController(std::function<void()> end, std::chrono::milliseconds patience);

private:
    Scheduler();
    ~Scheduler() = delete; // lives as long as the process, like the phone's kernel

    // Whom PassTurn gave the turn to. They are woken once the kernel lock is let go, and the
    // giver does not take the lock again before it sleeps: woken under it, or while the giver
    // takes it back, a thread kept on the same processor would take over at once only to find
    // the lock held and hand back, three switches for one.
    struct Handover {
        std::shared_ptr<KernelObject> next; // the thread's record, alive until it is woken
        bool controller = false;
    };

    void BlockCurrent(std::unique_lock<std::mutex>& lock, ThreadObject& me);
    // Under the kernel lock, once EndThreads has asked: whether `me` must leave now; and the
    // leaving itself, which unwinds its stack to its start routine (the lock is let go on the
    // way, by its owner).
    bool MustLeave(const ThreadObject& me) const;
    [[noreturn]] void Leave(ThreadObject& me);
    // The OS threads of ended platform threads, taken from their records to be joined without
    // the kernel lock.
    std::vector<std::thread> TakeEndedHosts();
    // The controller, under the lock at one of its waits: runs the end a platform thread
    // handed it, if there is one (it lets go of the lock for it).
    void RunHandedEnd(std::unique_lock<std::mutex>& lock);
    [[nodiscard]] Handover PassTurn(std::unique_lock<std::mutex>& lock);
    // Without the kernel lock: wakes whom `handover` names.
    void Deliver(Handover& handover);
    // Lets go of the kernel lock, wakes whom `handover` names, and takes the lock again unless
    // `relock` is false.
    void Wake(std::unique_lock<std::mutex>& lock, Handover handover, bool relock = true);
    // Simulated time: hands the turn over and waits until the calling thread `me` has it again.
    void PassTurnAndWait(std::unique_lock<std::mutex>& lock, ThreadObject& me);
    // Simulated time, under the lock: waits until `me` holds the turn.
    void WaitForTurn(std::unique_lock<std::mutex>& lock, ThreadObject& me);
    ThreadObject* PickRunnable() const;
    void MakeRunnable(ThreadObject& thread);
    std::optional<std::uint64_t> NextDeadline() const;
    void AdvanceTo(std::unique_lock<std::mutex>& lock, std::uint64_t when);
    void WaitForIdle(std::unique_lock<std::mutex>& lock);
    bool IsIdle() const;
    std::size_t LiveThreads_Locked() const;
    void Forget(ThreadObject& thread, std::span<Waitable* const> objects);
    void ReapEnded();
    [[noreturn]] void FatalDeadlock();

    static inline thread_local ThreadObject* current_ = nullptr;

    mutable std::mutex lock_;
    ClockMode mode_ = ClockMode::Simulated;
    IdlePolicy policy_ = IdlePolicy::AdvanceClock;
    std::atomic<std::uint64_t> simulatedNow_{0};
    static inline std::atomic<std::uint64_t> run_{1};
    std::chrono::steady_clock::time_point realStart_;
    std::unique_ptr<AlarmClock> alarms_;
    HandleTable handles_;

    std::vector<std::shared_ptr<ThreadObject>> threads_;
    ThreadObject* running_ = nullptr; // simulated time: the thread holding the turn
    std::uint64_t nextReadySequence_ = 1;
    std::uint32_t nextThreadId_ = 0x1000;
    std::size_t blockedCount_ = 0; // real time: threads blocked in platform calls
    // Simulated time: while the controller lets time pass, how far the threads may move the
    // clock themselves.
    std::optional<std::uint64_t> advanceTarget_;
    // Simulated time: someone fires alarms with the kernel lock let go. Nobody runs meanwhile,
    // yet the platform is not idle.
    bool clockMoving_ = false;
    Doorbell controllerWakeup_; // rung when the controller may find the platform idle
    // EndThreads has asked every platform thread to leave; read without the lock only to decide
    // whether to look under it.
    std::atomic<bool> ending_{false};
    ThreadObject* endCaller_ = nullptr;  // the platform thread that called EndThreads, if any
    std::condition_variable leftWakeup_; // a thread began leaving or ended, while ending_
    // The end a platform thread handed the controller, until it takes it; and whether it did.
    std::function<void()> handedEnd_;
    bool endTaken_ = false;
    std::condition_variable handedWakeup_; // an end was handed, or taken
};

} // namespace host
