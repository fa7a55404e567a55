/*
 * Computes the rectangles of window frames, scroll bars, list boxes and menus from window
 * rectangles, style bits and text widths. Nothing is stored between calls: the same input gives
 * the same parts. A list box gets its scroll bar from the general scroll bar layout, and
 * ScrollPositionAt turns a thumb offset in such a layout back into a position. The menu panels
 * need the bar layout of the same menu first, because the outermost panel hangs below its title.
 */
#include "platform/host/screen/layout.h"

#include <algorithm>

#include "platform/host/user/screen_views.h"

namespace host::layout {

WindowFrame FrameOf(const RECT& window, DWORD style, DWORD exStyle, WindowKind kind) {
    WindowFrame frame;
    const int border = WindowManager::FrameWidthFor(style, kind);
    const int caption = WindowManager::CaptionHeightFor(style);
    const RECT inside = Inset(window, border);
    frame.client = MakeRect(inside.left, inside.top + caption, inside.right, inside.bottom);
    // Without a caption the boxes stay absent too, even when the style bits ask for them.
    if (caption == 0) {
        return frame;
    }
    frame.caption = MakeRect(inside.left, inside.top, inside.right, inside.top + caption);
    const int top = frame.caption.top + (caption - kCaptionBoxHeight) / 2;
    // The boxes are placed from the right edge inwards, so the OK box moves right when there is no
    // close box. With a caption ending at 240, the close box spans 216 to 237 and the OK box 187
    // to 214.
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
    // Arrows are square until the bar is shorter than three of them; then each takes a third. A
    // bar 30 long and 16 thick gets arrows of 10 and a trough of 10.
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
    // The limits may come in either order, so they are sorted before use; std::clamp below needs
    // low <= high.
    const int low = std::min(scroll.minimum, scroll.maximum);
    const int high = std::max(scroll.minimum, scroll.maximum);
    int thumb = arrow;
    if (page > 0) {
        // The range runs only to the last top position, so adding the page gives the full extent.
        // For 20 rows with 5 visible, the range is 0 to 15, and a trough of 100 gives a thumb of
        // 100 * 5 / 20 = 25. The thumb is at least 8 pixels, unless the trough itself is shorter.
        const long long range = static_cast<long long>(high - low) + page;
        thumb = static_cast<int>(std::max<long long>(8, troughLength * page / range));
    }
    thumb = std::min(thumb, troughLength);
    const int travel = troughLength - thumb;
    const int position = std::clamp(scroll.position, low, high);
    // Maps the position onto the pixels the thumb can travel, so the highest position puts it
    // flush with the far arrow. With a travel of 75, position 5 of 0 to 15 gives 25. An empty
    // range keeps the thumb at the start and avoids a division by zero.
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
    // A thumb that cannot move, or an empty range, leaves one answer and would otherwise divide by
    // zero.
    if (travel <= 0 || high <= low) {
        return low;
    }
    const long long offset = std::clamp(thumbStart, 0, travel);
    const long long range = high - low;
    // The nearest position, but one that is drawn at this pixel when some are: a range wider
    // than the travel shares pixels, and the thumb must stay where it was let go.
    long long position = (offset * range + travel / 2) / travel;
    // `first` and `last` bound the positions that ScrollBarLayout, which rounds down, draws at
    // this offset. With travel 3, range 10 and offset 1, rounding gives 3, which is drawn at 0;
    // the bounds 4 to 6 raise it to 4, drawn at 1. When the travel exceeds the range, a pixel may
    // have no position; then first > last and the nearest one stands.
    const long long first = (offset * range + travel - 1) / travel;
    const long long last = ((offset + 1) * range + travel - 1) / travel - 1;
    if (first <= last) {
        position = std::clamp(position, first, last);
    }
    return low + static_cast<int>(position);
}

ListBoxParts ListBoxLayout(const RECT& rect, DWORD style, int count, int top) {
    ListBoxParts parts;
    parts.inside = Inset(rect, (style & WS_BORDER) ? 1 : 0);
    parts.rows = parts.inside;
    const int height = parts.inside.bottom - parts.inside.top;
    // A box too low for one row still counts one, which keeps the division of the list into pages
    // meaningful; the row area is then cut at the box's bottom.
    parts.visibleRows = std::max(1, height / kListBoxItemHeight);
    // A top too far down is pulled back so that the last page is full: with 10 entries and 4 rows,
    // the highest top is 6.
    parts.top = std::clamp(top, 0, std::max(0, count - parts.visibleRows));
    // Only whole rows are shown: the strip below the last one that fits stays empty, so the
    // list never shows half an entry, at its start, in the middle or scrolled to its end.
    parts.rows.bottom =
        std::min(parts.inside.bottom, parts.inside.top + parts.visibleRows * kListBoxItemHeight);
    // The bar takes its width from the rows only when it is shown. Passing the visible rows as the
    // page sizes the thumb by the visible share of the entries.
    if ((style & WS_VSCROLL) && count > parts.visibleRows) {
        parts.rows.right = std::max(parts.rows.left, parts.inside.right - kListScrollBarWidth);
        parts.scroll = {0, count - parts.visibleRows, parts.top};
        parts.scrollBar = ScrollBarLayout(
            MakeRect(parts.rows.right, parts.inside.top, parts.inside.right, parts.inside.bottom),
            true, parts.scroll, parts.visibleRows);
    }
    return parts;
}

namespace {

// Measured without the '&' marks and in the system font, as menu text is drawn; another font here
// would let items overrun their panel.
int MenuTextWidth(const Fonts& fonts, const std::wstring& text) {
    return fonts.Width(user::MenuTextShown(text), FontPixels(kSystemFontPoints),
                       FontWeight::Regular);
}

MenuPanel PanelFor(const Fonts& fonts, const std::vector<MenuItem>& items, int left, int top) {
    int widest = 0;
    bool anyPopup = false;
    for (const MenuItem& item : items) {
        widest = std::max(widest, MenuTextWidth(fonts, item.text));
        // One sub-menu entry is enough to widen the whole panel by the arrow column, so all rows
        // stay equally wide.
        anyPopup = anyPopup || (item.flags & kMenuPopup);
    }
    const int width = 2 * kMenuPanelBorder + kMenuCheckColumn + widest + kMenuTextPadding +
                      (anyPopup ? kMenuArrowColumn : 0);
    const int height = 2 * kMenuPanelBorder + static_cast<int>(items.size()) * kMenuItemHeight;
    // Moves the panel back onto the screen. One larger than the screen starts at 0 and runs off
    // the far side, because the upper limit is never below 0.
    left = std::clamp(left, 0, std::max(0, kScreenWidth - width));
    top = std::clamp(top, 0, std::max(0, kScreenHeight - height));
    MenuPanel panel;
    panel.panel = MakeRect(left, top, left + width, top + height);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int itemTop = top + kMenuPanelBorder + static_cast<int>(i) * kMenuItemHeight;
        panel.items.push_back(MakeRect(left + kMenuPanelBorder, itemTop,
                                       left + width - kMenuPanelBorder, itemTop + kMenuItemHeight));
    }
    return panel;
}

} // namespace

MenuBarParts MenuBarLayout(const Fonts& fonts, const RECT& bar, const MenuTemplate& menu,
                           bool closeBox) {
    MenuBarParts parts;
    int x = bar.left + 2;
    // One title is added per item, in order, so an index into the menu is also an index into
    // `titles`.
    for (const MenuItem& item : menu.items) {
        const int width = MenuTextWidth(fonts, item.text) + 2 * kMenuTitlePadding;
        parts.titles.push_back(MakeRect(x, bar.top + 2, x + width, bar.bottom - 2));
        x += width;
    }
    if (closeBox) {
        const int top = bar.top + (bar.bottom - bar.top - kCaptionBoxHeight) / 2;
        parts.closeBox =
            MakeRect(bar.right - 3 - kCaptionBoxWidth, top, bar.right - 3, top + kCaptionBoxHeight);
    }
    return parts;
}

std::vector<MenuPanel> MenuPanelsLayout(const Fonts& fonts, const MenuBarParts& bar,
                                        const MenuTemplate& menu, const MenuTracking& tracking) {
    std::vector<MenuPanel> panels;
    // Both sizes are checked because the index picks a title from `bar` as well as an item from
    // `menu`.
    if (tracking.open.empty() || tracking.open[0] < 0 ||
        tracking.open[0] >= static_cast<int>(menu.items.size()) ||
        tracking.open[0] >= static_cast<int>(bar.titles.size())) {
        return panels;
    }
    const std::vector<MenuItem>* items = &menu.items;
    for (std::size_t depth = 0; depth < tracking.open.size(); ++depth) {
        const int index = tracking.open[depth];
        // `open[depth]` indexes the items of the menu reached so far. A bad index or an item
        // without a sub-menu ends the walk, so there can be fewer panels than open levels.
        if (index < 0 || index >= static_cast<int>(items->size())) {
            break;
        }
        const MenuItem& opened = (*items)[static_cast<std::size_t>(index)];
        if (!(opened.flags & kMenuPopup)) {
            break;
        }
        if (depth == 0) {
            const RECT& title = bar.titles[static_cast<std::size_t>(index)];
            panels.push_back(PanelFor(fonts, opened.items, title.left, title.bottom + 2));
        } else {
            // `items` is the list the parent panel was built from, so the index checked above is
            // valid for its rectangles too. Panels overlap by 3 pixels, and raising the top by the
            // border lines the first entry up with the parent's item.
            const MenuPanel& parent = panels.back();
            const RECT& item = parent.items[static_cast<std::size_t>(index)];
            MenuPanel panel =
                PanelFor(fonts, opened.items, parent.panel.right - 3, item.top - kMenuPanelBorder);
            // No room on the right: the sub-menu opens to the left of its parent.
            if (panel.panel.left < parent.panel.right - 3) {
                // PanelFor's clamp shows the lack of room by returning a panel left of the
                // requested place. On a screen 240 wide, with a parent from 100 to 200 and a
                // sub-menu 80 wide, 197 is requested and 160 comes back; the second try starts at
                // 100 + 3 - 80 = 23.
                const int width = panel.panel.right - panel.panel.left;
                panel = PanelFor(fonts, opened.items, parent.panel.left + 3 - width,
                                 item.top - kMenuPanelBorder);
            }
            panels.push_back(std::move(panel));
        }
        items = &opened.items;
    }
    return panels;
}

} // namespace host::layout
