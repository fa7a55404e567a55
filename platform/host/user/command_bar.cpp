/*
 * Keeps loaded menus in a table of handles and serves the command-bar calls, CheckMenuItem and the
 * pointer input on a bar. A bar's window state names its menu by handle, while the items, check
 * marks and open path stay in the table. Presses come through CommandBarProcedure to PressBar,
 * which opens or closes menus or captures the pointer for the close box; ReleaseBar then finishes
 * the close. The table has its own lock and hands out copies, so that lock is not held while
 * windows are changed or messages sent. The global functions at the end pass each result through
 * host::Answer.
 */
#include "platform/host/user/command_bar.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/host/trace.h"
#include "platform/host/user/menu_layout.h"
#include "platform/host/user/menu_loop.h"
#include "platform/host/user/mouse_input.h"
#include "platform/host/user/pointer_gestures.h"
#include "platform/host/user/system_classes.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

constexpr std::uint32_t kFirstMenuHandle = 0x00A00000;
constexpr std::uint32_t kHandleStep = 4;

// The public methods that touch the maps take lock_; Find and FindItem expect it to be held
// already and must not take it, since the mutex is not recursive. Pointers they return are good
// only under that lock.
class MenuTable {
public:
    static MenuTable& Instance() {
        static MenuTable* instance = new MenuTable();
        return *instance;
    }
    // Numbering starts again too, so an HMENU kept from before a reset may name a different menu
    // afterwards.
    void Reset() {
        std::lock_guard guard(lock_);
        menus_.clear();
        tracking_.clear();
        next_ = kFirstMenuHandle;
    }
    // The first menu gets 0x00A00000 and the next 0x00A00004. Only Reset() takes menus out, so a
    // handle keeps its meaning until then.
    HMENU Add(MenuTemplate menu) {
        std::lock_guard guard(lock_);
        const std::uint32_t handle = next_;
        next_ += kHandleStep;
        menus_.emplace(handle, std::move(menu));
        return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(handle));
    }
    // The copy includes the nested items, so callers can walk it without the lock. Changes made to
    // it do not reach the table.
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
        // Set before any return, because an unknown menu and a missing item both give an empty
        // result and the caller must tell them apart.
        known = found != nullptr;
        if (found == nullptr) {
            return std::nullopt;
        }
        MenuItem* item = FindItem(found->items, id);
        if (item == nullptr) {
            return std::nullopt;
        }
        const bool previous = (item->flags & kMenuChecked) != 0;
        // The arithmetic is done in int, hence the cast back to 16 bits. Only the check bit
        // changes; the item's other flags stay.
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
        // A menu that was never tracked, like an unknown one, reads as all closed: an empty path
        // and highlight -1.
        return it == tracking_.end() ? MenuTracking{} : it->second;
    }
    bool SetTracking(HMENU menu, MenuTracking tracking) {
        std::lock_guard guard(lock_);
        // Refusing unknown handles keeps tracking_ from gaining entries that have no menu behind
        // them.
        if (Find(menu) == nullptr) {
            return false;
        }
        tracking_[Key(menu)] = std::move(tracking);
        return true;
    }

private:
    // The handle is a number carried in a pointer type and is never dereferenced. Add() made it
    // from 32 bits, so the cast gives the same number back.
    static std::uint32_t Key(HMENU menu) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(menu));
    }
    MenuTemplate* Find(HMENU menu) {
        auto it = menus_.find(Key(menu));
        return it == menus_.end() ? nullptr : &it->second;
    }
    // Searches depth first in menu order and returns the first match, so with duplicate ids only
    // the first item is found and marked. A pop-up's own id is not compared, only the items inside
    // it.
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

// For `open` {1, 3}, depth 0 gives the titles, depth 1 the items of title 1, and depth 2 the items
// of that menu's item 3. The result points into `menu`, so the caller must keep its snapshot alive
// and unchanged while using it.
const std::vector<MenuItem>* MenuLevel(const MenuTemplate& menu, const std::vector<int>& open,
                                       std::size_t depth) {
    const std::vector<MenuItem>* items = &menu.items;
    for (std::size_t level = 0; level < depth; ++level) {
        // Each index is checked against its own level before it is used, since the path may have
        // been set without a check against the items.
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

// With four items in the innermost menu, highlights -1 to 3 pass. The size is cast to int because
// -1 compared with an unsigned size would count as a huge number. When nothing is open, the
// highlight is not looked at.
bool MenuCanShow(const MenuTemplate& menu, const MenuTracking& tracking) {
    if (tracking.open.empty()) {
        return true;
    }
    const auto* items = MenuLevel(menu, tracking.open, tracking.open.size());
    return items != nullptr && tracking.highlight >= -1 &&
           tracking.highlight < static_cast<int>(items->size());
}

std::optional<CommandBarLinks> CommandBarLinksOf(HWND bar) {
    return WindowManager::Instance()
        .ReadKind<CommandBarState>(
            bar,
            [](const Window& found,
               const CommandBarState& state) -> std::optional<CommandBarLinks> {
                // A bar in the middle of its destruction still has state to read, but counts as
                // gone here, so no command or close is sent on its behalf.
                if (found.destroying) {
                    return std::nullopt;
                }
                return CommandBarLinks{state.menu, ToWindowHandle(found.parent)};
            })
        .value;
}

namespace {

// The result of the edit is not looked at: if the bar has gone in the meantime there is nothing
// left to hold.
void HoldCloseBox(HWND bar, bool held) {
    WindowManager::Instance().EditKind<CommandBarState>(
        bar, [&](const KindInHand<CommandBarState>& inHand) { inHand.state.closeBoxHeld = held; });
}

// A press on the bar: a menu title opens its menu and runs the menu loop, which takes the
// pointer's input until the menus close; the close box shows pushed until the pointer lets go.
void PressBar(HWND bar, LPARAM lParam) {
    const SystemTextWidth* font = PointerMenuFont();
    const auto seen = ReadUnderPointer<CommandBarState>(bar, lParam);
    const auto menu = seen ? MenuSnapshot(seen->state.menu) : std::nullopt;
    // The layout needs the font for the widths and the menu for the titles, so without either, or
    // without a live bar, the press does nothing.
    if (font == nullptr || !menu) {
        return;
    }
    const MenuTracking tracking = MenuTrackingOf(seen->state.menu);
    const MenuBarParts parts = MenuBarLayout(*font, seen->rect, *menu, seen->state.closeBox);
    const POINT at = seen->at;
    for (std::size_t i = 0; i < parts.titles.size(); ++i) {
        if (!Contains(parts.titles[i], at.x, at.y)) {
            continue;
        }
        const int title = static_cast<int>(i);
        const MenuTracking opened{{title}, -1};
        // Only the first index of the path names a title. With {1, 3} open, a press on title 1
        // closes everything, while a press on title 2 opens {2} with nothing highlighted.
        if (!tracking.open.empty() && tracking.open[0] == title) {
            user::TellMenus(*menu, MenuTracking{});
            CloseMenusOf(bar); // a second press on the open menu's title closes it
        } else if (MenuCanShow(*menu, opened)) {
            // Told before OpenMenus, because that call runs the menu loop and may not return until
            // the menus have closed.
            user::TellMenus(*menu, opened);
            OpenMenus(bar, opened, true);
        }
        // A press on a title ends here even when the title is no pop-up and nothing opened; it
        // must not count as a press beside the menus.
        return;
    }
    if (parts.closeBox && Contains(*parts.closeBox, at.x, at.y)) {
        CloseMenusOf(bar);
        HoldCloseBox(bar, true);
        // With the capture, the bar gets the button-up wherever the pointer is let go, and
        // WM_CAPTURECHANGED if another window takes the capture away.
        SetCapture(bar);
        return;
    }
    if (!tracking.open.empty()) {
        user::TellMenus(*menu, MenuTracking{});
    }
    CloseMenusOf(bar); // a press beside the menus only closes them
}

// Let go on the close box it holds, the bar sends WM_CLOSE to its parent.
void ReleaseBar(HWND bar, LPARAM lParam) {
    // Must be read before ReleaseCapture(), which brings WM_CAPTURECHANGED and so clears
    // closeBoxHeld. The copy still tells whether the box was held.
    const auto seen = ReadUnderPointer<CommandBarState>(bar, lParam);
    ReleaseCapture(); // which lets go of the close box
    const auto links = CommandBarLinksOf(bar);
    // A press that began on the box but was let go outside it closes nothing.
    if (seen && links && seen->state.closeBoxHeld && seen->state.closeBox &&
        Contains(CommandBarCloseBoxLayout(seen->rect), seen->at.x, seen->at.y)) {
        user::TellPointerGesture(user::PointerGesture::Kind::BarClose);
        // Returns only after the parent has handled WM_CLOSE, by which time the bar itself may be
        // destroyed, so nothing may use the bar after this.
        SendMessageW(links->parent, WM_CLOSE, 0, 0);
    }
}

} // namespace

LRESULT CommandBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        PressBar(window, lParam);
        return 0;
    case WM_LBUTTONUP:
        // PressBar captures only for the close box, so a button-up without the capture belongs to
        // no press the bar is waiting on.
        if (GetCapture() == window) {
            ReleaseBar(window, lParam);
        }
        return 0;
    // The one place that lets go of the close box, whether the capture was released or taken by
    // another window.
    case WM_CAPTURECHANGED:
        HoldCloseBox(window, false);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// ---- the command-bar calls of user.h ---------------------------------------------------------

namespace {

WindowManager& Windows() {
    return WindowManager::Instance();
}

// The command bar is live: NoSuchWindow for any other handle.
WindowResult<bool> IsCommandBar(HWND bar) {
    // The reader returns nothing, so only `error` carries meaning in the result, and callers test
    // just that.
    return Windows().ReadKind<CommandBarState>(bar, [](const Window&, const CommandBarState&) {});
}

} // namespace

WindowResult<HWND> CreateCommandBar(HINSTANCE instance, HWND parent, int id) {
    // Client coordinates start at 0, so the right edge is the width. It is read once, at creation.
    const auto width = Windows().ReadWindow(
        parent, [](const Window& found) { return WindowManager::ClientRect(found).right; });
    if (width.error) {
        return Failure<HWND>(*width.error, nullptr);
    }
    CreateRequest request;
    request.className = kCommandBarClassName;
    request.style = WS_CHILD | WS_VISIBLE;
    request.width = width.value;
    request.height = kCommandBarHeight;
    request.parent = parent;
    request.id = id;
    request.instance = instance;
    return Windows().Create(std::move(request)); // null when the creation has said why
}

WindowResult<BOOL> InsertCommandBarMenu(HWND bar, HINSTANCE instance, WORD menuId) {
    // Checked before the resource is loaded, so a wrong bar handle is what gets reported and no
    // menu is added for it.
    if (const auto live = IsCommandBar(bar); live.error) {
        return Failure<BOOL>(*live.error, FALSE);
    }
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(menuId), RT_MENU);
    HGLOBAL loaded = resource == nullptr ? nullptr : LoadResource(instance, resource);
    if (loaded == nullptr) {
        return FALSE; // the resource calls have said why
    }
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    auto menu = ParseMenuTemplate(
        std::span(bytes, static_cast<std::size_t>(SizeofResource(instance, resource))));
    if (!menu) {
        return Failure<BOOL>(WindowError::BadResourceData, FALSE);
    }
    // The menu enters the table before the bar names it, so the bar never holds a handle that
    // finds nothing. The edit can still fail if the bar has gone since the first check. Inserting
    // another menu gives the bar a new handle and leaves the former menu in the table.
    HMENU handle = MenuTable::Instance().Add(std::move(*menu));
    const auto stored = Windows().EditKind<CommandBarState>(
        bar, [&](const KindInHand<CommandBarState>& inHand) { inHand.state.menu = handle; });
    return stored.error ? Failure<BOOL>(*stored.error, FALSE) : WindowResult<BOOL>(TRUE);
}

WindowResult<BOOL> AddCommandBarCloseBox(HWND bar) {
    const auto added = Windows().EditKind<CommandBarState>(
        bar, [](const KindInHand<CommandBarState>& inHand) { inHand.state.closeBox = true; });
    return added.error ? Failure<BOOL>(*added.error, FALSE) : WindowResult<BOOL>(TRUE);
}

WindowResult<BOOL> ShowCommandBar(HWND bar, BOOL show) {
    if (const auto live = IsCommandBar(bar); live.error) {
        return Failure<BOOL>(*live.error, FALSE);
    }
    // ShowWindow returns the earlier visibility, not success, so its result is dropped and a live
    // bar answers TRUE.
    ShowWindow(bar, show ? SW_SHOW : SW_HIDE);
    return TRUE;
}

WindowResult<HMENU> CommandBarMenu(HWND bar) {
    return Windows().ReadKind<CommandBarState>(
        bar, [](const Window&, const CommandBarState& state) { return state.menu; });
}

WindowResult<int> CommandBarHeight(HWND bar) {
    // The height is the same constant for each bar; going through ReadKind is what makes a wrong
    // handle an error.
    return Windows().ReadKind<CommandBarState>(
        bar, [](const Window&, const CommandBarState&) { return kCommandBarHeight; });
}

WindowResult<DWORD> CheckMenuCommand(HMENU menu, UINT id, UINT check) {
    // Only the MF_CHECKED bit is looked at, and `id` is taken as a command id whatever the other
    // bits say.
    const bool checked = (check & MF_CHECKED) != 0;
    bool known = false;
    const auto previous = MenuTable::Instance().SetCheck(menu, id, checked, known);
    if (!known) {
        return Failure<DWORD>(WindowError::NoSuchMenu, MENU_CHECK_FAILED);
    }
    if (!previous) {
        // The same value as for an unknown menu, but without an error attached.
        return DWORD{MENU_CHECK_FAILED}; // a known menu without that item
    }
    // Recorded after the table's lock is released, and also when the mark was already as asked:
    // checking a checked item 101 writes "menu check 101 1" and answers MF_CHECKED.
    Trace::Instance().Record("menu check " + std::to_string(id) + (checked ? " 1" : " 0"));
    return *previous ? DWORD{MF_CHECKED} : DWORD{MF_UNCHECKED};
}

} // namespace host

HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id) {
    return host::Answer(host::CreateCommandBar(instance, parent, id));
}

BOOL CommandBar_InsertMenubar(HWND commandBar, HINSTANCE instance, WORD menuId, WORD) {
    return host::Answer(host::InsertCommandBarMenu(commandBar, instance, menuId));
}

BOOL CommandBar_AddAdornments(HWND commandBar, DWORD, DWORD) {
    return host::Answer(host::AddCommandBarCloseBox(commandBar));
}

BOOL CommandBar_Show(HWND commandBar, BOOL show) {
    return host::Answer(host::ShowCommandBar(commandBar, show));
}

HMENU CommandBar_GetMenu(HWND commandBar, WORD) {
    return host::Answer(host::CommandBarMenu(commandBar));
}

int CommandBar_Height(HWND commandBar) {
    return host::Answer(host::CommandBarHeight(commandBar));
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    return host::Answer(host::CheckMenuCommand(menu, id, check));
}
