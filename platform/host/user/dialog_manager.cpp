/*
 * Creates dialogs and message boxes and runs each one modally until it ends. RunDialogBox (from a
 * template) and ShowMessageBox (from a fixed layout) take the same path: create the window, push
 * it as modal, create its controls, then StartModalLoop, RunModal and FinishModal. What the steps
 * share is the DialogState kept with the window: the program's procedure, the ended flag, the
 * result and the caption box held down. EndModalDialog only marks that state, and RunModal's loop
 * sees the mark and leaves. DialogProcedure asks the program's procedure first and supplies the
 * default behaviour. The Win32 calls at the end pass their results through Answer.
 */
#include "platform/host/user/dialog_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/resources/res_file.h"
#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/control_layout.h"
#include "platform/host/user/controls.h"
#include "platform/host/user/gdi.h"
#include "platform/host/user/keyboard.h"
#include "platform/host/user/message_loop.h"
#include "platform/host/user/module_resources.h"
#include "platform/host/user/mouse_input.h"
#include "platform/host/user/pointer_gestures.h"
#include "platform/host/user/system_classes.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

// Used when the template names no font or gives it a size of 0; 10 points make the base units 8 by
// 16 pixels.
constexpr int kDefaultPointSize = 10;
// The id of a message box's text, which keeps it apart from the button's IDOK.
constexpr WORD kNoControlId = 0xFFFF;

WindowManager& Windows() {
    return WindowManager::Instance();
}

std::string Utf8(const std::wstring& text) {
    return ToUtf8(text);
}

// A dead window, or one that is no dialog, has ended too.
bool Ended(HWND dialog) {
    const auto ended = Windows().ReadKind<DialogState>(
        dialog, [](const Window&, const DialogState& state) { return state.ended; });
    // Counting an error as ended lets RunModal's loop stop when a handler has destroyed the dialog
    // instead of calling EndDialog.
    return ended.error || ended.value;
}

// The dialog's control with that id; null for none.
HWND ChildWithId(HWND dialog, int id) {
    return Windows().ChildWithId(dialog, id).value;
}

// The window is live and takes input: a dialog disables its owner only then.
bool IsEnabledWindow(HWND window) {
    return Windows()
        .ReadWindow(window, [](const Window& found) { return !(found.style & WS_DISABLED); })
        .value;
}

// The dialog's procedure, and its loop under way.
void StartModalLoop(HWND dialog, DLGPROC procedure) {
    // Has to come before RunModal, whose WM_INITDIALOG would otherwise not reach the program's
    // procedure.
    Windows().EditKind<DialogState>(dialog, [&](const KindInHand<DialogState>& modal) {
        modal.state.procedure = procedure;
        modal.state.inModalLoop = true;
    });
}

// Where the focus goes when WM_INITDIALOG says so.
HWND FirstFocusControl(HWND dialog) {
    return Windows().Read([&](const WindowsInSight& windows) -> HWND {
        const Window* found = windows.Find(dialog);
        if (found == nullptr) {
            return nullptr;
        }
        auto canTakeFocus = [](const Window& control) {
            return (control.style & WS_VISIBLE) && !(control.style & WS_DISABLED);
        };
        // A control with a tab stop wins, wherever it stands among the children.
        for (std::uint32_t child : found->children) {
            const Window* control = windows.Find(child);
            if (control != nullptr && canTakeFocus(*control) && (control->style & WS_TABSTOP)) {
                return ToWindowHandle(child);
            }
        }
        // Without a tab stop anywhere, the first visible and enabled control that is not static
        // text or an icon will do.
        for (std::uint32_t child : found->children) {
            const Window* control = windows.Find(child);
            if (control != nullptr && canTakeFocus(*control) &&
                control->Kind() != WindowKind::Static) {
                return ToWindowHandle(child);
            }
        }
        return nullptr;
    });
}

// Tab and Shift+Tab: the focus to the next or the previous control with a tab stop, round at
// the ends, in creation order.
void MoveFocus(HWND dialog, HWND from, bool backwards) {
    const auto to = Windows().Read([&](const WindowsInSight& windows) -> std::optional<HWND> {
        const Window* found = windows.Find(dialog);
        if (found == nullptr) {
            return std::nullopt;
        }
        // The stops are collected afresh for each key, so controls that were hidden or disabled
        // meanwhile are left out.
        std::vector<std::uint32_t> stops;
        for (std::uint32_t child : found->children) {
            const Window* control = windows.Find(child);
            if (control != nullptr && (control->style & WS_TABSTOP) &&
                (control->style & WS_VISIBLE) && !(control->style & WS_DISABLED)) {
                stops.push_back(child);
            }
        }
        if (stops.empty()) {
            return std::nullopt;
        }
        const auto at = std::find(stops.begin(), stops.end(), FromWindowHandle(from));
        std::size_t next = 0;
        // The focus may be on the dialog itself or on a control without a tab stop: Tab then
        // enters at the first stop and Shift+Tab at the last.
        if (at == stops.end()) {
            next = backwards ? stops.size() - 1 : 0;
        } else {
            const auto index = static_cast<std::size_t>(at - stops.begin());
            // With three stops, Shift+Tab on index 0 gives (0 + 3 - 1) % 3 = 2 and Tab on index 2
            // gives 3 % 3 = 0. The size is added before the 1 is taken off because the index is
            // unsigned and must not fall below zero.
            next =
                backwards ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
        }
        return ToWindowHandle(stops[next]);
    });
    if (to) {
        SetFocus(*to);
    }
}

// Enter and Escape for the dialog or anything inside it; Tab moves the focus, Space clicks the
// button with the focus, the arrows move through the radio group that has the focus.
bool HandleDialogKey(HWND dialog, const MSG& message) {
    const bool arrow = message.wParam == kVirtualKeyLeft || message.wParam == kVirtualKeyUp ||
                       message.wParam == kVirtualKeyRight || message.wParam == kVirtualKeyDown;
    const bool handled = message.wParam == VK_RETURN || message.wParam == VK_ESCAPE ||
                         message.wParam == VK_TAB || message.wParam == VK_SPACE || arrow;
    // False sends the message on to TranslateMessage and DispatchMessageW in RunModal, so a key is
    // claimed here only when the dialog really uses it.
    if (message.message != WM_KEYDOWN || !handled) {
        return false;
    }
    // Whether the key went to a button, when it went to the dialog or anything inside it.
    const auto onButton = Windows().Read([&](const WindowsInSight& windows) -> std::optional<bool> {
        // No value means that the key belongs to a window outside this dialog, which is different
        // from false: inside the dialog but not on a button.
        if (!windows.IsDescendantOf(FromWindowHandle(message.hwnd), FromWindowHandle(dialog))) {
            return std::nullopt;
        }
        const Window* target = windows.Find(message.hwnd);
        return target != nullptr && target->Kind() == WindowKind::Button;
    });
    if (!onButton) {
        return false;
    }
    const bool button = *onButton;
    if (message.wParam == VK_TAB) {
        auto queue = CurrentQueue();
        // Without a queue for this thread, Shift counts as not held and the focus moves forwards.
        MoveFocus(dialog, message.hwnd, queue && queue->keyDown[VK_SHIFT]);
        return true;
    }
    if (arrow) {
        // Away from a button the arrows are left to the control that has the focus.
        if (!button) {
            return false;
        }
        const bool forwards =
            message.wParam == kVirtualKeyRight || message.wParam == kVirtualKeyDown;
        // This is false for a push button or a check box, and the key is then dispatched like any
        // other.
        return UserArrowInRadioGroup(message.hwnd, forwards);
    }
    if (message.wParam == VK_SPACE) {
        if (!button) {
            return false; // an edit field takes the blank as a character
        }
        SendMessageW(message.hwnd, BM_CLICK, 0, 0);
        return true;
    }
    // Both keys turn into the WM_COMMAND that a click on the button with that id would send, and
    // they work without such a button too. A message box has no IDCANCEL control, so Escape there
    // sends a null lParam.
    const int command = message.wParam == VK_RETURN ? IDOK : IDCANCEL;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                 reinterpret_cast<LPARAM>(ChildWithId(dialog, command)));
    return true;
}

// Runs a created dialog modally to its end; returns its result.
int RunModal(HWND dialog, HWND owner, LPARAM initParam) {
    // The caller must have read the owner's enabled state and the previous focus already, since
    // the steps below change both.
    auto& windows = Windows();
    if (owner != nullptr) {
        EnableWindow(owner, FALSE);
    }
    const HWND firstControl = FirstFocusControl(dialog);
    // A nonzero answer asks for the focus to go to the control offered in wParam; zero says that
    // the procedure has seen to the focus itself. The dialog has not been shown by this function
    // yet, so its contents can be filled in first.
    const LRESULT initialised =
        SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstControl), initParam);
    if (initialised != 0 && firstControl != nullptr) {
        SetFocus(firstControl);
    }
    // Whatever the procedure did, the focus should end up inside the dialog, because
    // HandleDialogKey ignores keys that go to windows outside it.
    const bool inside = windows.Read([&](const WindowsInSight& seen) {
        const std::uint32_t focus = seen.Focus();
        return focus != 0 && seen.IsDescendantOf(focus, FromWindowHandle(dialog));
    });
    // WM_INITDIALOG may have destroyed the dialog, so it is checked again before it takes the
    // focus.
    if (!inside && windows.IsWindow(dialog)) {
        SetFocus(dialog);
    }
    // A procedure may call EndDialog during WM_INITDIALOG; the dialog is then not shown here and
    // the loop below does not run.
    if (!Ended(dialog)) {
        ShowWindow(dialog, SW_SHOW);
    }
    MSG message{};
    // The quit message ends the dialog and goes on to the loop outside.
    while (!Ended(dialog) && TakeModalMessage(message)) {
        // A key handled here is not translated, so no WM_CHAR follows it: the Space that clicks a
        // button does not also arrive as a typed blank.
        if (HandleDialogKey(dialog, message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return windows
        .EditKind<DialogState>(dialog,
                               [](const KindInHand<DialogState>& modal) {
                                   // A loop left by the quit message has no result from EndDialog
                                   // and answers 0. Marking the state ended makes Ended true from
                                   // here on, whichever way the loop was left.
                                   const int result = modal.state.ended ? modal.state.result : 0;
                                   modal.state.ended = true;
                                   modal.state.inModalLoop = false;
                                   return result;
                               })
        .value;
}

// Undoes what opening the dialog did, in an order that matters: the owner is enabled while the
// dialog still exists, so that it can take input and the focus again once the dialog is gone.
// disabledOwner is true only if the owner was enabled before, so an owner that was already
// disabled stays disabled.
void FinishModal(HWND dialog, HWND owner, bool disabledOwner, HWND previousFocus) {
    auto& windows = Windows();
    if (disabledOwner) {
        EnableWindow(owner, TRUE);
    }
    // The program's procedure may have destroyed the window itself.
    if (windows.IsWindow(dialog)) {
        DestroyWindow(dialog);
    }
    // Done for a dead window as well, since its handle was pushed when it was created and would
    // otherwise stay on the modal stack.
    windows.PopModal(FromWindowHandle(dialog));
    // The owner comes first; the window that had the focus before serves when there is no owner or
    // it died while the dialog ran. Either is checked again, as handlers can destroy windows.
    const HWND back = owner != nullptr && windows.IsWindow(owner) ? owner : previousFocus;
    if (back != nullptr && windows.IsWindow(back)) {
        SetFocus(back);
    }
}

// TRUE for WM_INITDIALOG lets RunModal put the focus on the OK button, the only control of the box
// with a tab stop.
BOOL MessageBoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        // Only OK is offered, so every way out (OK, Enter, Escape, the close box) answers OK.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- the caption's boxes under the pointer ---------------------------------------------------

void HoldCaptionBox(HWND dialog, CaptionBox box) {
    // CaptionBox::None lets go of the box; WM_CAPTURECHANGED does this, so losing the capture for
    // whatever reason also ends the hold.
    Windows().EditKind<DialogState>(
        dialog, [&](const KindInHand<DialogState>& modal) { modal.state.heldBox = box; });
}

// Empty when the dialog's styles give it no such box, and for CaptionBox::None. The rectangles
// come from FrameLayout and are in screen pixels, as is the pointer's position they are compared
// with.
std::optional<RECT> CaptionBoxRect(const UnderPointer<DialogState>& dialog, CaptionBox box) {
    const WindowFrame frame =
        FrameLayout(dialog.rect, dialog.style, dialog.exStyle, WindowKind::Dialog);
    return box == CaptionBox::Close ? frame.closeBox
                                    : (box == CaptionBox::Ok ? frame.okBox : std::nullopt);
}

// A press on the caption's close or OK box holds it down (it shows pushed) until the pointer
// lets go.
void PressCaptionBox(HWND dialog, WPARAM hit, LPARAM screenPoint) {
    // WM_NCLBUTTONDOWN carries screen coordinates, while the WM_LBUTTONUP that ends the press
    // carries client ones; hence the different reader in ReleaseCaptionBox.
    const auto seen = ReadUnderPointerOnScreen<DialogState>(dialog, screenPoint);
    if (!seen) {
        return;
    }
    CaptionBox box = CaptionBox::None;
    if (hit == HTCLOSE) {
        box = CaptionBox::Close;
    } else if (hit == HTCAPTION) {
        // The OK box arrives here as a plain HTCAPTION hit, so the point itself decides between
        // the box and the rest of the caption.
        const auto ok = CaptionBoxRect(*seen, CaptionBox::Ok);
        box = ok && Contains(*ok, seen->at.x, seen->at.y) ? CaptionBox::Ok : CaptionBox::None;
    }
    // An HTCLOSE hit holds nothing when the dialog has no close box.
    if (box != CaptionBox::None && CaptionBoxRect(*seen, box)) {
        HoldCaptionBox(dialog, box);
        // The capture brings the release to this dialog even when the pointer has left it by then.
        SetCapture(dialog);
    }
}

// Let go on the box it holds, the dialog takes the close box as SC_CLOSE and the OK box as
// IDOK; false when it holds none.
bool ReleaseCaptionBox(HWND dialog, LPARAM clientPoint) {
    if (GetCapture() != dialog) {
        return false;
    }
    // Must be read before ReleaseCapture, whose WM_CAPTURECHANGED sets heldBox to None; the steps
    // below use the box remembered here.
    const auto seen = ReadUnderPointer<DialogState>(dialog, clientPoint);
    if (!seen || seen->state.heldBox == CaptionBox::None) {
        return false;
    }
    ReleaseCapture(); // which lets go of the box
    const auto rect = CaptionBoxRect(*seen, seen->state.heldBox);
    // Let go beside the box, the press is dropped without a command, but the release still counts
    // as handled.
    if (rect && Contains(*rect, seen->at.x, seen->at.y)) {
        user::TellPointerGesture(seen->state.heldBox == CaptionBox::Close
                                     ? user::PointerGesture::Kind::CaptionClose
                                     : user::PointerGesture::Kind::CaptionOk);
        if (seen->state.heldBox == CaptionBox::Close) {
            // If the program leaves each step alone, this runs through DefWindowProcW to WM_CLOSE,
            // which DialogProcedure turns into WM_COMMAND with IDCANCEL. The program can step in
            // at any of them.
            SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        }
    }
    return true;
}

// Creates one control of the template as a child of the dialog. Null makes RunDialogBox give up
// the whole dialog, so a single control that cannot be created stops it from opening.
HWND CreateControl(HWND dialog, HINSTANCE instance, const DialogBaseUnits& units, int fontPoints,
                   const DialogItem& item) {
    CreateRequest request;
    request.fontPoints = fontPoints; // the dialog gives its controls the template's font
    request.exStyle = item.exStyle;
    request.className = item.windowClass.IsOrdinal() ? ControlClassName(item.windowClass.Ordinal())
                                                     : item.windowClass.Name();
    // The template names a class that has no name here, so there is nothing to create.
    if (request.className.empty()) {
        return nullptr;
    }
    if (item.title.IsOrdinal()) {
        request.icon = item.title.Ordinal(); // an icon control names its icon resource
    } else {
        request.text = item.title.Name();
    }
    // The template's style need not carry WS_CHILD; a control has to be a child whatever it says.
    request.style = item.style | WS_CHILD;
    const RECT rect = DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
    request.x = rect.left;
    request.y = rect.top;
    request.width = rect.right - rect.left;
    request.height = rect.bottom - rect.top;
    request.parent = dialog;
    request.id = item.id;
    request.instance = instance;
    request.parameter =
        item.creationData.empty() ? nullptr : const_cast<unsigned char*>(item.creationData.data());
    return Windows().Create(std::move(request));
}

} // namespace

// Scales the 8 by 16 units of 10 points to the font's size. For 9 points that is 72 / 10, rounded
// to 7, by 144 / 10, rounded to 14.
DialogBaseUnits BaseUnitsOf(const std::optional<DialogFont>& font) {
    const int points = font && font->pointSize != 0 ? font->pointSize : kDefaultPointSize;
    return {MulDivRounded(points, 8, 10), MulDivRounded(points, 16, 10)};
}

// value * numerator / denominator, rounded to the nearest whole number with halves going away from
// zero: 5 * 2 / 4 gives 3 and -5 * 2 / 4 gives -3. A zero denominator answers -1, as MulDiv does.
int MulDivRounded(int value, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    // The product of two ints fits in 64 bits, so the multiplication cannot overflow.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = std::abs(static_cast<long long>(denominator)) / 2;
    // The sign is set aside so that half the denominator can be added to a positive magnitude; the
    // division, which cuts towards zero, then rounds both signs alike.
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = (std::llabs(product) + half) / std::abs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// A horizontal dialog unit is a quarter of units.x and a vertical one an eighth of units.y. With
// units of 7 by 14, x = 3 starts at 5 (21 / 4) and cx = 50 is 88 wide (350 / 4), so right is 93.
// Sizes are rounded apart from positions, so controls with equal cx are equally wide wherever they
// stand.
RECT DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    const int left = MulDivRounded(x, units.x, 4);
    const int top = MulDivRounded(y, units.y, 8);
    return {left, top, left + MulDivRounded(cx, units.x, 4), top + MulDivRounded(cy, units.y, 8)};
}

// The window procedure of every dialog made here. A nonzero answer from the program's procedure is
// final; otherwise the message gets the dialog's default below, and what is left goes to
// DefWindowProcW.
LRESULT DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const DLGPROC procedure =
        Windows()
            .ReadKind<DialogState>(
                window, [](const Window&, const DialogState& state) { return state.procedure; })
            .value;
    if (procedure != nullptr) {
        const BOOL handled = procedure(window, message, wParam, lParam);
        // Zero normally means not handled, but for WM_INITDIALOG it is an answer of its own, which
        // RunModal reads.
        if (handled != 0 || message == WM_INITDIALOG) {
            // For WM_CTLCOLOR* the answer is the brush itself.
            return handled;
        }
    }
    switch (message) {
    // Closing is turned into Cancel instead of reaching DefWindowProcW, which would destroy the
    // window at once. The program decides whether the dialog ends and with what result.
    case WM_CLOSE:
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(ChildWithId(window, IDCANCEL)));
        return 0;
    case WM_NCLBUTTONDOWN:
        PressCaptionBox(window, wParam, lParam);
        return 0;
    // Only the release that ends a press on a caption box is used up here.
    case WM_LBUTTONUP:
        if (ReleaseCaptionBox(window, lParam)) {
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        HoldCaptionBox(window, CaptionBox::None);
        return 0;
    case WM_ERASEBKGND: {
        // The dialog's background brush comes from its procedure, else the dialog colour.
        const LRESULT answer =
            SendMessageW(window, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(window));
        // The program's answer passed through a 32-bit BOOL, so a brush value with the top bit set
        // comes back sign-extended: 0x80000001 as 0xFFFFFFFF80000001. Keeping the low 32 bits
        // restores it.
        auto brush = reinterpret_cast<HBRUSH>(
            static_cast<std::uintptr_t>(static_cast<std::uint32_t>(answer)));
        // A procedure may answer with something that is no brush, such as a plain TRUE; the dialog
        // colour is used then.
        RecordBackground(window, BrushColour(brush) ? brush : SystemDialogBrush());
        return 1;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// ---- the dialog calls of user.h, each answered with its value or what went wrong ----------

WindowResult<BOOL> EndModalDialog(HWND dialog, int result) {
    // Only marks the dialog as ended and hides it. The window lives on until the handler that
    // called this has returned and RunModal's loop has stopped; FinishModal then destroys it. A
    // second call before that replaces the result.
    const auto ended =
        Windows().EditKind<DialogState>(dialog, [&](const KindInHand<DialogState>& modal) {
            modal.state.ended = true;
            modal.state.result = result;
        });
    // The window is dead or is no dialog, so nothing is hidden or posted.
    if (ended.error) {
        return Failure<BOOL>(*ended.error, FALSE);
    }
    ShowWindow(dialog, SW_HIDE);
    // Wakes the dialog's loop when the end came from outside its own dispatching.
    PostMessageW(dialog, WM_NULL, 0, 0);
    return TRUE;
}

// Unlike ChildWithId above, this keeps the error, so that callers can tell why there is no
// control.
WindowResult<HWND> DialogControl(HWND dialog, int id) {
    return Windows().ChildWithId(dialog, id);
}

// A window without a parent is no control and answers 0.
WindowResult<int> DialogControlId(HWND control) {
    return Windows().ReadWindow(
        control, [](const Window& found) { return found.parent != 0 ? found.id : 0; });
}

// Lays out a box with one line of text and an OK button, then runs it like a dialog from a
// template, with MessageBoxProcedure in place of the program's procedure. The answer is 0 when the
// box could not be made.
WindowResult<int> ShowMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    auto& windows = WindowManager::Instance();
    if ((type & MB_TYPEMASK) != MB_OK) {
        // The phone's program only shows OK boxes.
        return Failure<int>(host::WindowError::NotSupported, 0);
    }
    if (owner != nullptr && !windows.IsWindow(owner)) {
        return Failure<int>(host::WindowError::NoSuchWindow, 0);
    }
    const std::wstring message = text == nullptr ? L"" : text;
    const std::wstring title = caption == nullptr ? L"Error" : caption;
    host::Trace::Instance().Record("msgbox " + host::Quoted(host::Utf8(title)) + " " +
                                   host::Quoted(host::Utf8(message)));

    // Laid out in the pixels of the "System" 10 font: 8 wide, 16 high.
    constexpr int kMargin = 10;
    constexpr int kTextHeight = 16;
    constexpr int kButtonWidth = 70;
    constexpr int kButtonHeight = 28;
    constexpr int kCharWidth = 8;
    // The wider of message and title sets the width, and the button sets the least. A 20-character
    // message under a 5-character title gives 20 * 8 = 160, so a client 180 wide; a 2-character
    // message and title give 6 * 8 + 20 = 68, which is raised to 90.
    const int textWidth = static_cast<int>(std::max(message.size(), title.size() + 4)) * kCharWidth;
    const int clientWidth =
        std::min(std::max(textWidth + 2 * kMargin, kButtonWidth + 2 * kMargin), host::kScreenWidth);
    // 10 + 16 + 10 + 28 + 10 = 74 pixels. The height is fixed, so a long message does not make the
    // box taller.
    const int clientHeight = kMargin + kTextHeight + kMargin + kButtonHeight + kMargin;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const int frame = WindowManager::FrameWidthFor(style, host::WindowKind::Dialog);
    const int width = clientWidth + 2 * frame;
    const int height = clientHeight + 2 * frame + WindowManager::CaptionHeightFor(style);

    host::CreateRequest request;
    request.className = host::kDialogClassName;
    request.text = title;
    request.style = style;
    // Centred on the screen, not on the owner. When the client is as wide as the screen, x is
    // minus the frame's width and the frame lies outside.
    request.x = (host::kScreenWidth - width) / 2;
    request.y = (host::kScreenHeight - height) / 2;
    request.width = width;
    request.height = height;
    request.parent = owner;
    request.dialog = std::make_unique<host::DialogState>();
    request.dialog->messageBox = true;
    request.dialog->messageText = message;
    const HWND box = windows.Create(std::move(request));
    if (box == nullptr) {
        return 0;
    }
    // From here on FinishModal must run, as it pops the box again.
    windows.PushModal(host::FromWindowHandle(box));
    // For a child window the menu parameter carries the control's id.
    CreateWindowExW(0, L"STATIC", message.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, kMargin,
                    kMargin, clientWidth - 2 * kMargin, kTextHeight, box,
                    reinterpret_cast<HMENU>(static_cast<std::intptr_t>(host::kNoControlId)),
                    nullptr, nullptr);
    // The button starts at 2 * 10 + 16 = 36 and ends at 64, which leaves the margin of 10 below
    // it.
    CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                    (clientWidth - kButtonWidth) / 2, 2 * kMargin + kTextHeight, kButtonWidth,
                    kButtonHeight, box, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(IDOK)),
                    nullptr, nullptr);
    host::StartModalLoop(box, host::MessageBoxProcedure);
    // Read before RunModal disables the owner, or the owner would look as if it had been disabled
    // all along and would stay so.
    const bool disabledOwner = owner != nullptr && host::IsEnabledWindow(owner);
    const HWND previousFocus = windows.Focus();
    const int result = host::RunModal(box, owner, 0);
    host::FinishModal(box, owner, disabledOwner, previousFocus);
    // 0 means that the loop was left without EndDialog, for example by the quit message; the
    // caller still gets the one answer that the box offers.
    return result == 0 ? IDOK : result;
}

namespace {

// The number a control's text shows: digits with blanks around them, after a minus sign when
// signed. Anything else that is not a digit makes the whole text no number.
std::optional<UINT> NumberShown(const std::wstring& text, BOOL isSigned) {
    // Reads from left to right and must use up the whole text. Signed, " -12 " gives the bits of
    // -12, 0xFFFFFFF4; "12a", "- 5" and an empty text give no number, nor does "-5" when unsigned.
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) {
            ++i;
        }
    };
    skipSpaces();
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == L'-') {
        negative = true;
        ++i;
    }
    const std::size_t digitsStart = i;
    unsigned long long value = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        value = value * 10 + static_cast<unsigned long long>(text[i] - L'0');
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and cannot overflow its 64 bits however long the text is.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
        ++i;
    }
    const bool anyDigit = i > digitsStart;
    skipSpaces();
    if (!anyDigit || i != text.size()) {
        return std::nullopt;
    }
    if (isSigned) {
        // The negative side reaches one further: -2147483648 is a number, 2147483648 is not.
        const long long limit = negative ? 0x80000000ll : 0x7FFFFFFFll;
        if (static_cast<long long>(value) > limit) {
            return std::nullopt;
        }
    }
    const long long signedValue =
        negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    // A negative value travels as its two's complement bits, so -1 becomes 0xFFFFFFFF, which the
    // caller casts back to int.
    return static_cast<UINT>(signedValue);
}

} // namespace

// Opens the template's dialog and returns what EndDialog was given. A dead owner answers 0; a
// template that cannot be parsed, or a window or control that cannot be created, answers -1.
WindowResult<int> RunDialogBox(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam) {
    auto& windows = Windows();
    if (owner != nullptr && !windows.IsWindow(owner)) {
        return Failure<int>(WindowError::NoSuchWindow, 0);
    }
    const auto resource = FindModuleResourceAt(dialogTemplate);
    const std::span<const unsigned char> bytes =
        resource
            ? resource->bytes
            : std::span(reinterpret_cast<const unsigned char*>(dialogTemplate), kMaxTemplateBytes);
    const auto parsed = ParseDialogTemplate(bytes);
    if (!parsed) {
        return Failure<int>(WindowError::BadArgument, -1);
    }
    // The id serves the trace and the DialogState; a template that is not a dialog resource of a
    // module has none and is traced as "-".
    std::optional<std::uint16_t> templateId;
    if (resource && resource->type == kResourceTypeDialog) {
        templateId = resource->id;
    }

    const DialogBaseUnits units = BaseUnitsOf(parsed->font);
    // 0 without a font in the template, while the units above then count with the default size.
    const int fontPoints = parsed->font ? parsed->font->pointSize : 0;
    // The template's position counts from the top left of the owner's client area, or of the
    // screen when there is no owner.
    const POINT origin = windows.Read([&](const WindowsInSight& seen) {
        const Window* found = owner != nullptr ? seen.Find(owner) : nullptr;
        return found != nullptr ? seen.ClientOriginOnScreen(*found) : POINT{0, 0};
    });
    // WS_VISIBLE is taken out because RunModal shows the dialog only after WM_INITDIALOG, and
    // WS_CHILD because the dialog is a window of its own, not a part of its owner.
    const DWORD style = (parsed->style & ~(WS_VISIBLE | WS_CHILD));
    const RECT client = DialogUnitsToPixels(units, parsed->x, parsed->y, parsed->cx, parsed->cy);
    const int frame = WindowManager::FrameWidthFor(style, WindowKind::Dialog);
    const int caption = WindowManager::CaptionHeightFor(style);

    CreateRequest request;
    request.exStyle = parsed->exStyle;
    request.className = kDialogClassName;
    request.text = parsed->title;
    request.style = style;
    request.x = origin.x + client.left;
    request.y = origin.y + client.top;
    // The template measures the client area, so the frame on both sides, and below the caption as
    // well, comes on top: cx = 100 with units 8 wide is 200 pixels plus twice the frame.
    request.width = client.right - client.left + 2 * frame;
    request.height = client.bottom - client.top + 2 * frame + caption;
    request.parent = owner;
    request.instance = instance;
    request.fontPoints = fontPoints;
    request.dialog = std::make_unique<DialogState>();
    request.dialog->templateId = templateId;
    const HWND dialog = windows.Create(std::move(request));
    if (dialog == nullptr) {
        return -1; // the creation has said why
    }
    const std::string idText = templateId ? std::to_string(*templateId) : "-";
    Trace::Instance().Record("dialog open " + idText + " " + Quoted(ToUtf8(parsed->title)));
    // Each way out from here on has to pop the dialog again: the failure below does it itself, and
    // the normal end leaves it to FinishModal.
    windows.PushModal(FromWindowHandle(dialog));
    for (const auto& item : parsed->items) {
        // The program's procedure is not set yet at this point, so giving up here does not involve
        // it: it has seen neither WM_INITDIALOG nor any other message.
        if (CreateControl(dialog, instance, units, fontPoints, item) == nullptr) {
            Trace::Instance().Record("dialog end " + idText + " -1");
            DestroyWindow(dialog);
            windows.PopModal(FromWindowHandle(dialog));
            return -1;
        }
    }
    StartModalLoop(dialog, dialogProc);
    // Both are noted before RunModal, which moves the focus and disables the owner.
    const HWND previousFocus = windows.Focus();
    const bool disabledOwner = owner != nullptr && IsEnabledWindow(owner);
    const int result = RunModal(dialog, owner, initParam);
    Trace::Instance().Record("dialog end " + idText + " " + std::to_string(result));
    FinishModal(dialog, owner, disabledOwner, previousFocus);
    return result;
}

// The error tells a missing control apart from a control that answered the message with 0.
WindowResult<LRESULT> SendToDialogItem(HWND dialog, int id, UINT message, WPARAM wParam,
                                       LPARAM lParam) {
    const auto control = DialogControl(dialog, id);
    if (control.error) {
        return Failure<LRESULT>(*control.error, 0);
    }
    return SendMessageW(control.value, message, wParam, lParam);
}

// A text that is no number is not an error: the result then holds an empty optional, while the
// error is kept for a missing control.
WindowResult<std::optional<UINT>> DialogItemNumber(HWND dialog, int id, BOOL isSigned) {
    const auto control = DialogControl(dialog, id);
    if (control.error) {
        return Failure<std::optional<UINT>>(*control.error, std::nullopt);
    }
    // A control that died meanwhile shows no text, so no number.
    const std::wstring text =
        Windows().ReadWindow(control.value, [](const Window& found) { return found.text; }).value;
    return NumberShown(text, isSigned);
}

WindowResult<BOOL> SetDialogItemNumber(HWND dialog, int id, UINT value, BOOL isSigned) {
    const auto control = DialogControl(dialog, id);
    if (control.error) {
        return Failure<BOOL>(*control.error, FALSE);
    }
    // The same bits are written either way: 0xFFFFFFFF shows as "-1" when signed and as
    // "4294967295" when not.
    const std::wstring text =
        isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
    return SetWindowTextW(control.value, text.c_str()); // which sets its own last-error
}

} // namespace host

// ---- the dialog calls of user.h ----------------------------------------------------------------

int DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                            DLGPROC dialogProc, LPARAM initParam) {
    // Caught here because RunDialogBox reads the template through this pointer.
    if (dialogTemplate == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return -1;
    }
    return host::Answer(host::RunDialogBox(instance, dialogTemplate, owner, dialogProc, initParam));
}

BOOL EndDialog(HWND dialog, int result) {
    return host::Answer(host::EndModalDialog(dialog, result));
}

HWND GetDlgItem(HWND dialog, int id) {
    return host::Answer(host::DialogControl(dialog, id));
}

int GetDlgCtrlID(HWND control) {
    return host::Answer(host::DialogControlId(control));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return host::Answer(host::SendToDialogItem(dialog, id, message, wParam, lParam));
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    const std::optional<UINT> number = host::Answer(host::DialogItemNumber(dialog, id, isSigned));
    if (translated != nullptr) {
        *translated = number ? TRUE : FALSE;
    }
    // 0 stands both for a shown "0" and for no number; only `translated` tells them apart, and a
    // caller may pass null for it.
    return number.value_or(0);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    return host::Answer(host::SetDialogItemNumber(dialog, id, value, isSigned));
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return host::Answer(host::ShowMessageBox(owner, text, caption, type));
}
