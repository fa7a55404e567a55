// The command bar and its menu: a child window along the top of its parent, with a menu bar
// loaded from a menu resource and, after CommandBar_AddAdornments, a close box. A menu choice
// sends WM_COMMAND (high word 0, lParam 0) to the bar's parent; the close box sends WM_CLOSE to
// it. Check marks are kept by command id; each CheckMenuItem on a known item writes
// `menu check ID 1|0` to the trace.
#pragma once

#include <optional>

#include "platform/host/resources/menu_template.h"
#include "platform/user.h"

namespace host {

inline constexpr int kCommandBarHeight = 26;

// A copy of the menu as it stands, check marks included; empty for an unknown handle.
std::optional<MenuTemplate> MenuSnapshot(HMENU menu);
// Whether the menu (or one of its pop-ups) has an item with that command id.
bool MenuHasCommand(HMENU menu, WORD id);

} // namespace host
