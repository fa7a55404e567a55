// The empty application: the platform, its drivers and the simulator run around it until the
// shell with its main window takes this place. It waits, as an idle program does, until the
// simulated phone is switched off.
#include "shell/app_main.h"

#include "platform/kernel.h"

int AppMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (never == nullptr) {
        return 0;
    }
    WaitForSingleObject(never, INFINITE);
    CloseHandle(never);
    return 0;
}
