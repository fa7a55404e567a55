// How a menu item is found by its text: a name the user gives (a script's menu path, a menu
// title) matches an item's text as the menu holds it ("&Camera") or as it shows ("Camera"),
// letters compared without case, and a typed letter matches the item's mnemonic, the letter
// after its '&'. The menu loop, the user's actions and the simulator's menu paths all match
// this way.
#pragma once

#include <array>
#include <cwctype>
#include <string>
#include <string_view>

#include "platform/host/user/screen_views.h"

namespace host {

// `text` with every letter in lower case, for names compared without case.
inline std::wstring FoldedMenuText(std::wstring_view text) {
    std::wstring folded(text);
    for (wchar_t& c : folded) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return folded;
}

// The names an item answers to, folded: as it shows, then as the menu holds it.
inline std::array<std::wstring, 2> FoldedMenuNames(std::wstring_view item) {
    return {FoldedMenuText(user::MenuTextShown(item)), FoldedMenuText(item)};
}

// Whether `name` names the item whose text is `item`.
inline bool SameMenuText(std::wstring_view item, std::wstring_view name) {
    const std::wstring wanted = FoldedMenuText(name);
    for (const std::wstring& itemName : FoldedMenuNames(item)) {
        if (itemName == wanted) {
            return true;
        }
    }
    return false;
}

// Whether `letter` is the mnemonic of the item whose text is `item`; an item without '&' has
// none.
inline bool IsMenuMnemonic(std::wstring_view item, wchar_t letter) {
    int mnemonic = -1;
    const std::wstring shown = user::MenuTextShown(item, &mnemonic);
    return mnemonic >= 0 &&
           std::towlower(static_cast<wint_t>(shown[static_cast<std::size_t>(mnemonic)])) ==
               std::towlower(static_cast<wint_t>(letter));
}

} // namespace host
