// What the console reads back, on its standard output: `state`'s records, `get`'s settings,
// `ids`' controls and the path a `snapshot` wrote. Headless on the simulated clock, through a
// file as standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kBinary = QUORVIX_BINARY;

class ConsoleReadBack : public test::ScratchFolder {
protected:
    // The typed lines `input` at a console in the scratch folder; standard output in `out_`.
    test::ProgramResult Type(const std::string& input) {
        auto result = test::RunProgram({kBinary, "--console", "--headless", "--clock", "sim",
                                        "--log", Path("log.txt"), "--trace", Path("trace.txt")},
                                       input, scratch_, scratch_);
        out_ = test::ReadWholeFile(Path("stdout.txt"));
        return result;
    }
    // The trace's records whose text starts with `start`, without their times, a line each.
    std::string TraceRecords(const std::string& start) const {
        std::string records;
        const std::string trace = test::ReadWholeFile(Path("trace.txt"));
        for (std::size_t at = 0; at < trace.size();) {
            const std::size_t end = trace.find('\n', at);
            const std::string line = trace.substr(at, end - at);
            const std::size_t text = line.find(' ') + 1;
            if (line.compare(text, start.size(), start) == 0) {
                records += line.substr(text) + "\n";
            }
            at = end == std::string::npos ? trace.size() : end + 1;
        }
        return records;
    }

    std::string out_;
};

TEST_F(ConsoleReadBack, StatePrintsTheRecordsItWritesToTheTrace) {
    const auto result = Type("menu Camera/Mirror\nstate\nclose\nstate\n");
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // Both looks, in order: the dialog with its buttons, then none.
    const std::string records = TraceRecords("state ");
    EXPECT_NE(records.find("state dialog 107 \"Image Mirror\""), std::string::npos) << records;
    EXPECT_NE(records.find("state control 1002 BUTTON \"Morror Row\"\n"), std::string::npos);
    EXPECT_NE(records.find("state dialog none\n"), std::string::npos);
    EXPECT_EQ(out_, records);
}

} // namespace
