// The skin: the phone's body drawn around its screen in the desktop window, with the hard keys
// and plugs of skin_keys.h in a column on its right. Drawn with ImGui in the window's chrome
// (window_chrome.h); a key pressed hands its script line to `play`.
#pragma once

#include <functional>
#include <string>

#include "simulator/skin_keys.h"
#include "simulator/window_layout.h"

namespace sim {

// The window's lines go out through this: the line of the key, played after the frame.
using LineSink = std::function<void(const std::string& line)>;

// Draws the phone's body and its keys as `state` has them, in the current ImGui frame. With
// `panelShown` the column ends in the bench panel's key, named after what it does; pressing it
// sets `togglePanel`.
void DrawSkin(const WindowLayout& layout, const SkinState& state, const bool* panelShown,
              const LineSink& play, bool& togglePanel);

} // namespace sim
