/*
 * Turns the bytes of a dialog template into a DialogTemplate and maps predefined class ordinals to
 * names. ParseDialogTemplate reads the frame, the optional font and then the items through one
 * reader, so the order of the calls is the layout of the data. A read that fails at any point
 * discards everything parsed so far.
 */
#include "platform/host/resources/dialog_template.h"

#include "platform/host/resources/byte_reader.h"

namespace host {

namespace {

// An extended template opens with version 1 and this signature where the style would be.
constexpr std::uint16_t kExtendedSignature = 0xFFFF;
constexpr std::uint16_t kExtendedVersion = 1;

bool ReadRectangle(resource_detail::ByteReader& reader, std::int16_t& x, std::int16_t& y,
                   std::int16_t& cx, std::int16_t& cy) {
    // The && operators fix the reading order as x, y, cx, cy and stop at the first failure.
    return reader.ReadI16(x) && reader.ReadI16(y) && reader.ReadI16(cx) && reader.ReadI16(cy);
}

bool ReadItem(resource_detail::ByteReader& reader, DialogItem& item) {
    // Strings and creation data end at any offset, so the padding before an item has to be skipped
    // first: one that would follow offset 46 starts at 48.
    if (!reader.Align(4) || !reader.ReadU32(item.style) || !reader.ReadU32(item.exStyle) ||
        !ReadRectangle(reader, item.x, item.y, item.cx, item.cy) || !reader.ReadU16(item.id) ||
        !reader.ReadNameOrOrdinal(item.windowClass) || !reader.ReadNameOrOrdinal(item.title)) {
        return false;
    }
    // The creation data: a count of the bytes that follow it, then the bytes.
    std::uint16_t creationSize = 0;
    std::span<const unsigned char> creationData;
    if (!reader.ReadU16(creationSize) || !reader.ReadBytes(creationSize, creationData)) {
        return false;
    }
    // Copied, so that the item does not depend on the template's bytes. A size of 0 leaves it
    // empty.
    item.creationData.assign(creationData.begin(), creationData.end());
    return true;
}

} // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const unsigned char> data) {
    resource_detail::ByteReader reader(data);
    DialogTemplate dialog;
    std::uint16_t itemCount = 0;
    if (!reader.ReadU32(dialog.style) || !reader.ReadU32(dialog.exStyle)) {
        return std::nullopt;
    }
    // The version comes first in the data and so lands in the low half: bytes 01 00 FF FF read as
    // the style 0xFFFF0001.
    if ((dialog.style & 0xFFFF) == kExtendedVersion && dialog.style >> 16 == kExtendedSignature) {
        return std::nullopt;
    }
    if (!reader.ReadU16(itemCount) ||
        !ReadRectangle(reader, dialog.x, dialog.y, dialog.cx, dialog.cy) ||
        !reader.ReadNameOrOrdinal(dialog.menu) || !reader.ReadNameOrOrdinal(dialog.windowClass) ||
        !reader.ReadString(dialog.title)) {
        return std::nullopt;
    }
    // Without this bit the font fields are absent, and reading them would consume the start of the
    // first item.
    if (dialog.style & kDialogStyleSetFont) {
        DialogFont font;
        if (!reader.ReadU16(font.pointSize) || !reader.ReadString(font.faceName)) {
            return std::nullopt;
        }
        dialog.font = std::move(font);
    }
    // Item by item, so that a count no data backs up allocates nothing.
    for (std::uint16_t i = 0; i < itemCount; ++i) {
        DialogItem item;
        if (!ReadItem(reader, item)) {
            return std::nullopt;
        }
        dialog.items.push_back(std::move(item));
    }
    return dialog;
}

// Covers 0x0080 to 0x0085; an ordinal such as 0x0086 gives an empty name, which callers have to
// handle.
std::wstring ControlClassName(std::uint16_t ordinal) {
    switch (ordinal) {
    case kControlClassButton:
        return L"BUTTON";
    case kControlClassEdit:
        return L"EDIT";
    case kControlClassStatic:
        return L"STATIC";
    case kControlClassListBox:
        return L"LISTBOX";
    case kControlClassScrollBar:
        return L"SCROLLBAR";
    case kControlClassComboBox:
        return L"COMBOBOX";
    default:
        return {};
    }
}

} // namespace host
