// Simulated time keeps the controller and every platform thread on one processor (hand-overs
// are then switches on that processor); real time gives the controller every processor back.
#include <gtest/gtest.h>
#include <sched.h>

#include "platform/host/runtime.h"
#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"

namespace {

using host::ClockMode;
using host::IdlePolicy;
using host::Scheduler;

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}

DWORD CountProcessors(LPVOID parameter) {
    *static_cast<int*>(parameter) = ProcessorCount();
    return 0;
}

// The test body is the controller; the phone starts on the real clock, which leaves it every
// processor.
class Processors : public test::SimulatedPlatform {
protected:
    Processors() : SimulatedPlatform({ClockMode::Real, IdlePolicy::ReturnToController, nullptr}) {}
};

TEST_F(Processors, SimulatedTimeRunsOnOneProcessorAndRealTimeOnAll) {
    const int all = ProcessorCount();
    for (ClockMode mode : {ClockMode::Simulated, ClockMode::Real, ClockMode::Simulated}) {
        Restart({mode, IdlePolicy::ReturnToController, nullptr});
        const int expected = mode == ClockMode::Simulated ? 1 : all;
        EXPECT_EQ(ProcessorCount(), expected) << "the controller";
        int inThread = 0;
        auto thread = Scheduler::Instance().StartThread(
            "counter", [&inThread] { return CountProcessors(&inThread); });
        ASSERT_NE(thread, nullptr);
        Scheduler::Instance().RunUntilEnded(*thread);
        EXPECT_EQ(inThread, expected) << "a platform thread";
    }
}

} // namespace
