#include "simulator/run_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/trace.h"
#include "simulator/exit_code.h"
#include "simulator/junit_report.h"
#include "simulator/trace_comparison.h"

namespace sim {

namespace {

std::string CaseName(int line, const std::string& written) {
    return "line " + std::to_string(line) + ": expect " + written;
}

} // namespace

std::unique_ptr<LineReader> RunTrace(const Options& options) {
    if (!options.traceFile || !options.appendOutputs) {
        return std::make_unique<LineReader>(KeptSource(KeptText::Trace, 0));
    }
    return std::make_unique<LineReader>(FileSource(*options.traceFile));
}

RunReport::RunReport(const Options& options, std::string scriptName)
    : options_(options), scriptName_(std::move(scriptName)) {}

RunReport::~RunReport() = default;

bool RunReport::OpenGolden(std::string& error) {
    const std::string& path = *options_.compareWith;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return false;
    }
    // Non-blocking, in case a FIFO took the name since; it must still be the regular file.
    const int golden = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (golden < 0) {
        error = std::strerror(errno);
        return false;
    }
    comparison_ = std::make_unique<TraceComparison>(golden, path);
    if (::fstat(golden, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(golden, F_SETFL, 0) != 0) {
        error = "not a regular file";
        comparison_.reset();
        return false;
    }
    return true;
}

void RunReport::StartComparing() {
    // After a restart the trace file holds the records from before it too: the comparison
    // reads it whole at the end. Otherwise it follows the run.
    if (comparison_ && !(options_.appendOutputs && options_.traceFile)) {
        comparison_->FollowTheRun();
    }
}

void RunReport::ExpectLines(const std::vector<Action>& actions) {
    for (const Action& action : actions) {
        if (action.Is<ExpectLine>()) {
            expectLines_.push_back(action);
        }
    }
}

void RunReport::ScriptError(int line, const std::string& message) {
    errorLine_ = line;
    extra_.push_back({line == 0 ? "the script" : "line " + std::to_string(line),
                      std::nullopt,
                      message,
                      false,
                      {}});
}

void RunReport::ConsoleError(int line, const std::string& message) {
    extra_.push_back({"<console> line " + std::to_string(line), std::nullopt, message, false, {}});
}

void RunReport::EndedEarly(int line, const std::string& why) {
    endedAt_ = line;
    endedWhy_ = why;
}

int RunReport::Conclude(int exitCode, const std::function<std::unique_ptr<LineReader>()>& trace) {
    std::vector<JunitCase> cases;
    bool failed = false;
    for (const ExpectOutcome& outcome : verdict_.Outcomes()) {
        cases.push_back({CaseName(outcome.line, outcome.written),
                         outcome.passed ? std::nullopt : std::optional(outcome.failure),
                         std::nullopt, false, outcome.attachments});
        failed = failed || !outcome.passed;
    }
    // The expect lines the run did not reach: after a failure or an error they are skipped;
    // when the run ended first they fail, since a verdict must not pass unchecked.
    for (const Action& action : expectLines_) {
        bool played = false;
        for (const ExpectOutcome& outcome : verdict_.Outcomes()) {
            played = played || outcome.line == action.line;
        }
        if (played) {
            continue;
        }
        JunitCase test{CaseName(action.line, action.As<ExpectLine>().expectation.written),
                       std::nullopt,
                       std::nullopt,
                       false,
                       {}};
        if (!failed && errorLine_ < 0 && endedAt_ > 0 && action.line > endedAt_) {
            test.failure = "not checked: " + endedWhy_ + " at line " + std::to_string(endedAt_);
            std::fprintf(stderr, "quorvix: %s:%d: %s\n", scriptName_.c_str(), action.line,
                         test.failure->c_str());
            failed = true;
        } else {
            test.skipped = true;
        }
        cases.push_back(std::move(test));
    }
    cases.insert(cases.end(), extra_.begin(), extra_.end());

    if (options_.compareWith && exitCode != kExitUsage) {
        JunitCase test{
            "the trace equals " + *options_.compareWith, std::nullopt, std::nullopt, false, {}};
        if (!comparison_) {
            test.error = "cannot read the golden trace " + *options_.compareWith;
            std::fprintf(stderr, "quorvix: %s\n", test.error->c_str());
            exitCode = kExitUsage;
        } else {
            const std::unique_ptr<LineReader> run = trace();
            if (auto difference = comparison_->Conclude(run.get())) {
                // The report's message is the summary, its body the diff.
                const std::string message = "the trace differs from " + *options_.compareWith +
                                            ": " + difference->summary + "\n" + difference->diff;
                std::fprintf(stderr, "quorvix: %s", message.c_str());
                test.failure = message;
                failed = true;
            }
        }
        cases.push_back(std::move(test));
    }
    if (cases.empty()) {
        cases.push_back({"the script runs to its end", std::nullopt, std::nullopt, false, {}});
    }
    // A bad script and lost output say more than the verdict.
    if (failed && exitCode != kExitUsage && exitCode != kExitOutputLost) {
        exitCode = kExitFailed;
    }
    if (options_.junitFile) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const std::string suite = scriptName_.empty() ? "quorvix" : scriptName_;
        // That the report can be written was known at the start: a failure now is lost
        // output, as for the log and the trace.
        if (const int error = WriteJunit(*options_.junitFile, suite, cases, seconds); error != 0) {
            std::fprintf(stderr, "quorvix: cannot write the report %s: %s\n",
                         options_.junitFile->c_str(), std::strerror(error));
            if (exitCode != kExitUsage) {
                exitCode = kExitOutputLost;
            }
        }
    }
    return exitCode;
}

} // namespace sim
