// This run's trace against a golden one (--compare). The records are compared as the run writes
// them, and those that agree are forgotten: only the golden's file and, from the first record
// that differs on, this run's trace are read at the end, so that a long run's comparison keeps
// neither trace whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "simulator/line_reader.h"

namespace sim {

// This run's trace against a golden one: empty when they agree, otherwise the first record
// that differs, with its line number in both, and where they agree again. Only the records from
// the first difference to as far as the two can agree again are held at once.
// `recordsBefore` records, equal in both, came before what the two readers give.
std::optional<std::string> CompareTraces(LineReader& golden, const std::string& goldenName,
                                         LineReader& run, std::size_t recordsBefore = 0);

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
    std::optional<std::string> Conclude(LineReader* wholeRun);

private:
    bool Follows(std::string_view record);

    LineReader golden_; // as it is, a carriage return kept: compared byte for byte
    int descriptor_;
    std::string goldenName_;
    bool following_ = false;
    std::size_t agreed_ = 0;                   // records equal in both so far
    std::optional<std::string> goldenPending_; // the golden record the run differed from
    bool goldenEnded_ = false;                 // the run went on after the golden's last record
};

} // namespace sim
