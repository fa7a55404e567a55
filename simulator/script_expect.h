// The `expect` lines of a script: what the bench checks to give its verdict.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/script.h"

namespace sim {

// Parses an `expect` line (`words[0]` is "expect") into `expectation`; returns what was
// expected when the line is malformed.
std::optional<std::string> ParseExpectLine(const std::vector<std::string>& words,
                                           std::string_view line, Expectation& expectation);

// The text of a line after its first `count` words and the one blank that follows them, up to
// the end of the line, its trailing blanks dropped.
std::string RestAfterWords(std::string_view line, int count);

} // namespace sim
