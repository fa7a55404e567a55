#include "shell/app_main.h"

#include "audio/audio_control.h"
#include "platform/user.h"
#include "resources/resource_ids.h"
#include "shell/bench_entry_points.h"
#include "shell/main_window.h"

int AppMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    // The bench may call the hook-switch client from the program's start on.
    RegisterBenchEntryPoints(&g_benchEntryPoints);
    if (!InitMainWindow(instance, showCommand)) {
        return 0;
    }
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    // Start-up goes on whether "WAV1:" opened or not.
    OpenAudioDriver();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
