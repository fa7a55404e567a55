// The names a script gives the files of the working folder (`expect file`, `snapshot`): paths
// relative to the folder that stay beneath it. What the names lead to (a link, a folder) is
// known only when the line is played.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Why `name` is no name of a file in the working folder, for a script's message; nothing when
// it is one.
std::optional<std::string> FolderNameProblem(std::string_view name);

} // namespace sim
