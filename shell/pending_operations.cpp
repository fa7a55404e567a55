// Operations of the subsystems still to come. Each is declared in its owner's header and, until
// its owner lands, does nothing: a command whose action is pending is a no-op, and a pending
// dialog only centres itself and ends on commands 1 and 2, so that the user can always close it.
// Each subsystem deletes its block here when it lands.
#include "audio/audio_control.h"
#include "shell/dialog_conventions.h"

static BOOL PendingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        return EndDialogOnOkOrCancel(dialog, LOWORD(wParam));
    default:
        return FALSE;
    }
}

// ---- audio volume dialogs ---------------------------------------------------------------------
BOOL AudioInVolumeDialog(HWND d, UINT m, WPARAM w, LPARAM l) {
    return PendingDialog(d, m, w, l);
}
BOOL AudioOutVolumeDialog(HWND d, UINT m, WPARAM w, LPARAM l) {
    return PendingDialog(d, m, w, l);
}
