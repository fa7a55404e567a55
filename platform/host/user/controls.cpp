// The standard controls: static text and icon, push button, auto check box, auto radio button,
// list box, edit field and scroll bar. Their state lives in the window record (see
// window_manager.h), where the renderer and the host's snapshots read it.
#include "platform/host/user/controls.h"
#include "platform/host/user/window_error.h"

#include <algorithm>
#include <cwctype>

#include "platform/host/user/system_classes.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

WindowManager& Windows() {
    return WindowManager::Instance();
}

DWORD ButtonType(DWORD style) {
    return style & BS_TYPEMASK;
}

bool IsRadio(DWORD style) {
    return ButtonType(style) == BS_RADIOBUTTON || ButtonType(style) == BS_AUTORADIOBUTTON;
}

bool HasCheckState(DWORD style) {
    const DWORD type = ButtonType(style);
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || IsRadio(style);
}

bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
            return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
        });
}

// The parent and id of a control, for its notifications.
struct Notify {
    HWND parent = nullptr;
    int id = 0;
};

Notify NotifyTargetLocked(const Window& control) {
    return {ToWindowHandle(control.parent), control.id};
}

void SendNotification(const Notify& target, WORD code, HWND control) {
    if (target.parent != nullptr) {
        SendMessageW(target.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(target.id), code),
                     reinterpret_cast<LPARAM>(control));
    }
}

int ListClientHeight(const Window& list) {
    return static_cast<int>(WindowManager::ClientRect(list).bottom);
}

// The radio group of a control: its siblings from the WS_GROUP control before it (or the first
// control) up to the next WS_GROUP control, in creation order, itself included.
std::vector<std::uint32_t> GroupOfLocked(const WindowAccess& access, const Window& control) {
    Window* parent = access.Find(control.parent);
    if (parent == nullptr) {
        return {control.handle};
    }
    const auto& siblings = parent->children;
    const auto at = static_cast<std::size_t>(
        std::find(siblings.begin(), siblings.end(), control.handle) - siblings.begin());
    if (at == siblings.size()) {
        return {control.handle};
    }
    auto groupStart = [&](std::size_t i) {
        Window* sibling = access.Find(siblings[i]);
        return sibling != nullptr && (sibling->style & WS_GROUP);
    };
    std::size_t first = at;
    while (first > 0 && !groupStart(first)) {
        --first;
    }
    std::size_t last = at + 1;
    while (last < siblings.size() && !groupStart(last)) {
        ++last;
    }
    return {siblings.begin() + static_cast<std::ptrdiff_t>(first),
            siblings.begin() + static_cast<std::ptrdiff_t>(last)};
}

bool IsAutoRadio(const Window& window) {
    return window.Kind() == WindowKind::Button && ButtonType(window.style) == BS_AUTORADIOBUTTON;
}

} // namespace

int ListBoxVisibleRows(int clientHeight) {
    return std::max(1, clientHeight / kListBoxItemHeight);
}

int ClampListBoxTop(int top, int count, int clientHeight) {
    return std::clamp(top, 0, std::max(0, count - ListBoxVisibleRows(clientHeight)));
}

// ---- window procedures -----------------------------------------------------------------------

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& windows = Windows();
    switch (message) {
    case BM_GETCHECK: {
        host::WindowAccess access(windows);
        Window* button = access.Find(window);
        const host::ButtonState* state =
            button != nullptr ? button->StateOf<host::ButtonState>() : nullptr;
        return state != nullptr && HasCheckState(button->style) ? state->check : 0;
    }
    case BM_SETCHECK: {
        host::WindowAccess access(windows);
        Window* button = access.Find(window);
        host::ButtonState* state =
            button != nullptr ? button->StateOf<host::ButtonState>() : nullptr;
        // A push button has no check state and ignores the message.
        if (state != nullptr && HasCheckState(button->style) &&
            state->check != static_cast<int>(wParam)) {
            state->check = static_cast<int>(wParam);
            if (button->style & WS_VISIBLE) {
                access.InvalidateLocked(*button, nullptr, false);
            }
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CHAR) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // A typed character goes on the end of the text, where the caret is; Backspace takes the
    // last one back. Other control characters (Enter, Escape, Tab) are the dialog's.
    const auto typed = static_cast<wchar_t>(wParam);
    std::wstring text;
    Notify target;
    {
        auto& windows = Windows();
        host::WindowAccess access(windows);
        Window* edit = access.Find(window);
        if (edit == nullptr || (edit->style & WS_DISABLED)) {
            return 0;
        }
        const bool number = (edit->style & ES_NUMBER) != 0;
        if (typed == L'\b') {
            if (edit->text.empty()) {
                return 0;
            }
            text = edit->text.substr(0, edit->text.size() - 1);
        } else if (typed < L' ' || (number && (typed < L'0' || typed > L'9'))) {
            return 0; // a number field takes digits only
        } else {
            text = edit->text + typed;
        }
        target = NotifyTargetLocked(*edit);
    }
    SetWindowTextW(window, text.c_str());
    SendNotification(target, EN_CHANGE, window);
    return 0;
}

LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& windows = Windows();
    switch (message) {
    case LB_ADDSTRING:
    case LB_RESETCONTENT:
    case LB_SETCURSEL:
    case LB_GETCURSEL:
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
    case LB_GETCOUNT:
        break;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
    host::WindowAccess access(windows);
    Window* box = access.Find(window);
    host::ListBoxState* list = box != nullptr ? box->StateOf<host::ListBoxState>() : nullptr;
    if (list == nullptr) {
        return LB_ERR;
    }
    auto& entries = list->entries;
    const auto count = static_cast<int>(entries.size());
    const int index = static_cast<int>(wParam);
    switch (message) {
    case LB_ADDSTRING: {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        std::wstring entry = text == nullptr ? std::wstring() : std::wstring(text);
        auto at = entries.end();
        if (box->style & LBS_SORT) {
            at = std::upper_bound(entries.begin(), entries.end(), entry, LessIgnoringCase);
        }
        const auto position = static_cast<int>(at - entries.begin());
        entries.insert(at, std::move(entry));
        if (list->selection >= position) {
            ++list->selection;
        }
        access.InvalidateLocked(*box, nullptr, true);
        return position;
    }
    case LB_RESETCONTENT:
        entries.clear();
        list->selection = -1;
        list->scroll.position = 0;
        access.InvalidateLocked(*box, nullptr, true);
        return 0;
    case LB_SETCURSEL: {
        // -1, or an index past the entries, leaves no entry selected.
        list->selection = index >= 0 && index < count ? index : -1;
        if (list->selection != -1) {
            // The selection comes into view, scrolling as little as it takes.
            const int rows = ListBoxVisibleRows(ListClientHeight(*box));
            int& top = list->scroll.position;
            if (list->selection < top) {
                top = list->selection;
            } else if (list->selection >= top + rows) {
                top = list->selection - rows + 1;
            }
            top = ClampListBoxTop(top, count, ListClientHeight(*box));
        }
        access.InvalidateLocked(*box, nullptr, true);
        return list->selection == -1 ? LB_ERR : index;
    }
    case LB_GETCURSEL:
        return list->selection;
    case LB_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (index < 0 || index >= count || buffer == nullptr) {
            return LB_ERR;
        }
        const std::wstring& entry = entries[static_cast<std::size_t>(index)];
        std::copy(entry.begin(), entry.end(), buffer);
        buffer[entry.size()] = L'\0';
        return static_cast<LRESULT>(entry.size());
    }
    case LB_GETTEXTLEN:
        return index < 0 || index >= count
                   ? LB_ERR
                   : static_cast<LRESULT>(entries[static_cast<std::size_t>(index)].size());
    case LB_GETCOUNT:
        return count;
    default:
        return 0;
    }
}

LRESULT ScrollBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- the user's actions ----------------------------------------------------------------------

void UserClickButton(HWND button) {
    auto& windows = Windows();
    Notify target;
    DWORD style = 0;
    int check = 0;
    std::vector<HWND> othersChecked;
    {
        host::WindowAccess access(windows);
        Window* found = access.Find(button);
        if (found == nullptr || (found->style & WS_DISABLED)) {
            return; // a disabled button does not react
        }
        target = NotifyTargetLocked(*found);
        style = found->style;
        const host::ButtonState* state = found->StateOf<host::ButtonState>();
        check = state != nullptr ? state->check : 0;
        if (ButtonType(style) == BS_AUTORADIOBUTTON) {
            for (std::uint32_t handle : GroupOfLocked(access, *found)) {
                Window* sibling = access.Find(handle);
                if (sibling != nullptr && sibling != found &&
                    sibling->Kind() == WindowKind::Button && IsRadio(sibling->style) &&
                    sibling->StateOf<host::ButtonState>() != nullptr &&
                    sibling->StateOf<host::ButtonState>()->check != 0) {
                    othersChecked.push_back(ToWindowHandle(sibling->handle));
                }
            }
        }
    }
    // The button takes the focus, as a press on it gives it, so that Space afterwards clicks
    // this button and the arrows move on from it.
    SetFocus(button);
    switch (ButtonType(style)) {
    case BS_AUTOCHECKBOX:
        SendMessageW(button, BM_SETCHECK, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTORADIOBUTTON:
        SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
        for (HWND other : othersChecked) {
            SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        break;
    default:
        break;
    }
    SendNotification(target, BN_CLICKED, button);
}

bool UserArrowInRadioGroup(HWND radio, bool forwards) {
    auto& windows = Windows();
    HWND next = nullptr;
    {
        host::WindowAccess access(windows);
        Window* found = access.Find(radio);
        if (found == nullptr || !IsAutoRadio(*found)) {
            return false;
        }
        std::vector<std::uint32_t> stops;
        for (std::uint32_t handle : GroupOfLocked(access, *found)) {
            Window* member = access.Find(handle);
            if (member != nullptr && IsAutoRadio(*member) &&
                (member == found ||
                 ((member->style & WS_VISIBLE) && !(member->style & WS_DISABLED)))) {
                stops.push_back(handle);
            }
        }
        const auto at = static_cast<std::size_t>(
            std::find(stops.begin(), stops.end(), found->handle) - stops.begin());
        const std::size_t count = stops.size();
        next = ToWindowHandle(stops[forwards ? (at + 1) % count : (at + count - 1) % count]);
    }
    if (next != radio) {
        UserClickButton(next);
    }
    return true;
}

void UserScroll(HWND bar, const std::vector<std::pair<WORD, WORD>>& codesAndPositions) {
    auto& windows = Windows();
    HWND parent = nullptr;
    UINT message = WM_HSCROLL;
    {
        host::WindowAccess access(windows);
        Window* found = access.Find(bar);
        if (found == nullptr || (found->style & WS_DISABLED)) {
            return;
        }
        parent = ToWindowHandle(found->parent);
        message = (found->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    }
    for (const auto& [code, position] : codesAndPositions) {
        if (!Windows().IsWindow(bar)) {
            return; // the program closed the dialog in the middle of the gesture
        }
        SendMessageW(parent, message, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(bar));
    }
}

void UserTypeText(HWND edit, const std::wstring& text) {
    auto& windows = Windows();
    Notify target;
    std::wstring typed = text;
    {
        host::WindowAccess access(windows);
        Window* found = access.Find(edit);
        if (found == nullptr || (found->style & WS_DISABLED)) {
            return;
        }
        target = NotifyTargetLocked(*found);
        if (found->style & ES_NUMBER) {
            std::erase_if(typed, [](wchar_t c) { return c < L'0' || c > L'9'; });
        }
    }
    SetWindowTextW(edit, typed.c_str());
    SendNotification(target, EN_CHANGE, edit);
}

void UserSelectEntry(HWND list, int index) {
    auto& windows = Windows();
    Notify target;
    bool notify = false;
    {
        host::WindowAccess access(windows);
        Window* found = access.Find(list);
        const host::ListBoxState* state =
            found != nullptr ? found->StateOf<host::ListBoxState>() : nullptr;
        if (state == nullptr || (found->style & WS_DISABLED) || index < 0 ||
            index >= static_cast<int>(state->entries.size())) {
            return;
        }
        target = NotifyTargetLocked(*found);
        notify = (found->style & LBS_NOTIFY) != 0;
    }
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (notify) {
        SendNotification(target, LBN_SELCHANGE, list);
    }
}

void UserScrollList(HWND list, int top) {
    auto& windows = Windows();
    host::WindowAccess access(windows);
    Window* found = access.Find(list);
    host::ListBoxState* entries = found != nullptr ? found->StateOf<host::ListBoxState>() : nullptr;
    if (entries == nullptr || (found->style & WS_DISABLED)) {
        return;
    }
    host::ListBoxState& state = *entries;
    const int clamped =
        ClampListBoxTop(top, static_cast<int>(state.entries.size()), ListClientHeight(*found));
    if (clamped != state.scroll.position) {
        state.scroll.position = clamped;
        access.InvalidateLocked(*found, nullptr, true);
    }
}

} // namespace host

// ---- scroll bars -----------------------------------------------------------------------------

namespace {

// The scroll-bar control named by `window` for bar SB_CTL; window scroll bars are not offered.
template <class F>
auto WithScrollBar(HWND window, int bar, F f)
    -> std::optional<decltype(f(std::declval<host::Window&>(),
                                std::declval<host::ScrollBarState&>(),
                                std::declval<const host::WindowAccess&>()))> {
    auto& windows = host::WindowManager::Instance();
    host::WindowAccess access(windows);
    host::Window* found = access.Find(window);
    if (found == nullptr) {
        host::SetLastErrorFor(host::WindowError::NoSuchWindow);
        return std::nullopt;
    }
    host::ScrollBarState* control = found->StateOf<host::ScrollBarState>();
    if (bar != SB_CTL || control == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return std::nullopt;
    }
    return f(*found, *control, access);
}

int Clamp(const host::ScrollState& scroll, int position) {
    const int low = std::min(scroll.minimum, scroll.maximum);
    const int high = std::max(scroll.minimum, scroll.maximum);
    return std::clamp(position, low, high);
}

} // namespace

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
    return WithScrollBar(window, bar,
                         [&](host::Window& found, host::ScrollBarState& control,
                             const host::WindowAccess& access) {
                             const int previous = control.scroll.position;
                             control.scroll.position = Clamp(control.scroll, position);
                             if (redraw && (found.style & WS_VISIBLE)) {
                                 access.InvalidateLocked(found, nullptr, false);
                             }
                             return previous;
                         })
        .value_or(0);
}

int GetScrollPos(HWND window, int bar) {
    return WithScrollBar(window, bar,
                         [](host::Window&, host::ScrollBarState& control,
                            const host::WindowAccess&) { return control.scroll.position; })
        .value_or(0);
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
    return WithScrollBar(window, bar,
                         [&](host::Window& found, host::ScrollBarState& control,
                             const host::WindowAccess& access) {
                             control.scroll.minimum = minimum;
                             control.scroll.maximum = maximum;
                             control.scroll.position =
                                 Clamp(control.scroll, control.scroll.position);
                             if (redraw && (found.style & WS_VISIBLE)) {
                                 access.InvalidateLocked(found, nullptr, false);
                             }
                             return TRUE;
                         })
        .value_or(FALSE);
}

BOOL GetScrollRange(HWND window, int bar, LPINT minimum, LPINT maximum) {
    if (minimum == nullptr || maximum == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return FALSE;
    }
    return WithScrollBar(
               window, bar,
               [&](host::Window&, host::ScrollBarState& control, const host::WindowAccess&) {
                   *minimum = control.scroll.minimum;
                   *maximum = control.scroll.maximum;
                   return TRUE;
               })
        .value_or(FALSE);
}
