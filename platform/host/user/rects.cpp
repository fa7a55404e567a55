/*
 * Rectangle arithmetic on half-open rectangles, where one whose right or bottom edge does not lie
 * beyond the opposite edge counts as empty.
 */
#include "platform/host/user/rects.h"

#include <algorithm>

namespace host {

RECT MakeRect(int left, int top, int right, int bottom) {
    return {left, top, right, bottom};
}

bool IsEmpty(const RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

RECT Intersection(const RECT& a, const RECT& b) {
    const RECT out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
    // Every empty result becomes the same zero rectangle: 0..10 and 10..20 only touch, giving left
    // 10 and right 10, hence empty.
    return IsEmpty(out) ? RECT{0, 0, 0, 0} : out;
}

RECT Bounds(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) {
        return IsEmpty(b) ? RECT{0, 0, 0, 0} : b;
    }
    if (IsEmpty(b)) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// A negative amount grows the rectangle; one too large crosses the edges, which IsEmpty reports as
// empty.
RECT Inset(const RECT& rect, int by) {
    return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

bool Contains(const RECT& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a == b;
}

} // namespace host
