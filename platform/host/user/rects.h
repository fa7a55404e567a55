// Rectangles as the window system, its controls' hit tests and the screen's drawing reckon with
// them: made, emptied, met, joined, inset, hit and compared. A rectangle holds its left and top
// edge, not its right and bottom one.
#pragma once

#include "platform/user.h"

// Member by member, so that the records that hold rectangles (the views of the windows) can
// default their comparisons. Declared with RECT in the global namespace, where lookup finds it
// from any record.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace host {

RECT MakeRect(int left, int top, int right, int bottom);
bool IsEmpty(const RECT& rect);
RECT Intersection(const RECT& a, const RECT& b);
// The smallest rectangle holding both; an empty one counts for nothing.
RECT Bounds(const RECT& a, const RECT& b);
RECT Inset(const RECT& rect, int by);
bool Contains(const RECT& rect, int x, int y);
bool SameRect(const RECT& a, const RECT& b);

} // namespace host
