// The program's main window in small, for the tests of the window system: a window of class
// "QUORVIX" whose creation builds the command bar with the main menu and whose destruction
// destroys the bar and ends the message loop, and the program's message loop.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/user.h"
#include "resources/resource_ids.h"

namespace test {

// What a test does with a command of the main window, besides its recording.
using MainWindowCommand = void (*)(HWND window, WPARAM wParam);

// The test main window of the running test. Written on the window thread; the test reads it
// once that thread has settled.
struct TestMainWindowRecord {
    HINSTANCE module;
    MainWindowCommand onCommand; // or null
    HWND commandBar;
    std::vector<WPARAM> commands; // the wParam of every WM_COMMAND, in order
};
inline TestMainWindowRecord g_testMainWindow;

inline LRESULT TestMainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_testMainWindow.commandBar = CommandBar_Create(g_testMainWindow.module, window, 1);
        CommandBar_InsertMenubar(g_testMainWindow.commandBar, g_testMainWindow.module,
                                 IDR_MAIN_MENU, 0);
        CommandBar_AddAdornments(g_testMainWindow.commandBar, 0, 0);
        return 0;
    case WM_COMMAND:
        g_testMainWindow.commands.push_back(wParam);
        if (g_testMainWindow.onCommand != nullptr) {
            g_testMainWindow.onCommand(window, wParam);
        }
        return 0;
    case WM_DESTROY:
        DestroyWindow(g_testMainWindow.commandBar);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Creates the main window of `module` full-screen and visible, its class registered with
// `background` (null: none) by the first call after a platform reset. Clears the record of
// commands.
inline HWND CreateTestMainWindow(HINSTANCE module, MainWindowCommand onCommand = nullptr,
                                 HBRUSH background = nullptr) {
    g_testMainWindow = {module, onCommand, nullptr, {}};
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TestMainWindowProc;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = L"QUORVIX";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"QUORVIX", L"Quorvix", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, module, nullptr);
}

// The program's message loop until the quit message, with the accelerator table `accelerators`
// of `main` when there is one. Returns the quit message's code.
inline std::uint32_t RunMessageLoop(HWND main, HACCEL accelerators = nullptr) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        if (accelerators == nullptr || !TranslateAcceleratorW(main, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<std::uint32_t>(message.wParam);
}

// The program's window and loop: the main window of `module` with the accelerator table of the
// program, or with none.
inline std::uint32_t RunTestMainWindow(HINSTANCE module, MainWindowCommand onCommand = nullptr,
                                       bool withAccelerators = true) {
    HWND main = CreateTestMainWindow(module, onCommand);
    HACCEL accelerators =
        withAccelerators ? LoadAcceleratorsW(module, MAKEINTRESOURCEW(IDR_ACCELERATORS)) : nullptr;
    return RunMessageLoop(main, accelerators);
}

} // namespace test
