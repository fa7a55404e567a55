// The command bar and its menu: a child window along the top of its parent, with a menu bar
// loaded from a menu resource and, after CommandBar_AddAdornments, a close box. A menu choice
// sends WM_COMMAND (high word 0, lParam 0) to the bar's parent; the close box sends WM_CLOSE to
// it. Check marks are kept by command id; each CheckMenuItem on a known item writes
// `menu check ID 1|0` to the trace.
//
// The drop-down menus the user has open are kept with the menu, as the menu loop of the phone
// keeps them while the user looks through the menu; they are the user's, so nothing is sent to
// the program until an item is chosen.
#pragma once

#include <optional>
#include <vector>

#include "platform/host/resources/menu_template.h"
#include "platform/host/user/window_error.h"
#include "platform/user.h"

// CheckMenuItem's answer for an item the menu does not have: (DWORD)-1.
inline constexpr DWORD MENU_CHECK_FAILED = 0xFFFFFFFFu;

namespace host {

inline constexpr int kCommandBarHeight = 26;

// Forgets every menu, for a new run.
void ResetMenus();
// A copy of the menu as it stands, check marks included; empty for an unknown handle.
std::optional<MenuTemplate> MenuSnapshot(HMENU menu);
// Whether the menu (or one of its pop-ups) has an item with that command id.
bool MenuHasCommand(HMENU menu, WORD id);

// What is open of a menu: `open` holds the index of the menu title on the bar, then for each
// sub-menu opened inside it the index of its pop-up item; `highlight` is the item of the
// innermost open menu under the pointer or the keyboard (-1: none). Empty `open`: all closed.
struct MenuTracking {
    std::vector<int> open;
    int highlight = -1;

    bool operator==(const MenuTracking&) const = default;
};
MenuTracking MenuTrackingOf(HMENU menu);
// False for an unknown menu. The path is the caller's to check against the menu's items.
bool SetMenuTracking(HMENU menu, MenuTracking tracking);

// The items of level `depth` of what `open` has open: the titles at 0, then each pop-up's
// items; null when `open` does not name pop-ups that far.
const std::vector<MenuItem>* MenuLevel(const MenuTemplate& menu, const std::vector<int>& open,
                                       std::size_t depth);
// Whether `tracking` names pop-ups of the menu and an item of the innermost one (or none).
bool MenuCanShow(const MenuTemplate& menu, const MenuTracking& tracking);

// What a command bar is tied to: its menu and the window its commands go to.
struct CommandBarLinks {
    HMENU menu = nullptr;
    HWND parent = nullptr;
};
// Empty for a window that is not a live command bar.
std::optional<CommandBarLinks> CommandBarLinksOf(HWND bar);

// The command-bar calls of user.h and CheckMenuItem, each answered with its value or what went
// wrong. The bar spans its parent's client area; a handle that is no command bar is no window.
WindowResult<HWND> CreateCommandBar(HINSTANCE instance, HWND parent, int id);
WindowResult<BOOL> InsertCommandBarMenu(HWND bar, HINSTANCE instance, WORD menuId);
WindowResult<BOOL> AddCommandBarCloseBox(HWND bar);
WindowResult<BOOL> ShowCommandBar(HWND bar, BOOL show);
WindowResult<HMENU> CommandBarMenu(HWND bar);
WindowResult<int> CommandBarHeight(HWND bar);
// The item's previous mark, MENU_CHECK_FAILED for a menu without that command.
WindowResult<DWORD> CheckMenuCommand(HMENU menu, UINT id, UINT check);

} // namespace host
