// The end of a run as a verdict: the expectations that failed or could not be checked, the
// comparison with a golden trace (--compare) and the JUnit report (--junit).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/junit_report.h"
#include "simulator/line_reader.h"
#include "simulator/options.h"
#include "simulator/script.h"
#include "simulator/verdict.h"

namespace sim {

class TraceComparison;

// This run's whole trace, read a record at a time: the records it keeps, or after a restart its
// file, which holds the records from before the restart too.
std::unique_ptr<LineReader> RunTrace(const Options& options);

class RunReport {
public:
    RunReport(const Options& options, std::string scriptName);
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // Opens the golden trace of --compare, read when the run ends; false with `error` saying why
    // it cannot be one (missing, a folder, not a regular file).
    bool OpenGolden(std::string& error);
    // The platform is set up: the comparison starts following the run's trace.
    void StartComparing();

    Verdict& Expectations() { return verdict_; }

    // The script's expect lines, so that those the run never reached are reported.
    void ExpectLines(const std::vector<Action>& actions);
    // The script could not run (a bad line, an unreadable file, an action that did not fit):
    // the report says so. `line` is 0 when the script as a whole is at fault.
    void ScriptError(int line, const std::string& message);
    // Typed line `line` of the console was bad and ended the run (--console-strict).
    void ConsoleError(int line, const std::string& message);
    // The run ended at script line `line` before the remaining lines were played (the phone
    // was switched off, or the program ended): expectations after it fail, being unchecked.
    void EndedEarly(int line, const std::string& why);

    // Compares the trace, writes the report and gives the exit code of the run: `exitCode` as
    // the run had it, 1 when an expectation or the comparison failed (2 and 3 stay). `trace`
    // gives this run's whole trace (null: an empty one), asked for only when it is compared.
    int Conclude(int exitCode, const std::function<std::unique_ptr<LineReader>()>& trace);

private:
    const Options& options_;
    std::string scriptName_;
    Verdict verdict_;
    std::vector<Action> expectLines_;
    std::vector<JunitCase> extra_;
    std::unique_ptr<TraceComparison> comparison_; // with the golden trace, open from the start
    int errorLine_ = -1; // a script error at this line (0: the whole script; -1: none)
    int endedAt_ = 0;
    std::string endedWhy_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

} // namespace sim
