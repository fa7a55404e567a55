#include "simulator/trace_comparison.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/host/trace.h"

namespace sim {

namespace {

// How far ahead a trace comparison looks for the two traces to agree again.
constexpr std::size_t kResyncWindow = 500;

} // namespace

std::optional<std::string> CompareTraces(LineReader& golden, const std::string& goldenName,
                                         LineReader& run, std::size_t recordsBefore) {
    // Equal records are read and forgotten; from the first that differs on, both traces are
    // held as far as a resynchronisation can look: kResyncWindow records further, and the one
    // after that to check it.
    std::size_t i = recordsBefore;
    std::optional<std::string> a = golden.Next();
    std::optional<std::string> b = run.Next();
    while (a && b && *a == *b) {
        ++i;
        a = golden.Next();
        b = run.Next();
    }
    if (!a && !b) {
        return std::nullopt;
    }
    constexpr std::size_t kHeld = kResyncWindow + 2;
    auto hold = [](std::optional<std::string> first, LineReader& reader) {
        std::vector<std::string> lines;
        if (first) {
            lines.push_back(std::move(*first));
        }
        while (!lines.empty() && lines.size() < kHeld) {
            std::optional<std::string> line = reader.Next();
            if (!line) {
                break;
            }
            lines.push_back(std::move(*line));
        }
        return lines;
    };
    // expected[k] and seen[k] are record i + k of each.
    const std::vector<std::string> expected = hold(std::move(a), golden);
    const std::vector<std::string> seen = hold(std::move(b), run);
    auto record = [](const std::vector<std::string>& lines, std::size_t at) {
        return at < lines.size() ? lines[at] : std::string("(the trace ends)");
    };
    std::string message = "the trace differs from " + goldenName + " at record " +
                          std::to_string(i + 1) + ":\n  " + goldenName + " line " +
                          std::to_string(i + 1) + ": " + record(expected, 0) +
                          "\n  this run's line " + std::to_string(i + 1) + ": " + record(seen, 0);
    // A golden with CRLF line ends (as an editor or a checkout on Windows may leave it) differs
    // from the first record on: the comparison is byte for byte, and says why.
    if (!expected.empty() && expected[0].ends_with('\r') &&
        std::string_view(expected[0]).substr(0, expected[0].size() - 1) == record(seen, 0)) {
        message += "\n  " + goldenName +
                   " ends its lines with a carriage return and a line feed (CRLF); a trace ends "
                   "them with a line feed alone";
    }
    // Where the two agree again: the nearest pair of equal records, with the next one equal too.
    // A held trace shorter than kHeld has ended there.
    auto agree = [&](std::size_t x, std::size_t y) {
        for (std::size_t k = 0; k < 2; ++k) {
            const bool xEnds = x + k >= expected.size();
            const bool yEnds = y + k >= seen.size();
            if (xEnds || yEnds) {
                return xEnds && yEnds && k > 0;
            }
            if (expected[x + k] != seen[y + k]) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t distance = 1; distance <= 2 * kResyncWindow; ++distance) {
        for (std::size_t skipped = 0; skipped <= distance; ++skipped) {
            const std::size_t x = skipped;
            const std::size_t y = distance - skipped;
            if (x > kResyncWindow || y > kResyncWindow) {
                continue;
            }
            if (x < expected.size() && y < seen.size() && agree(x, y)) {
                const std::size_t lost = x;
                const std::size_t added = y;
                std::string change;
                if (lost == 0) {
                    change = std::to_string(added) + " record(s) more in this run";
                } else if (added == 0) {
                    change = std::to_string(lost) + " golden record(s) missing in this run";
                } else {
                    change = std::to_string(lost) + " golden record(s) differ from " +
                             std::to_string(added) + " of this run";
                }
                message += "\n  they agree again from " + goldenName + " line " +
                           std::to_string(i + x + 1) + " and this run's line " +
                           std::to_string(i + y + 1) + " (" + change + ")";
                return message;
            }
        }
    }
    return message;
}

TraceComparison::TraceComparison(int golden, std::string goldenName)
    : golden_(DescriptorSource(golden), true), descriptor_(golden),
      goldenName_(std::move(goldenName)) {}

TraceComparison::~TraceComparison() {
    if (following_) {
        host::Trace::Instance().StopFollowing();
    }
    ::close(descriptor_);
}

void TraceComparison::FollowTheRun() {
    following_ = true;
    host::Trace::Instance().Follow([this](std::string_view record) { return Follows(record); });
}

// Under the trace's lock: the next golden record against the run's.
bool TraceComparison::Follows(std::string_view record) {
    std::optional<std::string> expected = golden_.Next();
    if (!expected) {
        goldenEnded_ = true;
        return false;
    }
    if (*expected != record) {
        goldenPending_ = std::move(expected);
        return false;
    }
    ++agreed_;
    return true;
}

std::optional<std::string> TraceComparison::Conclude(LineReader* wholeRun) {
    LineReader none;
    if (!following_) {
        return CompareTraces(golden_, goldenName_, wholeRun != nullptr ? *wholeRun : none);
    }
    host::Trace& trace = host::Trace::Instance();
    const std::optional<host::TextPosition> stopped = trace.FollowerStopped();
    trace.StopFollowing();
    following_ = false;
    if (!stopped) {
        // Every record agreed: the golden must end here too.
        return CompareTraces(golden_, goldenName_, none, agreed_);
    }
    LineReader run(KeptSource(KeptText::Trace, stopped->bytes));
    if (goldenPending_) {
        golden_.PutBack(std::move(*goldenPending_));
        goldenPending_.reset();
    }
    return CompareTraces(golden_, goldenName_, run, agreed_);
}

} // namespace sim
