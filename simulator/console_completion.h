// What Tab completes at the console: the word at the cursor, by what the words before it are - a
// verb, a menu path, a title to pull down, a DEVICE.NAME setting, a service to fault, an id of a
// control of the dialog in front, or one of a verb's own words (left, right, the scroll codes,
// the keys) - and a file's name only where a verb takes a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What may take the place of the word from `start` to the end of `line`, the line up to the
// cursor: each from the word's start, in order. Those that end in '/' or '.' go on: a sub-menu,
// a folder, a device before its setting.
std::vector<std::string> CompleteConsoleLine(std::string_view line, std::size_t start);

} // namespace sim
