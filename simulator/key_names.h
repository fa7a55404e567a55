// The script's names of keys (`key COMBO`, the console's keys): a key with its modifiers, as
// the user's actions press it (platform/host/user/user_actions.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/user/user_actions.h"

namespace sim {

// "alt+/", "alt+f4", "enter", "escape", "tab", "space", "f1".."f12", a letter, a digit, "/",
// "-", ".", "up", "down", "left", "right", "backspace", with any of the prefixes "alt+",
// "ctrl+", "shift+". Case does not matter.
std::optional<host::user::KeyCombo> ParseKeyCombo(std::string_view text);
// The name ParseKeyCombo reads as `combo` ("ctrl+shift+f4"); nothing for a key it has no name
// for.
std::optional<std::string> KeyComboName(const host::user::KeyCombo& combo);

} // namespace sim
