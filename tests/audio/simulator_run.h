// Plays a script on the simulated phone through the simulator program, with a scratch directory
// as the phone's root folder, and gives the trace's records, the log and the files it wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/trace_bodies.h"

namespace audiotest {

struct Record {
    std::uint32_t time;
    std::string body;
};

class SimulatorRun : public test::ScratchFolder {
protected:
    // Plays `script` with the scratch directory as the phone's root folder.
    void Play(const std::string& script) {
        const std::filesystem::path previous = std::filesystem::current_path();
        ASSERT_EQ(chdir(scratch_.c_str()), 0);
        const auto result =
            test::RunProgram({QUORVIX_BINARY, "--script", "-", "--trace", scratch_ + "/trace.txt",
                              "--log", scratch_ + "/log.txt"},
                             script, scratch_);
        ASSERT_EQ(chdir(previous.c_str()), 0);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        records_.clear();
        const std::string text = test::ReadWholeFile(scratch_ + "/trace.txt");
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            const std::size_t space = line.find(' ');
            records_.push_back({static_cast<std::uint32_t>(std::stoul(line.substr(0, space))),
                                line.substr(space + 1)});
            start = end == std::string::npos ? text.size() : end + 1;
        }
        log_ = test::ReadWholeFile(scratch_ + "/log.txt");
    }

    // A file's contents, byte for byte.
    std::string File(const std::string& name) const { return test::ReadWholeFile(Path(name)); }

    // The times of the records that begin with `prefix`, up to `until` (excluded).
    std::vector<std::uint32_t> TimesOf(const std::string& prefix,
                                       std::uint32_t until = UINT32_MAX) const {
        std::vector<std::uint32_t> times;
        for (const Record& record : records_) {
            if (record.time < until && record.body.rfind(prefix, 0) == 0) {
                times.push_back(record.time);
            }
        }
        return times;
    }
    // The bodies that begin with one of `prefixes`, in order.
    std::vector<std::string> Bodies(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> bodies;
        for (const Record& record : records_) {
            for (const std::string& prefix : prefixes) {
                if (record.body.rfind(prefix, 0) == 0) {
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
        return test::LinesOf(log);
    }

    std::vector<Record> records_;
    std::string log_;
};

} // namespace audiotest
