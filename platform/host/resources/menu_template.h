// Standard menu templates: a header, then the items of the menu bar, each pop-up followed by its
// own items; the last item of every level carries the end flag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

// Flag bits of an item as the template stores them.
inline constexpr std::uint16_t kMenuGrayed = 0x0001;
inline constexpr std::uint16_t kMenuChecked = 0x0008;
inline constexpr std::uint16_t kMenuPopup = 0x0010;
inline constexpr std::uint16_t kMenuEnd = 0x0080; // last item of its level

struct MenuItem {
    std::uint16_t flags = 0;
    std::uint16_t id = 0; // pop-ups store no id: 0
    std::wstring text;
    std::vector<MenuItem> items; // of a pop-up

    bool operator==(const MenuItem&) const = default;
};

struct MenuTemplate {
    std::vector<MenuItem> items;

    bool operator==(const MenuTemplate&) const = default;
};

// Empty result for an extended menu template, a level without an item flagged as its end, a
// text without terminator, or nesting deeper than any menu the phone can show.
std::optional<MenuTemplate> ParseMenuTemplate(std::span<const unsigned char> data);

} // namespace host
