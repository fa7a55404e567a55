// A fresh simulated phone for each test: clock at 0, no objects, drivers at their defaults,
// no faults, empty trace and log. The test body runs as the phone's main platform thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "tests/support/trace_bodies.h"

namespace test {

class SimulatedPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
        host::Scheduler::Instance().AdoptCurrentThread("test");
    }
    void TearDown() override { host::Scheduler::Instance().EndCurrentThread(0); }

    static std::vector<std::string> TraceLines() { return host::Trace::Instance().Lines(); }
    static std::string Log() { return host::DebugLog::Instance().Text(); }
};

// The bodies of this process's trace from record `from` on, keeping those that begin with one
// of `prefixes` (all of them when none is given).
inline std::vector<std::string> TraceBodies(std::initializer_list<std::string_view> prefixes = {},
                                            std::size_t from = 0) {
    return BodiesOf(host::Trace::Instance().Lines(), prefixes, from);
}

} // namespace test
