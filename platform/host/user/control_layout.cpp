/*
 * Computes where the parts of window frames, scroll bars and list boxes lie, from rectangles,
 * styles and scroll state. Nothing is kept between calls, so equal arguments give equal pixels to
 * whoever draws a part or tests a point against it. ScrollBarLayout turns a position into a thumb,
 * ScrollPositionAt turns a thumb's place back into a position, and the two roundings must stay
 * matched. The helpers after them measure from the start of the trough, the unit ScrollPositionAt
 * takes.
 */
#include "platform/host/user/control_layout.h"

#include <algorithm>

namespace host {

WindowFrame FrameLayout(const RECT& window, DWORD style, DWORD exStyle, WindowKind kind) {
    WindowFrame frame;
    const int border = WindowManager::FrameWidthFor(style, kind);
    const int caption = WindowManager::CaptionHeightFor(style);
    const RECT inside = Inset(window, border);
    frame.client = MakeRect(inside.left, inside.top + caption, inside.right, inside.bottom);
    if (caption == 0) {
        return frame;
    }
    frame.caption = MakeRect(inside.left, inside.top, inside.right, inside.top + caption);
    // Centres the boxes: a caption 4 pixels taller than a box leaves 2 above it.
    const int top = frame.caption.top + (caption - kCaptionBoxHeight) / 2;
    // Boxes are placed from the right edge inwards. Without WS_SYSMENU the OK box takes the outer
    // place.
    int right = frame.caption.right - 3;
    if (style & WS_SYSMENU) {
        frame.closeBox = MakeRect(right - kCaptionBoxWidth, top, right, top + kCaptionBoxHeight);
        right -= kCaptionBoxWidth + 2;
    }
    if (exStyle & WS_EX_CAPTIONOKBTN) {
        frame.okBox = MakeRect(right - kOkBoxWidth, top, right, top + kCaptionBoxHeight);
    }
    return frame;
}

ScrollBarParts ScrollBarLayout(const RECT& bar, bool vertical, const ScrollState& scroll,
                               int page) {
    ScrollBarParts parts;
    parts.vertical = vertical;
    parts.bar = bar;
    const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    const int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    // At most a third of the length each, so a short bar keeps some trough: thickness 13 gives
    // arrows of 13 on a bar of 100, but of 10 on a bar of 30.
    const int arrow = std::max(0, std::min(thickness, length / 3));
    auto span = [&](int from, int to) {
        return vertical ? MakeRect(bar.left, from, bar.right, to)
                        : MakeRect(from, bar.top, to, bar.bottom);
    };
    const int start = vertical ? bar.top : bar.left;
    const int end = start + length;
    parts.lowArrow = span(start, start + arrow);
    parts.highArrow = span(end - arrow, end);
    parts.trough = span(start + arrow, end - arrow);
    const int troughLength = std::max(0, length - 2 * arrow);
    const int low = std::min(scroll.minimum, scroll.maximum);
    const int high = std::max(scroll.minimum, scroll.maximum);
    int thumb = arrow;
    if (page > 0) {
        // The thumb's share of the trough is the page's share of everything scrolled over. A
        // trough of 74, limits 0 to 15 and a page of 5 give 74 * 5 / 20 = 18. Without a page the
        // thumb is as long as an arrow.
        const long long range = static_cast<long long>(high - low) + page;
        thumb = static_cast<int>(std::max<long long>(8, troughLength * page / range));
    }
    // The 8-pixel minimum may exceed a very short trough.
    thumb = std::min(thumb, troughLength);
    const int travel = troughLength - thumb;
    const int position = std::clamp(scroll.position, low, high);
    // Rounds down: with travel 56 and limits 0 to 15, position 5 is drawn at 18. The highest
    // position gives the full travel, so the thumb then touches the trough's end.
    const int offset =
        high > low
            ? static_cast<int>(static_cast<long long>(travel) * (position - low) / (high - low))
            : 0;
    parts.thumb = span(start + arrow + offset, start + arrow + offset + thumb);
    return parts;
}

int ScrollPositionAt(const ScrollBarParts& parts, const ScrollState& scroll, int thumbStart) {
    const int troughLength = parts.vertical ? parts.trough.bottom - parts.trough.top
                                            : parts.trough.right - parts.trough.left;
    const int thumb = parts.vertical ? parts.thumb.bottom - parts.thumb.top
                                     : parts.thumb.right - parts.thumb.left;
    const int travel = troughLength - thumb;
    const int low = std::min(scroll.minimum, scroll.maximum);
    const int high = std::max(scroll.minimum, scroll.maximum);
    // Covers both divisors, here and in the layout: no room to move, or only one position.
    if (travel <= 0 || high <= low) {
        return low;
    }
    const long long offset = std::clamp(thumbStart, 0, travel);
    const long long range = high - low;
    // The nearest position, but one that is drawn at this pixel when some are: a range wider
    // than the travel shares pixels, and the thumb must stay where it was let go.
    long long position = (offset * range + travel / 2) / travel;
    // `first` to `last` are the positions that ScrollBarLayout's rounding draws at this offset.
    // With travel 10, range 12 and offset 1 the nearest is 1, which would be drawn at 0; both
    // bounds are 2, so 2 is chosen and drawn at 1. When the range is smaller than the travel, some
    // pixels have no position, `first` exceeds `last` and the nearest one stands.
    const long long first = (offset * range + travel - 1) / travel;
    const long long last = ((offset + 1) * range + travel - 1) / travel - 1;
    if (first <= last) {
        position = std::clamp(position, first, last);
    }
    return low + static_cast<int>(position);
}

int AlongScrollBar(const ScrollBarParts& parts, int x, int y) {
    return parts.vertical ? y - parts.trough.top : x - parts.trough.left;
}

int ThumbStart(const ScrollBarParts& parts) {
    return parts.vertical ? parts.thumb.top - parts.trough.top
                          : parts.thumb.left - parts.trough.left;
}

int ThumbEnd(const ScrollBarParts& parts) {
    return parts.vertical ? parts.thumb.bottom - parts.trough.top
                          : parts.thumb.right - parts.trough.left;
}

ListBoxParts ListBoxLayout(const RECT& rect, DWORD style, int count, int top) {
    ListBoxParts parts;
    parts.inside = Inset(rect, (style & WS_BORDER) ? 1 : 0);
    parts.rows = parts.inside;
    const int height = parts.inside.bottom - parts.inside.top;
    // At least one row, even in a box lower than a row; the rows' bottom is then cut to the box.
    parts.visibleRows = std::max(1, height / kListBoxItemHeight);
    // With 20 entries and 6 rows the top may be at most 14, so 18 becomes 14; a list that fits
    // always starts at 0.
    parts.top = std::clamp(top, 0, std::max(0, count - parts.visibleRows));
    // Only whole rows are shown: the strip below the last one that fits stays empty, so the
    // list never shows half an entry, at its start, in the middle or scrolled to its end.
    parts.rows.bottom =
        std::min(parts.inside.bottom, parts.inside.top + parts.visibleRows * kListBoxItemHeight);
    if ((style & WS_VSCROLL) && count > parts.visibleRows) {
        parts.rows.right = std::max(parts.rows.left, parts.inside.right - kListScrollBarWidth);
        // The visible rows serve as the page: 20 entries in 6 rows give a range of 14 and a thumb
        // of 6/20 of the trough, before the minimum applies.
        parts.scroll = {0, count - parts.visibleRows, parts.top};
        parts.scrollBar = ScrollBarLayout(
            MakeRect(parts.rows.right, parts.inside.top, parts.inside.right, parts.inside.bottom),
            true, parts.scroll, parts.visibleRows);
    }
    return parts;
}

} // namespace host
