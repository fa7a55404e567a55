// `expect within` counts from the end of the line before it: a program that was busy after that
// line (a device stalled, say) uses up the time, so that a line coming late fails however the
// player waited for the program to be idle again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/kernel.h"
#include "simulator/script.h"
#include "simulator/verdict.h"
#include "tests/support/platform_fixture.h"

namespace {

using host::ClockMode;
using host::IdlePolicy;

constexpr test::PhoneStart kController = {ClockMode::Simulated, IdlePolicy::ReturnToController,
                                          nullptr};

class VerdictWithin : public test::SimulatedPlatform {
protected:
    VerdictWithin() : SimulatedPlatform(kController) {}
    void SetUp() override {
        SimulatedPlatform::SetUp();
        host::Trace::Instance().SetFile(nullptr);
        host::Trace::Instance().SetKeep(true);
        host::DebugLog::Instance().SetKeep(true);
    }
};

TEST_F(VerdictWithin, TheTimeCountsFromTheLineBeforeNotFromWhenTheProgramWasIdle) {
    const struct {
        std::uint32_t lineAfterMs; // the log line comes this long after the line before
        std::uint64_t busyMs;      // the program was busy this long after the line before
        bool passed;
        const char* shown; // a piece of the failure message
    } cases[] = {
        {1500, 1000, true, ""},
        {1500, 0, true, ""},
        {3500, 3000, false,
         "within 2000 ms of the line before (the program was busy for 3000 "
         "ms after it) since the start; none came"},
        {2500, 0, false, "within 2000 ms since the start; none came"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lineAfterMs);
        Restart(kController);
        host::DebugLog::Instance().SetKeep(true);
        auto& scheduler = host::Scheduler::Instance();
        sim::Verdict verdict;
        verdict.LineEnded(scheduler.Now());
        const std::uint32_t after = c.lineAfterMs;
        auto writer = scheduler.StartThread("writer", [after] {
            Sleep(after);
            host::DebugLog::Instance().Write("the late line\r\n");
            return 0u;
        });
        scheduler.AdvanceBy(c.busyMs);
        const sim::ParsedScript parsed =
            sim::ParseScript("expect within 2000 log the late line", "w.script");
        ASSERT_EQ(parsed.actions.size(), 1u) << parsed.error;
        const bool passed = verdict.Check(parsed.actions[0], [&](std::uint64_t ms) {
            scheduler.AdvanceBy(ms);
            return true;
        });
        EXPECT_EQ(passed, c.passed) << verdict.Outcomes().back().failure;
        EXPECT_NE(verdict.Outcomes().back().failure.find(c.shown), std::string::npos)
            << verdict.Outcomes().back().failure;
        scheduler.AdvanceBy(5000);
        scheduler.RunUntilEnded(*writer);
    }
}

} // namespace
