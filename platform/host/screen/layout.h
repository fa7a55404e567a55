// Where the parts of windows, controls and menus are on the screen: one set of rules that the
// drawing and the pointer's hit tests share, so that what the user clicks is what is drawn.
#pragma once

#include <optional>
#include <vector>

#include "platform/host/resources/menu_template.h"
#include "platform/host/screen/font.h"
#include "platform/host/user/command_bar.h"
#include "platform/host/user/controls.h"
#include "platform/host/user/window_manager.h"

namespace host::layout {

// ---- captions --------------------------------------------------------------------------------
inline constexpr int kCaptionBoxWidth = 21;
inline constexpr int kCaptionBoxHeight = 18;
inline constexpr int kOkBoxWidth = 27;

struct WindowFrame {
    RECT caption{};               // empty without a caption
    std::optional<RECT> closeBox; // with the system-menu bit
    std::optional<RECT> okBox;    // with the caption's OK box (WS_EX_CAPTIONOKBTN)
    RECT client{};
};
WindowFrame FrameOf(const RECT& window, DWORD style, DWORD exStyle, WindowKind kind);

// ---- scroll bars -----------------------------------------------------------------------------
struct ScrollBarParts {
    bool vertical = false;
    RECT bar{};
    RECT lowArrow{};  // left or top
    RECT highArrow{}; // right or bottom
    RECT trough{};    // between the arrows
    RECT thumb{};
};
// `page` > 0 gives a thumb as long as the page is of the range (a list's scroll bar); without
// one the thumb is as long as an arrow.
ScrollBarParts ScrollBarLayout(const RECT& bar, bool vertical, const ScrollState& scroll,
                               int page = 0);
// The position whose thumb starts `thumbStart` pixels into the trough (clamped to the range).
int ScrollPositionAt(const ScrollBarParts& parts, const ScrollState& scroll, int thumbStart);

// ---- list boxes ------------------------------------------------------------------------------
inline constexpr int kListScrollBarWidth = 16;

struct ListBoxParts {
    RECT inside{}; // within the border
    RECT rows{};   // where entries are drawn: the whole rows that fit
    int visibleRows = 0;
    int top = 0;
    std::optional<ScrollBarParts> scrollBar; // shown when the entries do not all fit
    ScrollState scroll;                      // of that scroll bar: 0 .. entries - rows
};
ListBoxParts ListBoxLayout(const RECT& rect, DWORD style, int count, int top);

// ---- menus -----------------------------------------------------------------------------------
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
MenuBarParts MenuBarLayout(const Fonts& fonts, const RECT& bar, const MenuTemplate& menu,
                           bool closeBox);

struct MenuPanel {
    RECT panel{};
    std::vector<RECT> items;
};
// One panel for each open level of `tracking`, outermost first.
std::vector<MenuPanel> MenuPanelsLayout(const Fonts& fonts, const MenuBarParts& bar,
                                        const MenuTemplate& menu, const MenuTracking& tracking);

} // namespace host::layout
