// The pointer's input given to a window, as the phone's input system gives it: a press, a move, a
// release or a turn of the wheel waits in a thread's queue (kPointerInputMessage) and becomes a
// mouse message when the thread takes it, for the window that has the capture or else the window
// under the point, so that it finds the windows as the input before it left them.
//
// The window under the point: the top-level window created last that is shown and holds it (a
// disabled one takes nothing), then within its client area its shown child created last that
// holds it, and so on down; a disabled child leaves the input to its parent. A top-level window
// takes a point of its frame as a non-client message (WM_NCLBUTTONDOWN...) with what the point
// is on: HTCLOSE (the caption's close box), HTCAPTION (the rest of the caption, the OK box among
// it) or HTBORDER; a child, a control, takes all of its rectangle as its client area, its border
// too. The capture window takes every press, move and release as a client message, wherever the
// point is. The wheel goes to the window under the point, with or without a capture.
#pragma once

#include <memory>
#include <optional>

#include "platform/host/user/message_queue.h"
#include "platform/host/user/mouse_messages.h"
#include "platform/host/user/window_manager.h"
#include "platform/user.h"

// A mouse message's point, as <windowsx.h>'s macros of the same names read it: the program never
// reads one, only the window system's controls do.
inline constexpr int GET_X_LPARAM(LPARAM lParam) {
    return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
}
inline constexpr int GET_Y_LPARAM(LPARAM lParam) {
    return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
}

namespace host {

// The pointer's input as a queue holds it: `mouse` (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP
// or WM_MOUSEWHEEL) at `at` on the screen, with `keys` the first parameter it will carry.
MSG PointerInputMessage(UINT mouse, POINT at, WPARAM keys);

// The mouse message the pointer's input taken from a queue becomes, and the queue of the window
// it is for; empty when no window takes it.
std::optional<InputDelivery> DeliverPointerInput(const MSG& input);

// What a window's procedure reads for a mouse message: the window's rectangle on the screen, the
// message's point on the screen, the window's style and a copy of its kind's state. The point
// comes from a client message's second parameter (`clientPoint`) or, for a non-client message,
// is on the screen already (`screenPoint`). Empty for a dead window or one of another kind.
template <class KindState>
struct UnderPointer {
    RECT rect{};
    POINT at{};
    DWORD style = 0;
    DWORD exStyle = 0;
    KindState state;
};
template <class KindState>
std::optional<UnderPointer<KindState>> ReadUnderPointer(HWND window, LPARAM clientPoint);
template <class KindState>
std::optional<UnderPointer<KindState>> ReadUnderPointerOnScreen(HWND window, LPARAM screenPoint);

// ---- implementation ------------------------------------------------------------------------

namespace mouse_input_detail {

template <class KindState>
std::optional<UnderPointer<KindState>> ReadAt(HWND window, LPARAM point, bool client) {
    return WindowManager::Instance().Read(
        [&](const WindowsInSight& windows) -> std::optional<UnderPointer<KindState>> {
            const Window* found = windows.Find(window);
            const KindState* state = found != nullptr ? found->StateOf<KindState>() : nullptr;
            if (state == nullptr) {
                return std::nullopt;
            }
            const POINT origin = client ? windows.ClientOriginOnScreen(*found) : POINT{0, 0};
            const POINT at{origin.x + GET_X_LPARAM(point), origin.y + GET_Y_LPARAM(point)};
            return UnderPointer<KindState>{windows.ScreenRect(*found), at, found->style,
                                           found->exStyle, *state};
        });
}

} // namespace mouse_input_detail

template <class KindState>
std::optional<UnderPointer<KindState>> ReadUnderPointer(HWND window, LPARAM clientPoint) {
    return mouse_input_detail::ReadAt<KindState>(window, clientPoint, true);
}

template <class KindState>
std::optional<UnderPointer<KindState>> ReadUnderPointerOnScreen(HWND window, LPARAM screenPoint) {
    return mouse_input_detail::ReadAt<KindState>(window, screenPoint, false);
}

} // namespace host
