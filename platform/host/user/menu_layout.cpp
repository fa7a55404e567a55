/*
 * Works out where the menu titles, the close box and the open panels lie, from text widths and
 * fixed paddings, and keeps none of the results. MenuPanelsLayout needs the titles from
 * MenuBarLayout, because the first panel hangs below its title and each deeper one is placed
 * beside an item of the panel before it. The bar parts, menu and tracking passed together must
 * therefore belong together. The shared state is one atomic pointer to the font used for the
 * pointer's input.
 */
#include "platform/host/user/menu_layout.h"

#include <algorithm>
#include <atomic>

#include "platform/host/screen_size.h"
#include "platform/host/user/control_layout.h"
#include "platform/host/user/screen_views.h"

namespace host {

namespace {

// Not owned: whoever gives the font must keep it alive while a reader may still use it.
std::atomic<const SystemTextWidth*> g_pointerMenuFont{nullptr};

int MenuTextWidth(const SystemTextWidth& font, const std::wstring& text) {
    return font.WidthInSystemFont(user::MenuTextShown(text));
}

MenuPanel PanelFor(const SystemTextWidth& font, const std::vector<MenuItem>& items, int left,
                   int top) {
    int widest = 0;
    bool anyPopup = false;
    for (const MenuItem& item : items) {
        widest = std::max(widest, MenuTextWidth(font, item.text));
        anyPopup = anyPopup || (item.flags & kMenuPopup);
    }
    // With a widest text of 60 the width is 4 + 22 + 60 + 12 = 98, or 118 as soon as one item has
    // a sub-menu. Three items are 4 + 66 = 70 high.
    const int width = 2 * kMenuPanelBorder + kMenuCheckColumn + widest + kMenuTextPadding +
                      (anyPopup ? kMenuArrowColumn : 0);
    const int height = 2 * kMenuPanelBorder + static_cast<int>(items.size()) * kMenuItemHeight;
    // A panel that would cross the right or bottom edge is pushed back onto the screen; one larger
    // than the screen starts at 0. MenuPanelsLayout recognises a lack of room by this shift.
    left = std::clamp(left, 0, std::max(0, kScreenWidth - width));
    top = std::clamp(top, 0, std::max(0, kScreenHeight - height));
    MenuPanel panel;
    panel.panel = MakeRect(left, top, left + width, top + height);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // One rectangle for each item in menu order, so an index into the rectangles is also an
        // index into the items; HitMenus depends on this.
        const int itemTop = top + kMenuPanelBorder + static_cast<int>(i) * kMenuItemHeight;
        panel.items.push_back(MakeRect(left + kMenuPanelBorder, itemTop,
                                       left + width - kMenuPanelBorder, itemTop + kMenuItemHeight));
    }
    return panel;
}

} // namespace

void SetPointerMenuFont(const SystemTextWidth* font) {
    g_pointerMenuFont.store(font);
}

void ClearPointerMenuFont(const SystemTextWidth* font) {
    // Compares and clears in one step, so a font another thread has just set is not wiped out.
    g_pointerMenuFont.compare_exchange_strong(font, nullptr);
}

const SystemTextWidth* PointerMenuFont() {
    return g_pointerMenuFont.load();
}

MenuBarParts MenuBarLayout(const SystemTextWidth& font, const RECT& bar, const MenuTemplate& menu,
                           bool closeBox) {
    MenuBarParts parts;
    int x = bar.left + 2;
    for (const MenuItem& item : menu.items) {
        // Titles touch without a gap: a text 30 wide takes 30 + 18 = 48, and the next title starts
        // there.
        const int width = MenuTextWidth(font, item.text) + 2 * kMenuTitlePadding;
        parts.titles.push_back(MakeRect(x, bar.top + 2, x + width, bar.bottom - 2));
        x += width;
    }
    if (closeBox) {
        parts.closeBox = CommandBarCloseBoxLayout(bar);
    }
    return parts;
}

RECT CommandBarCloseBoxLayout(const RECT& bar) {
    const int top = bar.top + (bar.bottom - bar.top - kCaptionBoxHeight) / 2;
    return MakeRect(bar.right - 3 - kCaptionBoxWidth, top, bar.right - 3, top + kCaptionBoxHeight);
}

std::vector<MenuPanel> MenuPanelsLayout(const SystemTextWidth& font, const MenuBarParts& bar,
                                        const MenuTemplate& menu, const MenuTracking& tracking) {
    std::vector<MenuPanel> panels;
    // The first index is checked against the titles as well as the menu, because the title's
    // rectangle is read at depth 0.
    if (tracking.open.empty() || tracking.open[0] < 0 ||
        tracking.open[0] >= static_cast<int>(menu.items.size()) ||
        tracking.open[0] >= static_cast<int>(bar.titles.size())) {
        return panels;
    }
    const std::vector<MenuItem>* items = &menu.items;
    for (std::size_t depth = 0; depth < tracking.open.size(); ++depth) {
        const int index = tracking.open[depth];
        if (index < 0 || index >= static_cast<int>(items->size())) {
            break;
        }
        const MenuItem& opened = (*items)[static_cast<std::size_t>(index)];
        if (!(opened.flags & kMenuPopup)) {
            break;
        }
        if (depth == 0) {
            const RECT& title = bar.titles[static_cast<std::size_t>(index)];
            panels.push_back(PanelFor(font, opened.items, title.left, title.bottom + 2));
        } else {
            // The panel that shows `items`, since each earlier turn pushed one; the index checked
            // above so fits its rectangles too. The push_back below may move the panels, which
            // ends the use of this reference.
            const MenuPanel& parent = panels.back();
            const RECT& item = parent.items[static_cast<std::size_t>(index)];
            // Overlaps the parent by 3 pixels. Raising the top by the border puts the first item
            // level with the one that opened it.
            MenuPanel panel =
                PanelFor(font, opened.items, parent.panel.right - 3, item.top - kMenuPanelBorder);
            // No room on the right: the sub-menu opens to the left of its parent.
            if (panel.panel.left < parent.panel.right - 3) {
                // For a parent at 100 and a width of 98, the sub-menu starts at 100 + 3 - 98 = 5.
                const int width = panel.panel.right - panel.panel.left;
                panel = PanelFor(font, opened.items, parent.panel.left + 3 - width,
                                 item.top - kMenuPanelBorder);
            }
            panels.push_back(std::move(panel));
        }
        items = &opened.items;
    }
    return panels;
}

} // namespace host
