// DefWindowProc: what a window does with the messages its procedure leaves, built on the window
// manager and the brushes.
#include <algorithm>
#include <string>

#include "platform/host/user/gdi.h"
#include "platform/host/user/menu_loop.h"
#include "platform/host/user/window_manager.h"

namespace {

using host::Window;

host::WindowManager& Windows() {
    return host::WindowManager::Instance();
}

// Text of the first parameter of a window-name argument: null is the empty text.
std::wstring TextOf(LPCWSTR text) {
    return text == nullptr ? std::wstring() : std::wstring(text);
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
        if (wParam == VK_F4 && (lParam & (LPARAM{1} << 29))) {
            HWND top = nullptr;
            {
                host::WindowAccess access(windows);
                top = host::ToWindowHandle(access.TopLevelOf(host::FromWindowHandle(window)));
            }
            SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt with a menu title's underlined letter opens that menu of the command bar.
        if (lParam & (LPARAM{1} << 29)) {
            host::OpenMenuOfMnemonic(window, static_cast<wchar_t>(wParam));
        }
        return 0;
    case WM_SETTEXT: {
        host::WindowAccess access(windows);
        Window* found = access.Find(window);
        if (found == nullptr) {
            return FALSE;
        }
        found->text = TextOf(reinterpret_cast<LPCWSTR>(lParam));
        if (found->style & WS_VISIBLE) {
            access.InvalidateLocked(*found, nullptr, true);
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        const auto capacity = static_cast<std::size_t>(wParam);
        host::WindowAccess access(windows);
        Window* found = access.Find(window);
        if (found == nullptr || buffer == nullptr || capacity == 0) {
            return 0;
        }
        const std::size_t count = std::min(found->text.size(), capacity - 1);
        std::copy_n(found->text.begin(), count, buffer);
        buffer[count] = L'\0';
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
        host::WindowAccess access(windows);
        Window* found = access.Find(window);
        return found == nullptr ? 0 : static_cast<LRESULT>(found->text.size());
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (BeginPaint(window, &paint) != nullptr) {
            EndPaint(window, &paint);
        }
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        {
            host::WindowAccess access(windows);
            if (Window* found = access.Find(window)) {
                brush = found->windowClass->background;
            }
        }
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
