#include "platform/host/user/menu_loop.h"

#include <cwctype>
#include <optional>

#include "platform/host/user/keyboard.h"
#include "platform/host/user/menu_text.h"
#include "platform/host/user/message_loop.h"
#include "platform/host/user/message_queue.h"
#include "platform/host/user/screen_views.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

struct MenuLoop {
    HWND bar = nullptr;
    HMENU menu = nullptr;
    HWND parent = nullptr;
    std::optional<WORD> chosen;
    MenuLoop* outer = nullptr;
};

// The menu loop the calling thread runs, if any.
thread_local MenuLoop* t_loop = nullptr;

bool IsKeyMessage(UINT message) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
        return true;
    default:
        return false;
    }
}

void Choose(MenuLoop& loop, WORD id) {
    SetMenuTracking(loop.menu, MenuTracking{});
    loop.chosen = id;
}

enum class KeyUse { Taken, PassOn };

// What a key does to the open menus.
KeyUse MenuKey(MenuLoop& loop, const MSG& message) {
    switch (message.message) {
    case WM_KEYDOWN:
        break;
    case WM_SYSKEYDOWN:
        return KeyUse::PassOn; // Alt
    default:
        return KeyUse::Taken; // releases, and characters nobody translated
    }
    const auto key = static_cast<BYTE>(message.wParam & 0xFF);
    if (key == VK_SHIFT) {
        return KeyUse::Taken; // Shift with a letter still chooses
    }
    const auto queue = CurrentQueue();
    if (key == VK_CONTROL || key == VK_MENU || (queue && queue->keyDown[VK_CONTROL])) {
        SetMenuTracking(loop.menu, MenuTracking{});
        return KeyUse::PassOn;
    }
    MenuTracking tracking = MenuTrackingOf(loop.menu);
    const auto menu = MenuSnapshot(loop.menu);
    if (tracking.open.empty() || !menu) {
        return KeyUse::PassOn;
    }
    const std::vector<MenuItem>* items = MenuLevel(*menu, tracking.open, tracking.open.size());
    const std::vector<MenuItem>& titles = menu->items;
    if (items == nullptr || items->empty()) {
        SetMenuTracking(loop.menu, MenuTracking{});
        return KeyUse::PassOn;
    }
    const int count = static_cast<int>(items->size());
    auto openItem = [&](int index) {
        const MenuItem& item = (*items)[static_cast<std::size_t>(index)];
        if (item.flags & kMenuGrayed) {
            return KeyUse::Taken; // a greyed item does nothing
        }
        if (item.flags & kMenuPopup) {
            tracking.open.push_back(index);
            tracking.highlight = item.items.empty() ? -1 : 0;
            SetMenuTracking(loop.menu, tracking);
            return KeyUse::Taken;
        }
        Choose(loop, item.id);
        return KeyUse::Taken;
    };
    auto switchTitle = [&](int step) {
        const int titleCount = static_cast<int>(titles.size());
        tracking.open = {(tracking.open[0] + step + titleCount) % titleCount};
        tracking.highlight = 0;
        SetMenuTracking(loop.menu, tracking);
        return KeyUse::Taken;
    };
    switch (key) {
    case VK_ESCAPE:
        if (tracking.open.size() > 1) {
            tracking.highlight = tracking.open.back();
            tracking.open.pop_back();
        } else {
            tracking = MenuTracking{};
        }
        SetMenuTracking(loop.menu, tracking);
        return KeyUse::Taken;
    case kVirtualKeyUp:
    case kVirtualKeyDown: {
        const int step = key == kVirtualKeyDown ? 1 : -1;
        const int from = tracking.highlight < 0 ? (step > 0 ? -1 : 0) : tracking.highlight;
        tracking.highlight = (from + step + count) % count;
        SetMenuTracking(loop.menu, tracking);
        return KeyUse::Taken;
    }
    case kVirtualKeyRight:
        if (tracking.highlight >= 0 && tracking.highlight < count &&
            ((*items)[static_cast<std::size_t>(tracking.highlight)].flags & kMenuPopup)) {
            return openItem(tracking.highlight);
        }
        return switchTitle(1);
    case kVirtualKeyLeft:
        if (tracking.open.size() > 1) {
            tracking.highlight = tracking.open.back();
            tracking.open.pop_back();
            SetMenuTracking(loop.menu, tracking);
            return KeyUse::Taken;
        }
        return switchTitle(-1);
    case VK_RETURN:
    case VK_SPACE:
        if (tracking.highlight >= 0 && tracking.highlight < count) {
            return openItem(tracking.highlight);
        }
        return KeyUse::Taken;
    default:
        break;
    }
    const auto typed = CharacterOfKey(key, false, false);
    if (typed && std::iswalnum(static_cast<wint_t>(*typed))) {
        for (int i = 0; i < count; ++i) {
            if (IsMenuMnemonic((*items)[static_cast<std::size_t>(i)].text, *typed)) {
                return openItem(i);
            }
        }
        return KeyUse::Taken; // no item has that letter: the menu stays as it is
    }
    SetMenuTracking(loop.menu, MenuTracking{});
    return KeyUse::PassOn;
}

bool StillOpen(const MenuLoop& loop) {
    return IsWindow(loop.bar) && !MenuTrackingOf(loop.menu).open.empty();
}

void RunLoop(MenuLoop& loop) {
    const auto queue = CurrentQueue();
    if (!queue) {
        return;
    }
    MSG message{};
    while (StillOpen(loop) && TakeModalMessage(message)) {
        if (IsKeyMessage(message.message)) {
            if (MenuKey(loop, message) == KeyUse::PassOn) {
                PutBack(*queue, message);
                break;
            }
            continue;
        }
        if (message.message == kUserActionMessage &&
            ActionKindOf(message) == ActionKind::WindowInput) {
            PutBack(*queue, message);
            break;
        }
        DispatchMessageW(&message);
    }
    SetMenuTracking(loop.menu, MenuTracking{});
}

} // namespace

void OpenMenus(HWND bar, MenuTracking tracking) {
    const auto links = CommandBarLinksOf(bar);
    if (!links || links->menu == nullptr) {
        return;
    }
    if (tracking.open.empty()) {
        SetMenuTracking(links->menu, MenuTracking{});
        return;
    }
    SetMenuTracking(links->menu, std::move(tracking));
    if (t_loop != nullptr) {
        return;
    }
    MenuLoop loop{bar, links->menu, links->parent, std::nullopt, t_loop};
    t_loop = &loop;
    RunLoop(loop);
    t_loop = loop.outer;
    if (loop.chosen) {
        SendMessageW(loop.parent, WM_COMMAND, MAKEWPARAM(*loop.chosen, 0), 0);
    }
}

void CloseMenusOf(HWND bar) {
    if (const auto links = CommandBarLinksOf(bar); links && links->menu != nullptr) {
        SetMenuTracking(links->menu, MenuTracking{});
    }
}

void ChooseMenuItem(HWND bar, WORD id) {
    const auto links = CommandBarLinksOf(bar);
    if (!links || links->menu == nullptr) {
        return;
    }
    if (t_loop != nullptr && t_loop->menu == links->menu) {
        Choose(*t_loop, id);
        return;
    }
    SetMenuTracking(links->menu, MenuTracking{});
    SendMessageW(links->parent, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

bool InMenuLoop() {
    return t_loop != nullptr;
}

bool OpenMenuOfMnemonic(HWND window, wchar_t letter) {
    auto& windows = WindowManager::Instance();
    const HWND top = windows.TopLevelOf(window);
    // The first command bar of the top-level window that shows a menu; none while the window is
    // disabled.
    const HWND bar = windows.Read([top](const WindowsInSight& seen) -> HWND {
        const Window* found = seen.Find(top);
        if (found == nullptr || (found->style & WS_DISABLED)) {
            return nullptr;
        }
        for (std::uint32_t child : found->children) {
            const Window* control = seen.Find(child);
            const CommandBarState* state =
                control != nullptr ? control->StateOf<CommandBarState>() : nullptr;
            if (state != nullptr && !control->destroying && state->menu != nullptr &&
                seen.IsShown(*control)) {
                return ToWindowHandle(control->handle);
            }
        }
        return nullptr;
    });
    const auto links = bar == nullptr ? std::nullopt : CommandBarLinksOf(bar);
    const auto menu = links ? MenuSnapshot(links->menu) : std::nullopt;
    if (!menu) {
        return false;
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& title = menu->items[i];
        if ((title.flags & kMenuGrayed) || !IsMenuMnemonic(title.text, letter)) {
            continue;
        }
        OpenMenus(bar, MenuTracking{{static_cast<int>(i)}, title.items.empty() ? -1 : 0});
        return true;
    }
    return false;
}

} // namespace host
