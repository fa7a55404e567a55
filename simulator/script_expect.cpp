#include "simulator/script_expect.h"

#include <cstdint>

#include "platform/host/drivers/settings.h"
#include "simulator/folder_names.h"

namespace sim {

namespace {

constexpr const char* kUsage =
    "expected 'expect [no|within MS|count N] log|trace TEXT' or 'expect [no] file NAME [BYTES]'";

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::optional<std::uint64_t> Number(const std::string& word, std::int64_t max) {
    const auto value = host::ParseInteger(word);
    if (!value || *value < 0 || *value > max) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*value);
}

} // namespace

std::string RestAfterWords(std::string_view line, int count) {
    std::size_t i = 0;
    for (int word = 0; word < count; ++word) {
        while (i < line.size() && Blank(line[i])) {
            ++i;
        }
        while (i < line.size() && !Blank(line[i])) {
            ++i;
        }
    }
    if (i < line.size()) {
        ++i; // the one blank before the text
    }
    std::size_t end = line.size();
    while (end > i && Blank(line[end - 1])) {
        --end;
    }
    return std::string(line.substr(i, end - i));
}

std::optional<std::string> ParseExpectLine(const std::vector<std::string>& words,
                                           std::string_view line, Expectation& parsed) {
    Expectation expectation;
    expectation.written = RestAfterWords(line, 1);
    std::size_t at = 1;
    if (at < words.size() && words[at] == "no") {
        expectation.none = true;
        ++at;
    } else if (at < words.size() && (words[at] == "within" || words[at] == "count")) {
        const bool within = words[at] == "within";
        if (at + 1 >= words.size()) {
            return std::string(kUsage);
        }
        // A `within` waits as a `wait` does, and as long at most.
        const auto value = Number(words[at + 1], within ? INT64_MAX : 0x7FFFFFFF);
        if (!value) {
            return within ? "expected a number of milliseconds (0 or more) after 'expect within', "
                            "not '" +
                                words[at + 1] + "'"
                          : "expected a number of lines (0 or more) after 'expect count', not '" +
                                words[at + 1] + "'";
        }
        if (within && *value > kLongestWait) {
            return "expected at most " + std::to_string(kLongestWait) +
                   " milliseconds (an hour) after 'expect within', not '" + words[at + 1] + "'";
        }
        (within ? expectation.withinMs : expectation.count) = *value;
        at += 2;
    }
    if (at >= words.size()) {
        return std::string(kUsage);
    }
    const std::string& source = words[at];
    if (source == "log" || source == "trace") {
        expectation.source =
            source == "log" ? Expectation::Source::Log : Expectation::Source::Trace;
        expectation.text = RestAfterWords(line, static_cast<int>(at) + 1);
        if (expectation.text.empty()) {
            return "expected the text a " + source + " line contains after '" + source + "'";
        }
    } else if (source == "file") {
        if (expectation.withinMs || expectation.count) {
            return std::string("'within' and 'count' are for log and trace lines, not files");
        }
        if (words.size() < at + 2 || words.size() > at + 3 ||
            (expectation.none && words.size() != at + 2)) {
            return std::string(expectation.none ? "expected 'expect no file NAME'"
                                                : "expected 'expect file NAME [BYTES]'");
        }
        expectation.source = Expectation::Source::File;
        expectation.file = words[at + 1];
        if (const auto problem = FolderNameProblem(expectation.file)) {
            return std::string("expected a file of the working folder after '") +
                   (expectation.none ? "expect no file" : "expect file") + "': " + *problem;
        }
        if (words.size() == at + 3) {
            expectation.bytes = Number(words[at + 2], 0x7FFFFFFFFFFFFFFF);
            if (!expectation.bytes) {
                return "expected the file's size in bytes after 'expect file " + expectation.file +
                       "', not '" + words[at + 2] + "'";
            }
        }
    } else {
        return std::string(kUsage) + ", not '" + source + "'";
    }
    parsed = std::move(expectation);
    return std::nullopt;
}

} // namespace sim
