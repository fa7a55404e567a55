// A fresh simulated phone for each test: clock at 0, no objects, drivers at their defaults,
// no faults, empty trace and log. The test body runs as the phone's main platform thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"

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

// The trace without the leading clock field of each record.
inline std::vector<std::string> TraceBodies() {
    std::vector<std::string> bodies;
    for (const std::string& line : host::Trace::Instance().Lines()) {
        const std::size_t space = line.find(' ');
        bodies.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return bodies;
}

} // namespace test
