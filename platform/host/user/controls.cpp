// The standard controls: static text and icon, push button, auto check box, auto radio button,
// list box, edit field and scroll bar. Each kind's state lives with its window in the window
// manager (window_manager.h), which alone reads and changes it, and where the renderer and the
// host's snapshots read it.
#include "platform/host/user/controls.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <type_traits>

#include "platform/host/user/system_classes.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

WindowManager& Windows() {
    return WindowManager::Instance();
}

// The type is a number held in the low bits, not a set of flags, so it must be masked out and
// compared whole. BS_CHECKBOX is 2 and BS_AUTOCHECKBOX 3, for instance, which a bit test would mix
// up.
DWORD ButtonType(DWORD style) {
    return style & BS_TYPEMASK;
}

bool IsRadio(DWORD style) {
    return ButtonType(style) == BS_RADIOBUTTON || ButtonType(style) == BS_AUTORADIOBUTTON;
}

// Decides which buttons BM_GETCHECK and BM_SETCHECK apply to; the other types report 0 and keep
// their state untouched.
bool HasCheckState(DWORD style) {
    const DWORD type = ButtonType(style);
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || IsRadio(style);
}

// The order of a sorted list box. Words that differ only in case are equivalent, and a word comes
// before a longer one that starts with it.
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

// Copied out while the window is in hand, because the notification is sent after the read has
// ended, when the control may already be gone.
Notify NotifyTargetOf(const Window& control) {
    return {ToWindowHandle(control.parent), control.id};
}

// The id travels in the low word and the code in the high word, so the id is cut to 16 bits: an id
// of -1 reaches the parent as 0xFFFF. A control without a parent notifies nobody.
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
std::vector<std::uint32_t> GroupOf(const WindowsInSight& windows, const Window& control) {
    const Window* parent = windows.Find(control.parent);
    // With no parent there are no siblings to search, and the control forms a group alone. Either
    // way the result contains the control itself, which UserArrowInRadioGroup relies on.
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
        const Window* sibling = windows.Find(siblings[i]);
        // A sibling that cannot be found does not start a group, so the walk passes over it.
        return sibling != nullptr && (sibling->style & WS_GROUP);
    };
    // Both walks stop at a WS_GROUP control, but the one backwards includes it and the one
    // forwards does not. For siblings A B C D E with WS_GROUP on A and D, starting from C gives
    // first = 0 and last = 3, so A B C; starting from D gives first = 3 and last = 5, so D E.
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

// What `f` reads of a live control that takes input; empty for a dead or a disabled one, which
// does not react to the user.
template <class F>
auto ReadEnabled(HWND control, F f) {
    using Seen = std::invoke_result_t<F&, const Window&>;
    return Windows()
        .ReadWindow(control,
                    [&](const Window& found) -> std::optional<Seen> {
                        if (found.style & WS_DISABLED) {
                            return std::nullopt;
                        }
                        return f(found);
                    })
        .value;
}

bool IsAutoRadio(const Window& window) {
    // The kind is tested first because the low style bits mean something else in windows that are
    // not buttons.
    return window.Kind() == WindowKind::Button && ButtonType(window.style) == BS_AUTORADIOBUTTON;
}

// A list box's answer to one of its messages, its state in hand.
LRESULT ListBoxAnswer(const KindInHand<ListBoxState>& box, UINT message, WPARAM wParam,
                      LPARAM lParam) {
    ListBoxState& list = box.state;
    auto& entries = list.entries;
    const auto count = static_cast<int>(entries.size());
    // Narrowing to int turns a WPARAM made from -1 back into -1, which the range tests below
    // depend on.
    const int index = static_cast<int>(wParam);
    switch (message) {
    case LB_ADDSTRING: {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        std::wstring entry = text == nullptr ? std::wstring() : std::wstring(text);
        auto at = entries.end();
        if (box.window.style & LBS_SORT) {
            // The upper bound puts a new entry after its equals, so they stay in the order they
            // were added. The search needs the entries to be sorted already, which they are when
            // each came in through this branch.
            at = std::upper_bound(entries.begin(), entries.end(), entry, LessIgnoringCase);
        }
        // Worked out before the insertion, which invalidates `at`.
        const auto position = static_cast<int>(at - entries.begin());
        entries.insert(at, std::move(entry));
        // Keeps the same entry selected when it moves down. Adding "fig" to "apple", "Pear" gives
        // position 1, so a selection of 1 becomes 2 and is still "Pear". No selection is -1, which
        // is below any position and stays.
        if (list.selection >= position) {
            ++list.selection;
        }
        box.Invalidate(true);
        return position;
    }
    case LB_RESETCONTENT:
        entries.clear();
        // Selection and scroll position refer to entries that no longer exist, so they are reset
        // together with them.
        list.selection = -1;
        list.scroll.position = 0;
        box.Invalidate(true);
        return 0;
    case LB_SETCURSEL: {
        // -1, or an index past the entries, leaves no entry selected.
        list.selection = index >= 0 && index < count ? index : -1;
        if (list.selection != -1) {
            // The selection comes into view, scrolling as little as it takes.
            const int rows = ListBoxVisibleRows(ListClientHeight(box.window));
            int& top = list.scroll.position;
            if (list.selection < top) {
                top = list.selection;
            } else if (list.selection >= top + rows) {
                // Puts the selection on the last visible row. With 10 entries, 4 rows and top 0,
                // selecting entry 6 gives 6 - 4 + 1 = 3, so rows 3 to 6 show.
                top = list.selection - rows + 1;
            }
            top = ClampListBoxTop(top, count, ListClientHeight(box.window));
        }
        box.Invalidate(true);
        // Clearing the selection with -1 also answers LB_ERR, so that value does not by itself
        // mean the request was refused.
        return list.selection == -1 ? LB_ERR : index;
    }
    case LB_GETCURSEL:
        return list.selection;
    case LB_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        // The message carries no buffer size. The caller must provide room for the entry and its
        // terminating null, one character more than LB_GETTEXTLEN answers.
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
        // Not reached through ListBoxProcedure, which passes on just the messages handled above.
        return 0;
    }
}

} // namespace

int ListBoxVisibleRows(int clientHeight) {
    // Counts whole rows only, but at least one, so that a list lower than a single item still
    // scrolls to its selection.
    return std::max(1, clientHeight / kListBoxItemHeight);
}

int ClampListBoxTop(int top, int count, int clientHeight) {
    // The last page stays full: 10 entries with 4 rows allow a top of 0 to 6, and 3 entries allow
    // only 0. The inner max keeps the upper bound from going below zero, which std::clamp does not
    // permit.
    return std::clamp(top, 0, std::max(0, count - ListBoxVisibleRows(clientHeight)));
}

// ---- window procedures -----------------------------------------------------------------------

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case BM_GETCHECK:
        return Windows()
            .ReadKind<ButtonState>(window,
                                   [](const Window& button, const ButtonState& state) {
                                       return HasCheckState(button.style) ? state.check : 0;
                                   })
            .value;
    case BM_SETCHECK:
        Windows().EditKind<ButtonState>(window, [&](const KindInHand<ButtonState>& button) {
            // A push button has no check state and ignores the message.
            if (HasCheckState(button.window.style) &&
                button.state.check != static_cast<int>(wParam)) {
                // Reached only when the value differs, so setting the same check again causes no
                // repaint. A hidden button takes the new state without being invalidated.
                button.state.check = static_cast<int>(wParam);
                if (button.window.style & WS_VISIBLE) {
                    button.Invalidate(false);
                }
            }
        });
        return 0;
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
    // The new text is worked out during the read and applied after it, since setting the text and
    // notifying the parent go through window calls of their own.
    struct Change {
        std::wstring text;
        Notify target;
    };
    const auto change =
        Windows()
            .ReadWindow(window,
                        [&](const Window& edit) -> std::optional<Change> {
                            if (edit.style & WS_DISABLED) {
                                return std::nullopt;
                            }
                            const bool number = (edit.style & ES_NUMBER) != 0;
                            // Must come before the test for control characters, which would
                            // otherwise reject Backspace. It also works in a number field.
                            if (typed == L'\b') {
                                if (edit.text.empty()) {
                                    // Nothing to delete means no change, so the parent gets no
                                    // EN_CHANGE.
                                    return std::nullopt;
                                }
                                return Change{edit.text.substr(0, edit.text.size() - 1),
                                              NotifyTargetOf(edit)};
                            }
                            if (typed < L' ' || (number && (typed < L'0' || typed > L'9'))) {
                                return std::nullopt; // a number field takes digits only
                            }
                            return Change{edit.text + typed, NotifyTargetOf(edit)};
                        })
            .value;
    if (!change) {
        return 0;
    }
    // The text is set before the notification, so a parent that reads the field in its EN_CHANGE
    // handler sees the new text.
    SetWindowTextW(window, change->text.c_str());
    SendNotification(change->target, EN_CHANGE, window);
    return 0;
}

LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Sorts out the messages that need the list's state; the rest go to the default procedure
    // without the state being taken for editing.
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
    const auto answer =
        Windows().EditKind<ListBoxState>(window, [&](const KindInHand<ListBoxState>& box) {
            return ListBoxAnswer(box, message, wParam, lParam);
        });
    // LB_ERR here means the window is no live list box, whichever message was sent.
    return answer.error ? LB_ERR : answer.value;
}

LRESULT ScrollBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- the user's actions ----------------------------------------------------------------------

void UserClickButton(HWND button) {
    // What the click needs, copied in one read. The messages sent later can run the program's
    // code, which may change or destroy windows, so handles and values are kept rather than
    // pointers.
    struct Click {
        Notify target;
        DWORD style = 0;
        int check = 0;
        std::vector<HWND> othersChecked;
    };
    const auto click = Windows().Read([&](const WindowsInSight& windows) -> std::optional<Click> {
        const Window* found = windows.Find(button);
        if (found == nullptr || (found->style & WS_DISABLED)) {
            return std::nullopt; // a disabled button does not react
        }
        Click seen{NotifyTargetOf(*found), found->style, 0, {}};
        const ButtonState* state = found->StateOf<ButtonState>();
        seen.check = state != nullptr ? state->check : 0;
        // Only an automatic radio button clears its group. Among the siblings, plain radio buttons
        // count too, and only those now checked are collected, so the others get no message.
        if (ButtonType(seen.style) == BS_AUTORADIOBUTTON) {
            for (std::uint32_t handle : GroupOf(windows, *found)) {
                const Window* sibling = windows.Find(handle);
                if (sibling != nullptr && sibling != found &&
                    sibling->Kind() == WindowKind::Button && IsRadio(sibling->style) &&
                    sibling->StateOf<ButtonState>() != nullptr &&
                    sibling->StateOf<ButtonState>()->check != 0) {
                    seen.othersChecked.push_back(ToWindowHandle(sibling->handle));
                }
            }
        }
        return seen;
    });
    if (!click) {
        return;
    }
    // The button takes the focus, as a press on it gives it, so that Space afterwards clicks
    // this button and the arrows move on from it.
    SetFocus(button);
    switch (ButtonType(click->style)) {
    case BS_AUTOCHECKBOX:
        // Toggles the state read before the focus moved. Any state other than BST_CHECKED becomes
        // checked.
        SendMessageW(button, BM_SETCHECK, click->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED,
                     0);
        break;
    case BS_AUTORADIOBUTTON:
        // Checked before the others are cleared, so the group is not without a checked button
        // between the messages.
        SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
        for (HWND other : click->othersChecked) {
            SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        break;
    default:
        // Push buttons and the non-automatic types change nothing themselves; the program learns
        // of the click from BN_CLICKED and does the rest.
        break;
    }
    // Sent last, so the parent's handler finds the check marks already updated.
    SendNotification(click->target, BN_CLICKED, button);
}

// Moves to the next or previous radio button of the group and clicks it, so the arrow both selects
// and notifies. True means the control is an automatic radio button, even when there was nowhere
// to move; false means the arrow has no meaning here.
bool UserArrowInRadioGroup(HWND radio, bool forwards) {
    const auto next = Windows().Read([&](const WindowsInSight& windows) -> std::optional<HWND> {
        const Window* found = windows.Find(radio);
        if (found == nullptr || !IsAutoRadio(*found)) {
            return std::nullopt;
        }
        std::vector<std::uint32_t> stops;
        for (std::uint32_t handle : GroupOf(windows, *found)) {
            const Window* member = windows.Find(handle);
            // Hidden and disabled members are skipped, but the starting button is kept whatever
            // its state, so that it has a place to count from and `stops` is not empty.
            if (member != nullptr && IsAutoRadio(*member) &&
                (member == found ||
                 ((member->style & WS_VISIBLE) && !(member->style & WS_DISABLED)))) {
                stops.push_back(handle);
            }
        }
        const auto at = static_cast<std::size_t>(
            std::find(stops.begin(), stops.end(), found->handle) - stops.begin());
        const std::size_t count = stops.size();
        // Wraps at both ends: with three stops, forwards from 2 gives 3 % 3 = 0 and backwards from
        // 0 gives (0 + 3 - 1) % 3 = 2. Adding `count` first keeps the unsigned subtraction from
        // going below zero.
        return ToWindowHandle(stops[forwards ? (at + 1) % count : (at + count - 1) % count]);
    });
    if (!next) {
        return false;
    }
    // A lone stop leads back to itself, and is not clicked again.
    if (*next != radio) {
        UserClickButton(*next);
    }
    return true;
}

// Replays a scroll gesture as messages to the parent, in the order given. The bar's own position
// is not changed here; that is left to the program, through SetScrollPos.
void UserScroll(HWND bar, const std::vector<std::pair<WORD, WORD>>& codesAndPositions) {
    struct Scrolled {
        HWND parent = nullptr;
        UINT message = WM_HSCROLL;
    };
    // Parent and direction are read once, so the whole gesture goes to the same window as the same
    // message.
    const auto scrolled = ReadEnabled(bar, [](const Window& found) {
        return Scrolled{ToWindowHandle(found.parent),
                        (found.style & SBS_VERT) ? UINT{WM_VSCROLL} : UINT{WM_HSCROLL}};
    });
    if (!scrolled) {
        return;
    }
    for (const auto& [code, position] : codesAndPositions) {
        if (!Windows().IsWindow(bar)) {
            return; // the program closed the dialog in the middle of the gesture
        }
        SendMessageW(scrolled->parent, scrolled->message, MAKEWPARAM(code, position),
                     reinterpret_cast<LPARAM>(bar));
    }
}

// Replaces the whole text at once, unlike WM_CHAR in EditProcedure, which adds to the end. The
// change is notified once, not for each character.
void UserTypeText(HWND edit, const std::wstring& text) {
    struct Field {
        Notify target;
        bool number = false;
    };
    const auto field = ReadEnabled(edit, [](const Window& found) {
        return Field{NotifyTargetOf(found), (found.style & ES_NUMBER) != 0};
    });
    if (!field) {
        return;
    }
    std::wstring typed = text;
    if (field->number) {
        // Drops what a number field would refuse key by key: "a1b2" becomes "12". Text without
        // digits leaves the field empty, and EN_CHANGE is still sent.
        std::erase_if(typed, [](wchar_t c) { return c < L'0' || c > L'9'; });
    }
    SetWindowTextW(edit, typed.c_str());
    SendNotification(field->target, EN_CHANGE, edit);
}

void UserSelectEntry(HWND list, int index) {
    struct Selection {
        Notify target;
        bool notify = false;
    };
    const auto selection =
        Windows()
            .ReadKind<ListBoxState>(
                list,
                [&](const Window& found, const ListBoxState& state) -> std::optional<Selection> {
                    // An index outside the entries is ignored here, because LB_SETCURSEL would
                    // take it as a wish to clear the selection.
                    if ((found.style & WS_DISABLED) || index < 0 ||
                        index >= static_cast<int>(state.entries.size())) {
                        return std::nullopt;
                    }
                    return Selection{NotifyTargetOf(found), (found.style & LBS_NOTIFY) != 0};
                })
            .value;
    if (!selection) {
        return;
    }
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The parent hears of selections only from a list with LBS_NOTIFY, and after the selection is
    // set. Choosing the entry that is already selected notifies as well.
    if (selection->notify) {
        SendNotification(selection->target, LBN_SELCHANGE, list);
    }
}

// Scrolls the view without touching the selection or telling the parent. A top beyond either end
// is brought back into range, and the list is repainted only when that leaves it somewhere new.
void UserScrollList(HWND list, int top) {
    Windows().EditKind<ListBoxState>(list, [&](const KindInHand<ListBoxState>& box) {
        if (box.window.style & WS_DISABLED) {
            return;
        }
        ListBoxState& state = box.state;
        const int clamped = ClampListBoxTop(top, static_cast<int>(state.entries.size()),
                                            ListClientHeight(box.window));
        if (clamped != state.scroll.position) {
            state.scroll.position = clamped;
            box.Invalidate(true);
        }
    });
}

// ---- scroll bars -----------------------------------------------------------------------------

namespace {

// `f` on the scroll-bar control named by `window` for bar SB_CTL; window scroll bars are not
// offered, so another bar, or a window that is no scroll bar, is a bad argument.
template <class F>
auto EditScrollBar(HWND window, int bar, F f) {
    using Value = std::invoke_result_t<F&, const KindInHand<ScrollBarState>&>;
    // The error given here is used for a window of the wrong kind, so that and a wrong `bar` look
    // the same to the caller. `f` runs only when both are right.
    return Windows().EditKind<ScrollBarState>(
        window, WindowError::BadArgument,
        [&](const KindInHand<ScrollBarState>& control) -> WindowResult<Value> {
            if (bar != SB_CTL) {
                // The value on failure is 0 or FALSE, so for a position only the error tells a
                // failed call from a bar that stands at 0.
                return Failure<Value>(WindowError::BadArgument, Value{});
            }
            return f(control);
        });
}

// Accepts a range given backwards: with minimum 100 and maximum 0, a position of 120 becomes 100.
// Ordering the ends first is required by std::clamp.
int Clamp(const ScrollState& scroll, int position) {
    const int low = std::min(scroll.minimum, scroll.maximum);
    const int high = std::max(scroll.minimum, scroll.maximum);
    return std::clamp(position, low, high);
}

} // namespace

WindowResult<int> SetScrollBarPosition(HWND window, int bar, int position, BOOL redraw) {
    return EditScrollBar(window, bar, [&](const KindInHand<ScrollBarState>& control) {
        ScrollState& scroll = control.state.scroll;
        // Taken before the new position overwrites it, as the call answers with the old one.
        const int previous = scroll.position;
        scroll.position = Clamp(scroll, position);
        if (redraw && (control.window.style & WS_VISIBLE)) {
            control.Invalidate(false);
        }
        return previous;
    });
}

WindowResult<int> ScrollBarPosition(HWND window, int bar) {
    return EditScrollBar(window, bar, [](const KindInHand<ScrollBarState>& control) {
        return control.state.scroll.position;
    });
}

WindowResult<BOOL> SetScrollBarRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
    return EditScrollBar(window, bar, [&](const KindInHand<ScrollBarState>& control) {
        ScrollState& scroll = control.state.scroll;
        scroll.minimum = minimum;
        scroll.maximum = maximum;
        // Must follow the new limits: a position of 80 becomes 50 when the range is set to 0 to
        // 50. The bar thus keeps its position within its range.
        scroll.position = Clamp(scroll, scroll.position);
        if (redraw && (control.window.style & WS_VISIBLE)) {
            control.Invalidate(false);
        }
        return BOOL{TRUE};
    });
}

WindowResult<BOOL> ScrollBarRange(HWND window, int bar, int& minimum, int& maximum) {
    // The outputs are written only once the bar has been accepted, so a failed call leaves the
    // caller's variables as they were.
    return EditScrollBar(window, bar, [&](const KindInHand<ScrollBarState>& control) {
        minimum = control.state.scroll.minimum;
        maximum = control.state.scroll.maximum;
        return BOOL{TRUE};
    });
}

} // namespace host

// ---- the scroll-bar calls of user.h ----------------------------------------------------------

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
    return host::Answer(host::SetScrollBarPosition(window, bar, position, redraw));
}

int GetScrollPos(HWND window, int bar) {
    return host::Answer(host::ScrollBarPosition(window, bar));
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
    return host::Answer(host::SetScrollBarRange(window, bar, minimum, maximum, redraw));
}

BOOL GetScrollRange(HWND window, int bar, LPINT minimum, LPINT maximum) {
    // Tested before the call because the pointers are turned into references there. Both are
    // required, even if the caller wants just one limit.
    if (minimum == nullptr || maximum == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return FALSE;
    }
    return host::Answer(host::ScrollBarRange(window, bar, *minimum, *maximum));
}
