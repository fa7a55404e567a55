// A small program in the phone's style for the simulator's tests of the user's actions: a main
// window with the command bar and menu 102, accelerator table 3, and a few dialogs from the
// module's templates. Each procedure writes what it gets to the debug output, so that the trace
// shows the message sequences the actions cause.
#include "platform/kernel.h"
#include "platform/user.h"
#include "shell/app_main.h"

namespace {

HINSTANCE g_instance = nullptr;
HWND g_commandBar = nullptr;

BOOL DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        NKDbgPrintfW(L"init\r\n");
        if (lParam == 104) {
            HWND bar = CreateWindowExW(0, L"SCROLLBAR", L"", 0x50000000, 80, 20, 180, 30, dialog,
                                       reinterpret_cast<HMENU>(170), g_instance, nullptr);
            SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
            SetScrollPos(bar, SB_CTL, 37, FALSE);
            ShowWindow(bar, SW_SHOW);
        } else if (lParam == 115) {
            SendDlgItemMessageW(dialog, 1019, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(L"variable rate"));
            SendDlgItemMessageW(dialog, 1019, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"1 fps"));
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
                            GetParent(g_commandBar), DialogProc, id);
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_commandBar = CommandBar_Create(g_instance, window, 1);
        CommandBar_InsertMenubar(g_commandBar, g_instance, 102, 0);
        CommandBar_AddAdornments(g_commandBar, 0, 0);
        return 0;
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        NKDbgPrintfW(L"menu %u code %u\r\n", id, HIWORD(wParam));
        switch (id) {
        case 40002:
            DestroyWindow(window);
            break;
        case 40003:
            RunDialog(103);
            break;
        case 40028:
            RunDialog(104);
            break;
        case 40029:
            RunDialog(115);
            break;
        case 40038:
            RunDialog(108);
            break;
        case 40043:
            RunDialog(112);
            break;
        case 40046:
            RunDialog(114);
            break;
        case 40027:
            MessageBoxW(nullptr, L"DC", L"Power", MB_OK);
            break;
        case 40044:
            CheckMenuItem(CommandBar_GetMenu(g_commandBar, 0), 40044, MF_BYCOMMAND | MF_CHECKED);
            break;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
        return 0;
    }
    case WM_DESTROY:
        DestroyWindow(g_commandBar);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int AppMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    g_instance = instance;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"TESTPHONE";
    RegisterClassW(&windowClass);
    HWND main = CreateWindowExW(0, L"TESTPHONE", L"Test", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (main == nullptr) {
        return 0;
    }
    ShowWindow(main, showCommand);
    UpdateWindow(main);
    CommandBar_Show(g_commandBar, TRUE);
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(3));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
