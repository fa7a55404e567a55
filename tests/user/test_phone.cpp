// A small program in the phone's style for the simulator's tests of the user's actions: a main
// window with the command bar and the main menu, the accelerators, and a few dialogs from the
// module's templates. Each procedure writes what it gets to the debug output, so that the trace
// shows the message sequences the actions cause.
#include "platform/kernel.h"
#include "platform/user.h"
#include "resources/resource_ids.h"
#include "shell/app_main.h"
#include "shell/bench_entry_points.h"
#include "tests/support/test_main_window.h"

// This program has no hook-switch client for the bench to call.
const BENCH_ENTRY_POINTS g_benchEntryPoints = {nullptr, nullptr};

namespace {

HINSTANCE g_instance = nullptr;

BOOL DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        NKDbgPrintfW(L"init\r\n");
        if (lParam == IDD_BACKLIGHT_LEVEL) {
            HWND bar = CreateWindowExW(0, L"SCROLLBAR", L"", 0x50000000, 80, 20, 180, 30, dialog,
                                       reinterpret_cast<HMENU>(IDC_BACKLIGHT_LEVEL_SCROLLBAR),
                                       g_instance, nullptr);
            SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
            SetScrollPos(bar, SB_CTL, 37, FALSE);
            ShowWindow(bar, SW_SHOW);
        } else if (lParam == IDD_FRAME_RATE) {
            SendDlgItemMessageW(dialog, IDC_FRAME_RATE_LIST, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(L"variable rate"));
            SendDlgItemMessageW(dialog, IDC_FRAME_RATE_LIST, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(L"1 fps"));
        }
        return TRUE;
    case WM_COMMAND:
        NKDbgPrintfW(L"command %u code %u\r\n", LOWORD(wParam), HIWORD(wParam));
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
        }
        return TRUE;
    case WM_HSCROLL:
        NKDbgPrintfW(L"scroll %u %u\r\n", LOWORD(wParam), HIWORD(wParam));
        return FALSE;
    default:
        return FALSE;
    }
}

void RunDialog(WORD id) {
    HRSRC resource = FindResourceW(g_instance, MAKEINTRESOURCEW(id), RT_DIALOG);
    HGLOBAL loaded = LoadResource(g_instance, resource);
    DialogBoxIndirectParamW(g_instance, static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)),
                            GetParent(test::g_testMainWindow.commandBar), DialogProc, id);
}

// The main window's commands: each written to the debug output, the menu's few acted on.
void OnCommand(HWND window, WPARAM wParam) {
    const UINT id = LOWORD(wParam);
    NKDbgPrintfW(L"menu %u code %u\r\n", id, HIWORD(wParam));
    switch (id) {
    case IDM_FILE_EXIT:
        DestroyWindow(window);
        break;
    case IDM_HELP_ABOUT:
        RunDialog(IDD_ABOUT);
        break;
    case IDM_BACKLIGHT_LEVEL:
        RunDialog(IDD_BACKLIGHT_LEVEL);
        break;
    case IDM_CAMERA_FRAME_RATE:
        RunDialog(IDD_FRAME_RATE);
        break;
    case IDM_CAMERA_SPECIAL_EFFECTS:
        RunDialog(IDD_SPECIAL_EFFECT);
        break;
    case IDM_CAMERA_BRIGHTNESS:
        RunDialog(IDD_EXPOSURE);
        break;
    case IDM_SHOW_COLOR_KEY:
        RunDialog(IDD_COLOR_KEY);
        break;
    case IDM_PM_POWER_STATUS:
        MessageBoxW(nullptr, L"DC", L"Power", MB_OK);
        break;
    case IDM_SHOW_TRANSPARENT:
        CheckMenuItem(CommandBar_GetMenu(test::g_testMainWindow.commandBar, 0),
                      IDM_SHOW_TRANSPARENT, MF_BYCOMMAND | MF_CHECKED);
        break;
    default:
        break;
    }
}

} // namespace

int AppMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    g_instance = instance;
    HWND main = test::CreateTestMainWindow(instance, OnCommand,
                                           static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (main == nullptr) {
        return 0;
    }
    ShowWindow(main, showCommand);
    UpdateWindow(main);
    CommandBar_Show(test::g_testMainWindow.commandBar, TRUE);
    return static_cast<int>(test::RunMessageLoop(
        main, LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS))));
}
