// The trace's records without their clock field, which is what most tests compare (the times
// are checked apart where they matter), and the debug log's lines; for this process's trace and
// log and for the files of a run alike.
#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// One record of a trace without its leading clock field.
inline std::string RecordBody(const std::string& line) {
    const std::size_t space = line.find(' ');
    return space == std::string::npos ? line : line.substr(space + 1);
}

// One record of a trace: the clock field (0 when the line has none) and the rest.
struct TimedRecord {
    std::uint32_t time = 0;
    std::string body;
};

// The records of a trace's text, in order: the one reader of a trace file for the tests.
inline std::vector<TimedRecord> TimedRecords(const std::string& text) {
    std::vector<TimedRecord> records;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        TimedRecord record;
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            std::from_chars(line.data(), line.data() + space, record.time);
        }
        record.body = RecordBody(line);
        records.push_back(std::move(record));
        start = end + 1;
    }
    return records;
}

// The records of a trace's text without their clock field, in order.
inline std::vector<std::string> RecordBodies(const std::string& text) {
    std::vector<std::string> bodies;
    for (TimedRecord& record : TimedRecords(text)) {
        bodies.push_back(std::move(record.body));
    }
    return bodies;
}

// The bodies of `lines` from line `from` on, keeping those that begin with one of `prefixes`
// (all of them when none is given).
inline std::vector<std::string> BodiesOf(const std::vector<std::string>& lines,
                                         std::initializer_list<std::string_view> prefixes = {},
                                         std::size_t from = 0) {
    std::vector<std::string> bodies;
    for (std::size_t i = from; i < lines.size(); ++i) {
        std::string body = RecordBody(lines[i]);
        bool keep = prefixes.size() == 0;
        for (std::string_view prefix : prefixes) {
            keep = keep || std::string_view(body).substr(0, prefix.size()) == prefix;
        }
        if (keep) {
            bodies.push_back(std::move(body));
        }
    }
    return bodies;
}

// The lines of `text`, each with its own line end (the last one without, when it has none).
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

} // namespace test
