// Rectangles compared member by member, so that the window system's records that hold them (the
// views of the windows) can default their comparisons. Declared with RECT in the global
// namespace, where lookup finds it from any record.
#pragma once

#include "platform/user.h"

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
