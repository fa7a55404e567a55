// Dialog templates in the standard (not extended) layout: the dialog's frame, then its items,
// each on a 4-byte boundary. Coordinates are dialog units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host/resources/resource_id.h"

namespace host {

// With this style bit the template names its font.
inline constexpr std::uint32_t kDialogStyleSetFont = 0x00000040;

// Ordinals of the predefined control classes.
inline constexpr std::uint16_t kControlClassButton = 0x0080;
inline constexpr std::uint16_t kControlClassEdit = 0x0081;
inline constexpr std::uint16_t kControlClassStatic = 0x0082;
inline constexpr std::uint16_t kControlClassListBox = 0x0083;
inline constexpr std::uint16_t kControlClassScrollBar = 0x0084;
inline constexpr std::uint16_t kControlClassComboBox = 0x0085;

struct DialogItem {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    std::uint16_t id = 0;   // 65535 for a control that has none
    ResourceId windowClass; // an ordinal above, or a registered class name
    ResourceId title;       // text, or the ordinal of a resource (an icon control's icon)
    std::vector<unsigned char> creationData;
};

struct DialogFont {
    std::uint16_t pointSize = 0;
    std::wstring faceName;

    bool operator==(const DialogFont&) const = default;
};

struct DialogTemplate {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    ResourceId menu;        // empty: none
    ResourceId windowClass; // empty: the dialog class
    std::wstring title;
    std::optional<DialogFont> font; // present exactly when the style has kDialogStyleSetFont
    std::vector<DialogItem> items;
};

// Empty result for an extended template, fewer items than the template counts, or any field
// or string running past the end of the data.
std::optional<DialogTemplate> ParseDialogTemplate(std::span<const unsigned char> data);

// The class name of a predefined class ordinal ("BUTTON", "EDIT", ...), empty for any other.
std::wstring ControlClassName(std::uint16_t ordinal);

} // namespace host
