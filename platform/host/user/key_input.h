// The keyboard's input given to a window, as the phone's input system gives it: a key pressed or
// released, or a character typed, waits in a thread's queue (kKeyInputFirst...) and becomes the
// key message when the thread takes it, for the window that has the focus then. With nothing
// focused it goes to the dialog or message box in front, or else to the window of the command
// bar. A window of another thread gets it through that thread's queue.
#pragma once

#include <optional>

#include "platform/host/user/message_queue.h"
#include "platform/host/user/window_manager.h"
#include "platform/user.h"

namespace host {

// The window that takes the keys now: the one with the focus, or else the dialog or message box
// in front, or else the command bar's window; null for none.
const Window* WindowTakingKeys(const WindowsInSight& windows);

// The keyboard's input as a queue holds it: `keyMessage` (WM_KEYDOWN, WM_KEYUP, WM_CHAR,
// WM_SYSKEYDOWN, WM_SYSKEYUP or WM_SYSCHAR) with its parameters, for no window yet.
MSG KeyInputMessage(UINT keyMessage, WPARAM wParam, LPARAM lParam);

// The key message the keyboard's input taken from a queue becomes, and the queue of the window
// it is for; empty when no window takes the keys.
std::optional<InputDelivery> DeliverKeyInput(const MSG& input);

} // namespace host
