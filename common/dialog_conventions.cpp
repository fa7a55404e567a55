/*
 * Places a dialog in the middle of its parent's client area, ends it on OK or Cancel, and reads
 * and sets check boxes by message, with no state kept between calls.
 */
#include "common/dialog_conventions.h"

void CenterDialog(HWND dialog) {
    RECT dialogRect;
    if (!GetWindowRect(dialog, &dialogRect)) {
        return; // the dialog stays where the dialog manager put it
    }
    RECT parentClient;
    GetClientRect(GetParent(dialog), &parentClient);
    const LONG dialogWidth = dialogRect.right - dialogRect.left;
    const LONG dialogHeight = dialogRect.bottom - dialogRect.top;
    // Signed division truncates toward zero, as on the phone.
    LONG x = (parentClient.right - parentClient.left - dialogWidth) / 2;
    LONG y = (parentClient.bottom - parentClient.top - dialogHeight) / 2;
    // A dialog larger than the parent gives a negative offset: 240 wide in 200 gives -20, raised
    // to 0.
    if (x < 0) {
        x = 0;
    }
    if (y < 0) {
        y = 0;
    }
    // SWP_NOSIZE makes the zero width and height ignored.
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

BOOL EndDialogOnOkOrCancel(HWND dialog, WORD id) {
    if (id != IDOK && id != IDCANCEL) {
        return FALSE;
    }
    EndDialog(dialog, id);
    return TRUE;
}

UINT GetCheckBox(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

void SetCheckBox(HWND dialog, int id, UINT state) {
    SendDlgItemMessageW(dialog, id, BM_SETCHECK, state, 0);
}
