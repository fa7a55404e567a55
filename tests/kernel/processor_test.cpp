// Simulated time keeps the controller and every platform thread on one processor (hand-overs
// are then switches on that processor); real time gives the controller every processor back.
#include <gtest/gtest.h>
#include <sched.h>

#include "platform/host/runtime.h"
#include "platform/kernel.h"

namespace {

using host::ClockMode;
using host::IdlePolicy;
using host::Scheduler;

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}

DWORD CountProcessors(LPVOID parameter) {
    *static_cast<int*>(parameter) = Processors();
    return 0;
}

TEST(Processors, SimulatedTimeRunsOnOneProcessorAndRealTimeOnAll) {
    host::ResetPlatform(ClockMode::Real, IdlePolicy::ReturnToController);
    const int all = Processors();
    for (ClockMode mode : {ClockMode::Simulated, ClockMode::Real, ClockMode::Simulated}) {
        host::ResetPlatform(mode, IdlePolicy::ReturnToController);
        const int expected = mode == ClockMode::Simulated ? 1 : all;
        EXPECT_EQ(Processors(), expected) << "the controller";
        int inThread = 0;
        auto thread = Scheduler::Instance().StartThread(
            "counter", [&inThread] { return CountProcessors(&inThread); });
        ASSERT_NE(thread, nullptr);
        Scheduler::Instance().RunUntilEnded(*thread);
        EXPECT_EQ(inThread, expected) << "a platform thread";
    }
    host::ResetPlatform(ClockMode::Simulated, IdlePolicy::AdvanceClock);
}

} // namespace
