/*
 * Turns key combinations into text and back, with one table of named keys serving both directions.
 * Both functions try the table, then letters and digits, then the function keys. Modifiers are
 * read in whatever order they come but written as alt, ctrl, shift, so "Shift+Ctrl+A" comes back
 * as "ctrl+shift+a".
 */
#include "simulator/key_names.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/host/user/keyboard.h"
#include "platform/user.h"

namespace sim {

namespace {

struct NamedKey {
    const char* name;
    BYTE key;
};

// Names must be in lower case, because ParseKeyCombo compares them with text it has already
// lowered. The first match wins in both directions.
constexpr NamedKey kNamed[] = {
    {"enter", VK_RETURN},
    {"escape", VK_ESCAPE},
    {"tab", VK_TAB},
    {"space", VK_SPACE},
    {"/", VK_OEM_2},
    {"-", host::kVirtualKeyMinus},
    {".", host::kVirtualKeyPeriod},
    {"up", host::kVirtualKeyUp},
    {"down", host::kVirtualKeyDown},
    {"left", host::kVirtualKeyLeft},
    {"right", host::kVirtualKeyRight},
    {"backspace", VK_BACK},
};

} // namespace

std::optional<std::string> KeyComboName(const host::user::KeyCombo& combo) {
    std::string name = std::string(combo.alt ? "alt+" : "") + (combo.control ? "ctrl+" : "") +
                       (combo.shift ? "shift+" : "");
    for (const auto& named : kNamed) {
        if (combo.key == named.key) {
            return name + named.name;
        }
    }
    // The virtual key codes of letters and digits are their ASCII codes, with letters in upper
    // case. Lowering gives the script's spelling and leaves digits as they are.
    if ((combo.key >= 'A' && combo.key <= 'Z') || (combo.key >= '0' && combo.key <= '9')) {
        return name + static_cast<char>(std::tolower(combo.key));
    }
    if (combo.key >= VK_F1 && combo.key < VK_F1 + 12) {
        return name + "f" + std::to_string(combo.key - VK_F1 + 1);
    }
    return std::nullopt;
}

std::optional<host::user::KeyCombo> ParseKeyCombo(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    host::user::KeyCombo combo;
    // A view into `lower`, which must therefore stay alive and unchanged until the parse is done.
    std::string_view rest = lower;
    for (;;) {
        // The size check asks for something after the prefix: "alt+" alone is not stripped,
        // matches no key below and gives nothing. A repeated prefix just sets the same flag again.
        if (rest.starts_with("alt+") && rest.size() > 4) {
            combo.alt = true;
            rest.remove_prefix(4);
        } else if (rest.starts_with("ctrl+") && rest.size() > 5) {
            combo.control = true;
            rest.remove_prefix(5);
        } else if (rest.starts_with("shift+") && rest.size() > 6) {
            combo.shift = true;
            rest.remove_prefix(6);
        } else {
            break;
        }
    }
    for (const auto& named : kNamed) {
        if (rest == named.name) {
            combo.key = named.key;
            return combo;
        }
    }
    if (rest.size() == 1 &&
        ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= '0' && rest[0] <= '9'))) {
        combo.key = static_cast<BYTE>(std::toupper(static_cast<unsigned char>(rest[0])));
        return combo;
    }
    // A lone "f" was taken as a letter above. For "f12" the number goes 1, 12 and the key is VK_F1
    // + 11; "f0" passes the loop but fails the range check after it.
    if (rest.size() >= 2 && rest[0] == 'f') {
        int number = 0;
        for (char c : rest.substr(1)) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            number = number * 10 + (c - '0');
            if (number > 12) {
                return std::nullopt; // and the number cannot overflow
            }
        }
        if (number >= 1 && number <= 12) {
            combo.key = static_cast<BYTE>(VK_F1 + number - 1);
            return combo;
        }
    }
    return std::nullopt;
}

} // namespace sim
