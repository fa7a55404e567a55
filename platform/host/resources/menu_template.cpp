/*
 * Builds the tree of menu items by recursive descent. ParseMenuTemplate passes the header, then
 * ReadLevel reads items until one has the end flag, calling itself for a pop-up's children. All
 * levels share one reader, so each continues where the last stopped, and a failure at any depth
 * fails the whole parse.
 */
#include "platform/host/resources/menu_template.h"

#include "platform/host/resources/byte_reader.h"

namespace host {

namespace {

// Bounds the recursion on hostile input; real menus nest two or three deep.
constexpr int kMaximumDepth = 16;

bool ReadLevel(resource_detail::ByteReader& reader, int depth, std::vector<MenuItem>& items) {
    if (depth > kMaximumDepth) {
        return false;
    }
    for (;;) {
        MenuItem item;
        if (!reader.ReadU16(item.flags)) {
            return false;
        }
        if (!(item.flags & kMenuPopup) && !reader.ReadU16(item.id)) {
            return false;
        }
        if (!reader.ReadString(item.text)) {
            return false;
        }
        if ((item.flags & kMenuPopup) && !ReadLevel(reader, depth + 1, item.items)) {
            return false;
        }
        // Tested after the children are read, so a pop-up that ends its level still gets its own
        // items.
        const bool last = item.flags & kMenuEnd;
        items.push_back(std::move(item));
        if (last) {
            return true;
        }
    }
}

} // namespace

std::optional<MenuTemplate> ParseMenuTemplate(std::span<const unsigned char> data) {
    resource_detail::ByteReader reader(data);
    std::uint16_t version = 0;
    std::uint16_t headerSize = 0;
    if (!reader.ReadU16(version) || !reader.ReadU16(headerSize) || version != 0 ||
        !reader.Skip(headerSize)) {
        return std::nullopt;
    }
    MenuTemplate menu;
    if (!ReadLevel(reader, 1, menu.items)) {
        return std::nullopt;
    }
    return menu;
}

} // namespace host
