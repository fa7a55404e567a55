// Expectations and the golden comparison over a long run's trace and log: what is checked lies
// mostly in the temporary file behind the kept text, and every expectation and its message come
// out as they do with everything in memory, while the memory the kept trace holds stays bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "simulator/script.h"
#include "simulator/trace_comparison.h"
#include "simulator/verdict.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/temporary_folder.h"

namespace {

using host::ClockMode;
using host::IdlePolicy;

// Drives the platform inside the test process to write long traces and logs, then checks them in
// two ways. The first test writes one run with markers at known places, judges a list of
// expectations against it through sim::Verdict, and repeats the run with the text held in memory
// to compare outcome by outcome. The second test compares runs of about 100,000 records with a
// golden text, once after the run and once while it is being written. Both work on the shared
// Trace and DebugLog instances, so SetUp has to come before each new run.
constexpr int kFillers = 40000;

// Holds copies of a check's result and message, because the Verdict they come from is local to
// CheckAll and is gone when the two runs are compared.
struct Outcome {
    bool passed;
    std::string failure;
};

class KeptTextVerdict : public test::SimulatedPlatform {
protected:
    KeptTextVerdict()
        : SimulatedPlatform({ClockMode::Simulated, IdlePolicy::ReturnToController, nullptr}) {}
    // The tests also call this themselves to start another run. The expected line numbers and
    // times count from an empty trace and clock zero, so a run begun without it would shift them.
    void SetUp() override {
        SimulatedPlatform::SetUp();
        host::Trace::Instance().SetFile(nullptr);
        host::Trace::Instance().SetKeep(true);
        host::DebugLog::Instance().SetKeep(true);
    }

    // Ten simulated minutes of trace records and log lines (each log line a trace record too),
    // with markers where the checks look.
    void Run() {
        host::Trace& trace = host::Trace::Instance();
        host::DebugLog& log = host::DebugLog::Instance();
        auto& scheduler = host::Scheduler::Instance();
        trace.Record("first marker");
        log.Write("first log line\r\n");
        for (int n = 0; n < kFillers; ++n) {
            if (n == kFillers / 3) {
                trace.Record("middle marker");
            }
            if (n == kFillers - 10) {
                trace.Record("almost never writte");
            }
            trace.Record("filler " + std::to_string(n) + " with some bytes of payload");
            log.Write("log filler " + std::to_string(n) + "\r\n");
            // Advances after every hundredth filler, so 400 steps of 1500 ms make 600000 ms in
            // all. A record written at n carries the time of the hundreds completed before it.
            if (n % 100 == 99) {
                scheduler.AdvanceBy(1500);
            }
        }
        // Has no line end on purpose: two of the checks must find text in a log line that is still
        // unfinished.
        log.Write("a last line without its end");
    }

    // Judges the lines in order with one Verdict, each parsed as a script of its own. A line that
    // does not parse to one action adds a test failure and no outcome, so callers compare the
    // sizes before they pair outcomes with lines by index.
    std::vector<Outcome> CheckAll(const std::vector<std::string>& lines) {
        sim::Verdict verdict;
        // As after a line of the script: a `within` counts from now.
        verdict.LineEnded(host::Scheduler::Instance().Now());
        std::vector<Outcome> outcomes;
        for (const std::string& line : lines) {
            const sim::ParsedScript parsed = sim::ParseScript("expect " + line, "kept.script");
            EXPECT_EQ(parsed.error, "") << line;
            if (parsed.actions.size() != 1) {
                ADD_FAILURE() << line;
                continue;
            }
            // Gives the verdict its means of letting time pass: a `within` that finds nothing yet
            // moves the simulated clock through this function instead of really waiting.
            const bool passed = verdict.Check(parsed.actions[0], [](std::uint64_t ms) {
                host::Scheduler::Instance().AdvanceBy(ms);
                return true;
            });
            outcomes.push_back({passed, verdict.Outcomes().back().failure});
        }
        return outcomes;
    }
};

// The order matters twice: the table of expected results is matched to it by index, and the
// `within` line stands last because waiting moves the clock.
const std::vector<std::string> kChecks = {
    "trace first marker",
    "count 1 trace middle marker",
    "count 40000 trace with some bytes",
    "no trace middle marker",
    "trace never written",
    "count 2 trace filler 3999",
    "log first log line",
    "log a last line without",
    "count 1 log line without its end",
    "no log log filler 39999",
    "within 20 trace not there at all",
};

TEST_F(KeptTextVerdict, ExpectationsOverALongRunReadTheKeptTextBackWhole) {
    Run();
    const host::Trace& trace = host::Trace::Instance();
    // Makes sure the run is far larger than the memory limit; with a short run the bounds below
    // would hold without any text leaving memory.
    EXPECT_GT(trace.Size(), 20 * host::SpooledText::kMemoryBytes);
    EXPECT_LE(trace.KeptMemoryBytes(), 2 * host::SpooledText::kMemoryBytes)
        << "the kept trace holds " << trace.Size() << " bytes";
    EXPECT_LE(host::DebugLog::Instance().KeptMemoryBytes(), 2 * host::SpooledText::kMemoryBytes);

    const std::vector<Outcome> outcomes = CheckAll(kChecks);
    ASSERT_EQ(outcomes.size(), kChecks.size());
    const struct {
        bool passed;
        std::vector<std::string> shown; // pieces of the failure message
    } expected[] = {
        {true, {}},
        {true, {}},
        {true, {}},
        {false,
         {"expected no trace record containing \"middle marker\" since the start; there is one:",
          "\n    trace line 26669: 199500 middle marker"}},
        {false, {"none came", "the nearest seen:", "trace line 79984: 598500 almost never writte"}},
        {false,
         {"expected 2 trace records containing \"filler 3999\" since the start; there are 22:",
          "\n    trace line 8001: 58500 filler 3999 with", "\n    ..."}},
        {true, {}},
        {true, {}},
        {true, {}},
        {false, {"log line 40001: log filler 39999"}},
        {false, {"within 20 ms since the start; none came"}},
    };
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(kChecks[i]);
        EXPECT_EQ(outcomes[i].passed, expected[i].passed) << outcomes[i].failure;
        for (const std::string& piece : expected[i].shown) {
            EXPECT_NE(outcomes[i].failure.find(piece), std::string::npos)
                << "no \"" << piece << "\" in: " << outcomes[i].failure;
        }
    }

    // The same run with everything in memory gives the same outcomes and messages.
    std::vector<Outcome> inMemory;
    {
        // Names a folder that is not there, so no temporary file can be made and the text stays in
        // memory. It must live until CheckAll has finished, and the size check after Run proves
        // that the run really took this path.
        test::TemporaryFolder missing("/nonexistent-quorvix-folder");
        SetUp();
        Run();
        EXPECT_GT(host::Trace::Instance().KeptMemoryBytes(), 20 * host::SpooledText::kMemoryBytes);
        inMemory = CheckAll(kChecks);
    }
    ASSERT_EQ(inMemory.size(), outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(kChecks[i]);
        EXPECT_EQ(inMemory[i].passed, outcomes[i].passed);
        EXPECT_EQ(inMemory[i].failure, outcomes[i].failure);
    }
}

// A golden trace of 100,000 records against this run's kept trace, changed in several ways far
// past what the memory holds.
TEST_F(KeptTextVerdict, ALongTraceIsComparedWithItsGoldenRecordByRecord) {
    constexpr int kRecords = 100000;
    std::string golden;
    for (int n = 0; n < kRecords; ++n) {
        // Each line starts with time 0 because the runs below never advance the clock.
        golden += "0 record " + std::to_string(n) + "\n";
    }
    const auto record = [](int n) { return "record " + std::to_string(n); };
    // Builds the diff lines for records `from` to `to`, both included, each behind `sign`: a space
    // for context, "-" for a record that only the golden trace has.
    auto lines = [](int from, int to, const char* sign) {
        std::string text;
        for (int n = from; n <= to; ++n) {
            text += std::string(sign) + "0 record " + std::to_string(n) + "\n";
        }
        return text;
    };
    const std::string head = "--- g.trace\n+++ this run\n";
    const struct {
        const char* name;
        std::function<void(int, host::Trace&)> recordRun; // records the run's record n
        int records;
        std::optional<sim::TraceDifference> difference;
    } cases[] = {
        {"the same", [&](int n, host::Trace& trace) { trace.Record(record(n)); }, kRecords,
         std::nullopt},
        {"one record changed",
         [&](int n, host::Trace& trace) { trace.Record(n == 70000 ? "changed" : record(n)); },
         kRecords,
         sim::TraceDifference{"1 stretch differs: 1 record changed",
                              head + "@@ -69998,7 +69998,7 @@\n" + lines(69997, 69999, " ") +
                                  "-0 record 70000\n+0 changed\n" + lines(70001, 70003, " ")}},
        {"three records more",
         [&](int n, host::Trace& trace) {
             if (n == 70000) {
                 for (int extra = 0; extra < 3; ++extra) {
                     trace.Record("extra " + std::to_string(extra));
                 }
             }
             trace.Record(record(n));
         },
         kRecords,
         sim::TraceDifference{"1 stretch differs: 3 records added",
                              head + "@@ -69998,6 +69998,9 @@\n" + lines(69997, 69999, " ") +
                                  "+0 extra 0\n+0 extra 1\n+0 extra 2\n" +
                                  lines(70000, 70002, " ")}},
        {"two stretches",
         [&](int n, host::Trace& trace) {
             // Leaves out records 10 and 90000 and changes 50000. After the first gap the run is
             // one line behind the golden trace, so the later stretches start at 49998 against
             // 49997 and at 89998 against 89997.
             if (n != 10 && n != 90000) {
                 trace.Record(n == 50000 ? "changed" : record(n));
             }
         },
         kRecords,
         sim::TraceDifference{"3 stretches differ: 1 record changed, 2 missing",
                              head + "@@ -8,7 +8,6 @@\n" + lines(7, 9, " ") + lines(10, 10, "-") +
                                  lines(11, 13, " ") + "@@ -49998,7 +49997,7 @@\n" +
                                  lines(49997, 49999, " ") + "-0 record 50000\n+0 changed\n" +
                                  lines(50001, 50003, " ") + "@@ -89998,7 +89997,6 @@\n" +
                                  lines(89997, 89999, " ") + lines(90000, 90000, "-") +
                                  lines(90001, 90003, " ")}},
        {"the run ends early", [&](int n, host::Trace& trace) { trace.Record(record(n)); }, 99990,
         sim::TraceDifference{"1 stretch differs: 10 records missing",
                              head + "@@ -99988,13 +99988,3 @@\n" + lines(99987, 99989, " ") +
                                  lines(99990, 99999, "-")}},
        {"more than a window's records more",
         [&](int n, host::Trace& trace) {
             if (n == 50000) {
                 for (int extra = 0; extra < 600; ++extra) {
                     trace.Record("extra " + std::to_string(extra));
                 }
             }
             trace.Record(record(n));
         },
         kRecords, std::nullopt}, // checked below: 600 records added, in one stretch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host::Trace& trace = host::Trace::Instance();
        for (int n = 0; n < c.records; ++n) {
            c.recordRun(n, trace);
        }
        EXPECT_LE(trace.KeptMemoryBytes(), 2 * host::SpooledText::kMemoryBytes);
        std::istringstream goldenText(golden);
        sim::LineReader goldenLines(sim::StreamSource(goldenText));
        sim::LineReader run(sim::KeptSource(sim::KeptText::Trace, 0));
        const auto whole = sim::CompareTraces(goldenLines, "g.trace", run);
        // This case has no difference in the table, since its diff would hold 600 added lines. The
        // summary and the header are checked instead: 6 lines of context in the golden trace
        // against 606 in the run.
        const bool longInsert = std::string(c.name) == "more than a window's records more";
        if (longInsert) {
            ASSERT_TRUE(whole);
            EXPECT_EQ(whole->summary, "1 stretch differs: 600 records added");
            EXPECT_TRUE(whole->diff.starts_with(head + "@@ -49998,6 +49998,606 @@\n"))
                << whole->diff.substr(0, 200);
        } else {
            EXPECT_EQ(whole.has_value(), c.difference.has_value());
            if (whole && c.difference) {
                EXPECT_EQ(whole->summary, c.difference->summary);
                EXPECT_EQ(whole->diff, c.difference->diff);
            }
        }

        // The same, compared as the run writes its records: the same verdict, and only the
        // records from the first difference on are kept.
        SetUp();
        // Made anew for each case, because mkstemp writes the chosen name over the X's. The name
        // is unlinked at once and the open descriptor keeps the file usable, so nothing stays in
        // /tmp even when an assertion ends the test.
        char path[] = "/tmp/quorvix-golden-XXXXXX";
        const int file = mkstemp(path);
        ASSERT_GE(file, 0);
        ::unlink(path);
        ASSERT_EQ(::write(file, golden.data(), golden.size()), static_cast<ssize_t>(golden.size()));
        // Writing left the offset at the end of the file; without going back, the comparison would
        // read an empty golden trace.
        ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
        sim::TraceComparison comparison(file, "g.trace");
        // Must come before the first record, so that the comparison sees the run from its
        // beginning; Conclude comes after the last one.
        comparison.FollowTheRun();
        for (int n = 0; n < c.records; ++n) {
            c.recordRun(n, trace);
        }
        const auto followed = comparison.Conclude(nullptr);
        EXPECT_EQ(followed.has_value(), whole.has_value());
        if (followed && whole) {
            EXPECT_EQ(followed->summary, whole->summary);
            EXPECT_EQ(followed->diff, whole->diff);
        }
        const std::size_t keptAfter70000 = 30000 * 16; // about 16 bytes a record
        // For a run equal to its golden trace the limit is 256 KiB, while such a run writes well
        // over 1 MB, so records that matched must have been let go along the way.
        EXPECT_LE(trace.KeptFileBytes(), whole ? 4 * keptAfter70000 : 256 * 1024)
            << trace.Size() << " bytes written";
    }
}

} // namespace
