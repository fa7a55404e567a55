#include "platform/host/user/user_actions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <variant>

#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/command_bar.h"
#include "platform/host/user/controls.h"
#include "platform/host/user/keyboard.h"
#include "platform/host/user/menu_loop.h"

namespace host::screen {

namespace {

constexpr LPARAM kAltDownBit = LPARAM{1} << 29;
constexpr LPARAM kKeyUpBits = (LPARAM{1} << 30) | (LPARAM{1} << 31);

WindowManager& Windows() {
    return WindowManager::Instance();
}

HMENU MenuOf(const Window& bar) {
    const auto* state = bar.StateOf<CommandBarState>();
    return state != nullptr ? state->menu : nullptr;
}

bool HasCloseBox(const Window& bar) {
    const auto* state = bar.StateOf<CommandBarState>();
    return state != nullptr && state->closeBox;
}

std::string Number(long long value) {
    return std::to_string(value);
}

std::string KindName(const Window& window) {
    return ToUtf8(window.windowClass->name);
}

// A control of the dialog in front with the kind an action needs, or why there is none.
struct Target {
    std::shared_ptr<MessageQueue> queue;
    HWND window = nullptr;
    std::string error;
};

Target FindTarget(int id, WindowKind kind, const char* what) {
    auto& windows = Windows();
    host::WindowAccess access(windows);
    Target target;
    Window* front = access.Find(access.FrontModalLocked());
    if (front == nullptr) {
        target.error = "no dialog is open";
        return target;
    }
    Window* control = nullptr;
    for (std::uint32_t child : front->children) {
        Window* candidate = access.Find(child);
        if (candidate != nullptr && candidate->id == id) {
            control = candidate;
            break;
        }
    }
    if (control == nullptr) {
        target.error = "the dialog in front (" + Quoted(ToUtf8(front->text)) + ") has no control " +
                       Number(id);
        return target;
    }
    if (control->Kind() != kind) {
        target.error = "control " + Number(id) + " is a " + KindName(*control) + ", not " + what;
        return target;
    }
    if (!access.IsShown(*control)) {
        target.error = "control " + Number(id) + " is hidden";
        return target;
    }
    target.queue = control->queue;
    target.window = ToWindowHandle(control->handle);
    return target;
}

// Set while the thread that owns the windows runs the pointer's input.
thread_local bool t_pointerInput = false;

// Hands the action to the thread that owns the target. The pointer's input already runs there:
// what it does acts at once, in its turn.
ActionResult Hand(const Target& target, std::function<void()> action,
                  ActionKind kind = ActionKind::WindowInput) {
    if (!target.error.empty()) {
        return target.error;
    }
    if (t_pointerInput && Scheduler::Current() == &target.queue->Thread()) {
        action();
        return std::nullopt;
    }
    if (!PostAction(*target.queue, target.window, std::move(action), kind)) {
        return std::string(kWindowThreadEnded);
    }
    return std::nullopt;
}

// The scroll messages of one gesture, made when it runs so that they carry the bar's position
// as it is then.
ActionResult Scroll(int id,
                    std::function<std::vector<std::pair<WORD, WORD>>(const ScrollState&)> gesture) {
    const Target target = FindTarget(id, WindowKind::ScrollBar, "a scroll bar");
    const HWND bar = target.window;
    return Hand(target, [bar, gesture = std::move(gesture)] {
        ScrollState scroll;
        {
            auto& windows = Windows();
            host::WindowAccess access(windows);
            Window* found = access.Find(bar);
            const ScrollBarState* state =
                found != nullptr ? found->StateOf<ScrollBarState>() : nullptr;
            if (state == nullptr) {
                return;
            }
            scroll = state->scroll;
        }
        UserScroll(bar, gesture(scroll));
    });
}

WORD Position(int value) {
    return static_cast<WORD>(value & 0xFFFF);
}

MSG KeyMessage(HWND window, UINT message, BYTE key, LPARAM flags) {
    MSG out{};
    out.hwnd = window;
    out.message = message;
    out.wParam = key;
    out.lParam = 1 | flags; // a repeat count of one, scan code 0
    out.time = static_cast<DWORD>(Scheduler::Instance().Now());
    return out;
}

// ---- drop-down menus ---------------------------------------------------------------------

bool SameMenuText(const std::wstring& item, std::wstring_view title) {
    auto lower = [](std::wstring_view text) {
        std::wstring out(text);
        for (wchar_t& c : out) {
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        }
        return out;
    };
    const std::wstring wanted = lower(title);
    return lower(item) == wanted || lower(MenuTextShown(item)) == wanted;
}

std::string MenuTitles(const std::vector<MenuItem>& items) {
    std::string names;
    for (const MenuItem& item : items) {
        names += (names.empty() ? "" : ", ") + ToUtf8(MenuTextShown(item.text));
    }
    return names;
}

// The command bar whose menu the user can reach now, or why there is none.
struct MenuTarget {
    HMENU menu = nullptr;
    HWND parent = nullptr;
    Target target;
    std::string error;
};

MenuTarget ReachableMenu() {
    auto& windows = Windows();
    MenuTarget found;
    host::WindowAccess access(windows);
    if (Window* front = access.Find(access.FrontModalLocked())) {
        const DialogState* dialog = front->StateOf<DialogState>();
        found.error = (dialog != nullptr && dialog->messageBox ? std::string("a message box")
                                                               : std::string("a dialog")) +
                      " (" + Quoted(ToUtf8(front->text)) + ") is in front of the menu";
        return found;
    }
    Window* bar = FirstCommandBarLocked(access);
    if (bar == nullptr || MenuOf(*bar) == nullptr) {
        found.error = "no menu is on the screen";
        return found;
    }
    if (!access.IsShown(*bar)) {
        found.error = "the command bar is hidden";
        return found;
    }
    Window* owner = access.Find(bar->parent);
    if (owner == nullptr || (owner->style & WS_DISABLED)) {
        found.error = "the menu's window is disabled";
        return found;
    }
    found.menu = MenuOf(*bar);
    found.parent = ToWindowHandle(owner->handle);
    found.target.queue = bar->queue;
    found.target.window = ToWindowHandle(bar->handle);
    return found;
}

// What a click on the menu title or pop-up item `title` opens, or why nothing can: with a menu
// open, a pop-up item of its innermost level, else a title of the bar.
std::variant<MenuTracking, std::string> PullDownTracking(const MenuTarget& reach,
                                                         std::wstring_view title) {
    const auto menu = MenuSnapshot(reach.menu);
    if (!menu) {
        return std::string("no menu is on the screen");
    }
    MenuTracking tracking = MenuTrackingOf(reach.menu);
    if (!tracking.open.empty()) {
        if (const auto* items = MenuLevel(*menu, tracking.open, tracking.open.size())) {
            for (std::size_t i = 0; i < items->size(); ++i) {
                const MenuItem& item = (*items)[i];
                if ((item.flags & kMenuPopup) && SameMenuText(item.text, title)) {
                    tracking.open.push_back(static_cast<int>(i));
                    tracking.highlight = -1;
                    return tracking;
                }
            }
        }
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        if (SameMenuText(menu->items[i].text, title)) {
            return MenuTracking{{static_cast<int>(i)}, -1};
        }
    }
    return "the menu has no title " + Quoted(ToUtf8(std::wstring(title))) + "; its titles are " +
           MenuTitles(menu->items);
}

// Why the menus cannot show `tracking`, if they cannot.
std::optional<std::string> TrackingRefusal(const MenuTarget& reach, const MenuTracking& tracking) {
    const auto menu = MenuSnapshot(reach.menu);
    if (!menu) {
        return std::string("no menu is on the screen");
    }
    if (!tracking.open.empty()) {
        const auto* items = MenuLevel(*menu, tracking.open, tracking.open.size());
        if (items == nullptr) {
            return std::string("the menu has no such pop-up");
        }
        if (tracking.highlight < -1 || tracking.highlight >= static_cast<int>(items->size())) {
            return std::string("the open menu has no such item");
        }
    }
    return std::nullopt;
}

// The command bar, for input that closes its menus whatever is in front.
Target CommandBarTarget() {
    auto& windows = Windows();
    host::WindowAccess access(windows);
    Target target;
    Window* bar = FirstCommandBarLocked(access);
    if (bar == nullptr || MenuOf(*bar) == nullptr) {
        target.error = "no menu is on the screen";
        return target;
    }
    target.queue = bar->queue;
    target.window = ToWindowHandle(bar->handle);
    return target;
}

// Where the pointer's input goes: the thread of the dialog or message box in front, or else of
// the command bar (the main window's).
Target PointerTarget() {
    auto& windows = Windows();
    host::WindowAccess access(windows);
    Target target;
    Window* front = access.Find(access.FrontModalLocked());
    if (front == nullptr) {
        front = FirstCommandBarLocked(access);
    }
    if (front == nullptr) {
        target.error = "nothing on the screen takes the pointer";
        return target;
    }
    target.queue = front->queue;
    target.window = ToWindowHandle(front->handle);
    return target;
}

} // namespace

ActionResult PullDown(std::wstring_view title) {
    const MenuTarget reach = ReachableMenu();
    if (!reach.error.empty()) {
        return reach.error;
    }
    const auto opens = PullDownTracking(reach, title);
    if (const auto* error = std::get_if<std::string>(&opens)) {
        return *error;
    }
    // The click finds the menu as it is when the thread takes it.
    return Hand(
        reach.target,
        [text = std::wstring(title)] {
            const MenuTarget now = ReachableMenu();
            if (!now.error.empty()) {
                return;
            }
            auto opened = PullDownTracking(now, text);
            if (auto* tracking = std::get_if<MenuTracking>(&opened)) {
                OpenMenus(now.target.window, std::move(*tracking));
            }
        },
        ActionKind::MenuInput);
}

ActionResult TrackMenu(const MenuTracking& tracking) {
    const MenuTarget reach = ReachableMenu();
    if (!reach.error.empty()) {
        return reach.error;
    }
    if (auto refused = TrackingRefusal(reach, tracking)) {
        return refused;
    }
    return Hand(
        reach.target,
        [tracking] {
            const MenuTarget now = ReachableMenu();
            if (now.error.empty() && !TrackingRefusal(now, tracking)) {
                OpenMenus(now.target.window, tracking);
            }
        },
        ActionKind::MenuInput);
}

bool CloseMenus() {
    const auto bar = CommandBar();
    if (!bar || bar->menu == nullptr || bar->tracking.open.empty()) {
        return false;
    }
    const Target target = CommandBarTarget();
    const HWND window = target.window;
    return !Hand(
        target, [window] { CloseMenusOf(window); }, ActionKind::MenuInput);
}

ActionResult PostPointerInput(std::function<void()> input) {
    return Hand(
        PointerTarget(),
        [input = std::move(input)] {
            const bool outer = t_pointerInput;
            t_pointerInput = true;
            input();
            t_pointerInput = outer;
        },
        ActionKind::MenuInput);
}

std::optional<KeyCombo> ParseKeyCombo(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    KeyCombo combo;
    std::string_view rest = lower;
    for (;;) {
        if (rest.starts_with("alt+") && rest.size() > 4) {
            combo.alt = true;
            rest.remove_prefix(4);
        } else if (rest.starts_with("ctrl+") && rest.size() > 5) {
            combo.control = true;
            rest.remove_prefix(5);
        } else if (rest.starts_with("shift+") && rest.size() > 6) {
            combo.shift = true;
            rest.remove_prefix(6);
        } else {
            break;
        }
    }
    static const struct {
        const char* name;
        BYTE key;
    } kNamed[] = {
        {"enter", VK_RETURN},
        {"escape", VK_ESCAPE},
        {"tab", VK_TAB},
        {"space", VK_SPACE},
        {"/", VK_OEM_2},
        {"-", kVirtualKeyMinus},
        {".", kVirtualKeyPeriod},
        {"up", kVirtualKeyUp},
        {"down", kVirtualKeyDown},
        {"left", kVirtualKeyLeft},
        {"right", kVirtualKeyRight},
        {"backspace", VK_BACK},
    };
    for (const auto& named : kNamed) {
        if (rest == named.name) {
            combo.key = named.key;
            return combo;
        }
    }
    if (rest.size() == 1 &&
        ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= '0' && rest[0] <= '9'))) {
        combo.key = static_cast<BYTE>(std::toupper(static_cast<unsigned char>(rest[0])));
        return combo;
    }
    if (rest.size() >= 2 && rest[0] == 'f') {
        int number = 0;
        for (char c : rest.substr(1)) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            number = number * 10 + (c - '0');
            if (number > 12) {
                return std::nullopt; // and the number cannot overflow
            }
        }
        if (number >= 1 && number <= 12) {
            combo.key = static_cast<BYTE>(VK_F1 + number - 1);
            return combo;
        }
    }
    return std::nullopt;
}

ActionResult PressKeys(const KeyCombo& combo) {
    auto& windows = Windows();
    std::shared_ptr<MessageQueue> queue;
    HWND target = nullptr;
    {
        host::WindowAccess access(windows);
        Window* window = access.Find(access.FocusLocked());
        if (window == nullptr) {
            window = access.Find(access.FrontModalLocked());
        }
        if (window == nullptr) {
            if (Window* bar = FirstCommandBarLocked(access)) {
                window = access.Find(bar->parent);
            }
        }
        if (window == nullptr) {
            return std::string("no window takes the keys");
        }
        queue = window->queue;
        target = ToWindowHandle(window->handle);
    }
    std::vector<MSG> messages;
    const LPARAM alt = combo.alt ? kAltDownBit : 0;
    if (combo.control) {
        messages.push_back(KeyMessage(target, WM_KEYDOWN, VK_CONTROL, 0));
    }
    if (combo.shift) {
        messages.push_back(KeyMessage(target, WM_KEYDOWN, VK_SHIFT, 0));
    }
    if (combo.alt) {
        messages.push_back(KeyMessage(target, WM_SYSKEYDOWN, VK_MENU, alt));
    }
    messages.push_back(KeyMessage(target, combo.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, combo.key, alt));
    messages.push_back(
        KeyMessage(target, combo.alt ? WM_SYSKEYUP : WM_KEYUP, combo.key, alt | kKeyUpBits));
    if (combo.alt) {
        messages.push_back(KeyMessage(target, WM_KEYUP, VK_MENU, kKeyUpBits));
    }
    if (combo.shift) {
        messages.push_back(KeyMessage(target, WM_KEYUP, VK_SHIFT, kKeyUpBits));
    }
    if (combo.control) {
        messages.push_back(KeyMessage(target, WM_KEYUP, VK_CONTROL, kKeyUpBits));
    }
    for (const MSG& message : messages) {
        if (!PostToQueue(*queue, message)) {
            return std::string(kWindowThreadEnded);
        }
    }
    return std::nullopt;
}

ActionResult ChooseMenuCommand(WORD id) {
    const MenuTarget reach = ReachableMenu();
    if (!reach.error.empty()) {
        return reach.error;
    }
    if (!MenuHasCommand(reach.menu, id)) {
        return "the menu has no item " + Number(id);
    }
    // Chosen from the menu as it is when the thread takes the choice.
    return Hand(
        reach.target,
        [id] {
            const MenuTarget now = ReachableMenu();
            if (now.error.empty() && MenuHasCommand(now.menu, id)) {
                ChooseMenuItem(now.target.window, id);
            }
        },
        ActionKind::MenuInput);
}

ActionResult SendCommand(WORD id) {
    HWND receiver = nullptr;
    {
        auto& windows = Windows();
        host::WindowAccess access(windows);
        Window* bar = FirstCommandBarLocked(access);
        if (bar == nullptr || access.Find(bar->parent) == nullptr) {
            return std::string("no window with a command bar is on the screen");
        }
        receiver = ToWindowHandle(bar->parent);
    }
    if (!PostMessageW(receiver, WM_COMMAND, MAKEWPARAM(id, 0), 0)) {
        return std::string("the command could not be posted");
    }
    return std::nullopt;
}

ActionResult SendDialogCommand(WORD id) {
    auto& windows = Windows();
    Target target;
    {
        host::WindowAccess access(windows);
        Window* front = access.Find(access.FrontModalLocked());
        if (front == nullptr) {
            return std::string("no dialog is open");
        }
        target.queue = front->queue;
        target.window = ToWindowHandle(front->handle);
    }
    const HWND dialog = target.window;
    return Hand(target, [dialog, id] { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
}

ActionResult PressClose() {
    auto& windows = Windows();
    Target target;
    HWND receiver = nullptr;
    bool commandBar = false;
    {
        host::WindowAccess access(windows);
        if (Window* front = access.Find(access.FrontModalLocked())) {
            if ((front->style & WS_CAPTION) != WS_CAPTION || !(front->style & WS_SYSMENU)) {
                return "the dialog in front (" + Quoted(ToUtf8(front->text)) + ") has no close box";
            }
            target.queue = front->queue;
            target.window = ToWindowHandle(front->handle);
            receiver = target.window;
        } else {
            Window* bar = FirstCommandBarLocked(access);
            if (bar == nullptr || !HasCloseBox(*bar) || !access.IsShown(*bar)) {
                return std::string("nothing in front has a close box");
            }
            commandBar = true;
            target.queue = bar->queue;
            target.window = ToWindowHandle(bar->handle);
            receiver = ToWindowHandle(bar->parent);
        }
    }
    if (commandBar) {
        return Hand(target, [receiver] { SendMessageW(receiver, WM_CLOSE, 0, 0); });
    }
    return Hand(target, [receiver] { SendMessageW(receiver, WM_SYSCOMMAND, SC_CLOSE, 0); });
}

ActionResult PressOk() {
    auto& windows = Windows();
    Target target;
    {
        host::WindowAccess access(windows);
        Window* front = access.Find(access.FrontModalLocked());
        if (front == nullptr) {
            return std::string("no dialog is open");
        }
        const DialogState* dialog = front->StateOf<DialogState>();
        const bool messageBox = dialog != nullptr && dialog->messageBox;
        if (!messageBox && !(front->exStyle & WS_EX_CAPTIONOKBTN)) {
            return "the dialog in front (" + Quoted(ToUtf8(front->text)) +
                   ") has no OK box in its caption";
        }
        target.queue = front->queue;
        target.window = ToWindowHandle(front->handle);
    }
    const HWND dialog = target.window;
    return Hand(target, [dialog] { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); });
}

ActionResult Click(int id) {
    const Target target = FindTarget(id, WindowKind::Button, "a button");
    const HWND button = target.window;
    return Hand(target, [button] { UserClickButton(button); });
}

ActionResult ClickScrollArrow(int id, Side side) {
    const WORD code = side == Side::Left ? SB_LINELEFT : SB_LINERIGHT;
    return Scroll(id, [code](const ScrollState& scroll) {
        const WORD at = Position(scroll.position);
        return std::vector<std::pair<WORD, WORD>>{{code, at}, {SB_ENDSCROLL, at}};
    });
}

ActionResult ClickScrollTrough(int id, Side side) {
    const WORD code = side == Side::Left ? SB_PAGELEFT : SB_PAGERIGHT;
    return Scroll(id, [code](const ScrollState& scroll) {
        const WORD at = Position(scroll.position);
        return std::vector<std::pair<WORD, WORD>>{{code, at}, {SB_ENDSCROLL, at}};
    });
}

ActionResult DragScrollThumb(int id, const std::vector<int>& positions) {
    if (positions.empty()) {
        return std::string("a drag needs a position");
    }
    return Scroll(id, [positions](const ScrollState& scroll) {
        const int low = std::min(scroll.minimum, scroll.maximum);
        const int high = std::max(scroll.minimum, scroll.maximum);
        std::vector<std::pair<WORD, WORD>> messages;
        WORD last = 0;
        for (int position : positions) {
            last = Position(std::clamp(position, low, high));
            messages.emplace_back(SB_THUMBTRACK, last);
        }
        messages.emplace_back(SB_THUMBPOSITION, last);
        messages.emplace_back(SB_ENDSCROLL, last);
        return messages;
    });
}

ActionResult SendScroll(int id, WORD code, std::optional<WORD> position) {
    return Scroll(id, [code, position](const ScrollState& scroll) {
        return std::vector<std::pair<WORD, WORD>>{
            {code, position.value_or(Position(scroll.position))}};
    });
}

ActionResult TypeText(int id, const std::wstring& text) {
    const Target target = FindTarget(id, WindowKind::Edit, "an edit field");
    const HWND edit = target.window;
    return Hand(target, [edit, text] { UserTypeText(edit, text); });
}

ActionResult TypeCharacters(std::wstring_view text) {
    auto& windows = Windows();
    std::shared_ptr<MessageQueue> queue;
    HWND target = nullptr;
    {
        host::WindowAccess access(windows);
        Window* window = access.Find(access.FocusLocked());
        if (window == nullptr) {
            return std::string("no window has the focus");
        }
        queue = window->queue;
        target = ToWindowHandle(window->handle);
    }
    for (wchar_t character : text) {
        MSG typed = KeyMessage(target, WM_CHAR, 0, 0);
        typed.wParam = static_cast<WPARAM>(character);
        if (!PostToQueue(*queue, typed)) {
            return std::string(kWindowThreadEnded);
        }
    }
    return std::nullopt;
}

ActionResult FocusControl(int id) {
    auto& windows = Windows();
    Target target;
    {
        host::WindowAccess access(windows);
        Window* front = access.Find(access.FrontModalLocked());
        if (front == nullptr) {
            return std::string("no dialog is open");
        }
        for (std::uint32_t child : front->children) {
            Window* control = access.Find(child);
            if (control != nullptr && control->id == id && access.IsShown(*control)) {
                if (control->style & WS_DISABLED) {
                    return "control " + Number(id) + " is disabled";
                }
                target.queue = control->queue;
                target.window = ToWindowHandle(control->handle);
                break;
            }
        }
        if (target.window == nullptr) {
            return "the dialog in front (" + Quoted(ToUtf8(front->text)) + ") shows no control " +
                   Number(id);
        }
    }
    const HWND control = target.window;
    return Hand(target, [control] { SetFocus(control); });
}

ActionResult ScrollListBox(int id, int top) {
    const Target target = FindTarget(id, WindowKind::ListBox, "a list box");
    const HWND list = target.window;
    return Hand(target, [list, top] { UserScrollList(list, top); });
}

ActionResult SelectListEntry(int id, int index) {
    Target target = FindTarget(id, WindowKind::ListBox, "a list box");
    if (target.error.empty()) {
        auto& windows = Windows();
        host::WindowAccess access(windows);
        Window* found = access.Find(target.window);
        const ListBoxState* list = found != nullptr ? found->StateOf<ListBoxState>() : nullptr;
        const int count = list == nullptr ? 0 : static_cast<int>(list->entries.size());
        if (index < 0 || index >= count) {
            target.error = "list box " + Number(id) + " has " + Number(count) +
                           " entries; there is no entry " + Number(index);
        }
    }
    const HWND list = target.window;
    return Hand(target, [list, index] { UserSelectEntry(list, index); });
}

} // namespace host::screen
