#include "simulator/trace_comparison.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "platform/host/trace.h"

namespace sim {

namespace {

// How far ahead a trace comparison looks for the two traces to agree again.
constexpr std::size_t kResyncWindow = 500;

} // namespace

namespace {

// How far a stretch that the window cannot see the end of is looked through for its end.
constexpr std::size_t kFarAhead = 100000;
// Records of context around each differing stretch, as `diff -u` shows them.
constexpr std::size_t kContext = 3;
// The most lines of diff a message shows; the stretches after are counted all the same.
constexpr std::size_t kShownDiffLines = 400;

// The two traces from the first record that differs on, each read ahead into a window.
class Windows {
public:
    Windows(LineReader& golden, LineReader& run) : golden_(golden), run_(run) {}
    // Reads ahead so that each window holds kResyncWindow + 2 records, or the rest.
    void Fill() {
        Top(golden_, expected);
        Top(run_, seen);
    }
    // Where `record` comes next in the golden (in this run's) records not yet taken, reading up
    // to kFarAhead of them ahead: a stretch longer than the window.
    std::optional<std::size_t> FindExpected(const std::string& record) {
        return Find(golden_, expected, record);
    }
    std::optional<std::size_t> FindSeen(const std::string& record) {
        return Find(run_, seen, record);
    }
    std::deque<std::string> expected; // golden records not yet taken
    std::deque<std::string> seen;     // this run's

private:
    static std::optional<std::size_t> Find(LineReader& reader, std::deque<std::string>& window,
                                           const std::string& record) {
        for (std::size_t at = 0; at < kFarAhead; ++at) {
            if (at == window.size()) {
                std::optional<std::string> line = reader.Next();
                if (!line) {
                    return std::nullopt;
                }
                window.push_back(std::move(*line));
            }
            if (window[at] == record) {
                return at;
            }
        }
        return std::nullopt;
    }
    static void Top(LineReader& reader, std::deque<std::string>& window) {
        while (window.size() < kResyncWindow + 2) {
            std::optional<std::string> line = reader.Next();
            if (!line) {
                return;
            }
            window.push_back(std::move(*line));
        }
    }
    LineReader& golden_;
    LineReader& run_;
};

// Where the two windows agree again: the nearest pair of equal records with the next one equal
// too (or both traces ending there), at most kResyncWindow records into each. Nothing when they
// do not agree again within the windows.
std::optional<std::pair<std::size_t, std::size_t>> AgreeAgain(const Windows& windows) {
    const auto& expected = windows.expected;
    const auto& seen = windows.seen;
    auto agree = [&](std::size_t x, std::size_t y) {
        for (std::size_t k = 0; k < 2; ++k) {
            const bool xEnds = x + k >= expected.size();
            const bool yEnds = y + k >= seen.size();
            if (xEnds || yEnds) {
                return xEnds && yEnds;
            }
            if (expected[x + k] != seen[y + k]) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t distance = 1; distance <= 2 * kResyncWindow; ++distance) {
        for (std::size_t x = 0; x <= distance; ++x) {
            const std::size_t y = distance - x;
            if (x <= kResyncWindow && y <= kResyncWindow && x <= expected.size() &&
                y <= seen.size() && agree(x, y)) {
                return std::pair(x, y);
            }
        }
    }
    return std::nullopt;
}

// A unified diff written a hunk at a time, with kContext records of context.
class UnifiedDiff {
public:
    UnifiedDiff(std::size_t recordsBefore, std::deque<std::string> context)
        : goldenLine_(recordsBefore + 1), runLine_(recordsBefore + 1),
          context_(std::move(context)) {}

    void Equal(const std::string& record) {
        EndStretch();
        if (open_) {
            trailing_.push_back(record);
            if (trailing_.size() > 2 * kContext) {
                Close();
            }
        } else {
            context_.push_back(record);
            if (context_.size() > kContext) {
                context_.pop_front();
            }
        }
        ++goldenLine_;
        ++runLine_;
    }
    void Differs(const std::deque<std::string>& expected, std::size_t lost,
                 const std::deque<std::string>& seen, std::size_t added) {
        if (!open_) {
            open_ = true;
            hunkGolden_ = goldenLine_ - context_.size();
            hunkRun_ = runLine_ - context_.size();
            hunkGoldenCount_ = hunkRunCount_ = context_.size();
            for (const std::string& record : context_) {
                hunk_.push_back(" " + record);
            }
            context_.clear();
        }
        for (const std::string& record : trailing_) {
            hunk_.push_back(" " + record);
        }
        hunkGoldenCount_ += trailing_.size();
        hunkRunCount_ += trailing_.size();
        trailing_.clear();
        for (std::size_t i = 0; i < lost; ++i) {
            hunk_.push_back("-" + expected[i]);
        }
        for (std::size_t i = 0; i < added; ++i) {
            hunk_.push_back("+" + seen[i]);
        }
        hunkGoldenCount_ += lost;
        hunkRunCount_ += added;
        goldenLine_ += lost;
        runLine_ += added;
        if (stretchLost_ + stretchAdded_ == 0) {
            ++stretches_;
        }
        stretchLost_ += lost;
        stretchAdded_ += added;
    }
    // The diff so far, its last hunk closed.
    std::string Text() {
        EndStretch();
        Close();
        if (hidden_ > 0) {
            text_ += "... and " + std::to_string(hidden_) + " more lines of the diff\n";
        }
        return text_;
    }
    // "2 stretches differ: 3 records changed, 1 added, 2 missing", after Text.
    std::string Summary() const {
        auto records = [](std::size_t count, const char* what) {
            return std::to_string(count) + (count == 1 ? " record " : " records ") + what;
        };
        std::string summary = std::to_string(stretches_) +
                              (stretches_ == 1 ? " stretch differs: " : " stretches differ: ");
        std::string parts;
        const std::pair<std::size_t, const char*> counts[] = {
            {changed_, "changed"}, {more_, "added"}, {missing_, "missing"}};
        for (const auto& [count, what] : counts) {
            if (count > 0) {
                parts +=
                    (parts.empty() ? "" : ", ") +
                    (parts.empty() ? records(count, what) : std::to_string(count) + " " + what);
            }
        }
        return summary + parts;
    }
    std::size_t Stretches() const { return stretches_; }

private:
    // A stretch's records: those on both sides are changed, the rest added or missing.
    void EndStretch() {
        const std::size_t both = std::min(stretchLost_, stretchAdded_);
        changed_ += both;
        missing_ += stretchLost_ - both;
        more_ += stretchAdded_ - both;
        stretchLost_ = stretchAdded_ = 0;
    }
    void Close() {
        if (!open_) {
            return;
        }
        const std::size_t kept = std::min(trailing_.size(), kContext);
        for (std::size_t i = 0; i < kept; ++i) {
            hunk_.push_back(" " + trailing_[i]);
        }
        hunkGoldenCount_ += kept;
        hunkRunCount_ += kept;
        // What follows the hunk's context may lead the next one.
        context_.assign(trailing_.end() - static_cast<std::ptrdiff_t>(
                                              std::min(trailing_.size() - kept, kContext)),
                        trailing_.end());
        trailing_.clear();
        auto range = [](std::size_t start, std::size_t count) {
            // As diff -u numbers an empty side: the line before it.
            return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
        };
        std::vector<std::string> lines;
        lines.push_back("@@ -" + range(hunkGolden_, hunkGoldenCount_) + " +" +
                        range(hunkRun_, hunkRunCount_) + " @@");
        lines.insert(lines.end(), hunk_.begin(), hunk_.end());
        for (const std::string& line : lines) {
            if (shown_ < kShownDiffLines) {
                text_ += line + "\n";
                ++shown_;
            } else {
                ++hidden_;
            }
        }
        hunk_.clear();
        open_ = false;
    }

    std::size_t goldenLine_;            // the number of the next golden record
    std::size_t runLine_;               // and of the next record of this run
    std::deque<std::string> context_;   // equal records before the next hunk
    std::vector<std::string> trailing_; // equal records after the open hunk's last change
    bool open_ = false;
    std::vector<std::string> hunk_;
    std::size_t hunkGolden_ = 0;
    std::size_t hunkRun_ = 0;
    std::size_t hunkGoldenCount_ = 0;
    std::size_t hunkRunCount_ = 0;
    std::string text_;
    std::size_t shown_ = 0;
    std::size_t hidden_ = 0;
    std::size_t stretches_ = 0;
    std::size_t changed_ = 0;
    std::size_t more_ = 0;
    std::size_t missing_ = 0;
    std::size_t stretchLost_ = 0; // of the stretch going on
    std::size_t stretchAdded_ = 0;
};

} // namespace

std::optional<TraceDifference> CompareTraces(LineReader& golden, const std::string& goldenName,
                                             LineReader& run, std::size_t recordsBefore,
                                             std::deque<std::string> context) {
    // Equal records are read and forgotten; from the first that differs on, each trace is held
    // only as far as a resynchronisation looks ahead: kResyncWindow records, and the one after.
    std::optional<std::string> a = golden.Next();
    std::optional<std::string> b = run.Next();
    while (a && b && *a == *b) {
        ++recordsBefore;
        context.push_back(std::move(*a));
        if (context.size() > kContext) {
            context.pop_front();
        }
        a = golden.Next();
        b = run.Next();
    }
    if (!a && !b) {
        return std::nullopt;
    }
    Windows windows(golden, run);
    if (a) {
        windows.expected.push_back(std::move(*a));
    }
    if (b) {
        windows.seen.push_back(std::move(*b));
    }
    // A golden with CRLF line ends (as an editor or a checkout on Windows may leave it) differs
    // from the first record on: the comparison is byte for byte, and says why.
    windows.Fill();
    const bool crlf =
        !windows.expected.empty() && !windows.seen.empty() &&
        windows.expected.front().ends_with('\r') &&
        std::string_view(windows.expected.front()).substr(0, windows.expected.front().size() - 1) ==
            windows.seen.front();
    UnifiedDiff diff(recordsBefore, std::move(context));
    bool searchedFar = false; // for the stretch going on, in vain
    for (;;) {
        windows.Fill();
        auto& expected = windows.expected;
        auto& seen = windows.seen;
        if (expected.empty() && seen.empty()) {
            break;
        }
        if (!expected.empty() && !seen.empty() && expected.front() == seen.front()) {
            searchedFar = false;
            diff.Equal(expected.front());
            expected.pop_front();
            seen.pop_front();
            continue;
        }
        // A stretch that differs: up to where the two agree again, or as far as the windows
        // reach when they do not (the rest is then compared from there).
        std::size_t lost = 0;
        std::size_t added = 0;
        if (const auto again = AgreeAgain(windows)) {
            lost = again->first;
            added = again->second;
        } else if (const auto inserted = searchedFar || expected.empty()
                                             ? std::nullopt
                                             : windows.FindSeen(expected.front())) {
            added = *inserted; // records of this run before the golden's next one
        } else if (const auto dropped = searchedFar || seen.empty()
                                            ? std::nullopt
                                            : windows.FindExpected(seen.front())) {
            lost = *dropped;
        } else {
            // Nothing agrees as far as can be seen: a window's worth of each differs, and the
            // rest is compared from there.
            searchedFar = true;
            lost = std::min(expected.size(), kResyncWindow);
            added = std::min(seen.size(), kResyncWindow);
        }
        diff.Differs(expected, lost, seen, added);
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(lost));
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(added));
    }
    TraceDifference difference;
    difference.diff = "--- " + goldenName + "\n+++ this run\n" + diff.Text();
    difference.summary = diff.Summary();
    if (crlf) {
        difference.diff += goldenName +
                           " ends its lines with a carriage return and a line feed (CRLF); a "
                           "trace ends them with a line feed alone\n";
    }
    return difference;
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
    if (lastAgreed_.size() == kContext) {
        lastAgreed_.front().assign(record);
        lastAgreed_.push_back(std::move(lastAgreed_.front()));
        lastAgreed_.pop_front();
    } else {
        lastAgreed_.emplace_back(record);
    }
    return true;
}

std::optional<TraceDifference> TraceComparison::Conclude(LineReader* wholeRun) {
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
        return CompareTraces(golden_, goldenName_, none, agreed_, std::move(lastAgreed_));
    }
    LineReader run(KeptSource(KeptText::Trace, stopped->bytes));
    if (goldenPending_) {
        golden_.PutBack(std::move(*goldenPending_));
        goldenPending_.reset();
    }
    return CompareTraces(golden_, goldenName_, run, agreed_, std::move(lastAgreed_));
}

} // namespace sim
