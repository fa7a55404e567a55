// A failed expectation shows the lines of its stretch most like what it expected, the most like
// first, so that a near miss is read at a glance.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "simulator/script.h"
#include "simulator/verdict.h"

namespace {

TEST(VerdictNearest, TheMostLikeLinesComeFirst) {
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::ReturnToController);
    host::Trace::Instance().SetFile(nullptr);
    host::DebugLog::Instance().SetKeep(true);
    for (const char* line : {"FrameRate\r\n", "Frame\r\n", "unrelated\r\n", "FrameRate:3\r\n"}) {
        host::DebugLog::Instance().Write(line);
    }
    sim::Verdict verdict;
    const sim::ParsedScript parsed = sim::ParseScript("expect log FrameRate:31", "n.script");
    ASSERT_EQ(parsed.actions.size(), 1u) << parsed.error;
    EXPECT_FALSE(verdict.Check(parsed.actions[0], [](std::uint64_t) { return true; }));
    const std::string& failure = verdict.Outcomes().back().failure;
    EXPECT_TRUE(failure.ends_with("the nearest seen:\n    log line 4: FrameRate:3\n    log line 1: "
                                  "FrameRate\n    log line 2: Frame"))
        << failure;
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
}

} // namespace
