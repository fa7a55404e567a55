// The verdict of a run as a JUnit XML report, which CI systems (Jenkins, GitLab, GitHub's test
// reporters) show as test results.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The records of a JUnit report for one script.
struct JunitCase {
    std::string name;
    std::optional<std::string> failure;   // the test failed: why
    std::optional<std::string> error;     // the test could not run: why
    bool skipped = false;                 // not run, after an earlier failure
    std::vector<std::string> attachments; // files for a CI server to show with the case
};
// Writes a JUnit XML report of one suite named `suite`; 0, or the errno of the write that failed.
int WriteJunit(const std::string& path, const std::string& suite,
               const std::vector<JunitCase>& cases, double seconds);
// The XML text with &, <, >, " and control characters escaped.
std::string XmlEscaped(std::string_view text);

} // namespace sim
