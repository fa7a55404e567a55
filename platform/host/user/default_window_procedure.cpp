// DefWindowProc: what a window does with the messages its procedure leaves, built on the window
// manager and the brushes.
#include <string>

#include "platform/host/user/gdi.h"
#include "platform/host/user/keyboard.h"
#include "platform/host/user/menu_loop.h"
#include "platform/host/user/window_manager.h"

namespace {

host::WindowManager& Windows() {
    return host::WindowManager::Instance();
}

} // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& windows = Windows();
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageW(window, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window the key went to.
        if (wParam == VK_F4 && (lParam & host::kAltDownBit)) {
            SendMessageW(windows.TopLevelOf(window), WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt with a menu title's underlined letter opens that menu of the command bar.
        if (lParam & host::kAltDownBit) {
            host::OpenMenuOfMnemonic(window, static_cast<wchar_t>(wParam));
        }
        return 0;
    case WM_SETTEXT:
        return windows.ReplaceText(window, host::TextOf(reinterpret_cast<LPCWSTR>(lParam))) ? TRUE
                                                                                            : FALSE;
    case WM_GETTEXT:
        return static_cast<LRESULT>(windows.CopyText(window, reinterpret_cast<LPWSTR>(lParam),
                                                     static_cast<std::size_t>(wParam)));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(windows.TextLength(window));
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (BeginPaint(window, &paint) != nullptr) {
            EndPaint(window, &paint);
        }
        return 0;
    }
    case WM_ERASEBKGND: {
        const HBRUSH brush = windows.ClassBackground(window);
        if (brush == nullptr) {
            return 0;
        }
        host::RecordBackground(window, brush);
        return 1;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(host::SystemDialogBrush());
    default:
        return 0;
    }
}
