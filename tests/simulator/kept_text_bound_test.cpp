// A long run whose script checks the trace now and then keeps of it only the stretch the next
// expect line looks at: the temporary file behind the kept trace stays small however long the
// run, as long as expectations keep moving the stretch on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/host/kernel/scheduler.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/kernel.h"
#include "simulator/script.h"
#include "simulator/script_player.h"
#include "simulator/verdict.h"

namespace {

TEST(KeptTextBound, AScriptThatChecksNowAndThenKeepsOnlyItsStretch) {
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::ReturnToController);
    host::Trace::Instance().SetFile(nullptr);
    host::Trace::Instance().SetKeep(true);
    // A program that writes a trace record every millisecond: about 36 bytes each, 2 MB a
    // simulated minute.
    static std::atomic<bool> stop{false};
    static std::atomic<std::size_t> largestFile{0}; // as the run goes, not only at its end
    stop = false;
    largestFile = 0;
    auto& scheduler = host::Scheduler::Instance();
    auto program = scheduler.StartThread("program", [] {
        for (int n = 0; !stop; ++n) {
            host::Trace::Instance().Record("program record " + std::to_string(n));
            if (n % 1000 == 0) {
                largestFile =
                    std::max<std::size_t>(largestFile, host::Trace::Instance().KeptFileBytes());
            }
            Sleep(1);
        }
        return 0u;
    });
    std::string script;
    for (int minute = 0; minute < 20; ++minute) {
        script += "wait 60000\nexpect trace program record\n";
    }
    const sim::ParsedScript parsed = sim::ParseScript(script, "bound.script");
    ASSERT_EQ(parsed.error, "");
    sim::Verdict verdict;
    verdict.LooksAt(true, false);
    sim::PlayHooks hooks;
    hooks.verdict = &verdict;
    const sim::PlayResult played = sim::PlayScript(parsed.actions, *program, hooks);
    EXPECT_EQ(played.outcome, sim::PlayResult::Outcome::Ended) << played.message;
    EXPECT_GT(host::Trace::Instance().Size(), 30u * 1024 * 1024);
    // A minute's stretch, and the memory's piece: far less than the 40 MB written.
    EXPECT_LE(largestFile.load(), 4u * 1024 * 1024);
    stop = true;
    scheduler.AdvanceBy(10);
    scheduler.RunUntilEnded(*program);
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
}

} // namespace
