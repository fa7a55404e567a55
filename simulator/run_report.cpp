/*
 * Settles how a run ended: gathers test cases, derives the exit code and writes the report. While
 * the script plays, the verdict collects outcomes, and ExpectLines, ScriptError and EndedEarly
 * note what was planned and what stopped it. Conclude comes last: it joins these into cases,
 * compares the trace if asked, and settles the verdict's exit code before the report is written.
 */
#include "simulator/run_report.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host/trace.h"

namespace sim {

namespace {

std::string CaseName(int line, const std::string& written) {
    return "line " + std::to_string(line) + ": expect " + written;
}

} // namespace

namespace {

// A file's lines, the file open for the reader's life.
class FileLineReader final : public LineReader {
public:
    explicit FileLineReader(const std::string& path)
        : file_(path, std::ios::binary), lines_(file_) {}
    std::optional<std::string> Next() override { return lines_.Next(); }

private:
    // Declared before lines_, which reads from it: members are built in this order and destroyed
    // in reverse.
    std::ifstream file_;
    StreamLineReader lines_;
};

} // namespace

std::unique_ptr<LineReader> RunTrace(const Options& options) {
    // The file is read only when outputs are appended to it; otherwise the records kept in this
    // process are the whole trace.
    if (!options.traceFile || !options.appendOutputs) {
        return std::make_unique<KeptTraceReader>();
    }
    return std::make_unique<FileLineReader>(*options.traceFile);
}

RunReport::RunReport(const Options& options, std::string scriptName)
    : options_(options), scriptName_(std::move(scriptName)) {}

void RunReport::ExpectLines(const std::vector<Action>& actions) {
    for (const Action& action : actions) {
        if (action.verb == Verb::Expect) {
            expectLines_.push_back(action);
        }
    }
}

void RunReport::ScriptError(int line, const std::string& message) {
    // Any value from 0 up tells Conclude of a script error; unreached expectations are then
    // skipped, not failed.
    errorLine_ = line;
    extra_.push_back(
        {line == 0 ? "the script" : "line " + std::to_string(line), std::nullopt, message});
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
                         std::nullopt});
        failed = failed || !outcome.passed;
    }
    // The expect lines the run did not reach: after a failure or an error they are skipped;
    // when the run ended first they fail, since a verdict must not pass unchecked.
    for (const Action& action : expectLines_) {
        bool played = false;
        for (const ExpectOutcome& outcome : verdict_.Outcomes()) {
            // Matched by line number, so an expect line counts as played once it has an outcome.
            played = played || outcome.line == action.line;
        }
        if (played) {
            continue;
        }
        JunitCase test{CaseName(action.line, action.expectation.written), std::nullopt,
                       std::nullopt};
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

    if (options_.compareWith && exitCode != 2) {
        std::ifstream file(*options_.compareWith, std::ios::binary);
        JunitCase test{"the trace equals " + *options_.compareWith, std::nullopt, std::nullopt};
        if (!file) {
            test.error = "cannot read the golden trace " + *options_.compareWith;
            std::fprintf(stderr, "quorvix: %s\n", test.error->c_str());
            // Set directly, since a golden trace that cannot be read is an error and not a failed
            // comparison; the verdict's check below leaves 2 alone.
            exitCode = 2;
        } else {
            StreamLineReader golden(file);
            const std::unique_ptr<LineReader> run = trace();
            std::istringstream nothing; // no trace given: an empty one
            StreamLineReader none(nothing);
            if (auto difference = CompareTraces(golden, *options_.compareWith, run ? *run : none)) {
                std::fprintf(stderr, "quorvix: %s\n", difference->c_str());
                test.failure = *difference;
                failed = true;
            }
        }
        cases.push_back(std::move(test));
    }
    if (cases.empty()) {
        // Gives the report one passing case when nothing else made any.
        cases.push_back({"the script runs to its end", std::nullopt, std::nullopt});
    }
    // A bad script (2) and lost output (3) say more than the verdict.
    if (failed && exitCode != 2 && exitCode != 3) {
        exitCode = 1;
    }
    if (options_.junitFile) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const std::string suite = scriptName_.empty() ? "quorvix" : scriptName_;
        if (!WriteJunit(*options_.junitFile, suite, cases, seconds)) {
            std::fprintf(stderr, "quorvix: cannot write the report %s\n",
                         options_.junitFile->c_str());
            // A report that cannot be written turns success into 2 but does not hide an earlier
            // failure code.
            if (exitCode == 0) {
                exitCode = 2;
            }
        }
    }
    return exitCode;
}

} // namespace sim
