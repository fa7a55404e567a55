// The standard controls: static text and icon, push button, auto check box, auto radio button and
// edit field (the list box and the scroll bar have files of their own). Each kind's state lives
// with its window in the window manager (window_manager.h), which alone reads and changes it,
// and where the renderer and the host's snapshots read it. Each control's procedure handles its
// own mouse messages, as the phone's controls do.
#include "platform/host/user/controls.h"

#include <algorithm>
#include <optional>

#include "platform/host/user/control_support.h"
#include "platform/host/user/mouse_input.h"
#include "platform/host/user/pointer_gestures.h"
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

bool IsAutoRadio(const Window& window) {
    // The kind is tested first because the low style bits mean something else in windows that are
    // not buttons.
    return window.Kind() == WindowKind::Button && ButtonType(window.style) == BS_AUTORADIOBUTTON;
}

// A push button, check box or radio button clicked, by the pointer or BM_CLICK.
void ClickButton(HWND button) {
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
        SendMessageW(button, BM_SETCHECK, click->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED,
                     0);
        break;
    case BS_AUTORADIOBUTTON:
        SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
        for (HWND other : click->othersChecked) {
            SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        break;
    default:
        break;
    }
    SendNotification(click->target, BN_CLICKED, button);
}

// The button drawn pushed or not.
void ShowPushed(HWND button, bool pushed) {
    Windows().EditKind<ButtonState>(
        button, [&](const KindInHand<ButtonState>& inHand) { inHand.state.pushed = pushed; });
}

// The pointer on a button: a press takes the focus and the capture and pushes the button; while
// it holds the button, the button shows pushed when the pointer is on it; released on it, the
// button is clicked.
LRESULT ButtonPointer(HWND button, UINT message, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        SetFocus(button);
        SetCapture(button);
        ShowPushed(button, true);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == button) {
            if (const auto seen = ReadUnderPointer<ButtonState>(button, lParam)) {
                ShowPushed(button, Contains(seen->rect, seen->at.x, seen->at.y));
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        if (GetCapture() != button) {
            return 0;
        }
        const auto seen = ReadUnderPointer<ButtonState>(button, lParam);
        ReleaseCapture(); // no longer pushed, before the click acts
        if (seen && Contains(seen->rect, seen->at.x, seen->at.y)) {
            user::TellPointerGesture(user::PointerGesture::Kind::ButtonClicked,
                                     user::GestureControlId(button));
            ClickButton(button);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        ShowPushed(button, false);
        return 0;
    default:
        return 0;
    }
}

} // namespace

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
                button.state.check = static_cast<int>(wParam);
                if (button.window.style & WS_VISIBLE) {
                    button.Invalidate(false);
                }
            }
        });
        return 0;
    case BM_CLICK:
        ClickButton(window);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        return ButtonPointer(window, message, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        user::TellPointerGesture(user::PointerGesture::Kind::EditFocused,
                                 user::GestureControlId(window));
        SetFocus(window); // a press in the field gives it the focus, and so the typing
        return 0;
    }
    if (message != WM_CHAR) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // A typed character goes on the end of the text, where the caret is; Backspace takes the
    // last one back. Other control characters (Enter, Escape, Tab) are the dialog's.
    const auto typed = static_cast<wchar_t>(wParam);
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
                            if (typed == L'\b') {
                                if (edit.text.empty()) {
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
    SetWindowTextW(window, change->text.c_str());
    SendNotification(change->target, EN_CHANGE, window);
    return 0;
}

// ---- the user's actions ----------------------------------------------------------------------

bool UserArrowInRadioGroup(HWND radio, bool forwards) {
    const auto next = Windows().Read([&](const WindowsInSight& windows) -> std::optional<HWND> {
        const Window* found = windows.Find(radio);
        if (found == nullptr || !IsAutoRadio(*found)) {
            return std::nullopt;
        }
        std::vector<std::uint32_t> stops;
        for (std::uint32_t handle : GroupOf(windows, *found)) {
            const Window* member = windows.Find(handle);
            if (member != nullptr && IsAutoRadio(*member) &&
                (member == found ||
                 ((member->style & WS_VISIBLE) && !(member->style & WS_DISABLED)))) {
                stops.push_back(handle);
            }
        }
        const auto at = static_cast<std::size_t>(
            std::find(stops.begin(), stops.end(), found->handle) - stops.begin());
        const std::size_t count = stops.size();
        return ToWindowHandle(stops[forwards ? (at + 1) % count : (at + count - 1) % count]);
    });
    if (!next) {
        return false;
    }
    if (*next != radio) {
        SendMessageW(*next, BM_CLICK, 0, 0);
    }
    return true;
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

} // namespace host
