// What the standard controls' procedures share (controls.cpp, list_box.cpp, scroll_bar.cpp): the
// notification of their parent and the timer on which a held arrow or trough repeats.
#pragma once

#include <optional>
#include <type_traits>

#include "platform/host/user/window_manager.h"
#include "platform/user.h"

namespace host {

// The parent and id of a control, for its notifications.
struct Notify {
    HWND parent = nullptr;
    int id = 0;
};
Notify NotifyTargetOf(const Window& control);
// WM_COMMAND with `code` from the control to its parent, if it has one.
void SendNotification(const Notify& target, WORD code, HWND control);

// What `f` reads of a live control that takes input; empty for a dead or a disabled one, which
// does not react to the user.
template <class F>
auto ReadEnabled(HWND control, F f) {
    using Seen = std::invoke_result_t<F&, const Window&>;
    return WindowManager::Instance()
        .ReadWindow(control,
                    [&](const Window& found) -> std::optional<Seen> {
                        if (found.style & WS_DISABLED) {
                            return std::nullopt;
                        }
                        return f(found);
                    })
        .value;
}

// An arrow or a trough acts when the pointer presses it, again kRepeatDelayMs later and then
// every kRepeatPeriodMs while it is held: on the control's own timer kRepeatTimer, so that a
// repeat reaches the control as its thread takes it, after the input before it.
inline constexpr UINT_PTR kRepeatTimer = 1;
inline constexpr UINT kRepeatDelayMs = 400;
inline constexpr UINT kRepeatPeriodMs = 100;

} // namespace host
