// The process's end (Scheduler::EndThreads): the platform threads end where they wait, on either
// clock, their OS threads gone, without running anything more of their code; and a platform
// thread that ends the process hands the end to the controller (HandEndToController).
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/kernel/scheduler.h"
#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"

namespace {

using namespace std::chrono_literals;

// What a thread's body did, written by the thread and read once it has ended or stopped.
struct Body {
    enum class Wait { Event, Sleep, CriticalSection, Busy };
    Wait wait = Wait::Event;
    HANDLE event = nullptr;
    CRITICAL_SECTION* section = nullptr;
    std::atomic<bool>* stopBusy = nullptr;
    std::atomic<long> osThread{0};
    std::atomic<bool> started{false};
    std::atomic<bool> unwound{false}; // a destructor on its stack ran
    std::atomic<bool> goneOn{false};  // it came back from its wait
};

// Marks the body unwound when its stack goes, by a return or by the end.
struct UnwindMark {
    std::atomic<bool>* unwound;
    ~UnwindMark() { unwound->store(true); }
};

DWORD WaitSomewhere(LPVOID parameter) {
    auto* body = static_cast<Body*>(parameter);
    body->osThread = static_cast<long>(::syscall(SYS_gettid));
    body->started = true;
    UnwindMark mark{&body->unwound};
    switch (body->wait) {
    case Body::Wait::Event:
        WaitForSingleObject(body->event, INFINITE);
        break;
    case Body::Wait::Sleep:
        Sleep(600000);
        break;
    case Body::Wait::CriticalSection:
        EnterCriticalSection(body->section);
        LeaveCriticalSection(body->section);
        break;
    case Body::Wait::Busy:
        // Outside every platform call until told to stop.
        while (!body->stopBusy->load()) {
        }
        break;
    }
    body->goneOn = true;
    return 0;
}

bool OsThreadAlive(const Body& body) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(body.osThread.load()));
}

// Whether the body's OS thread is gone. The kernel lets a joiner go on before it has finished
// the joined thread's exit, so its /proc entry may outlive the join by a moment: it counts as
// gone once the entry leaves within five seconds.
bool OsThreadGone(const Body& body) {
    for (int i = 0; i < 500 && OsThreadAlive(body); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !OsThreadAlive(body);
}

class ThreadEnd : public test::SimulatedPlatform {
protected:
    explicit ThreadEnd(host::ClockMode clock = host::ClockMode::Simulated)
        : SimulatedPlatform({clock, host::IdlePolicy::ReturnToController, nullptr}) {}

    // One thread waiting in each of the platform's blocking calls, each at its wait; and, on
    // the simulated clock, one that has not had its first turn.
    void StartWaiters() {
        event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        InitializeCriticalSection(&section_);
        for (Body::Wait wait :
             {Body::Wait::Event, Body::Wait::Sleep, Body::Wait::CriticalSection}) {
            Body& body = bodies_.emplace_back();
            body.wait = wait;
            body.event = event_;
            body.section = &section_;
        }
        // The section is held by a thread that then waits for the event.
        blocker_ = CreateThread(nullptr, 0, HoldSectionAndWait, this, 0, nullptr);
        scheduler().RunUntilIdle();
        for (Body& body : bodies_) {
            ASSERT_NE(CreateThread(nullptr, 0, WaitSomewhere, &body, 0, nullptr), nullptr);
        }
        scheduler().RunUntilIdle();
        for (const Body& body : bodies_) {
            ASSERT_TRUE(body.started);
        }
    }

    static DWORD HoldSectionAndWait(LPVOID parameter) {
        auto* self = static_cast<ThreadEnd*>(parameter);
        EnterCriticalSection(&self->section_);
        WaitForSingleObject(self->event_, INFINITE);
        LeaveCriticalSection(&self->section_);
        return 0;
    }

    static host::Scheduler& scheduler() { return host::Scheduler::Instance(); }

    HANDLE event_ = nullptr;
    HANDLE blocker_ = nullptr;
    CRITICAL_SECTION section_{};
    std::deque<Body> bodies_;
};

class ThreadEndOnTheRealClock : public ThreadEnd {
protected:
    ThreadEndOnTheRealClock() : ThreadEnd(host::ClockMode::Real) {}
};

void ExpectEndedWhereTheyWaited(const std::deque<Body>& bodies) {
    for (const Body& body : bodies) {
        const int wait = static_cast<int>(body.wait);
        EXPECT_TRUE(body.unwound) << "its stack unwound, wait " << wait;
        EXPECT_FALSE(body.goneOn) << "nothing after its wait ran, wait " << wait;
        EXPECT_TRUE(OsThreadGone(body)) << "its OS thread is gone, wait " << wait;
    }
}

TEST_F(ThreadEnd, ThreadsEndWhereTheyWaitAndNoneIsGivenATurn) {
    StartWaiters();
    // This one is runnable but has not had its first turn: its body never starts.
    Body& late = bodies_.emplace_back();
    late.event = event_;
    ASSERT_NE(CreateThread(nullptr, 0, WaitSomewhere, &late, 0, nullptr), nullptr);
    const std::uint64_t before = scheduler().Now();
    scheduler().EndThreads(10s);
    EXPECT_EQ(scheduler().LiveThreads(), 0u);
    EXPECT_EQ(scheduler().Now(), before) << "the clock stood still";
    EXPECT_FALSE(late.started);
    bodies_.pop_back();
    ExpectEndedWhereTheyWaited(bodies_);
}

TEST_F(ThreadEndOnTheRealClock, ThreadsEndWhereTheyWait) {
    StartWaiters();
    scheduler().EndThreads(10s);
    EXPECT_EQ(scheduler().LiveThreads(), 0u);
    ExpectEndedWhereTheyWaited(bodies_);
}

// A platform thread that ends the run (the power-off key) ends the others and goes on itself.
TEST_F(ThreadEndOnTheRealClock, TheThreadThatEndsTheRunGoesOn) {
    StartWaiters();
    struct Ender {
        std::mutex lock;
        std::condition_variable done;
        bool returned = false;
    } ender;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* self = static_cast<Ender*>(parameter);
            host::Scheduler::Instance().EndThreads(10s);
            std::lock_guard guard(self->lock);
            self->returned = true;
            self->done.notify_all();
            return 0;
        },
        &ender, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    {
        std::unique_lock lock(ender.lock);
        ender.done.wait(lock, [&] { return ender.returned; });
    }
    ExpectEndedWhereTheyWaited(bodies_);
    scheduler().EndThreads(10s); // waits for the ender's own end
    EXPECT_EQ(scheduler().LiveThreads(), 0u);
}

// A thread busy outside every platform call cannot be ended where it waits: after the patience
// it is left running, and the others have ended all the same.
TEST_F(ThreadEndOnTheRealClock, AThreadBusyOutsideThePlatformIsLeftAfterThePatience) {
    StartWaiters();
    std::atomic<bool> stop{false};
    Body busy;
    busy.wait = Body::Wait::Busy;
    busy.stopBusy = &stop;
    ASSERT_NE(CreateThread(nullptr, 0, WaitSomewhere, &busy, 0, nullptr), nullptr);
    while (!busy.started) {
        std::this_thread::yield();
    }
    scheduler().EndThreads(50ms);
    ExpectEndedWhereTheyWaited(bodies_);
    EXPECT_EQ(scheduler().LiveThreads(), 1u);
    EXPECT_TRUE(OsThreadAlive(busy));
    stop = true;
    scheduler().EndThreads(10s); // it returns on its own now
    EXPECT_EQ(scheduler().LiveThreads(), 0u);
    EXPECT_TRUE(busy.goneOn);
    EXPECT_TRUE(OsThreadGone(busy));
}

// The end handed over by one of the program's threads (its power-off key): the controller runs
// it at its next wait, and the thread that handed it is gone by the time the end has ended the
// others. On the simulated clock the controller waits for the platform to go idle; on the real
// clock it may as well be letting time pass.
struct Handing {
    Body body;                       // the handing thread's record
    std::atomic<bool> handed{false}; // HandEndToController returned (it must not)
    std::atomic<long> endOsThread{0};
    std::atomic<bool> ended{false};
};

DWORD HandTheEnd(LPVOID parameter) {
    auto* handing = static_cast<Handing*>(parameter);
    handing->body.osThread = static_cast<long>(::syscall(SYS_gettid));
    handing->body.started = true;
    UnwindMark mark{&handing->body.unwound};
    host::Scheduler::Instance().HandEndToController(
        [handing] {
            handing->endOsThread = static_cast<long>(::syscall(SYS_gettid));
            host::Scheduler::Instance().EndThreads(10s);
            handing->ended = true;
        },
        10s);
    handing->handed = true;
    handing->body.goneOn = true;
    return 0;
}

void ExpectTheControllerEnded(const Handing& handing, const std::deque<Body>& waiters) {
    EXPECT_TRUE(handing.ended);
    EXPECT_FALSE(handing.handed) << "the handing thread went on";
    EXPECT_EQ(handing.endOsThread.load(), static_cast<long>(::syscall(SYS_gettid)))
        << "the end ran on the controller";
    EXPECT_EQ(host::Scheduler::Instance().LiveThreads(), 0u);
    ExpectEndedWhereTheyWaited(waiters);
    EXPECT_TRUE(handing.body.unwound);
    EXPECT_TRUE(OsThreadGone(handing.body));
}

TEST_F(ThreadEnd, AThreadThatEndsTheProcessHandsTheEndToTheController) {
    StartWaiters();
    Handing handing;
    ASSERT_NE(CreateThread(nullptr, 0, HandTheEnd, &handing, 0, nullptr), nullptr);
    scheduler().RunUntilIdle();
    ExpectTheControllerEnded(handing, bodies_);
}

TEST_F(ThreadEndOnTheRealClock, AThreadThatEndsTheProcessHandsTheEndToTheController) {
    StartWaiters();
    Handing handing;
    ASSERT_NE(CreateThread(nullptr, 0, HandTheEnd, &handing, 0, nullptr), nullptr);
    while (!handing.ended) {
        scheduler().AdvanceBy(10000); // cut short by the end
    }
    ExpectTheControllerEnded(handing, bodies_);
}

// A controller that comes to no wait in time: the thread is told so and ends the process
// itself; nothing is left handed for a later wait.
TEST_F(ThreadEndOnTheRealClock, AnEndTheControllerDoesNotTakeInTimeIsLeftToTheThread) {
    struct Offer {
        std::atomic<bool> done{false};
        std::atomic<bool> handed{true};
    } offer;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* self = static_cast<Offer*>(parameter);
            self->handed =
                host::Scheduler::Instance().HandEndToController([] { std::abort(); }, 50ms);
            self->done = true;
            return 0;
        },
        &offer, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (!offer.done) {
        std::this_thread::sleep_for(1ms); // busy elsewhere, as the console reading a line
    }
    EXPECT_FALSE(offer.handed);
    scheduler().AdvanceBy(10); // would run the end, and abort, had it stayed handed
    while (scheduler().LiveThreads() != 0) {
        std::this_thread::sleep_for(1ms);
    }
}

} // namespace
