// The one comparison of a sequence with the one a test expects (trace records, messages): when
// they differ it names the first difference, with the items around it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace test {

// `same(actual, expected)` compares two items, `show(item)` writes either kind as text.
template <class Actual, class Expected, class Same, class Show>
::testing::AssertionResult SameSequence(std::span<const Actual> actual,
                                        std::span<const Expected> expected, Same same, Show show) {
    const std::size_t common = std::min(actual.size(), expected.size());
    std::size_t first = 0;
    while (first < common && same(actual[first], expected[first])) {
        ++first;
    }
    if (first == common && actual.size() == expected.size()) {
        return ::testing::AssertionSuccess();
    }
    auto result = ::testing::AssertionFailure();
    result << "the sequences differ first at index " << first << " (" << actual.size()
           << " items, expected " << expected.size() << ")\n";
    result << "expected:\n"
           << (first < expected.size() ? "  " + std::string(show(expected[first])) : "  (none)")
           << "\nactual:\n"
           << (first < actual.size() ? "  " + std::string(show(actual[first])) : "  (none)")
           << "\n";
    const std::size_t from = first >= 3 ? first - 3 : 0;
    result << "actual items " << from << " to " << first + 3 << ":\n";
    for (std::size_t i = from; i < actual.size() && i <= first + 3; ++i) {
        result << (i == first ? "> " : "  ") << show(actual[i]) << "\n";
    }
    return result;
}

// Records (a trace's bodies, a log's lines) against the records expected, text for text.
inline ::testing::AssertionResult SameRecords(const std::vector<std::string>& actual,
                                              const std::vector<std::string>& expected) {
    return SameSequence(
        std::span<const std::string>(actual), std::span<const std::string>(expected),
        [](const std::string& a, const std::string& e) { return a == e; },
        [](const std::string& text) { return text; });
}

} // namespace test
