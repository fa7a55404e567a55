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
#include "simulator/line_reader.h"
#include "simulator/picture_verdict.h"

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

struct Line {
    std::size_t number = 0; // in the whole log or trace, from 1
    std::string text;
};

struct Stream {
    const char* name;     // "log" or "trace"
    const char* lineWord; // what one line is called in messages
    host::TextPosition (*end)();
    KeptText kept;
};

const Stream kLog{"log", "log line", [] { return host::DebugLog::Instance().End(); },
                  KeptText::Log};
const Stream kTrace{"trace", "trace record", [] { return host::Trace::Instance().End(); },
                    KeptText::Trace};

const Stream& StreamOf(const Expectation& expectation) {
    return expectation.source == Expectation::Source::Log ? kLog : kTrace;
}

// Hands each line of the stream between the byte offsets `from` and `to` to `visit`, in order
// (a last line without its end too), until `visit` returns true. Gives the offset after the
// last whole line handed over.
template <class Visit>
std::size_t ScanLines(const Stream& stream, std::size_t from, std::size_t to, Visit&& visit) {
    LineReader lines(KeptSource(stream.kept, from, to));
    while (const std::optional<std::string> line = lines.Next()) {
        if (visit(std::string_view(*line))) {
            break;
        }
    }
    return from + lines.Consumed();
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
// `wanted`, the most like first; the last ones when none is. Only the last kNearestSearched lines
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
    ScanLines(stream, from.bytes, to, [&](std::string_view text) {
        const std::size_t at = index++;
        if (at < first) {
            return false;
        }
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
    // The best match first; of equal ones the earlier in the stretch.
    std::sort(best.begin(), best.end(), [](const auto& a, const auto& b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    });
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

void Verdict::SeesTheScreen(std::function<const host::RgbImage*()> screen, bool renew) {
    screen_ = std::move(screen);
    renewReferences_ = renew;
}

std::optional<std::string> Verdict::CheckPicture(const Expectation& expectation,
                                                 std::vector<std::string>& attachments) {
    const host::RgbImage* screen = screen_ ? screen_() : nullptr;
    if (screen == nullptr) {
        return std::string("this run has no screen to look at");
    }
    const Expectation::Picture& picture = expectation.picture;
    if (expectation.source == Expectation::Source::Pixel) {
        return CheckPixel(*screen, picture).failure;
    }
    if (renewReferences_) {
        if (auto error = RenewReference(*screen, picture)) {
            return "cannot renew the reference " + picture.reference + ": " + *error;
        }
        std::fprintf(stderr, "quorvix: renewed %s\n", picture.reference.c_str());
        return std::nullopt;
    }
    PictureVerdict verdict = CheckScreen(*screen, picture);
    attachments = std::move(verdict.attachments);
    return verdict.failure;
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

bool Verdict::Check(const Action& action, const std::function<bool(std::uint64_t)>& wait) {
    inExpectRun_ = true;
    lastExpectLine_ = action.line;
    const Expectation& expectation = action.As<ExpectLine>().expectation;
    std::vector<std::string> attachments;
    std::optional<std::string> failure;
    switch (expectation.source) {
    case Expectation::Source::File:
        failure = CheckFile(expectation);
        break;
    case Expectation::Source::Screen:
    case Expectation::Source::Pixel:
        failure = CheckPicture(expectation, attachments);
        break;
    case Expectation::Source::Sound:
        failure = CheckSound(expectation.sound, expectation.soundCheck);
        break;
    case Expectation::Source::Log:
    case Expectation::Source::Trace:
        failure = CheckLines(expectation, wait);
        break;
    }
    outcomes_.push_back(
        {action.line, expectation.written, !failure, failure.value_or(""), std::move(attachments)});
    return !failure;
}

std::optional<std::string> Verdict::CheckLines(const Expectation& expectation,
                                               const std::function<bool(std::uint64_t)>& wait) {
    const Stream& stream = StreamOf(expectation);
    const host::TextPosition mark = &stream == &kLog ? logMark_ : traceMark_;
    const std::string quoted = "\"" + expectation.text + "\"";
    const std::string what = std::string(stream.lineWord) + " containing " + quoted;

    if (expectation.none || expectation.count) {
        const std::size_t to = stream.end().bytes;
        std::size_t lineCount = 0;
        std::size_t matchingCount = 0;
        std::vector<Line> matching; // the first kNearestShown of them
        ScanLines(stream, mark.bytes, to, [&](std::string_view text) {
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
    bool cutShort = false;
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
        if (!wait(std::min(step, deadline - now))) {
            cutShort = true;
            break;
        }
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
    if (cutShort) {
        message += " before its wait was cut short, " +
                   std::to_string(scheduler.Now() - lineEnded_) + " ms after the line before";
    }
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

} // namespace sim
