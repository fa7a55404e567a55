// Where the command bar's menu titles, its close box and the open drop-down menus are on the
// screen: one set of rules that the menus' own hit tests (the command bar and the menu loop) and
// the screen's drawing share. The widths of the texts come from the font the screen draws with.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/resources/menu_template.h"
#include "platform/host/user/command_bar.h"
#include "platform/host/user/rects.h"

namespace host {

// The width in pixels of a text in the system font, as the screen draws it (its fonts are one;
// platform/host/screen/font.h).
class SystemTextWidth {
public:
    virtual int WidthInSystemFont(std::wstring_view text) const = 0;

protected:
    ~SystemTextWidth() = default;
};

// The font the window system measures its menus with when the pointer's input reaches them (the
// command bar, the menu loop): the screen's, which the pointer's front-end gives for as long as
// it lives (platform/host/screen/pointer_input.h). Null while none is given: the pointer then
// finds no menu title or item.
void SetPointerMenuFont(const SystemTextWidth* font);
// The font given, unless it is another than `font`: then nothing changes.
void ClearPointerMenuFont(const SystemTextWidth* font);
const SystemTextWidth* PointerMenuFont();

inline constexpr int kMenuItemHeight = 22;
inline constexpr int kMenuCheckColumn = 22; // the check mark, left of the text
inline constexpr int kMenuArrowColumn = 20; // a sub-menu's arrow, right of the text
inline constexpr int kMenuTextPadding = 12;
inline constexpr int kMenuTitlePadding = 9;
inline constexpr int kMenuPanelBorder = 2;

struct MenuBarParts {
    std::vector<RECT> titles; // in menu order
    std::optional<RECT> closeBox;
};
MenuBarParts MenuBarLayout(const SystemTextWidth& font, const RECT& bar, const MenuTemplate& menu,
                           bool closeBox);
// The bar's close box, which needs no font.
RECT CommandBarCloseBoxLayout(const RECT& bar);

struct MenuPanel {
    RECT panel{};
    std::vector<RECT> items;
};
// One panel for each open level of `tracking`, outermost first.
std::vector<MenuPanel> MenuPanelsLayout(const SystemTextWidth& font, const MenuBarParts& bar,
                                        const MenuTemplate& menu, const MenuTracking& tracking);

} // namespace host
