// The verdict of a run: each `expect` line checked against the log, the trace and the working
// folder as the run goes, and a report of them for CI systems (JUnit XML).
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/spooled_text.h"
#include "simulator/script.h"

namespace sim {

struct ExpectOutcome {
    int line = 0;
    std::string written; // the line after "expect"
    bool passed = false;
    std::string failure; // what was expected and the nearest lines seen, when it failed
};

class Verdict {
public:
    // The verdict reads the kept trace and log from the start of its stretch on: what comes
    // before is not kept for it (host::Trace::AddReader).
    Verdict();
    ~Verdict();
    Verdict(const Verdict&) = delete;
    Verdict& operator=(const Verdict&) = delete;
    // Only these will be looked at (a script with no `expect ... trace` line needs no trace):
    // the other is not kept for the verdict at all.
    void LooksAt(bool trace, bool log);

    // Checks one expectation now; `wait` lets milliseconds of the run's clock pass (a `within`
    // waits in steps until what it expects is there or its time is up). A run of expect lines
    // with nothing else between them looks at the same stretch of log and trace: what was
    // written since the previous run of expect lines, or since the start.
    bool Check(const Action& action, const std::function<void(std::uint64_t)>& wait);
    // Any other line was played: the next expect line starts a new stretch.
    void LinePlayed();
    // A line has done its part (its action handed over, its wait over, its expectation met) at
    // the run's clock `now`. The next `within` counts from there, not from when the program was
    // idle again, so that a device stalling the program after the line makes it fail.
    void LineEnded(std::uint64_t now) { lineEnded_ = now; }

    const std::vector<ExpectOutcome>& Outcomes() const { return outcomes_; }

private:
    std::optional<std::string> CheckLines(const Expectation& expectation,
                                          const std::function<void(std::uint64_t)>& wait);
    std::optional<std::string> CheckFile(const Expectation& expectation) const;

    host::TextPosition traceMark_;
    host::TextPosition logMark_;
    int traceReader_ = -1;
    int logReader_ = -1;
    int markLine_ = 0;            // the script line the stretch starts after (0: the start)
    std::uint64_t lineEnded_ = 0; // the run's clock when the line before ended
    int lastExpectLine_ = 0;
    bool inExpectRun_ = false; // the previous line played was an expect line
    std::vector<ExpectOutcome> outcomes_;
};

// The records of a JUnit report for one script.
struct JunitCase {
    std::string name;
    std::optional<std::string> failure; // the test failed: why
    std::optional<std::string> error;   // the test could not run: why
    bool skipped = false;               // not run, after an earlier failure
};
// Writes a JUnit XML report of one suite named `suite`; 0, or the errno of the write that failed.
int WriteJunit(const std::string& path, const std::string& suite,
               const std::vector<JunitCase>& cases, double seconds);
// The XML text with &, <, >, " and control characters escaped.
std::string XmlEscaped(std::string_view text);

// A trace read a record at a time: each line without its end (nor a carriage return before
// it), a last line without its end too; none after the last.
class LineReader {
public:
    virtual ~LineReader() = default;
    virtual std::optional<std::string> Next() = 0;
};

// The lines of a stream, as they are read.
class StreamLineReader final : public LineReader {
public:
    explicit StreamLineReader(std::istream& in) : in_(in) {}
    std::optional<std::string> Next() override;

private:
    std::istream& in_;
};

// The lines of an open file (not owned), read a block at a time, as they are: a carriage return
// before a line end stays, so that a golden trace is compared byte for byte.
class DescriptorLineReader final : public LineReader {
public:
    explicit DescriptorLineReader(int descriptor) : descriptor_(descriptor) {}
    std::optional<std::string> Next() override;

private:
    int descriptor_;
    std::string buffer_;
    std::size_t start_ = 0;
};

// The trace this run keeps (host::Trace), from byte `from` (its start) to where it ended when the
// reader was made, a piece at a time.
class KeptTraceReader final : public LineReader {
public:
    explicit KeptTraceReader(std::size_t from = 0);
    std::optional<std::string> Next() override;

private:
    std::size_t end_;       // the bytes kept when the reader was made
    std::size_t at_;        // the next byte to read
    std::string piece_;     // the last piece read
    std::size_t start_ = 0; // in piece_: the start of the next line
    std::string carried_;   // the start of a line that goes on in the next piece
};

} // namespace sim
