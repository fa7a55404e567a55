/*
 * Registers the window class, creates the main window and routes its messages. InitMainWindow puts
 * the instance into g_shellState before it creates the window, because OnCreate, reached through
 * WM_CREATE inside CreateWindowExW, reads it there to load the menu and leaves the command bar's
 * handle beside it. MainWindowProc answers the create, destroy, paint, timer and command messages
 * itself and leaves the others to DefWindowProcW.
 */
#include "shell/main_window.h"

#include "common/shell_state.h"
#include "display/blending_controls.h"
#include "resources/resource_ids.h"
#include "shell/command_table.h"
#include "video/camera_connection.h"

ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className) {
    // The structure starts uninitialised, so each field has to be assigned, the zero and null ones
    // too.
    WNDCLASSW windowClass;
    windowClass.style = MAIN_WINDOW_CLASS_STYLE;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_QUORVIX));
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    return RegisterClassW(&windowClass);
}

BOOL InitMainWindow(HINSTANCE instance, int showCommand) {
    WCHAR className[MAX_LOADSTRING];
    WCHAR title[MAX_LOADSTRING];

    g_shellState.hInstance = instance;
    LoadStringW(instance, IDS_APP_CLASS, className, MAX_LOADSTRING);
    RegisterMainWindowClass(instance, className);
    LoadStringW(instance, IDS_APP_TITLE, title, MAX_LOADSTRING);

    // The window's creation message builds the command bar before this call returns.
    HWND window =
        CreateWindowExW(0, className, title, MAIN_WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return FALSE;
    }
    // Set after CreateWindowExW returns, so code run by WM_CREATE can't rely on it; OnCreate takes
    // the window as a parameter instead.
    g_shellState.hMainWindow = window;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    if (g_shellState.hCommandBar != nullptr) {
        CommandBar_Show(g_shellState.hCommandBar, TRUE);
    }
    // The "Show" menu's marks follow the display driver from the start.
    SyncTransparencyCheck();
    SyncBlendRatioChecks();
    return TRUE;
}

static void OnCreate(HWND window) {
    g_shellState.hCommandBar = CommandBar_Create(g_shellState.hInstance, window, COMMAND_BAR_ID);
    CommandBar_InsertMenubar(g_shellState.hCommandBar, g_shellState.hInstance, IDR_MAIN_MENU,
                             MENU_BAR_BUTTON);
    CommandBar_AddAdornments(g_shellState.hCommandBar, 0, 0);
}

static void OnPaint(HWND window) {
    // Nothing is drawn: the client area shows the class background under the video overlay.
    PAINTSTRUCT paint;
    RECT client;
    // The BeginPaint and EndPaint pair validates the update region; without it Windows would go on
    // sending WM_PAINT.
    BeginPaint(window, &paint);
    GetClientRect(window, &client);
    EndPaint(window, &paint);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_DESTROY:
        DestroyWindow(g_shellState.hCommandBar);
        // Posts WM_QUIT, on which GetMessage returns 0 and a message loop can end.
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_TIMER:
        // Whatever the timer; with no video running the event is not open and nothing happens.
        SignalCameraEvent(&g_cameraConnection.hUpdateEvent);
        return 0;
    case WM_COMMAND:
        return DispatchCommand(window, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
