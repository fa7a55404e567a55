/*
 * Turns a user's action, such as a menu choice, a key combination or a scroll, into work for the
 * thread that owns the window concerned. An action usually looks at the windows under the
 * manager's lock, gets back a Target holding either a queue and a window or a reason for refusal,
 * and leaves the work in that queue. Menu actions are checked twice, once to answer the caller and
 * again when the thread takes them, since the screen may change in between. An empty ActionResult
 * therefore says that the action was queued, not that it had an effect.
 */
#include "platform/host/user/user_actions.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <functional>
#include <variant>

#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/command_bar.h"
#include "platform/host/user/controls.h"
#include "platform/host/user/key_input.h"
#include "platform/host/user/keyboard.h"
#include "platform/host/user/menu_loop.h"
#include "platform/host/user/menu_text.h"
#include "platform/host/user/mouse_input.h"

namespace host::user {

namespace {

// The state a WM_KEYUP carries: bit 30 says the key was down before, bit 31 that it is going up.
// With the repeat count of one that KeyInput adds, the low 32 bits of a plain release are
// 0xC0000001.
constexpr LPARAM kKeyUpBits = (LPARAM{1} << 30) | (LPARAM{1} << 31);

WindowManager& Windows() {
    return WindowManager::Instance();
}

// Null covers both a window without command bar state and a bar that has no menu; the callers
// treat the two alike.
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

std::string DialogInFront(const Window& dialog) {
    return "the dialog in front (" + Quoted(ToUtf8(dialog.text)) + ")";
}

// Where an action goes: the window it touches and the queue of the thread that owns it; or,
// when nothing on the screen fits the action, why.
struct Target {
    // Shared ownership keeps the queue alive after the manager's lock is let go, even if the
    // window is destroyed before the action is posted.
    std::shared_ptr<MessageQueue> queue;
    HWND window = nullptr;
    // Empty when the target can be used. When it is set, `queue` and `window` are null, so it has
    // to be tested before the queue is dereferenced.
    std::string error;
};

// Call it with the manager's lock held, as `window` is a reference into the manager's data. The
// Target holds a handle instead, which may outlive the window.
Target TargetOf(const Window& window) {
    return {window.queue, ToWindowHandle(window.handle), {}};
}

Target Refusal(std::string why) {
    Target target;
    target.error = std::move(why);
    return target;
}

// An action on the dialog or message box in front: `act(windows, dialog)` finds its target
// there, with the windows read under the manager's lock. With none in front the action does
// not fit.
template <class F>
Target ForDialogInFront(F act) {
    // The Window references are good only during this read, so `act` must return what it needs by
    // value, as a Target does.
    return Windows().Read([&](const WindowsInSight& windows) {
        const Window* front = windows.Find(windows.FrontModal());
        if (front == nullptr) {
            return Refusal("no dialog is open");
        }
        return act(windows, *front);
    });
}

// The first control of `dialog` with that id (and, when it must be, shown).
const Window* ControlOf(const WindowsInSight& windows, const Window& dialog, int id,
                        bool mustShow) {
    // Searches direct children only, in their stored order. If two share the id the first wins,
    // except that with `mustShow` a hidden first one is passed over for a shown second one.
    for (std::uint32_t child : dialog.children) {
        const Window* control = windows.Find(child);
        if (control != nullptr && control->id == id && (!mustShow || windows.IsShown(*control))) {
            return control;
        }
    }
    return nullptr;
}

// A control of the dialog in front with the kind an action needs, or why there is none.
Target FindTarget(int id, WindowKind kind, const char* what) {
    // The tests run from missing to wrong kind to hidden, so the answer names the first thing that
    // does not fit. The lookup takes hidden controls too; otherwise a hidden one would be reported
    // as not existing.
    return ForDialogInFront([&](const WindowsInSight& windows, const Window& front) {
        const Window* control = ControlOf(windows, front, id, false);
        if (control == nullptr) {
            return Refusal(DialogInFront(front) + " has no control " + Number(id));
        }
        if (control->Kind() != kind) {
            return Refusal("control " + Number(id) + " is a " + KindName(*control) + ", not " +
                           what);
        }
        if (!windows.IsShown(*control)) {
            return Refusal("control " + Number(id) + " is hidden");
        }
        return TargetOf(*control);
    });
}

// Hands the action to the thread that owns the target.
ActionResult Hand(const Target& target, std::function<void()> action,
                  ActionKind kind = ActionKind::WindowInput) {
    // Callers may pass a refused target straight in: its reason becomes the result and the action,
    // which may have captured a null window, is never run. This test must also come before the
    // queue is dereferenced below.
    if (!target.error.empty()) {
        return target.error;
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
    // A refused target gives a null `bar`, which does no harm since Hand then drops the closure.
    const Target target = FindTarget(id, WindowKind::ScrollBar, "a scroll bar");
    const HWND bar = target.window;
    return Hand(target, [bar, gesture = std::move(gesture)] {
        // The state is copied out first and the messages are sent after the read has ended,
        // because the parent's handler may call back into the window manager, for instance with
        // SetScrollPos.
        const auto scroll = Windows().ReadKind<ScrollBarState>(
            bar, [](const Window&, const ScrollBarState& state) { return state.scroll; });
        // A bar destroyed while the action waited gives an error here, and the gesture ends
        // without a message.
        if (!scroll.error) {
            UserScroll(bar, gesture(scroll.value));
        }
    });
}

// A scroll message has 16 bits for the position, so only the low word survives: -1 travels as
// 0xFFFF and 70000 as 4464.
WORD Position(int value) {
    return static_cast<WORD>(value & 0xFFFF);
}

// A key message as the keyboard's input, for the window with the focus when it is taken.
MSG KeyInput(UINT message, WPARAM key, LPARAM flags) {
    return KeyInputMessage(message, key, 1 | flags); // a repeat count of one, scan code 0
}

// ---- drop-down menus ---------------------------------------------------------------------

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
    // Callers test this one; `target.error` stays empty even when the menu cannot be reached, so
    // Hand alone would not notice the refusal.
    std::string error;
};

MenuTarget ReachableMenu() {
    // Everything is read under one lock, so menu, owner and queue belong to the same moment. A
    // modal window is looked for first, as it keeps the user from the menu whatever state the bar
    // is in.
    return Windows().Read([](const WindowsInSight& windows) {
        MenuTarget found;
        if (const Window* front = windows.Find(windows.FrontModal())) {
            const DialogState* dialog = front->StateOf<DialogState>();
            found.error = (dialog != nullptr && dialog->messageBox ? std::string("a message box")
                                                                   : std::string("a dialog")) +
                          " (" + Quoted(ToUtf8(front->text)) + ") is in front of the menu";
            return found;
        }
        const Window* bar = windows.FirstCommandBar();
        if (bar == nullptr || MenuOf(*bar) == nullptr) {
            found.error = "no menu is on the screen";
            return found;
        }
        if (!windows.IsShown(*bar)) {
            found.error = "the command bar is hidden";
            return found;
        }
        const Window* owner = windows.Find(bar->parent);
        // A bar whose parent no longer exists is answered like one whose parent is disabled; in
        // both cases nobody could act on the choice.
        if (owner == nullptr || (owner->style & WS_DISABLED)) {
            found.error = "the menu's window is disabled";
            return found;
        }
        found.menu = MenuOf(*bar);
        found.parent = ToWindowHandle(owner->handle);
        found.target = TargetOf(*bar);
        return found;
    });
}

// What a click on the menu title or pop-up item `title` opens, or why nothing can: with a menu
// open, a pop-up item of its innermost level, else a title of the bar.
std::variant<MenuTracking, std::string> PullDownTracking(const MenuTarget& reach,
                                                         std::wstring_view title) {
    const auto menu = MenuSnapshot(reach.menu);
    if (!menu) {
        return std::string("no menu is on the screen");
    }
    // The click is judged from the menus open now. With `open` at {1} and a matching pop-up at
    // index 2 of that menu, the result is {1, 2}; a match on the bar's first title gives {0}
    // instead, which replaces the whole path.
    MenuTracking tracking = MenuTrackingOf(reach.menu);
    if (!tracking.open.empty()) {
        // A null level means the open path does not lead to a list of items in this snapshot; the
        // search then goes on with the bar's titles.
        if (const auto* items = MenuLevel(*menu, tracking.open, tracking.open.size())) {
            for (std::size_t i = 0; i < items->size(); ++i) {
                const MenuItem& item = (*items)[i];
                // The flag keeps an ordinary command with the same text from being taken for a
                // pop-up to open.
                if ((item.flags & kMenuPopup) && SameMenuText(item.text, title)) {
                    tracking.open.push_back(static_cast<int>(i));
                    // The highlight belonged to the level above, so it is cleared: -1 means no
                    // item of the newly opened level is highlighted.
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
    // An empty path means no menu is open, which suits any menu, so the highlight is not looked at
    // in that case.
    if (!tracking.open.empty()) {
        const auto* items = MenuLevel(*menu, tracking.open, tracking.open.size());
        if (items == nullptr) {
            return std::string("the menu has no such pop-up");
        }
        // With three items -1 to 2 pass. The cast to int matters: compared with an unsigned size,
        // -1 would turn into a huge number and be refused.
        if (tracking.highlight < -1 || tracking.highlight >= static_cast<int>(items->size())) {
            return std::string("the open menu has no such item");
        }
    }
    return std::nullopt;
}

// The command bar, for input that closes its menus whatever is in front.
Target CommandBarTarget() {
    // Unlike ReachableMenu this ignores modal windows, visibility and a disabled owner, so that an
    // open menu can still be closed when none could be opened.
    return Windows().Read([](const WindowsInSight& windows) {
        const Window* bar = windows.FirstCommandBar();
        if (bar == nullptr || MenuOf(*bar) == nullptr) {
            return Refusal("no menu is on the screen");
        }
        return TargetOf(*bar);
    });
}

// Where the pointer's input goes: the thread of the dialog or message box in front, or else of
// the command bar (the main window's).
Target PointerTarget() {
    return Windows().Read([](const WindowsInSight& windows) {
        const Window* front = windows.Find(windows.FrontModal());
        // The bar counts here even without a menu, as it only serves to find the main window's
        // queue.
        if (front == nullptr) {
            front = windows.FirstCommandBar();
        }
        if (front == nullptr) {
            return Refusal("nothing on the screen takes the pointer");
        }
        return TargetOf(*front);
    });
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
            // Reach and path are worked out afresh, since input taken earlier may have opened
            // another menu or a dialog. If the title no longer fits nothing happens, because the
            // caller already has its answer.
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
            // The path is indices only, so it is tested again against the menu as it now is before
            // it is opened.
            if (now.error.empty() && !TrackingRefusal(now, tracking)) {
                OpenMenus(now.target.window, tracking);
            }
        },
        ActionKind::MenuInput);
}

bool CloseMenus() {
    // False when no menu was open, so a caller can tell whether there was anything to close.
    const auto bar = CommandBar();
    if (!bar || bar->menu == nullptr || bar->tracking.open.empty()) {
        return false;
    }
    const Target target = CommandBarTarget();
    const HWND window = target.window;
    // An empty ActionResult means success, hence the negation. If the bar went away after the look
    // above, CommandBarTarget's refusal comes back through Hand and the answer is false.
    return !Hand(
        target, [window] { CloseMenusOf(window); }, ActionKind::MenuInput);
}

ActionResult PostPointer(UINT mouse, POINT at, WPARAM keys) {
    const Target target = PointerTarget();
    if (!target.error.empty()) {
        return target.error;
    }
    // Only the queue of the target is used: the message is posted without naming the window that
    // was found.
    if (!PostToQueue(*target.queue, PointerInputMessage(mouse, at, keys))) {
        return std::string(kWindowThreadEnded);
    }
    return std::nullopt;
}

bool RunInInputOrder(std::function<void()> then) {
    // Picks the queue PostPointer would pick at this moment. On false, `then` was not queued and
    // will not run.
    const Target target = PointerTarget();
    // No window: a window destroyed before the thread takes it would drop it.
    return target.error.empty() &&
           PostAction(*target.queue, nullptr, std::move(then), ActionKind::Sent);
}

ActionResult PressKeys(const KeyCombo& combo) {
    // The keys wait in the queue of the thread whose window takes them now (key_input.h), and
    // find their window when that thread takes them: what the keys before them focused.
    const Target keys = Windows().Read([](const WindowsInSight& windows) {
        const Window* window = WindowTakingKeys(windows);
        return window == nullptr ? Refusal("no window takes the keys") : TargetOf(*window);
    });
    if (!keys.error.empty()) {
        return keys.error;
    }
    // The modifiers enclose the key, as fingers would: Ctrl+Shift+S gives Ctrl down, Shift down, S
    // down, S up, Shift up, Ctrl up. Releasing in another order would change which modifiers are
    // held at the key's release.
    std::vector<MSG> messages;
    const LPARAM alt = combo.alt ? kAltDownBit : 0;
    if (combo.control) {
        messages.push_back(KeyInput(WM_KEYDOWN, VK_CONTROL, 0));
    }
    if (combo.shift) {
        messages.push_back(KeyInput(WM_KEYDOWN, VK_SHIFT, 0));
    }
    if (combo.alt) {
        messages.push_back(KeyInput(WM_SYSKEYDOWN, VK_MENU, alt));
    }
    messages.push_back(KeyInput(combo.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, combo.key, alt));
    // Alt is still held when the key comes up, so this release is a system key message with the
    // Alt bit. Alt's own release below has neither.
    messages.push_back(KeyInput(combo.alt ? WM_SYSKEYUP : WM_KEYUP, combo.key, alt | kKeyUpBits));
    if (combo.alt) {
        messages.push_back(KeyInput(WM_KEYUP, VK_MENU, kKeyUpBits));
    }
    if (combo.shift) {
        messages.push_back(KeyInput(WM_KEYUP, VK_SHIFT, kKeyUpBits));
    }
    if (combo.control) {
        messages.push_back(KeyInput(WM_KEYUP, VK_CONTROL, kKeyUpBits));
    }
    for (const MSG& message : messages) {
        if (!PostToQueue(*keys.queue, message)) {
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
    // Tested here so that the caller learns of an unknown id; the same test on the thread below
    // can only drop the choice silently.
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
    // Goes past the menu: neither a dialog in front, a disabled window nor an id missing from the
    // menu stops the command. It needs only a command bar whose parent still exists.
    const HWND receiver = Windows().Read([](const WindowsInSight& windows) -> HWND {
        const Window* bar = windows.FirstCommandBar();
        if (bar == nullptr || windows.Find(bar->parent) == nullptr) {
            return nullptr;
        }
        return ToWindowHandle(bar->parent);
    });
    if (receiver == nullptr) {
        return std::string("no window with a command bar is on the screen");
    }
    // A zero high word and a zero lParam mark the command as coming from a menu rather than from a
    // control.
    if (!PostMessageW(receiver, WM_COMMAND, MAKEWPARAM(id, 0), 0)) {
        return std::string("the command could not be posted");
    }
    return std::nullopt;
}

ActionResult SendDialogCommand(WORD id) {
    const Target target = ForDialogInFront(
        [](const WindowsInSight&, const Window& front) { return TargetOf(front); });
    const HWND dialog = target.window;
    // The id is not looked up among the dialog's controls, so a command that no control stands for
    // can be sent as well.
    return Hand(target, [dialog, id] { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
}

ActionResult PressClose() {
    // The dialog in front takes SC_CLOSE; with none, the command bar's window takes WM_CLOSE.
    struct Close {
        Target target;
        HWND receiver = nullptr;
        bool commandBar = false;
    };
    const Close close = Windows().Read([](const WindowsInSight& windows) {
        if (const Window* front = windows.Find(windows.FrontModal())) {
            // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
            // window with just a border would pass a plain non-zero test.
            if ((front->style & WS_CAPTION) != WS_CAPTION || !(front->style & WS_SYSMENU)) {
                return Close{Refusal(DialogInFront(*front) + " has no close box")};
            }
            return Close{TargetOf(*front), ToWindowHandle(front->handle), false};
        }
        const Window* bar = windows.FirstCommandBar();
        if (bar == nullptr || !HasCloseBox(*bar) || !windows.IsShown(*bar)) {
            return Close{Refusal("nothing in front has a close box")};
        }
        // The bar supplies the thread and its parent receives the message, as the close box drawn
        // on the bar closes the window it belongs to.
        return Close{TargetOf(*bar), ToWindowHandle(bar->parent), true};
    });
    if (!close.target.error.empty()) {
        return close.target.error;
    }
    const HWND receiver = close.receiver;
    if (close.commandBar) {
        return Hand(close.target, [receiver] { SendMessageW(receiver, WM_CLOSE, 0, 0); });
    }
    return Hand(close.target, [receiver] { SendMessageW(receiver, WM_SYSCOMMAND, SC_CLOSE, 0); });
}

ActionResult PressOk() {
    const Target target = ForDialogInFront([](const WindowsInSight&, const Window& front) {
        const DialogState* dialog = front.StateOf<DialogState>();
        // A message box passes without the caption style, so this action can always answer it with
        // IDOK.
        const bool messageBox = dialog != nullptr && dialog->messageBox;
        if (!messageBox && !(front.exStyle & WS_EX_CAPTIONOKBTN)) {
            return Refusal(DialogInFront(front) + " has no OK box in its caption");
        }
        return TargetOf(front);
    });
    const HWND dialog = target.window;
    return Hand(target, [dialog] { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); });
}

ActionResult Click(int id) {
    const Target target = FindTarget(id, WindowKind::Button, "a button");
    const HWND button = target.window;
    return Hand(target, [button] { SendMessageW(button, BM_CLICK, 0, 0); });
}

ActionResult ClickScrollArrow(int id, Side side) {
    const WORD code = side == Side::Left ? SB_LINELEFT : SB_LINERIGHT;
    // Both messages carry the position from before the click, even if the program moves the thumb
    // on the first. SB_LINELEFT and SB_LINEUP have the same value, so on a vertical bar Left means
    // up.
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
    // Without a position there would be nothing to put into the closing thumb-position and
    // end-scroll messages.
    if (positions.empty()) {
        return std::string("a drag needs a position");
    }
    return Scroll(id, [positions](const ScrollState& scroll) {
        // A range may be set with its ends reversed, and std::clamp needs low <= high.
        const int low = std::min(scroll.minimum, scroll.maximum);
        const int high = std::max(scroll.minimum, scroll.maximum);
        std::vector<std::pair<WORD, WORD>> messages;
        WORD last = 0;
        // With a range of 0 to 100, the positions 40 and 150 give thumb-track 40, thumb-track 100,
        // thumb-position 100 and end-scroll 100. Repeated positions are each sent.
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
    // One bare message with no end-scroll after it. A given position goes out as it is, not
    // clamped to the range; without one the bar's current position is used.
    return Scroll(id, [code, position](const ScrollState& scroll) {
        return std::vector<std::pair<WORD, WORD>>{
            {code, position.value_or(Position(scroll.position))}};
    });
}

ActionResult TypeText(int id, const std::wstring& text) {
    const Target target = FindTarget(id, WindowKind::Edit, "an edit field");
    const HWND edit = target.window;
    // The text is captured by value, because the caller's string may be gone when the thread takes
    // the action.
    return Hand(target, [edit, text] { UserTypeText(edit, text); });
}

ActionResult TypeCharacters(std::wstring_view text) {
    const Target typed = Windows().Read([](const WindowsInSight& windows) {
        const Window* window = windows.Find(windows.Focus());
        return window == nullptr ? Refusal("no window has the focus") : TargetOf(*window);
    });
    if (!typed.error.empty()) {
        return typed.error;
    }
    // Posts WM_CHAR alone, with no key going down or up around it. Empty text posts nothing and
    // still succeeds, provided a window has the focus.
    for (wchar_t character : text) {
        if (!PostToQueue(*typed.queue, KeyInput(WM_CHAR, static_cast<WPARAM>(character), 0))) {
            return std::string(kWindowThreadEnded);
        }
    }
    return std::nullopt;
}

ActionResult FocusControl(int id) {
    const Target target =
        ForDialogInFront([id](const WindowsInSight& windows, const Window& front) {
            // Asks for a shown control, so a hidden one is answered as not shown, or passed over
            // for a later one with the same id.
            const Window* control = ControlOf(windows, front, id, true);
            if (control == nullptr) {
                return Refusal(DialogInFront(front) + " shows no control " + Number(id));
            }
            if (control->style & WS_DISABLED) {
                return Refusal("control " + Number(id) + " is disabled");
            }
            return TargetOf(*control);
        });
    const HWND control = target.window;
    // SetFocus works on windows of the calling thread, which is why it is handed over rather than
    // called here.
    return Hand(target, [control] { SetFocus(control); });
}

ActionResult ScrollListBox(int id, int top) {
    const Target target = FindTarget(id, WindowKind::ListBox, "a list box");
    const HWND list = target.window;
    return Hand(target, [list, top] { UserScrollList(list, top); });
}

ActionResult SelectListEntry(int id, int index) {
    Target target = FindTarget(id, WindowKind::ListBox, "a list box");
    // Only a usable target has a window whose entries can be counted; a refusal from FindTarget is
    // kept as it is.
    if (target.error.empty()) {
        const int count =
            Windows()
                .ReadKind<ListBoxState>(target.window,
                                        [](const Window&, const ListBoxState& list) {
                                            return static_cast<int>(list.entries.size());
                                        })
                .value;
        // With three entries 0 to 2 pass; an empty list refuses every index, and -1 cannot be used
        // to clear the selection. The reason goes into the target, so Hand returns it.
        if (index < 0 || index >= count) {
            target.error = "list box " + Number(id) + " has " + Number(count) +
                           " entries; there is no entry " + Number(index);
        }
    }
    const HWND list = target.window;
    return Hand(target, [list, index] { UserSelectEntry(list, index); });
}

} // namespace host::user
