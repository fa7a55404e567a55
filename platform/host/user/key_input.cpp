/*
 * Makes a key into an input message that names no window, and picks the window and its queue only
 * at delivery, from the focus at that moment.
 */
#include "platform/host/user/key_input.h"

namespace host {

const Window* WindowTakingKeys(const WindowsInSight& windows) {
    const Window* window = windows.Find(windows.Focus());
    if (window == nullptr) {
        window = windows.Find(windows.FrontModal());
    }
    if (window == nullptr) {
        // Keys go to the bar's parent, not the bar; the result stays null if that parent isn't
        // found.
        if (const Window* bar = windows.FirstCommandBar()) {
            window = windows.Find(bar->parent);
        }
    }
    return window;
}

MSG KeyInputMessage(UINT keyMessage, WPARAM wParam, LPARAM lParam) {
    return MessageNow(nullptr, KeyInputOfMessage(keyMessage), wParam, lParam);
}

std::optional<InputDelivery> DeliverKeyInput(const MSG& input) {
    return WindowManager::Instance().Read(
        [&](const WindowsInSight& windows) -> std::optional<InputDelivery> {
            // The pointer is used only inside this Read; the delivery takes the handle and queue
            // out.
            const Window* window = WindowTakingKeys(windows);
            if (window == nullptr) {
                return std::nullopt;
            }
            InputDelivery delivery{input, window->queue};
            delivery.message.hwnd = ToWindowHandle(window->handle);
            delivery.message.message = KeyMessageOfInput(input.message);
            return delivery;
        });
}

} // namespace host
