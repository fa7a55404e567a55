#include "simulator/folder_names.h"

namespace sim {

std::optional<std::string> FolderNameProblem(std::string_view name) {
    const std::string quoted = std::string("'").append(name).append("'");
    if (name.starts_with('/')) {
        return quoted + " is an absolute path; a file's name is relative to the working folder";
    }
    int depth = 0; // folders beneath the working folder
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view component = name.substr(start, end - start);
        start = end + 1;
        if (component == "..") {
            if (--depth < 0) {
                return quoted + " climbs above the working folder with '..'";
            }
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
    }
    return std::nullopt;
}

} // namespace sim
