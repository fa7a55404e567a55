// The verdict of a run: each `expect` line checked against the log, the trace and the working
// folder as the run goes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/screen/png_file.h"
#include "platform/host/spooled_text.h"
#include "simulator/script.h"

namespace sim {

struct ExpectOutcome {
    int line = 0;
    std::string written; // the line after "expect"
    bool passed = false;
    std::string failure; // what was expected and the nearest lines seen, when it failed
    std::vector<std::string> attachments; // pictures a failed picture verdict left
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
    // Where `expect screen` and `expect pixel` see the screen: the picture as it is now (null:
    // this run has no screen). With `renew`, `expect screen` writes its reference anew from the
    // screen instead of comparing.
    void SeesTheScreen(std::function<const host::RgbImage*()> screen, bool renew);

    // Checks one expectation now; `wait` lets milliseconds of the run's clock pass (a `within`
    // waits in steps until what it expects is there or its time is up). A run of expect lines
    // with nothing else between them looks at the same stretch of log and trace: what was
    // written since the previous run of expect lines, or since the start.
    // A wait that is cut short (false) ends the `within` there.
    bool Check(const Action& action, const std::function<bool(std::uint64_t)>& wait);
    // Any other line was played: the next expect line starts a new stretch.
    void LinePlayed();
    // A line has done its part (its action handed over, its wait over, its expectation met) at
    // the run's clock `now`. The next `within` counts from there, not from when the program was
    // idle again, so that a device stalling the program after the line makes it fail.
    void LineEnded(std::uint64_t now) { lineEnded_ = now; }

    const std::vector<ExpectOutcome>& Outcomes() const { return outcomes_; }

private:
    std::optional<std::string> CheckLines(const Expectation& expectation,
                                          const std::function<bool(std::uint64_t)>& wait);
    std::optional<std::string> CheckFile(const Expectation& expectation) const;
    std::optional<std::string> CheckPicture(const Expectation& expectation,
                                            std::vector<std::string>& attachments);

    std::function<const host::RgbImage*()> screen_;
    bool renewReferences_ = false;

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

} // namespace sim
