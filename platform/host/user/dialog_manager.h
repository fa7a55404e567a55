// The dialog manager: modal dialogs from templates in memory, their own message loop, the keys
// and caption boxes that give commands 1 and 2, dialog items, and the message box.
//
// Dialog units. A template's rectangles are in dialog units of its font: x = dlu * baseX / 4,
// y = dlu * baseY / 8, rounded to the nearest pixel. The base units are those of the phone's
// "System" font on its display: for a font of P points, baseX = P * 8 / 10 and
// baseY = P * 16 / 10 pixels (rounded), so "System" 10 gives 8 x 16 - one dialog unit is two
// pixels either way - and "System" 8 gives 6 x 13. The face name does not change them; a
// template without a font takes "System" 10. Template positions are relative to the owner's
// client area; the template's size is the dialog's client area, to which the frame and caption
// are added (window_manager.h).
//
// Order of a modal dialog: the dialog and its controls are created (trace `dialog open`), the
// owner is disabled, WM_INITDIALOG goes to the procedure (wParam: the first control with
// WS_TABSTOP); a true answer moves the focus to that control (or, when none has a tab stop, to
// the first control that is not static text), then the dialog is shown and its loop runs until
// EndDialog. Then `dialog end`, the owner is enabled, the dialog destroyed and the focus given
// back to the owner.
//
// In the dialog's loop, Enter gives WM_COMMAND IDOK and Escape WM_COMMAND IDCANCEL (lParam: the
// control with that id, if any); Tab and Shift+Tab move the focus through the controls with
// WS_TABSTOP (in creation order, round at the ends); Space clicks the button with the focus; on
// an auto radio button the arrows move the focus to the next or previous one of its group and
// click it (controls.h); the caption's close box is SC_CLOSE, which the dialog turns into
// IDCANCEL; the caption's OK box (WS_EX_CAPTIONOKBTN) gives IDOK. Other messages, timer messages
// of other windows of the thread among them, are translated and dispatched.
//
// The dialog's procedure takes the pointer on its caption's boxes (WM_NCLBUTTONDOWN with
// HTCLOSE, or HTCAPTION on the OK box): the box pressed shows pushed, the dialog holds the
// capture until the pointer lets go, and a release on the box acts as above.
#pragma once

#include <optional>

#include "platform/host/resources/dialog_template.h"
#include "platform/host/user/mouse_messages.h"
#include "platform/host/user/window_error.h"
#include "platform/user.h"

namespace host {

struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

DialogBaseUnits BaseUnitsOf(const std::optional<DialogFont>& font);
// Rounds to nearest, halves away from zero, as the phone's MulDiv.
int MulDivRounded(int value, int numerator, int denominator);
RECT DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

// The largest template DialogBoxIndirectParam reads when the template is not a resource of a
// registered module (whose size bounds it): a well-formed template ends well before.
inline constexpr std::size_t kMaxTemplateBytes = 64 * 1024;

// The dialog calls of user.h, each answered with its value or what went wrong:
// DialogBoxIndirectParam (the template not null), EndDialog, GetDlgItem, GetDlgCtrlID,
// SendDlgItemMessage, GetDlgItemInt, SetDlgItemInt and MessageBox.
WindowResult<int> RunDialogBox(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam);
WindowResult<BOOL> EndModalDialog(HWND dialog, int result);
WindowResult<HWND> DialogControl(HWND dialog, int id);
WindowResult<int> DialogControlId(HWND control);
WindowResult<LRESULT> SendToDialogItem(HWND dialog, int id, UINT message, WPARAM wParam,
                                       LPARAM lParam);
// The number the control's text shows (blanks around it allowed, a minus sign when signed);
// empty when the text is no number or out of range.
WindowResult<std::optional<UINT>> DialogItemNumber(HWND dialog, int id, BOOL isSigned);
WindowResult<BOOL> SetDialogItemNumber(HWND dialog, int id, UINT value, BOOL isSigned);
WindowResult<int> ShowMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

} // namespace host
