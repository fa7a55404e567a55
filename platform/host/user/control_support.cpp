// What the standard controls share (control_support.h).
#include "platform/host/user/control_support.h"

namespace host {

Notify NotifyTargetOf(const Window& control) {
    return {ToWindowHandle(control.parent), control.id};
}

void SendNotification(const Notify& target, WORD code, HWND control) {
    if (target.parent != nullptr) {
        // The id is cut to 16 bits because it shares wParam with the code, which takes the high
        // word; the parent reads them back separately.
        SendMessageW(target.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(target.id), code),
                     reinterpret_cast<LPARAM>(control));
    }
}

} // namespace host
