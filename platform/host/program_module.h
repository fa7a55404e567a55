// The program's module as the phone's loader maps it: its instance handle is its load address.
// The simulator hands it to AppMain and registers the module's resources for it; the tests that
// start the program's windows use the same handle.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace host {

inline HINSTANCE const kProgramModule = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x00010000});

} // namespace host
