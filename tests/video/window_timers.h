// The timers the window system keeps for a window. Apart from the fixture: the window manager's
// declarations and DirectDraw's cannot go into one file.
#pragma once

#include <utility>
#include <vector>

#include "platform/user.h"

namespace videotest {

// (id, period) of each timer of `window`.
std::vector<std::pair<UINT_PTR, UINT>> TimersOf(HWND window);

} // namespace videotest
