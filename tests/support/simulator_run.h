// The simulator program played on a script, with the test's scratch folder as the phone's root
// folder (the program's working folder), and what the run left: the trace's records with their
// times, the log, standard error and the files it wrote. The test target defines
// QUORVIX_BINARY, the simulator program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/trace_bodies.h"

namespace test {

class SimulatorRun : public ScratchFolder {
protected:
    // Plays `script` from standard input, on the simulated clock unless `options` say otherwise,
    // and checks the exit code; the trace's records without their clock field.
    std::vector<std::string> Play(const std::string& script, int expectedExit = 0,
                                  const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments = {QUORVIX_BINARY, "--script",        "-",
                                              "--trace",      Path("trace.txt"), "--log",
                                              Path("log.txt")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto result = RunProgram(arguments, script, scratch_, scratch_);
        EXPECT_EQ(result.exitCode, expectedExit) << result.standardError;
        standardError_ = result.standardError;
        records_ = TimedRecords(ReadWholeFile(Path("trace.txt")));
        log_ = ReadWholeFile(Path("log.txt"));
        std::vector<std::string> bodies;
        for (const TimedRecord& record : records_) {
            bodies.push_back(record.body);
        }
        return bodies;
    }

    // A file's contents, byte for byte.
    std::string File(const std::string& name) const { return ReadWholeFile(Path(name)); }

    // The times of the records that begin with `prefix`, up to `until` (excluded).
    std::vector<std::uint32_t> TimesOf(const std::string& prefix,
                                       std::uint32_t until = UINT32_MAX) const {
        std::vector<std::uint32_t> times;
        for (const TimedRecord& record : records_) {
            if (record.time < until && record.body.starts_with(prefix)) {
                times.push_back(record.time);
            }
        }
        return times;
    }
    // The bodies that begin with one of `prefixes`, in order.
    std::vector<std::string> Bodies(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> bodies;
        for (const TimedRecord& record : records_) {
            for (const std::string& prefix : prefixes) {
                if (record.body.starts_with(prefix)) {
                    bodies.push_back(record.body);
                    break;
                }
            }
        }
        return bodies;
    }
    // The log's lines without the loopback's "$" marks, which have no line end of their own.
    std::vector<std::string> LogLines() const {
        std::string log = log_;
        std::erase(log, '$');
        return LinesOf(log);
    }

    std::vector<TimedRecord> records_;
    std::string log_;
    std::string standardError_;
};

} // namespace test
