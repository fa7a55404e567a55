#include "platform/host/user/command_bar.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/host/trace.h"
#include "platform/host/user/system_classes.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

constexpr std::uint32_t kFirstMenuHandle = 0x00A00000;
constexpr std::uint32_t kHandleStep = 4;

class MenuTable {
public:
    static MenuTable& Instance() {
        static MenuTable* instance = new MenuTable();
        return *instance;
    }
    void Reset() {
        std::lock_guard guard(lock_);
        menus_.clear();
        tracking_.clear();
        next_ = kFirstMenuHandle;
    }
    HMENU Add(MenuTemplate menu) {
        std::lock_guard guard(lock_);
        const std::uint32_t handle = next_;
        next_ += kHandleStep;
        menus_.emplace(handle, std::move(menu));
        return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(handle));
    }
    std::optional<MenuTemplate> Snapshot(HMENU menu) {
        std::lock_guard guard(lock_);
        MenuTemplate* found = Find(menu);
        return found == nullptr ? std::nullopt : std::optional<MenuTemplate>(*found);
    }
    // The previous check flag of the item, or empty when there is no such menu (`known` false)
    // or item.
    std::optional<bool> SetCheck(HMENU menu, UINT id, bool checked, bool& known) {
        std::lock_guard guard(lock_);
        MenuTemplate* found = Find(menu);
        known = found != nullptr;
        if (found == nullptr) {
            return std::nullopt;
        }
        MenuItem* item = FindItem(found->items, id);
        if (item == nullptr) {
            return std::nullopt;
        }
        const bool previous = (item->flags & kMenuChecked) != 0;
        item->flags = static_cast<std::uint16_t>(checked ? item->flags | kMenuChecked
                                                         : item->flags & ~kMenuChecked);
        return previous;
    }
    bool HasCommand(HMENU menu, WORD id) {
        std::lock_guard guard(lock_);
        MenuTemplate* found = Find(menu);
        return found != nullptr && FindItem(found->items, id) != nullptr;
    }
    MenuTracking Tracking(HMENU menu) {
        std::lock_guard guard(lock_);
        auto it = tracking_.find(Key(menu));
        return it == tracking_.end() ? MenuTracking{} : it->second;
    }
    bool SetTracking(HMENU menu, MenuTracking tracking) {
        std::lock_guard guard(lock_);
        if (Find(menu) == nullptr) {
            return false;
        }
        tracking_[Key(menu)] = std::move(tracking);
        return true;
    }

private:
    static std::uint32_t Key(HMENU menu) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(menu));
    }
    MenuTemplate* Find(HMENU menu) {
        auto it = menus_.find(Key(menu));
        return it == menus_.end() ? nullptr : &it->second;
    }
    static MenuItem* FindItem(std::vector<MenuItem>& items, UINT id) {
        for (auto& item : items) {
            if (item.flags & kMenuPopup) {
                if (MenuItem* inner = FindItem(item.items, id)) {
                    return inner;
                }
            } else if (item.id == id) {
                return &item;
            }
        }
        return nullptr;
    }

    std::mutex lock_;
    std::map<std::uint32_t, MenuTemplate> menus_;
    std::map<std::uint32_t, MenuTracking> tracking_;
    std::uint32_t next_ = kFirstMenuHandle;
};

} // namespace

void ResetMenus() {
    MenuTable::Instance().Reset();
}

std::optional<MenuTemplate> MenuSnapshot(HMENU menu) {
    return MenuTable::Instance().Snapshot(menu);
}

bool MenuHasCommand(HMENU menu, WORD id) {
    return MenuTable::Instance().HasCommand(menu, id);
}

MenuTracking MenuTrackingOf(HMENU menu) {
    return MenuTable::Instance().Tracking(menu);
}

bool SetMenuTracking(HMENU menu, MenuTracking tracking) {
    return MenuTable::Instance().SetTracking(menu, std::move(tracking));
}

const std::vector<MenuItem>* MenuLevel(const MenuTemplate& menu, const std::vector<int>& open,
                                       std::size_t depth) {
    const std::vector<MenuItem>* items = &menu.items;
    for (std::size_t level = 0; level < depth; ++level) {
        if (level >= open.size() || open[level] < 0 ||
            open[level] >= static_cast<int>(items->size())) {
            return nullptr;
        }
        const MenuItem& item = (*items)[static_cast<std::size_t>(open[level])];
        if (!(item.flags & kMenuPopup)) {
            return nullptr;
        }
        items = &item.items;
    }
    return items;
}

std::optional<CommandBarLinks> CommandBarLinksOf(HWND bar) {
    auto& windows = WindowManager::Instance();
    host::WindowAccess access(windows);
    const Window* found = access.Find(bar);
    const CommandBarState* state = found != nullptr ? found->StateOf<CommandBarState>() : nullptr;
    if (state == nullptr || found->destroying) {
        return std::nullopt;
    }
    return CommandBarLinks{state->menu, ToWindowHandle(found->parent)};
}

LRESULT CommandBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace host

using host::Window;
using host::WindowManager;

namespace {

template <class F>
auto WithCommandBar(HWND bar, F f) -> decltype(f(std::declval<host::CommandBarState&>())) {
    auto& windows = WindowManager::Instance();
    host::WindowAccess access(windows);
    Window* found = access.Find(bar);
    host::CommandBarState* state =
        found != nullptr ? found->StateOf<host::CommandBarState>() : nullptr;
    if (state == nullptr) {
        host::SetLastErrorFor(host::WindowError::NoSuchWindow);
        return decltype(f(std::declval<host::CommandBarState&>())){};
    }
    return f(*state);
}

} // namespace

HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id) {
    auto& windows = WindowManager::Instance();
    int width = 0;
    {
        host::WindowAccess access(windows);
        Window* found = access.Find(parent);
        if (found == nullptr) {
            host::SetLastErrorFor(host::WindowError::NoSuchWindow);
            return nullptr;
        }
        width = WindowManager::ClientRect(*found).right;
    }
    host::CreateRequest request;
    request.className = host::kCommandBarClassName;
    request.style = WS_CHILD | WS_VISIBLE;
    request.width = width;
    request.height = host::kCommandBarHeight;
    request.parent = parent;
    request.id = id;
    request.instance = instance;
    return windows.Create(std::move(request));
}

BOOL CommandBar_InsertMenubar(HWND commandBar, HINSTANCE instance, WORD menuId, WORD) {
    if (!WithCommandBar(commandBar, [](host::CommandBarState&) { return true; })) {
        return FALSE;
    }
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(menuId), RT_MENU);
    HGLOBAL loaded = resource == nullptr ? nullptr : LoadResource(instance, resource);
    if (loaded == nullptr) {
        return FALSE;
    }
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    auto menu = host::ParseMenuTemplate(
        std::span(bytes, static_cast<std::size_t>(SizeofResource(instance, resource))));
    if (!menu) {
        host::SetLastErrorFor(host::WindowError::BadResourceData);
        return FALSE;
    }
    HMENU handle = host::MenuTable::Instance().Add(std::move(*menu));
    const bool stored = WithCommandBar(commandBar, [&](host::CommandBarState& bar) {
        bar.menu = handle;
        return true;
    });
    return stored ? TRUE : FALSE;
}

BOOL CommandBar_AddAdornments(HWND commandBar, DWORD, DWORD) {
    return WithCommandBar(commandBar,
                          [](host::CommandBarState& bar) {
                              bar.closeBox = true;
                              return true;
                          })
               ? TRUE
               : FALSE;
}

BOOL CommandBar_Show(HWND commandBar, BOOL show) {
    if (!WithCommandBar(commandBar, [](host::CommandBarState&) { return true; })) {
        return FALSE;
    }
    ShowWindow(commandBar, show ? SW_SHOW : SW_HIDE);
    return TRUE;
}

HMENU CommandBar_GetMenu(HWND commandBar, WORD) {
    return WithCommandBar(commandBar, [](host::CommandBarState& bar) { return bar.menu; });
}

int CommandBar_Height(HWND commandBar) {
    return WithCommandBar(commandBar,
                          [](host::CommandBarState&) { return host::kCommandBarHeight; });
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    const bool checked = (check & MF_CHECKED) != 0;
    bool known = false;
    const auto previous = host::MenuTable::Instance().SetCheck(menu, id, checked, known);
    if (!known) {
        host::SetLastErrorFor(host::WindowError::NoSuchMenu);
    }
    if (!previous) {
        return MENU_CHECK_FAILED;
    }
    host::Trace::Instance().Record("menu check " + std::to_string(id) + (checked ? " 1" : " 0"));
    return *previous ? MF_CHECKED : MF_UNCHECKED;
}
