#include "simulator/menu_paths.h"

#include "platform/host/resources/menu_template.h"
#include "platform/host/resources/res_file.h"
#include "platform/host/text/wide_format.h"
#include "platform/host/user/menu_text.h"
#include "platform/host/user/screen_views.h"
#include "resources/embedded_resources.h"
#include "resources/resource_ids.h"

namespace sim {

namespace {

// Resources or a menu that do not parse give an empty template, so callers see a menu without
// items, not an error.
const host::MenuTemplate& MainMenu() {
    static const host::MenuTemplate menu = [] {
        const auto file = host::ResourceFile::Parse({kQuorvixResources, kQuorvixResourcesSize});
        if (!file) {
            return host::MenuTemplate{};
        }
        const auto parsed = host::ParseMenuTemplate(
            file->FindData(host::kResourceTypeMenu, static_cast<std::uint16_t>(IDR_MAIN_MENU)));
        return parsed.value_or(host::MenuTemplate{});
    }();
    return menu;
}

void Collect(const std::vector<host::MenuItem>& items, const std::string& shown,
             const std::string& held, std::vector<MenuCommand>& commands) {
    for (const host::MenuItem& item : items) {
        const std::string itemShown =
            shown + (shown.empty() ? "" : "/") + host::ToUtf8(host::user::MenuTextShown(item.text));
        const std::string itemHeld = held + (held.empty() ? "" : "/") + host::ToUtf8(item.text);
        if ((item.flags & host::kMenuPopup) != 0) {
            Collect(item.items, itemShown, itemHeld, commands);
        } else if (!item.text.empty()) {
            commands.push_back({itemShown, itemHeld, item.id});
        }
    }
}

// The item names of one level, for a message.
std::string Names(const std::vector<host::MenuItem>& items) {
    std::string names;
    for (const host::MenuItem& item : items) {
        if (item.text.empty()) {
            continue; // a separator
        }
        names += (names.empty() ? "" : ", ") + host::ToUtf8(host::user::MenuTextShown(item.text));
    }
    return names;
}

// `rest` (folded) against the items of one level; each item's name may be followed by '/' and
// the rest of the path below it.
std::optional<int> Find(const std::vector<host::MenuItem>& items, std::wstring_view rest,
                        const std::string& where, std::string& error) {
    for (const host::MenuItem& item : items) {
        if (item.text.empty()) {
            continue;
        }
        for (const std::wstring& name : host::FoldedMenuNames(item.text)) {
            if (!rest.starts_with(name)) {
                continue;
            }
            const std::wstring_view after = rest.substr(name.size());
            const bool popup = (item.flags & host::kMenuPopup) != 0;
            const std::string here = where + (where.empty() ? "" : "/") +
                                     host::ToUtf8(host::user::MenuTextShown(item.text));
            if (after.empty()) {
                if (!popup) {
                    return item.id;
                }
                error = "'" + here + "' is a menu, not a command; it has " + Names(item.items);
                return std::nullopt;
            }
            if (after.front() == L'/' && popup) {
                std::string deeper;
                if (auto id = Find(item.items, after.substr(1), here, deeper)) {
                    return id;
                }
                error = deeper;
                return std::nullopt;
            }
        }
    }
    error = where.empty() ? "the command bar's menu has " + Names(items)
                          : "the menu '" + where + "' has " + Names(items);
    return std::nullopt;
}

void CollectTitles(const std::vector<host::MenuItem>& items, std::vector<std::string>& titles) {
    for (const host::MenuItem& item : items) {
        if ((item.flags & host::kMenuPopup) != 0) {
            titles.push_back(host::ToUtf8(host::user::MenuTextShown(item.text)));
            CollectTitles(item.items, titles);
        }
    }
}

} // namespace

std::vector<std::string> MenuPathSteps(std::string_view typed) {
    std::wstring rest = host::FoldedMenuText(host::FromUtf8(typed));
    std::string before; // the sub-menus passed, as shown, each with its '/'
    const std::vector<host::MenuItem>* level = &MainMenu().items;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const host::MenuItem& item : *level) {
            const std::wstring shown = host::user::MenuTextShown(item.text);
            if ((item.flags & host::kMenuPopup) != 0 &&
                rest.starts_with(host::FoldedMenuText(shown) + L"/")) {
                before += host::ToUtf8(shown) + "/";
                rest.erase(0, shown.size() + 1);
                level = &item.items;
                deeper = true;
                break;
            }
        }
    }
    std::vector<std::string> steps;
    for (const host::MenuItem& item : *level) {
        const std::wstring shown = host::user::MenuTextShown(item.text);
        if (!item.text.empty() && host::FoldedMenuText(shown).starts_with(rest)) {
            const bool popup = (item.flags & host::kMenuPopup) != 0;
            steps.push_back(before + host::ToUtf8(shown) + (popup ? "/" : ""));
        }
    }
    return steps;
}

std::vector<std::string> MenuTitles() {
    std::vector<std::string> titles;
    CollectTitles(MainMenu().items, titles);
    return titles;
}

const std::vector<MenuCommand>& MenuCommands() {
    static const std::vector<MenuCommand> commands = [] {
        std::vector<MenuCommand> all;
        Collect(MainMenu().items, "", "", all);
        return all;
    }();
    return commands;
}

std::optional<int> FindMenuCommand(std::string_view path, std::string& error) {
    std::string detail;
    if (auto id = Find(MainMenu().items, host::FoldedMenuText(host::FromUtf8(path)), "", detail)) {
        return id;
    }
    error = "no menu command '" + std::string(path) + "': " + detail;
    return std::nullopt;
}

} // namespace sim
