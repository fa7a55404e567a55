#include "platform/host/kernel/scheduler.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

// What unwinds a platform thread's stack to its start routine at the process's end
// (Scheduler::Leave); nothing else throws it or catches it.
struct LeavingAtTheEnd {};

// Joins the OS threads of platform threads that have ended (or are unwinding to their start):
// they touch nothing of the kernel's on the way, so the kernel lock is not held for it.
void JoinAll(std::vector<std::thread>& hosts) {
    for (std::thread& host : hosts) {
        host.join();
    }
    hosts.clear();
}

// With no controller, simulated time jumps from deadline to deadline. A thread that waits for
// ever while a device keeps ticking would make that go on for ever; a day of simulated time
// without an end is taken as a hang.
constexpr std::uint64_t kAutoAdvanceLimitMs = 24ull * 60 * 60 * 1000;

[[noreturn]] void Fatal(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "quorvix platform: %s%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

const char* StateName(ThreadState state) {
    switch (state) {
    case ThreadState::Runnable:
        return "runnable";
    case ThreadState::Running:
        return "running";
    case ThreadState::Blocked:
        return "blocked";
    case ThreadState::Ended:
        return "ended";
    }
    return "?";
}

// Linux lets an unprivileged thread lower its urgency but not raise it; the phone's levels above
// normal then stay at normal, which only matters in real time.
void ApplyHostPriority(int osThread, int priority) {
    // A smaller phone priority is more urgent, as with nice values: 3 gives 0, 5 gives 4, and 1
    // gives -4, which the host may refuse. The refusal is ignored.
    const int niceValue = (priority - 3) * 2;
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(osThread), niceValue);
}

// The processors the process may use when it started, for real time.
cpu_set_t StartingProcessors() {
    // Taken once, on the first call, before KeepOnOneProcessor narrows the set. Asked again later,
    // the host would report the single processor, and real time could not get the others back. If
    // the host does not answer, all processors are assumed.
    static const cpu_set_t processors = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                CPU_SET(cpu, &set);
            }
        }
        return set;
    }();
    return processors;
}

// Simulated time runs one platform thread at a time and hands the turn over at every blocking
// call, thousands of times a simulated minute. Kept on one processor, a hand-over is a switch on
// that processor instead of a wake-up of another one, several times cheaper. The caller (the
// controller) is kept there too, and the threads it and the platform threads start inherit it.
// Real time gives the caller every processor back.
void KeepOnOneProcessor(bool one) {
    cpu_set_t set = StartingProcessors();
    if (one) {
        // If the current processor is unknown or outside the starting set, the affinity stays as
        // it is; that costs speed, not correctness.
        const int current = sched_getcpu();
        if (current < 0 || current >= CPU_SETSIZE || !CPU_ISSET(current, &set)) {
            return;
        }
        CPU_ZERO(&set);
        CPU_SET(current, &set);
    }
    (void)pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

} // namespace

Scheduler::Scheduler()
    : realStart_(std::chrono::steady_clock::now()), alarms_(std::make_unique<AlarmClock>()) {}

void Scheduler::Reset(ClockMode mode, IdlePolicy policy) {
    if (Current() != nullptr) {
        Fatal("reset from a platform thread");
    }
    alarms_->Stop();
    alarms_->CancelAll();
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(lock_);
        for (const auto& thread : threads_) {
            if (thread->state_ != ThreadState::Ended) {
                Fatal("a platform thread is still alive at reset: ", thread->name_);
            }
        }
        ended = TakeEndedHosts();
    }
    JoinAll(ended);
    {
        std::unique_lock lock(lock_);
        threads_.clear();
        ending_.store(false);
        endCaller_ = nullptr;
        handedEnd_ = nullptr;
        endTaken_ = false;
        running_ = nullptr;
        blockedCount_ = 0;
        advanceTarget_.reset();
        clockMoving_ = false;
        nextReadySequence_ = 1;
        nextThreadId_ = 0x1000;
        mode_ = mode;
        policy_ = policy;
        simulatedNow_.store(0);
        run_.fetch_add(1, std::memory_order_acq_rel);
        realStart_ = std::chrono::steady_clock::now();
    }
    handles_.Clear();
    KeepOnOneProcessor(mode == ClockMode::Simulated);
    if (mode == ClockMode::Real) {
        alarms_->StartRealTime([this] { return Now(); });
    }
}

// Milliseconds since the last reset in both modes. Simulated time stands still while threads run;
// AdvanceTo moves it.
std::uint64_t Scheduler::Now() const {
    if (mode_ == ClockMode::Simulated) {
        return simulatedNow_.load(std::memory_order_acquire);
    }
    const auto elapsed = std::chrono::steady_clock::now() - realStart_;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::shared_ptr<ThreadObject> Scheduler::AdoptCurrentThread(std::string name) {
    if (Current() != nullptr) {
        Fatal("thread adopted twice: ", name);
    }
    std::unique_lock lock(lock_);
    auto thread = std::make_shared<ThreadObject>(nextThreadId_++, std::move(name), kNormalPriority);
    threads_.push_back(thread);
    current_ = thread.get();
    thread->osThreadId_ = static_cast<int>(::syscall(SYS_gettid));
    if (mode_ == ClockMode::Simulated && running_ != nullptr) {
        MakeRunnable(*thread);
        WaitForTurn(lock, *thread);
    } else {
        thread->state_ = ThreadState::Running;
        if (mode_ == ClockMode::Simulated) {
            running_ = thread.get();
        }
    }
    return thread;
}

void Scheduler::EndCurrentThread(std::uint32_t exitCode) {
    ThreadObject* me = Current();
    if (me == nullptr) {
        Fatal("a thread that is not a platform thread cannot end as one");
    }
    std::unique_lock lock(lock_);
    me->exitCode_ = exitCode;
    me->state_ = ThreadState::Ended;
    current_ = nullptr;
    if (ending_.load()) {
        leftWakeup_.notify_all(); // the run is over: nobody else is to run
        return;
    }
    WakeWaiters(*me);
    if (mode_ == ClockMode::Simulated) {
        running_ = nullptr;
        Wake(lock, PassTurn(lock), false);
    } else {
        controllerWakeup_.Ring();
    }
}

std::shared_ptr<ThreadObject> Scheduler::StartThread(std::string name,
                                                     std::function<std::uint32_t()> body) {
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(lock_);
        ended = TakeEndedHosts();
    }
    JoinAll(ended);
    std::unique_lock lock(lock_);
    ReapEnded();
    auto thread = std::make_shared<ThreadObject>(nextThreadId_++, std::move(name), kNormalPriority);
    if (mode_ == ClockMode::Simulated) {
        MakeRunnable(*thread);
    } else {
        thread->state_ = ThreadState::Running;
    }
    ThreadObject* raw = thread.get();
    try {
        // Joined once it has ended (at the next thread's start, a reset or the process's end):
        // its host thread then only returns, touching nothing of the kernel's.
        thread->host_ = std::thread([this, raw, body = std::move(body)] {
            current_ = raw;
            try {
                {
                    std::unique_lock inner(lock_);
                    raw->osThreadId_ = static_cast<int>(::syscall(SYS_gettid));
                    if (mode_ == ClockMode::Simulated) {
                        WaitForTurn(inner, *raw);
                    } else if (raw->priority_ != kNormalPriority) {
                        ApplyHostPriority(raw->osThreadId_, raw->priority_);
                    }
                }
                EndCurrentThread(body());
            } catch (const LeavingAtTheEnd&) {
                current_ = nullptr;
            }
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    threads_.push_back(thread);
    return thread;
}

// In simulated time the new priority counts at the next choice of a thread; the running one is not
// interrupted. In real time an id of 0 means the host thread has not reported in yet and will
// apply the priority itself.
void Scheduler::SetPriority(ThreadObject& thread, int priority) {
    std::unique_lock lock(lock_);
    thread.priority_ = priority;
    if (mode_ == ClockMode::Real && thread.osThreadId_ != 0) {
        ApplyHostPriority(thread.osThreadId_, priority);
    }
}

int Scheduler::WaitAny(std::span<Waitable* const> objects, std::optional<std::uint32_t> timeoutMs) {
    ThreadObject* me = Current();
    if (me == nullptr) {
        Fatal("a blocking platform call from a thread that is not a platform thread");
    }
    std::unique_lock lock(lock_);
    const std::uint64_t deadline = timeoutMs ? Now() + *timeoutMs : 0;
    bool registered = false;
    for (;;) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->IsReadyFor(*me)) {
                objects[i]->Acquire(*me);
                if (registered) {
                    Forget(*me, objects);
                }
                return static_cast<int>(i);
            }
        }
        if (timeoutMs && (*timeoutMs == 0 || Now() >= deadline)) {
            if (registered) {
                Forget(*me, objects);
            }
            return kTimedOut;
        }
        if (!registered) {
            for (Waitable* object : objects) {
                object->waiters_.push_back(me);
            }
            registered = true;
        }
        if (timeoutMs) {
            me->deadline_ = deadline;
        }
        try {
            BlockCurrent(lock, *me);
        } catch (const LeavingAtTheEnd&) {
            // Left from an alarm this thread fired with the lock let go (the clock it moved),
            // or from its wait.
            if (!lock.owns_lock()) {
                lock.lock();
            }
            Forget(*me, objects); // the objects outlive it in the kernel's eyes
            throw;
        }
        me->deadline_.reset();
    }
}

void Scheduler::Yield() {
    ThreadObject* me = Current();
    if (me == nullptr || mode_ == ClockMode::Real) {
        if (me != nullptr && ending_.load()) {
            std::unique_lock lock(lock_);
            if (MustLeave(*me)) {
                Leave(*me);
            }
        }
        std::this_thread::yield();
        return;
    }
    std::unique_lock lock(lock_);
    MakeRunnable(*me);
    running_ = nullptr;
    PassTurnAndWait(lock, *me);
}

// Needs the kernel lock. The waiters stay listed and take themselves off once their wait is over.
// The state check passes over a thread that has been woken already, such as one that listed the
// same object twice.
void Scheduler::WakeWaiters(Waitable& object) {
    for (ThreadObject* waiter : object.waiters_) {
        if (waiter->state_ != ThreadState::Blocked) {
            continue;
        }
        if (mode_ == ClockMode::Simulated) {
            MakeRunnable(*waiter);
        } else {
            waiter->state_ = ThreadState::Runnable;
            waiter->woken_ = true;
            // Lowered by the waker, not by the woken thread; otherwise the controller could see
            // everything blocked in the time before that thread gets going.
            --blockedCount_;
            waiter->wakeup_.notify_one();
        }
    }
}

void Scheduler::BlockCurrent(std::unique_lock<std::mutex>& lock, ThreadObject& me) {
    if (MustLeave(me)) {
        Leave(me);
    }
    me.state_ = ThreadState::Blocked;
    if (mode_ == ClockMode::Simulated) {
        running_ = nullptr;
        PassTurnAndWait(lock, me);
        return;
    }
    me.woken_ = false;
    ++blockedCount_;
    controllerWakeup_.Ring();
    const auto woken = [&] { return me.woken_ || MustLeave(me); };
    if (me.deadline_) {
        const auto until = realStart_ + std::chrono::milliseconds(*me.deadline_);
        me.wakeup_.wait_until(lock, until, woken);
    } else {
        me.wakeup_.wait(lock, woken);
    }
    if (MustLeave(me)) {
        Leave(me);
    }
    if (me.state_ == ThreadState::Blocked) {
        --blockedCount_; // the time ran out: nobody woke it
    }
    me.state_ = ThreadState::Running;
}

void Scheduler::PassTurnAndWait(std::unique_lock<std::mutex>& lock, ThreadObject& me) {
    Handover handover = PassTurn(lock);
    if (handover.next.get() == &me) {
        return; // the clock moved and woke this thread first
    }
    // One wake of the next and one wait of this thread, the lock let go in between and not
    // taken again until this thread has the turn back.
    lock.unlock();
    Deliver(handover);
    me.turn_.Take();
    lock.lock();
    WaitForTurn(lock, me);
}

void Scheduler::WaitForTurn(std::unique_lock<std::mutex>& lock, ThreadObject& me) {
    // A turn given before the thread first waited is still there when it finds it holds the
    // turn already; the next Take then returns at once, and this look finds it not yet its own.
    // At the process's end EndThreads gives every thread a turn of its own to leave with.
    for (;;) {
        if (MustLeave(me)) {
            Leave(me);
        }
        if (running_ == &me) {
            return;
        }
        lock.unlock();
        me.turn_.Take();
        lock.lock();
    }
}

void Scheduler::Deliver(Handover& handover) {
    if (handover.next) {
        static_cast<ThreadObject&>(*handover.next).turn_.Give();
    }
    if (handover.controller) {
        controllerWakeup_.Ring();
    }
    handover.next.reset();
}

void Scheduler::Wake(std::unique_lock<std::mutex>& lock, Handover handover, bool relock) {
    lock.unlock();
    Deliver(handover);
    if (relock) {
        lock.lock();
    }
}

Scheduler::Handover Scheduler::PassTurn(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (ThreadObject* next = PickRunnable()) {
            running_ = next;
            next->state_ = ThreadState::Running;
            return Handover{next->shared_from_this(), false};
        }
        if (policy_ == IdlePolicy::ReturnToController) {
            // While the controller lets time pass, the clock moves on here, deadline by
            // deadline as the controller would move it, up to its target.
            if (!advanceTarget_) {
                return Handover{nullptr, true};
            }
            const auto deadline = NextDeadline();
            if (deadline && *deadline <= *advanceTarget_) {
                AdvanceTo(lock, *deadline);
            } else if (Now() < *advanceTarget_) {
                AdvanceTo(lock, *advanceTarget_);
            } else {
                return Handover{nullptr, true};
            }
            continue;
        }
        if (LiveThreads_Locked() == 0) {
            return Handover{nullptr, true};
        }
        const auto deadline = NextDeadline();
        if (!deadline) {
            FatalDeadlock();
        }
        if (*deadline > kAutoAdvanceLimitMs) {
            Fatal("simulated time ran a day past its start without an end; a thread waits for "
                  "something that never comes");
        }
        AdvanceTo(lock, *deadline);
    }
}

// The lowest priority number wins, and among equals the one that has been ready longest. Of
// priority 3 with sequence 7, priority 3 with sequence 5 and priority 4 with sequence 1, the
// second is chosen.
ThreadObject* Scheduler::PickRunnable() const {
    ThreadObject* best = nullptr;
    for (const auto& thread : threads_) {
        if (thread->state_ != ThreadState::Runnable) {
            continue;
        }
        if (best == nullptr || thread->priority_ < best->priority_ ||
            (thread->priority_ == best->priority_ &&
             thread->readySequence_ < best->readySequence_)) {
            best = thread.get();
        }
    }
    return best;
}

// A fresh sequence number puts the thread at the back of its priority. Nothing is notified here;
// the thread goes on when PassTurn gives it the turn.
void Scheduler::MakeRunnable(ThreadObject& thread) {
    thread.state_ = ThreadState::Runnable;
    thread.readySequence_ = nextReadySequence_++;
}

// The earlier of the next alarm and the nearest deadline of a blocked thread; empty when nothing
// is due.
std::optional<std::uint64_t> Scheduler::NextDeadline() const {
    std::optional<std::uint64_t> earliest = alarms_->Earliest();
    for (const auto& thread : threads_) {
        if (thread->state_ == ThreadState::Blocked && thread->deadline_ &&
            (!earliest || *thread->deadline_ < *earliest)) {
            earliest = thread->deadline_;
        }
    }
    return earliest;
}

void Scheduler::AdvanceTo(std::unique_lock<std::mutex>& lock, std::uint64_t when) {
    if (when > simulatedNow_.load()) {
        simulatedNow_.store(when, std::memory_order_release);
    }
    const std::uint64_t now = simulatedNow_.load();
    for (const auto& thread : threads_) {
        if (thread->state_ == ThreadState::Blocked && thread->deadline_ &&
            *thread->deadline_ <= now) {
            MakeRunnable(*thread);
        }
    }
    // Alarm callbacks signal events, which takes the kernel lock.
    clockMoving_ = true;
    lock.unlock();
    alarms_->FireDue(now);
    lock.lock();
    clockMoving_ = false;
}

bool Scheduler::IsIdle() const {
    if (mode_ == ClockMode::Simulated) {
        return running_ == nullptr && !clockMoving_ && PickRunnable() == nullptr;
    }
    return blockedCount_ == LiveThreads_Locked();
}

void Scheduler::WaitForIdle(std::unique_lock<std::mutex>& lock) {
    if (mode_ == ClockMode::Simulated && running_ == nullptr && !clockMoving_) {
        Handover handover = PassTurn(lock);
        if (handover.next) {
            // The bell is read before the lock is let go, and the lock is not taken again until
            // it rings: the thread woken here finds the lock free.
            const std::uint32_t seen = controllerWakeup_.Rings();
            lock.unlock();
            Deliver(handover);
            controllerWakeup_.WaitPast(seen);
            lock.lock();
        }
    }
    for (;;) {
        controllerWakeup_.Wait(lock, [&] { return IsIdle() || handedEnd_; });
        if (!handedEnd_) {
            return;
        }
        RunHandedEnd(lock);
    }
}

void Scheduler::RunUntilIdle() {
    if (Current() != nullptr) {
        Fatal("the controller's calls are not for platform threads");
    }
    std::unique_lock lock(lock_);
    WaitForIdle(lock);
}

void Scheduler::AdvanceBy(std::uint64_t ms) {
    if (Current() != nullptr) {
        Fatal("the controller's calls are not for platform threads");
    }
    if (mode_ == ClockMode::Real) {
        {
            // The time passes; a platform thread that hands the process's end over cuts it
            // short.
            std::unique_lock lock(lock_);
            handedWakeup_.wait_for(lock, std::chrono::milliseconds(ms),
                                   [&] { return handedEnd_ != nullptr; });
            RunHandedEnd(lock);
        }
        RunUntilIdle();
        return;
    }
    std::unique_lock lock(lock_);
    const std::uint64_t target = Now() + ms;
    // The threads move the clock themselves on the way (PassTurn); what is left for here is
    // nothing then, and everything when no thread blocks in the meantime.
    advanceTarget_ = target;
    WaitForIdle(lock);
    advanceTarget_.reset();
    for (;;) {
        const auto deadline = NextDeadline();
        if (!deadline || *deadline > target) {
            break;
        }
        AdvanceTo(lock, *deadline);
        WaitForIdle(lock);
    }
    AdvanceTo(lock, target);
    WaitForIdle(lock);
}

bool Scheduler::HasEnded(const ThreadObject& thread) {
    std::unique_lock lock(lock_);
    return thread.state_ == ThreadState::Ended;
}

void Scheduler::RunUntilEnded(const ThreadObject& thread) {
    if (Current() != nullptr) {
        Fatal("the controller's calls are not for platform threads");
    }
    std::unique_lock lock(lock_);
    if (mode_ == ClockMode::Real) {
        for (;;) {
            controllerWakeup_.Wait(
                lock, [&] { return thread.state_ == ThreadState::Ended || handedEnd_; });
            if (!handedEnd_) {
                return;
            }
            RunHandedEnd(lock);
        }
    }
    WaitForIdle(lock);
    while (thread.state_ != ThreadState::Ended) {
        const auto deadline = NextDeadline();
        if (!deadline) {
            return;
        }
        AdvanceTo(lock, *deadline);
        WaitForIdle(lock);
    }
}

std::size_t Scheduler::LiveThreads() {
    std::unique_lock lock(lock_);
    return LiveThreads_Locked();
}

// For callers that already hold the kernel lock; LiveThreads would lock it a second time.
std::size_t Scheduler::LiveThreads_Locked() const {
    return static_cast<std::size_t>(std::count_if(
        threads_.begin(), threads_.end(), [](auto& t) { return t->state_ != ThreadState::Ended; }));
}

// Removes all entries of the thread, also when an object was listed twice in one wait.
void Scheduler::Forget(ThreadObject& thread, std::span<Waitable* const> objects) {
    for (Waitable* object : objects) {
        auto& waiters = object->waiters_;
        waiters.erase(std::remove(waiters.begin(), waiters.end(), &thread), waiters.end());
    }
}

void Scheduler::ReapEnded() {
    // One that ended since its OS thread was last looked for is joined at the next look.
    std::erase_if(threads_, [](const auto& thread) {
        return thread->state_ == ThreadState::Ended && !thread->host_.joinable();
    });
}

std::vector<std::thread> Scheduler::TakeEndedHosts() {
    std::vector<std::thread> ended;
    for (const auto& thread : threads_) {
        if (thread->state_ == ThreadState::Ended && thread->host_.joinable()) {
            ended.push_back(std::move(thread->host_));
        }
    }
    return ended;
}

bool Scheduler::MustLeave(const ThreadObject& me) const {
    return ending_.load() && &me != endCaller_ && me.host_.joinable() && !me.leaving_;
}

void Scheduler::Leave(ThreadObject& me) {
    me.leaving_ = true;
    leftWakeup_.notify_all();
    throw LeavingAtTheEnd{};
}

void Scheduler::EndThreads(std::chrono::milliseconds patience) {
    alarms_->Stop();
    ThreadObject* const caller = Current();
    std::vector<std::thread> hosts;
    std::vector<ThreadObject*> left;
    {
        std::unique_lock lock(lock_);
        endCaller_ = caller;
        ending_.store(true);
        // Whether `thread` is one to wait for: started here, not the caller, still in the run.
        const auto pending = [&](const ThreadObject& thread) {
            return &thread != caller && thread.host_.joinable() && !thread.leaving_ &&
                   thread.state_ != ThreadState::Ended;
        };
        for (const auto& thread : threads_) {
            if (pending(*thread)) {
                thread->wakeup_.notify_all(); // real time
                thread->turn_.Give();         // simulated time: a turn to leave with
            }
        }
        leftWakeup_.wait_for(lock, patience, [&] {
            return std::none_of(threads_.begin(), threads_.end(),
                                [&](const auto& thread) { return pending(*thread); });
        });
        for (const auto& thread : threads_) {
            if (thread.get() != caller && thread->host_.joinable() && !pending(*thread)) {
                hosts.push_back(std::move(thread->host_));
                if (thread->leaving_) {
                    left.push_back(thread.get());
                }
            }
        }
    }
    // A thread that is leaving let go of the kernel lock on its way: it only has to finish
    // unwinding.
    JoinAll(hosts);
    std::unique_lock lock(lock_);
    for (ThreadObject* thread : left) {
        if (mode_ == ClockMode::Real && thread->state_ == ThreadState::Blocked) {
            --blockedCount_;
        }
        thread->state_ = ThreadState::Ended;
    }
    if (running_ != nullptr && running_->state_ == ThreadState::Ended) {
        running_ = nullptr; // the thread that held the turn left with it
    }
}

bool Scheduler::HandEndToController(std::function<void()> end, std::chrono::milliseconds patience) {
    ThreadObject* const me = Current();
    std::unique_lock lock(lock_);
    if (me == nullptr || !me->host_.joinable()) {
        return false;
    }
    if (handedEnd_ || endTaken_) {
        Leave(*me); // another thread ends the process already
    }
    handedEnd_ = std::move(end);
    controllerWakeup_.Ring();
    handedWakeup_.notify_all();
    if (handedWakeup_.wait_for(lock, patience, [&] { return endTaken_; })) {
        Leave(*me);
    }
    handedEnd_ = nullptr;
    return false;
}

void Scheduler::RunHandedEnd(std::unique_lock<std::mutex>& lock) {
    if (!handedEnd_) {
        return;
    }
    std::function<void()> end = std::move(handedEnd_);
    handedEnd_ = nullptr;
    endTaken_ = true;
    handedWakeup_.notify_all();
    lock.unlock();
    end();
    lock.lock();
}

// Lists each known thread with its state, to show who is stuck.
void Scheduler::FatalDeadlock() {
    std::string detail;
    for (const auto& thread : threads_) {
        detail += "\n  thread " + thread->name_ + ": " + StateName(thread->state_);
    }
    Fatal("simulated time: every platform thread is blocked and nothing is due (deadlock)", detail);
}

} // namespace host
