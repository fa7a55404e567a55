/*
 * Packs a press, move, release or turn of the wheel into one queued message, and later turns that
 * message into a mouse message for one window. The queued form keeps the mouse message in wParam,
 * the keys in lParam and the screen point in pt, and DeliverPointerInput unpacks exactly that. The
 * target is chosen within a single WindowManager read: the capture first, then WindowUnderPoint,
 * which settles the top-level window, the part of its frame and the child, in that order.
 */
#include "platform/host/user/mouse_input.h"

#include "platform/host/user/control_layout.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

// Each cast to WORD keeps the low 16 bits, so a negative coordinate survives: -5 is packed as
// 0xFFFB, and GET_X_LPARAM's cast to short reads -5 again.
LPARAM PointParameter(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// The client area of a window on the screen.
RECT ClientOnScreen(const WindowsInSight& windows, const Window& window) {
    const POINT origin = windows.ClientOriginOnScreen(window);
    const RECT client = WindowManager::ClientRect(window);
    return MakeRect(origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
}

// What part of a top-level window the point is on.
int FrameHit(const WindowsInSight& windows, const Window& window, POINT at) {
    const WindowFrame frame =
        FrameLayout(windows.ScreenRect(window), window.style, window.exStyle, window.Kind());
    if (Contains(frame.client, at.x, at.y)) {
        return HTCLIENT;
    }
    // Tested before the caption, which would otherwise claim the box's points as HTCAPTION.
    if (frame.closeBox && Contains(*frame.closeBox, at.x, at.y)) {
        return HTCLOSE;
    }
    return Contains(frame.caption, at.x, at.y) ? HTCAPTION : HTBORDER;
}

// The shown child of `parent` created last that holds the point; null for none.
const Window* ChildAt(const WindowsInSight& windows, const Window& parent, POINT at) {
    // A child is reached only through its parent's client area, so a part of it that sticks out
    // beyond that area is not hit.
    if (!Contains(ClientOnScreen(windows, parent), at.x, at.y)) {
        return nullptr;
    }
    const Window* found = nullptr;
    for (std::uint32_t handle : parent.children) {
        const Window* child = windows.Find(handle);
        if (child != nullptr && windows.IsShown(*child) &&
            Contains(windows.ScreenRect(*child), at.x, at.y)) {
            // The loop runs on after a match, because a later child in the list takes precedence
            // over an earlier one.
            found = child;
        }
    }
    return found;
}

struct UnderPoint {
    const Window* window = nullptr;
    int hit = HTNOWHERE;
};

UnderPoint WindowUnderPoint(const WindowsInSight& windows, POINT at) {
    const Window* top = nullptr;
    for (std::uint32_t handle : windows.AllWindows()) {
        const Window* window = windows.Find(handle);
        if (window != nullptr && window->parent == 0 && windows.IsShown(*window) &&
            Contains(windows.ScreenRect(*window), at.x, at.y)) {
            top = window;
        }
    }
    // A disabled top-level window ends the search without a target; the input does not fall
    // through to a window beneath it.
    if (top == nullptr || (top->style & WS_DISABLED)) {
        return {};
    }
    UnderPoint under{top, FrameHit(windows, *top, at)};
    if (under.hit != HTCLIENT) {
        return under;
    }
    while (const Window* child = ChildAt(windows, *under.window, at)) {
        if (child->style & WS_DISABLED) {
            break; // its parent takes the input
        }
        under.window = child;
    }
    return under;
}

} // namespace

MSG PointerInputMessage(UINT mouse, POINT at, WPARAM keys) {
    MSG input = MessageNow(nullptr, kPointerInputMessage, mouse, static_cast<LPARAM>(keys));
    input.pt = at;
    return input;
}

std::optional<InputDelivery> DeliverPointerInput(const MSG& input) {
    const auto mouse = static_cast<UINT>(input.wParam);
    const POINT at = input.pt;
    return WindowManager::Instance().Read(
        [&](const WindowsInSight& windows) -> std::optional<InputDelivery> {
            UnderPoint under;
            if (mouse != WM_MOUSEWHEEL) {
                const Window* capture = windows.Find(windows.Capture());
                // A capture window that is being destroyed is passed over, and the point decides
                // instead.
                if (capture != nullptr && !capture->destroying) {
                    under = {capture, HTCLIENT};
                }
            }
            if (under.window == nullptr) {
                under = WindowUnderPoint(windows, at);
            }
            if (under.window == nullptr) {
                return std::nullopt;
            }
            InputDelivery delivery{input, under.window->queue};
            MSG& message = delivery.message;
            message.hwnd = ToWindowHandle(under.window->handle);
            message.wParam = static_cast<WPARAM>(input.lParam);
            // Asked before the hit part, so that a wheel turned over a caption or border stays
            // WM_MOUSEWHEEL with a screen point.
            if (mouse == WM_MOUSEWHEEL) {
                message.message = WM_MOUSEWHEEL;
                message.lParam = PointParameter(at.x, at.y);
            } else if (under.hit == HTCLIENT) {
                const POINT origin = windows.ClientOriginOnScreen(*under.window);
                message.message = mouse;
                // Under capture the point may lie left of or above the client area: x 10 with the
                // origin at 15 gives -5.
                message.lParam = PointParameter(at.x - origin.x, at.y - origin.y);
            } else {
                // The non-client messages follow one another as the client ones do, so a shift
                // keeps the kind: WM_LBUTTONDOWN gives 0x0201 - 0x0200 + 0x00A0 = 0x00A1,
                // WM_NCLBUTTONDOWN.
                message.message = mouse - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
                message.wParam = static_cast<WPARAM>(under.hit);
                message.lParam = PointParameter(at.x, at.y);
            }
            return delivery;
        });
}

} // namespace host
