// A fresh simulated phone for each test: clock at 0, no objects, drivers at their defaults,
// no faults, empty trace and log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "tests/support/trace_bodies.h"

namespace test {

// How a test's phone starts: its clock, what the clock does when every platform thread waits,
// and the name of the platform thread the test body becomes (none: the body stays the
// controller, outside the phone, and starts the phone's threads itself).
struct PhoneStart {
    host::ClockMode clock = host::ClockMode::Simulated;
    host::IdlePolicy idle = host::IdlePolicy::AdvanceClock;
    const char* thread = "test";
};

// The platform reset as `start` says before each test, and once more after it: the kernel
// joins the OS threads of ended platform threads only at a reset or the next thread's start,
// and the thread sanitizer reports one left unjoined when the process exits. Every test that
// needs the phone fresh derives from this (or from ScratchPlatform, which adds a working
// folder).
class SimulatedPlatform : public ::testing::Test {
protected:
    explicit SimulatedPlatform(PhoneStart start = {}) : start_(start) {}

    void SetUp() override { Restart(start_); }
    void TearDown() override {
        EndTestThread();
        host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
    }

    // The phone afresh in the middle of a test, for a test that plays several runs (a clock of
    // each kind, say); the test body's thread, if it is one, ends first.
    void Restart(PhoneStart start) {
        EndTestThread();
        host::ResetPlatform(start.clock, start.idle);
        if (start.thread != nullptr) {
            host::Scheduler::Instance().AdoptCurrentThread(start.thread);
            adopted_ = true;
        }
    }
    // The test body stops being a platform thread (before a test waits for the others to end).
    void EndTestThread() {
        if (adopted_) {
            host::Scheduler::Instance().EndCurrentThread(0);
            adopted_ = false;
        }
    }

    static std::vector<std::string> TraceLines() { return host::Trace::Instance().Lines(); }
    static std::string Log() { return host::DebugLog::Instance().Text(); }

private:
    PhoneStart start_;
    bool adopted_ = false;
};

// The bodies of this process's trace from record `from` on, keeping those that begin with one
// of `prefixes` (all of them when none is given).
inline std::vector<std::string> TraceBodies(std::initializer_list<std::string_view> prefixes = {},
                                            std::size_t from = 0) {
    return BodiesOf(host::Trace::Instance().Lines(), prefixes, from);
}

} // namespace test
