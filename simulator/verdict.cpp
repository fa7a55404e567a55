#include "simulator/verdict.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/trace.h"

namespace sim {

namespace {

// How many of the nearest lines a failure shows, and how long each may be.
constexpr std::size_t kNearestShown = 3;
constexpr std::size_t kShownLineLength = 160;
// The lines at the end of a stretch that the nearest are looked for in.
constexpr std::size_t kNearestSearched = 5000;
// A `within` looks again after this many milliseconds of the run's clock.
constexpr std::uint64_t kSimulatedStepMs = 1;
constexpr std::uint64_t kRealStepMs = 10;
// How far ahead a trace comparison looks for the two traces to agree again.
constexpr std::size_t kResyncWindow = 500;

struct Line {
    std::size_t number = 0; // in the whole log or trace, from 1
    std::string text;
};

struct Stream {
    const char* name;     // "log" or "trace"
    const char* lineWord; // what one line is called in messages
    std::size_t (*size)();
    std::string (*textFrom)(std::size_t);
};

const Stream kLog{"log", "log line", [] { return host::DebugLog::Instance().Size(); },
                  [](std::size_t at) { return host::DebugLog::Instance().TextFrom(at); }};
const Stream kTrace{"trace", "trace record", [] { return host::Trace::Instance().Size(); },
                    [](std::size_t at) { return host::Trace::Instance().TextFrom(at); }};

const Stream& StreamOf(const Expectation& expectation) {
    return expectation.source == Expectation::Source::Log ? kLog : kTrace;
}

// The lines of `text`, numbered from `firstNumber`; a last line without its end counts too.
std::vector<Line> SplitLines(const std::string& text, std::size_t firstNumber) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back({firstNumber + lines.size(), std::move(line)});
        start = end + 1;
    }
    return lines;
}

std::size_t LineNumberAt(const Stream& stream, std::size_t offset) {
    const std::string before = stream.textFrom(0).substr(0, offset);
    return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the longest piece the two have in common, regardless of ASCII case.
std::size_t CommonPiece(const std::string& a, const std::string& b) {
    std::vector<std::size_t> previous(b.size() + 1, 0);
    std::vector<std::size_t> current(b.size() + 1, 0);
    std::size_t best = 0;
    for (char ca : a) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            current[j + 1] = Lower(ca) == Lower(b[j]) ? previous[j] + 1 : 0;
            best = std::max(best, current[j + 1]);
        }
        std::swap(previous, current);
    }
    return best;
}

std::string Shown(const Line& line, const Stream& stream) {
    std::string text = line.text;
    if (text.size() > kShownLineLength) {
        text = text.substr(0, kShownLineLength) + "...";
    }
    return "\n    " + std::string(stream.name) + " line " + std::to_string(line.number) + ": " +
           text;
}

// The lines of the stretch most like `wanted`, in their order; the last ones when none is.
std::string Nearest(const std::vector<Line>& lines, const std::string& wanted,
                    const Stream& stream) {
    if (lines.empty()) {
        return "";
    }
    const std::size_t first = lines.size() > kNearestSearched ? lines.size() - kNearestSearched : 0;
    std::vector<std::pair<std::size_t, std::size_t>> scored; // score, index
    for (std::size_t i = first; i < lines.size(); ++i) {
        scored.emplace_back(CommonPiece(lines[i].text, wanted), i);
    }
    // The best first; of equal ones the later.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    scored.resize(std::min(scored.size(), kNearestShown));
    std::sort(scored.begin(), scored.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string shown = "\n  the nearest seen:";
    for (const auto& [score, index] : scored) {
        shown += Shown(lines[index], stream);
    }
    return shown;
}

std::string Since(int markLine) {
    return markLine == 0 ? "since the start" : "since line " + std::to_string(markLine);
}

} // namespace

void Verdict::LinePlayed() {
    if (inExpectRun_) {
        traceMark_ = host::Trace::Instance().Size();
        logMark_ = host::DebugLog::Instance().Size();
        markLine_ = lastExpectLine_;
        inExpectRun_ = false;
    }
}

bool Verdict::Check(const Action& action, const std::function<void(std::uint64_t)>& wait) {
    inExpectRun_ = true;
    lastExpectLine_ = action.line;
    const Expectation& expectation = action.expectation;
    const std::optional<std::string> failure = expectation.source == Expectation::Source::File
                                                   ? CheckFile(expectation)
                                                   : CheckLines(expectation, wait);
    outcomes_.push_back({action.line, expectation.written, !failure, failure.value_or("")});
    return !failure;
}

std::optional<std::string> Verdict::CheckLines(const Expectation& expectation,
                                               const std::function<void(std::uint64_t)>& wait) {
    const Stream& stream = StreamOf(expectation);
    const std::size_t mark = &stream == &kLog ? logMark_ : traceMark_;
    const std::string quoted = "\"" + expectation.text + "\"";
    const std::string what = std::string(stream.lineWord) + " containing " + quoted;
    auto stretch = [&] { return SplitLines(stream.textFrom(mark), LineNumberAt(stream, mark)); };
    auto contains = [&](const Line& line) {
        return line.text.find(expectation.text) != std::string::npos;
    };

    if (expectation.none || expectation.count) {
        const std::vector<Line> lines = stretch();
        std::vector<const Line*> matching;
        for (const Line& line : lines) {
            if (contains(line)) {
                matching.push_back(&line);
            }
        }
        const std::size_t wanted = expectation.none ? 0 : *expectation.count;
        if (matching.size() == wanted) {
            return std::nullopt;
        }
        std::string message =
            expectation.none
                ? "expected no " + what + " " + Since(markLine_) + "; there " +
                      (matching.size() == 1 ? "is one" : "are " + std::to_string(matching.size()))
                : "expected " + std::to_string(wanted) + " " + stream.lineWord + "s containing " +
                      quoted + " " + Since(markLine_) + "; there " +
                      (matching.size() == 1 ? "is " : "are ") + std::to_string(matching.size());
        if (matching.empty()) {
            return message + Nearest(lines, expectation.text, stream);
        }
        message += ":";
        for (std::size_t i = 0; i < matching.size() && i < kNearestShown; ++i) {
            message += Shown(*matching[i], stream);
        }
        if (matching.size() > kNearestShown) {
            message += "\n    ...";
        }
        return message;
    }

    // Present, at once or within the time given. Only the lines not yet looked at are read
    // again on each step; a last line without its end is read again until it ends.
    const std::uint64_t step = host::Scheduler::Instance().Mode() == host::ClockMode::Simulated
                                   ? kSimulatedStepMs
                                   : kRealStepMs;
    std::size_t unread = mark;
    std::uint64_t waited = 0;
    for (;;) {
        const std::string text = stream.textFrom(unread);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string_view line =
                std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
            if (line.find(expectation.text) != std::string_view::npos) {
                return std::nullopt;
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        unread += start;
        if (!expectation.withinMs || waited >= *expectation.withinMs) {
            break;
        }
        const std::uint64_t now = std::min(step, *expectation.withinMs - waited);
        wait(now);
        waited += now;
    }
    const std::vector<Line> lines = stretch();
    std::string message = "expected a " + what;
    if (expectation.withinMs) {
        message += " within " + std::to_string(*expectation.withinMs) + " ms";
    }
    message += " " + Since(markLine_) + "; none came";
    if (lines.empty()) {
        return message + " (nothing was written to the " + stream.name + ")";
    }
    return message + Nearest(lines, expectation.text, stream);
}

std::optional<std::string> Verdict::CheckFile(const Expectation& expectation) const {
    std::error_code error;
    const auto status = std::filesystem::status(expectation.file, error);
    const bool exists = !error && std::filesystem::exists(status);
    if (expectation.none) {
        if (!exists) {
            return std::nullopt;
        }
        return "expected no file " + expectation.file + " in the working folder; there is one";
    }
    if (!exists) {
        return "expected a file " + expectation.file + " in the working folder; there is none";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "expected " + expectation.file + " to be a file; it is not";
    }
    const std::uintmax_t size = std::filesystem::file_size(expectation.file, error);
    if (error) {
        return "cannot read the size of " + expectation.file + ": " + error.message();
    }
    if (expectation.bytes && size != *expectation.bytes) {
        return "expected " + expectation.file + " to hold " + std::to_string(*expectation.bytes) +
               " bytes; it holds " + std::to_string(size);
    }
    return std::nullopt;
}

std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            // XML 1.0 has no way to write the other control characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') {
                escaped += '?';
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

bool WriteJunit(const std::string& path, const std::string& suite,
                const std::vector<JunitCase>& cases, double seconds) {
    std::size_t failures = 0;
    std::size_t errors = 0;
    std::size_t skipped = 0;
    for (const JunitCase& test : cases) {
        failures += test.failure ? 1 : 0;
        errors += test.error ? 1 : 0;
        skipped += test.skipped ? 1 : 0;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                               "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + time +
                               "\"";
    const std::string name = XmlEscaped(suite);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"" + name + "\"" + counts + ">\n";
    xml += "  <testsuite name=\"" + name + "\"" + counts + ">\n";
    for (const JunitCase& test : cases) {
        xml += "    <testcase classname=\"" + name + "\" name=\"" + XmlEscaped(test.name) +
               "\" time=\"0\"";
        const std::optional<std::string>& problem = test.failure ? test.failure : test.error;
        if (test.skipped && !problem) {
            xml += ">\n      <skipped/>\n    </testcase>\n";
            continue;
        }
        if (!problem) {
            xml += "/>\n";
            continue;
        }
        const char* element = test.failure ? "failure" : "error";
        const std::string firstLine = problem->substr(0, problem->find('\n'));
        xml += ">\n      <" + std::string(element) + " message=\"" + XmlEscaped(firstLine) + "\">" +
               XmlEscaped(*problem) + "</" + element + ">\n    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    return std::fclose(file) == 0 && written;
}

std::optional<std::string> CompareTraces(const std::string& golden, const std::string& goldenName,
                                         const std::string& run) {
    const std::vector<Line> expected = SplitLines(golden, 1);
    const std::vector<Line> seen = SplitLines(run, 1);
    std::size_t i = 0;
    while (i < expected.size() && i < seen.size() && expected[i].text == seen[i].text) {
        ++i;
    }
    if (i == expected.size() && i == seen.size()) {
        return std::nullopt;
    }
    auto record = [](const std::vector<Line>& lines, std::size_t at) {
        return at < lines.size() ? lines[at].text : std::string("(the trace ends)");
    };
    std::string message = "the trace differs from " + goldenName + " at record " +
                          std::to_string(i + 1) + ":\n  " + goldenName + " line " +
                          std::to_string(i + 1) + ": " + record(expected, i) +
                          "\n  this run's line " + std::to_string(i + 1) + ": " + record(seen, i);
    // Where the two agree again: the nearest pair of equal records, with the next one equal too.
    auto agree = [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < 2; ++k) {
            const bool aEnds = a + k >= expected.size();
            const bool bEnds = b + k >= seen.size();
            if (aEnds || bEnds) {
                return aEnds && bEnds && k > 0;
            }
            if (expected[a + k].text != seen[b + k].text) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t distance = 1; distance <= 2 * kResyncWindow; ++distance) {
        for (std::size_t skipped = 0; skipped <= distance; ++skipped) {
            const std::size_t a = i + skipped;
            const std::size_t b = i + (distance - skipped);
            if (skipped > kResyncWindow || distance - skipped > kResyncWindow) {
                continue;
            }
            if (a < expected.size() && b < seen.size() && agree(a, b)) {
                const std::size_t lost = a - i;
                const std::size_t added = b - i;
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
                           std::to_string(a + 1) + " and this run's line " + std::to_string(b + 1) +
                           " (" + change + ")";
                return message;
            }
        }
    }
    return message;
}

} // namespace sim
