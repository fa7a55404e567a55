// The scroll-bar control: its range and position (the scroll-bar calls of user.h), and the
// pointer on it, as the phone's scroll bar takes it: an arrow sends its line code when pressed
// and the trough beside the thumb its page code, again while held (the trough until the thumb has
// come to the pointer), then end-scroll when let go; the thumb, dragged, sends thumb-track for
// each new position it shows at, thumb-position where it is let go, then end-scroll. Each message
// goes to the parent, WM_HSCROLL (WM_VSCROLL for a vertical bar), with the position in the high
// word; the bar does not move its thumb, the program does that with SetScrollPos.
#include <algorithm>
#include <optional>
#include <type_traits>

#include "platform/host/user/control_layout.h"
#include "platform/host/user/control_support.h"
#include "platform/host/user/controls.h"
#include "platform/host/user/mouse_input.h"
#include "platform/host/user/pointer_gestures.h"
#include "platform/host/user/system_classes.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

WindowManager& Windows() {
    return WindowManager::Instance();
}

WORD Position(int value) {
    return static_cast<WORD>(value & 0xFFFF);
}

// The code a held arrow or trough sends.
WORD CodeOf(ScrollBarPart part) {
    switch (part) {
    case ScrollBarPart::LowArrow:
        return SB_LINELEFT;
    case ScrollBarPart::HighArrow:
        return SB_LINERIGHT;
    case ScrollBarPart::LowTrough:
        return SB_PAGELEFT;
    default:
        return SB_PAGERIGHT;
    }
}

bool IsArrowOrTrough(ScrollBarPart part) {
    return part != ScrollBarPart::None && part != ScrollBarPart::Thumb;
}

ScrollBarParts PartsOf(const UnderPointer<ScrollBarState>& bar) {
    return ScrollBarLayout(bar.rect, (bar.style & SBS_VERT) != 0, bar.state.scroll);
}

// `code` with the bar's position as it is now.
void SendCode(HWND bar, WORD code) {
    const auto position = Windows().ReadKind<ScrollBarState>(
        bar, [](const Window&, const ScrollBarState& state) { return state.scroll.position; });
    if (!position.error) {
        UserScroll(bar, {{code, Position(position.value)}});
    }
}

// What the pointer on the bar sent, for a recording of the session.
void Tell(user::PointerGesture::Kind kind, HWND bar, WORD code = 0, int position = 0) {
    user::PointerGesture gesture;
    gesture.kind = kind;
    gesture.control = user::GestureControlId(bar);
    gesture.code = code;
    gesture.position = position;
    user::TellPointerGesture(gesture);
}

// A held arrow's or trough's code, sent and told.
void SendHeldCode(HWND bar, WORD code) {
    Tell(user::PointerGesture::Kind::ScrollCode, bar, code);
    SendCode(bar, code);
}

template <class F>
void EditHold(HWND bar, F f) {
    Windows().EditKind<ScrollBarState>(
        bar, [&](const KindInHand<ScrollBarState>& inHand) { f(inHand.state); });
}

void Press(HWND bar, LPARAM lParam) {
    const auto seen = ReadUnderPointer<ScrollBarState>(bar, lParam);
    if (!seen) {
        return;
    }
    const auto parts = PartsOf(*seen);
    const POINT at = seen->at;
    const int along = AlongScrollBar(parts, at.x, at.y);
    ScrollBarHold hold;
    if (Contains(parts.thumb, at.x, at.y)) {
        hold.part = ScrollBarPart::Thumb;
        hold.grab = along - ThumbStart(parts);
        EditHold(bar, [&](ScrollBarState& state) {
            state.hold = hold;
            state.trackPosition = state.scroll.position;
        });
        SetCapture(bar);
        return;
    }
    if (Contains(parts.lowArrow, at.x, at.y)) {
        hold.part = ScrollBarPart::LowArrow;
    } else if (Contains(parts.highArrow, at.x, at.y)) {
        hold.part = ScrollBarPart::HighArrow;
    } else {
        hold.part =
            along < ThumbStart(parts) ? ScrollBarPart::LowTrough : ScrollBarPart::HighTrough;
        hold.pointerAlong = along;
    }
    EditHold(bar, [&](ScrollBarState& state) { state.hold = hold; });
    SetCapture(bar);
    SendHeldCode(bar, CodeOf(hold.part));
    SetTimer(bar, kRepeatTimer, kRepeatDelayMs, nullptr);
}

// The trough follows the pointer along the bar; the thumb shows where it is dragged to.
void Drag(HWND bar, LPARAM lParam) {
    const auto seen = ReadUnderPointer<ScrollBarState>(bar, lParam);
    if (!seen) {
        return;
    }
    const auto parts = PartsOf(*seen);
    const int along = AlongScrollBar(parts, seen->at.x, seen->at.y);
    const ScrollBarHold& hold = seen->state.hold;
    if (hold.part == ScrollBarPart::LowTrough || hold.part == ScrollBarPart::HighTrough) {
        EditHold(bar, [&](ScrollBarState& state) { state.hold.pointerAlong = along; });
    } else if (hold.part == ScrollBarPart::Thumb) {
        const int position = ScrollPositionAt(parts, seen->state.scroll, along - hold.grab);
        if (position != seen->state.trackPosition) {
            EditHold(bar, [&](ScrollBarState& state) { state.trackPosition = position; });
            Tell(user::PointerGesture::Kind::ThumbTracked, bar, SB_THUMBTRACK, position);
            UserScroll(bar, {{SB_THUMBTRACK, Position(position)}});
        }
    }
}

void Release(HWND bar) {
    const auto held =
        Windows().ReadKind<ScrollBarState>(bar, [](const Window&, const ScrollBarState& state) {
            return std::pair{state.hold.part, state.trackPosition};
        });
    ReleaseCapture(); // which lets go of what was held, before the bar tells its parent
    if (held.error) {
        return;
    }
    const auto [part, track] = held.value;
    if (part == ScrollBarPart::Thumb && track) {
        Tell(user::PointerGesture::Kind::ThumbLetGo, bar, SB_THUMBPOSITION, *track);
        UserScroll(bar, {{SB_THUMBPOSITION, Position(*track)}, {SB_ENDSCROLL, Position(*track)}});
    } else if (IsArrowOrTrough(part)) {
        Tell(user::PointerGesture::Kind::ScrollLetGo, bar, SB_ENDSCROLL);
        SendCode(bar, SB_ENDSCROLL);
    }
}

void Repeat(HWND bar) {
    const auto seen = ReadUnderPointer<ScrollBarState>(bar, 0);
    if (!seen || !IsArrowOrTrough(seen->state.hold.part)) {
        KillTimer(bar, kRepeatTimer);
        return;
    }
    SetTimer(bar, kRepeatTimer, kRepeatPeriodMs, nullptr);
    const ScrollBarHold& hold = seen->state.hold;
    // The trough repeats until the thumb has come to the pointer.
    const auto parts = PartsOf(*seen);
    if ((hold.part == ScrollBarPart::LowTrough && hold.pointerAlong >= ThumbStart(parts)) ||
        (hold.part == ScrollBarPart::HighTrough && hold.pointerAlong < ThumbEnd(parts))) {
        return;
    }
    SendHeldCode(bar, CodeOf(hold.part));
}

} // namespace

LRESULT ScrollBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        Press(window, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == window) {
            Drag(window, lParam);
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == window) {
            Release(window);
        }
        return 0;
    case WM_CAPTURECHANGED:
        KillTimer(window, kRepeatTimer);
        EditHold(window, [](ScrollBarState& state) {
            state.hold = ScrollBarHold{};
            state.trackPosition.reset();
        });
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            Repeat(window);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// ---- the user's actions ----------------------------------------------------------------------

void UserScroll(HWND bar, const std::vector<std::pair<WORD, WORD>>& codesAndPositions) {
    struct Scrolled {
        HWND parent = nullptr;
        UINT message = WM_HSCROLL;
    };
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

// ---- the scroll-bar calls ---------------------------------------------------------------------

namespace {

// `f` on the scroll-bar control named by `window` for bar SB_CTL; window scroll bars are not
// offered, so another bar, or a window that is no scroll bar, is a bad argument.
template <class F>
auto EditScrollBar(HWND window, int bar, F f) {
    using Value = std::invoke_result_t<F&, const KindInHand<ScrollBarState>&>;
    return Windows().EditKind<ScrollBarState>(
        window, WindowError::BadArgument,
        [&](const KindInHand<ScrollBarState>& control) -> WindowResult<Value> {
            if (bar != SB_CTL) {
                return Failure<Value>(WindowError::BadArgument, Value{});
            }
            return f(control);
        });
}

int Clamp(const ScrollState& scroll, int position) {
    const int low = std::min(scroll.minimum, scroll.maximum);
    const int high = std::max(scroll.minimum, scroll.maximum);
    return std::clamp(position, low, high);
}

} // namespace

WindowResult<int> SetScrollBarPosition(HWND window, int bar, int position, BOOL redraw) {
    return EditScrollBar(window, bar, [&](const KindInHand<ScrollBarState>& control) {
        ScrollState& scroll = control.state.scroll;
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
        scroll.position = Clamp(scroll, scroll.position);
        if (redraw && (control.window.style & WS_VISIBLE)) {
            control.Invalidate(false);
        }
        return BOOL{TRUE};
    });
}

WindowResult<BOOL> ScrollBarRange(HWND window, int bar, int& minimum, int& maximum) {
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
    if (minimum == nullptr || maximum == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return FALSE;
    }
    return host::Answer(host::ScrollBarRange(window, bar, *minimum, *maximum));
}
