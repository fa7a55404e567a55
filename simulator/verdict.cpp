#include "simulator/verdict.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/kernel/working_folder.h"
#include "platform/host/trace.h"
#include "simulator/folder_names.h"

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

// How much of the log or the trace one read takes: a long stretch is scanned a piece at a time,
// never held whole.
constexpr std::size_t kReadPiece = 64 * 1024;

struct Line {
    std::size_t number = 0; // in the whole log or trace, from 1
    std::string text;
};

struct Stream {
    const char* name;     // "log" or "trace"
    const char* lineWord; // what one line is called in messages
    host::TextPosition (*end)();
    std::string (*textFrom)(std::size_t, std::size_t);
};

const Stream kLog{
    "log", "log line", [] { return host::DebugLog::Instance().End(); },
    [](std::size_t at, std::size_t most) { return host::DebugLog::Instance().TextFrom(at, most); }};
const Stream kTrace{
    "trace", "trace record", [] { return host::Trace::Instance().End(); },
    [](std::size_t at, std::size_t most) { return host::Trace::Instance().TextFrom(at, most); }};

const Stream& StreamOf(const Expectation& expectation) {
    return expectation.source == Expectation::Source::Log ? kLog : kTrace;
}

// A line without the carriage return a CE line ends with.
std::string_view Trimmed(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// Hands each line of the stream between the byte offsets `from` and `to` to `visit`, in order,
// as it is in the stream (a last line without its end too), until `visit` returns true. Gives
// the offset after the last whole line handed over.
template <class Visit>
std::size_t ScanLines(const Stream& stream, std::size_t from, std::size_t to, Visit&& visit) {
    std::string carried; // the start of a line that goes on in the next piece
    std::size_t at = from;
    std::size_t afterWhole = from;
    while (at < to) {
        const std::string piece = stream.textFrom(at, std::min(kReadPiece, to - at));
        if (piece.empty()) {
            break;
        }
        const std::size_t pieceStart = at;
        at += piece.size();
        std::size_t start = 0;
        for (std::size_t end; (end = piece.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string_view line = std::string_view(piece).substr(start, end - start);
            if (!carried.empty()) {
                carried += line;
                line = carried;
            }
            afterWhole = pieceStart + end + 1;
            if (visit(line)) {
                return afterWhole;
            }
            carried.clear();
        }
        carried.append(piece, start);
    }
    if (!carried.empty()) {
        visit(std::string_view(carried));
    }
    return afterWhole;
}

// The number of lines between the two offsets.
std::size_t CountLines(const Stream& stream, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    ScanLines(stream, from, to, [&count](std::string_view) {
        ++count;
        return false;
    });
    return count;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the longest piece the two have in common, regardless of ASCII case.
std::size_t CommonPiece(std::string_view a, std::string_view b) {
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

// The lines of the stretch from `from` to the offset `to`, `lineCount` of them, most like
// `wanted`, in their order; the last ones when none is. Only the last kNearestSearched lines
// are looked at, and only the best kNearestShown are held.
std::string Nearest(const Stream& stream, const host::TextPosition& from, std::size_t to,
                    std::size_t lineCount, const std::string& wanted) {
    if (lineCount == 0) {
        return "";
    }
    const std::size_t first = lineCount > kNearestSearched ? lineCount - kNearestSearched : 0;
    struct Scored {
        std::size_t score;
        std::size_t index;
        Line line;
    };
    // The best first; of equal ones the later. A line comes after all those held, so it takes
    // the place of the worst held when its score is at least as good.
    std::vector<Scored> best;
    std::size_t index = 0;
    ScanLines(stream, from.bytes, to, [&](std::string_view raw) {
        const std::size_t at = index++;
        if (at < first) {
            return false;
        }
        const std::string_view text = Trimmed(raw);
        const std::size_t score = CommonPiece(text, wanted);
        Scored scored{score, at, {from.lineEnds + 1 + at, std::string(text)}};
        if (best.size() < kNearestShown) {
            best.push_back(std::move(scored));
            return false;
        }
        auto worst = std::min_element(best.begin(), best.end(), [](const auto& a, const auto& b) {
            return a.score != b.score ? a.score < b.score : a.index < b.index;
        });
        if (score >= worst->score) {
            *worst = std::move(scored);
        }
        return false;
    });
    std::sort(best.begin(), best.end(),
              [](const auto& a, const auto& b) { return a.index < b.index; });
    std::string shown = "\n  the nearest seen:";
    for (const Scored& scored : best) {
        shown += Shown(scored.line, stream);
    }
    return shown;
}

std::string Since(int markLine) {
    return markLine == 0 ? "since the start" : "since line " + std::to_string(markLine);
}

} // namespace

Verdict::Verdict()
    : traceReader_(host::Trace::Instance().AddReader(0)),
      logReader_(host::DebugLog::Instance().AddReader(0)) {}

Verdict::~Verdict() {
    LooksAt(false, false);
}

void Verdict::LooksAt(bool trace, bool log) {
    if (!trace && traceReader_ >= 0) {
        host::Trace::Instance().RemoveReader(traceReader_);
        traceReader_ = -1;
    }
    if (!log && logReader_ >= 0) {
        host::DebugLog::Instance().RemoveReader(logReader_);
        logReader_ = -1;
    }
}

void Verdict::LinePlayed() {
    if (inExpectRun_) {
        traceMark_ = host::Trace::Instance().End();
        logMark_ = host::DebugLog::Instance().End();
        markLine_ = lastExpectLine_;
        inExpectRun_ = false;
        // What came before the new stretch is read no more.
        if (traceReader_ >= 0) {
            host::Trace::Instance().MoveReader(traceReader_, traceMark_.bytes);
        }
        if (logReader_ >= 0) {
            host::DebugLog::Instance().MoveReader(logReader_, logMark_.bytes);
        }
    }
}

bool Verdict::Check(const Action& action, const std::function<void(std::uint64_t)>& wait) {
    inExpectRun_ = true;
    lastExpectLine_ = action.line;
    const Expectation& expectation = action.As<ExpectLine>().expectation;
    const std::optional<std::string> failure = expectation.source == Expectation::Source::File
                                                   ? CheckFile(expectation)
                                                   : CheckLines(expectation, wait);
    outcomes_.push_back({action.line, expectation.written, !failure, failure.value_or("")});
    return !failure;
}

std::optional<std::string> Verdict::CheckLines(const Expectation& expectation,
                                               const std::function<void(std::uint64_t)>& wait) {
    const Stream& stream = StreamOf(expectation);
    const host::TextPosition mark = &stream == &kLog ? logMark_ : traceMark_;
    const std::string quoted = "\"" + expectation.text + "\"";
    const std::string what = std::string(stream.lineWord) + " containing " + quoted;

    if (expectation.none || expectation.count) {
        const std::size_t to = stream.end().bytes;
        std::size_t lineCount = 0;
        std::size_t matchingCount = 0;
        std::vector<Line> matching; // the first kNearestShown of them
        ScanLines(stream, mark.bytes, to, [&](std::string_view raw) {
            const std::string_view text = Trimmed(raw);
            const std::size_t number = mark.lineEnds + 1 + lineCount++;
            if (text.find(expectation.text) != std::string_view::npos) {
                if (matching.size() < kNearestShown) {
                    matching.push_back({number, std::string(text)});
                }
                ++matchingCount;
            }
            return false;
        });
        const std::size_t wanted = expectation.none ? 0 : *expectation.count;
        if (matchingCount == wanted) {
            return std::nullopt;
        }
        std::string message =
            expectation.none
                ? "expected no " + what + " " + Since(markLine_) + "; there " +
                      (matchingCount == 1 ? "is one" : "are " + std::to_string(matchingCount))
                : "expected " + std::to_string(wanted) + " " + stream.lineWord + "s containing " +
                      quoted + " " + Since(markLine_) + "; there " +
                      (matchingCount == 1 ? "is " : "are ") + std::to_string(matchingCount);
        if (matchingCount == 0) {
            return message + Nearest(stream, mark, to, lineCount, expectation.text);
        }
        message += ":";
        for (const Line& line : matching) {
            message += Shown(line, stream);
        }
        if (matchingCount > kNearestShown) {
            message += "\n    ...";
        }
        return message;
    }

    // Present, at once or within the time given. Only the lines not yet looked at are read
    // again on each step; a last line without its end is read again until it ends.
    const std::uint64_t step = host::Scheduler::Instance().Mode() == host::ClockMode::Simulated
                                   ? kSimulatedStepMs
                                   : kRealStepMs;

    // A `within` has its time from the end of the line before: what has passed since (the
    // program busy, a device stalled) is taken from it.
    auto& scheduler = host::Scheduler::Instance();
    std::size_t unread = mark.bytes;
    const std::uint64_t deadline = lineEnded_ + expectation.withinMs.value_or(0);
    for (;;) {
        bool found = false;
        unread = ScanLines(stream, unread, stream.end().bytes, [&](std::string_view line) {
            found = line.find(expectation.text) != std::string_view::npos;
            return found;
        });
        if (found) {
            return std::nullopt;
        }
        const std::uint64_t now = scheduler.Now();
        if (!expectation.withinMs || now >= deadline) {
            break;
        }
        wait(std::min(step, deadline - now));
    }
    const std::size_t to = stream.end().bytes;
    const std::size_t lineCount = CountLines(stream, mark.bytes, to);
    std::string message = "expected a " + what;
    if (expectation.withinMs) {
        message += " within " + std::to_string(*expectation.withinMs) + " ms";
        const std::uint64_t late = scheduler.Now() - lineEnded_;
        if (late > *expectation.withinMs + step) {
            message += " of the line before (the program was busy for " + std::to_string(late) +
                       " ms after it)";
        }
    }
    message += " " + Since(markLine_) + "; none came";
    if (lineCount == 0) {
        return message + " (nothing was written to the " + stream.name + ")";
    }
    return message + Nearest(stream, mark, to, lineCount, expectation.text);
}

std::optional<std::string> Verdict::CheckFile(const Expectation& expectation) const {
    // The working folder's rules, as for the program's files: the name stays beneath the folder
    // (the script's check refused other names), and nothing is reached through a link.
    const std::string& name = expectation.file;
    if (const auto problem = FolderNameProblem(name)) {
        return "expected " + std::string(expectation.none ? "no " : "a ") + "file " + name +
               " in the working folder; " + *problem;
    }
    const host::FolderEntry entry = host::LookUpInWorkingFolder(name);
    std::string what; // what is under the name, when it is not the one file it names
    switch (entry.found) {
    case host::Found::Nothing:
        if (expectation.none) {
            return std::nullopt;
        }
        return "expected a file " + name + " in the working folder; there is none";
    case host::Found::File:
        break;
    case host::Found::LinkedFile:
        what = name + " has another link (a hard link), and the working folder's files have one "
                      "name";
        break;
    case host::Found::Folder:
        what = name + " is a folder";
        break;
    case host::Found::Link:
        what = entry.onTheWay ? "its path goes through a symbolic link, and the working folder's "
                                "files are never reached through links"
                              : name + " is a symbolic link, and the working folder's files are "
                                       "never links";
        break;
    case host::Found::Special:
        what = name + " is not a regular file (a FIFO, a device or a socket)";
        break;
    case host::Found::AboveTheFolder:
        what = "'..' climbs above the working folder";
        break;
    case host::Found::Unknown:
        return "cannot look up " + name + " in the working folder: " + std::strerror(entry.error);
    }
    if (expectation.none) {
        return "expected no file " + name + " in the working folder; " +
               (what.empty() ? "there is one" : what);
    }
    if (!what.empty()) {
        return "expected a file " + name + " in the working folder; " + what;
    }
    if (expectation.bytes && entry.size != *expectation.bytes) {
        return "expected " + name + " to hold " + std::to_string(*expectation.bytes) +
               " bytes; it holds " + std::to_string(entry.size);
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

int WriteJunit(const std::string& path, const std::string& suite,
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
        return errno;
    }
    errno = 0;
    int error = 0;
    if (std::fwrite(xml.data(), 1, xml.size(), file) != xml.size()) {
        error = errno != 0 ? errno : EIO;
    }
    if (std::fclose(file) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    return error;
}

std::optional<std::string> StreamLineReader::Next() {
    std::string line;
    if (!std::getline(in_, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::optional<std::string> DescriptorLineReader::Next() {
    for (;;) {
        const std::size_t end = buffer_.find('\n', start_);
        if (end != std::string::npos) {
            std::string line = buffer_.substr(start_, end - start_);
            start_ = end + 1;
            return line;
        }
        buffer_.erase(0, start_);
        start_ = 0;
        char block[65536];
        ssize_t got = 0;
        do {
            got = ::read(descriptor_, block, sizeof block);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            if (buffer_.empty()) {
                return std::nullopt;
            }
            std::string line = std::move(buffer_); // a last line without its end
            buffer_.clear();
            return line;
        }
        buffer_.append(block, static_cast<std::size_t>(got));
    }
}

KeptTraceReader::KeptTraceReader(std::size_t from)
    : end_(host::Trace::Instance().Size()), at_(from) {}

std::optional<std::string> KeptTraceReader::Next() {
    for (;;) {
        const std::size_t end = piece_.find('\n', start_);
        if (end != std::string::npos) {
            std::string line = carried_ + piece_.substr(start_, end - start_);
            carried_.clear();
            start_ = end + 1;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        carried_.append(piece_, start_);
        piece_ = at_ < end_
                     ? host::Trace::Instance().TextFrom(at_, std::min(kReadPiece, end_ - at_))
                     : std::string();
        start_ = 0;
        at_ += piece_.size();
        if (piece_.empty()) {
            if (carried_.empty()) {
                return std::nullopt;
            }
            std::string line = std::move(carried_); // a last line without its end
            carried_.clear();
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
    }
}

} // namespace sim
