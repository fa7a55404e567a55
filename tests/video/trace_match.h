// Expected trace records as tables, and the one helper that compares a recorded sequence with a
// table and reports the first difference with its index.
//
// An expected record is the record's body (without its clock field) as a pattern: "?" stands for
// any one character, "*" for any run of characters, and "$NAME" for a value the test fills in
// from the run (the frame-ready event's handle, the camera's set-up record).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace videotest {

using Expected = std::string_view;
using Records = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

// `pattern` with each "$NAME" of `values` replaced by its value; unknown names stay.
inline std::string Fill(std::string_view pattern, const Values& values) {
    std::string filled;
    for (std::size_t i = 0; i < pattern.size();) {
        bool replaced = false;
        if (pattern[i] == '$') {
            for (const auto& [name, value] : values) {
                if (pattern.substr(i + 1, name.size()) == name) {
                    filled += value;
                    i += 1 + name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            filled += pattern[i++];
        }
    }
    return filled;
}

// Whether `text` fits `pattern` ("?" one character, "*" any run).
inline bool Fits(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = t;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// One table made of several, in order.
inline std::vector<Expected> Join(std::initializer_list<std::span<const Expected>> parts) {
    std::vector<Expected> joined;
    for (std::span<const Expected> part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

inline std::string Listing(const Records& records) {
    std::string listing;
    for (std::size_t i = 0; i < records.size(); ++i) {
        listing += "  [" + std::to_string(i) + "] " + records[i] + "\n";
    }
    return listing;
}

// The records against the table, record by record; the first difference fails with its index.
inline ::testing::AssertionResult
SameRecords(const Records& records, std::span<const Expected> table, const Values& values = {}) {
    const std::size_t common = std::min(records.size(), table.size());
    for (std::size_t i = 0; i < common; ++i) {
        const std::string expected = Fill(table[i], values);
        if (!Fits(expected, records[i])) {
            return ::testing::AssertionFailure()
                   << "record " << i << ": expected\n    " << expected << "\n  got\n    "
                   << records[i] << "\nthe records:\n"
                   << Listing(records);
        }
    }
    if (records.size() != table.size()) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "expected " << table.size() << " records, got " << records.size() << "; ";
        if (records.size() > common) {
            failure << "the first extra: " << records[common];
        } else {
            failure << "the first missing: " << Fill(table[common], values);
        }
        return failure << "\nthe records:\n" << Listing(records);
    }
    return ::testing::AssertionSuccess();
}

// How many of `records` fit `pattern`.
inline std::size_t CountFitting(const Records& records, std::string_view pattern) {
    std::size_t count = 0;
    for (const std::string& record : records) {
        count += Fits(pattern, record) ? 1 : 0;
    }
    return count;
}

// ---- the video loopback's records --------------------------------------------------------------

// The program's camera set-up record in trace hex: 30 at offset 136, the frame-ready event's
// handle (8 hex digits, memory order) at 176, zeros elsewhere.
inline std::string SetupRecordHex(const std::string& eventHex) {
    return std::string(272, '0') + "1e000000" + std::string(72, '0') + eventHex +
           std::string(288, '0');
}

// The frame-ready event's handle as the first CAMERA_INIT of `records` carried it ("SYNC"), and
// the set-up record built from it ("SETUP").
inline Values CameraValues(const Records& records) {
    constexpr std::string_view kInit = "ioctl \"CAM1:\" 0x220850 CAMERA_INIT in=";
    for (const std::string& record : records) {
        if (record.starts_with(kInit) && record.size() >= kInit.size() + 360) {
            const std::string event = record.substr(kInit.size() + 352, 8);
            return {{"SYNC", event}, {"SETUP", SetupRecordHex(event)}};
        }
    }
    return {};
}

} // namespace videotest
