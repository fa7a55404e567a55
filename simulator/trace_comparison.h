// This run's trace against a golden one (--compare). The records are compared as the run writes
// them, and those that agree are forgotten: only the golden's file and, from the first record
// that differs on, this run's trace are read at the end, so that a long run's comparison keeps
// neither trace whole.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "simulator/line_reader.h"

namespace sim {

// How two traces differ: a summary line ("2 stretches differ: 3 records changed, 1 added") and
// the unified diff of every stretch that differs, with three records of context, numbered in
// both (at most a few hundred lines of it shown; every stretch is counted).
struct TraceDifference {
    std::string summary;
    std::string diff;
};

// This run's trace against a golden one: nothing when they agree. `recordsBefore` records,
// equal in both, came before what the two readers give, of which `context` are the last (up to
// three). Records that agree are read and forgotten; of a stretch that differs, each trace is
// held only as far as a resynchronisation looks ahead (500 records).
std::optional<TraceDifference> CompareTraces(LineReader& golden, const std::string& goldenName,
                                             LineReader& run, std::size_t recordsBefore = 0,
                                             std::deque<std::string> context = {});

class TraceComparison {
public:
    // Compares with the golden trace open as `golden` (owned), named `goldenName` in messages.
    TraceComparison(int golden, std::string goldenName);
    ~TraceComparison();
    TraceComparison(const TraceComparison&) = delete;
    TraceComparison& operator=(const TraceComparison&) = delete;

    // From now on, each record the run keeps is compared as it is written (host::Trace::Follow).
    void FollowTheRun();
    // Empty when the two agree, else the difference (CompareTraces). When the run was not
    // followed, `wholeRun` gives this run's whole trace (null: an empty one).
    std::optional<TraceDifference> Conclude(LineReader* wholeRun);

private:
    bool Follows(std::string_view record);

    LineReader golden_; // as it is, a carriage return kept: compared byte for byte
    int descriptor_;
    std::string goldenName_;
    bool following_ = false;
    std::size_t agreed_ = 0;                   // records equal in both so far
    std::deque<std::string> lastAgreed_;       // the last three of them, for the diff's context
    std::optional<std::string> goldenPending_; // the golden record the run differed from
    bool goldenEnded_ = false;                 // the run went on after the golden's last record
};

} // namespace sim
