// Lines of the simulator's scripts built from the program's own names, so that a test reads
// "Camera Start" rather than a number.
#pragma once

#include <string>

#include "resources/resource_ids.h"

namespace test {

// The script line that chooses menu command `id`: "menu 40005" for IDM_CAMERA_START.
inline std::string Menu(int id) {
    return "menu " + std::to_string(id);
}

} // namespace test
