// What every dialog shares: centring, the end on OK or Cancel, and the check box helpers.
#pragma once

#include "platform/user.h"

// First step of every dialog's initialisation.
void CenterDialog(HWND dialog);
// Commands 1 and 2 end a dialog with the command id as its result (true); any other id is
// left to the dialog (false).
BOOL EndDialogOnOkOrCancel(HWND dialog, WORD id);

// 0 clear, 1 checked; callers take any value other than 0 as checked.
UINT GetCheckBox(HWND dialog, int id);
void SetCheckBox(HWND dialog, int id, UINT state);
