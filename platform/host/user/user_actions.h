// The user's actions on what is in front: keys, clicks, scrolls, typing, the menus and the
// caption boxes, as the script does them, and the desktop window's pointer input.
//
// Actions check what is on the screen now and, when the action fits, hand it to the thread that
// owns the window it touches, as input reaches a window on the phone: keys as key messages
// through the thread's queue for the window with the focus when the thread takes them
// (key_input.h; so the program's loop, TranslateMessage and its accelerators, or the menu loop,
// see them), the pointer's input as mouse messages for the window under the point
// (mouse_input.h), everything else as an action the thread runs when it dispatches it.
// Either way nothing happens until that thread takes the message: while it is held elsewhere (a
// recording, a wait for worker threads) the input waits in its queue, in order, and the screen
// keeps showing what it showed. The action then finds the screen as it is at that moment, and does
// nothing when it no longer fits. The controller lets the program run (Scheduler::RunUntilIdle).
//
// The drop-down menus change only on the thread that owns the command bar, in its menu loop
// (menu_loop.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/user/mouse_messages.h"
#include "platform/host/user/screen_views.h"

namespace host::user {

// ---- actions ---------------------------------------------------------------------------------
// Empty when the action was handed over; otherwise what on the screen does not fit it.
using ActionResult = std::optional<std::string>;
// What an action says when the thread of the window it was for has ended, also part way
// through it (a key-up after the key-down that ended the program).
inline constexpr const char* kWindowThreadEnded = "the program's window thread has ended";

enum class Side { Left, Right };

// A key with the modifiers held while it is pressed (the script names them: simulator/key_names.h).
struct KeyCombo {
    bool alt = false;
    bool control = false;
    bool shift = false;
    BYTE key = 0; // virtual key
};

// The key combination pressed and released, as key messages to the window that has the focus
// when the thread takes them (or, with none, the dialog in front, or else the command bar's
// window; key_input.h): a Tab's move of the focus holds for the keys after it. They wait in the
// queue of the thread whose window takes the keys now.
ActionResult PressKeys(const KeyCombo& combo);
// A menu command chosen on the command bar: WM_COMMAND to the bar's parent. Only with no
// dialog or message box in front (the main window is disabled then) and an item of that id.
// Open drop-down menus close first.
ActionResult ChooseMenuCommand(WORD id);

// ---- the command bar's drop-down menus ---------------------------------------------------------
// A click on a menu title opens its menu. `title` is the text as it shows (without the '&'
// marks) or as the menu holds it; case does not matter. With a menu open, the text of a pop-up
// item of the innermost open menu opens that sub-menu, and another title switches menus. Only
// with no dialog or message box in front. While a menu is open, PressKeys gives it the keys as
// the phone's menu loop does: Escape closes the innermost level, the arrows move through the
// items and menus, Enter and an item's '&' letter choose; any other key closes the menus and
// goes to the program.
ActionResult PullDown(std::wstring_view title);
// What is open and highlighted of the menus, for a front-end that finds it itself (the
// pointer's input goes to the menu loop instead, menu_loop.h); the path must name pop-ups of the
// command bar's menu. An empty path closes the menus.
ActionResult TrackMenu(const MenuTracking& tracking);
// Closes every open menu; false when none shows open.
bool CloseMenus();
// The pointer's input: `mouse` (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP or WM_MOUSEWHEEL) at
// `at` on the screen, with `keys` the first parameter it carries (MK_LBUTTON while the left
// button is held; the wheel's turn in the high word). It waits in the queue of the thread that
// owns the dialog in front (or else the command bar), in order with the other input, and goes to
// the window that has the capture or is under the point when that thread takes it
// (mouse_input.h): the windows' own procedures act on it.
ActionResult PostPointer(UINT mouse, POINT at, WPARAM keys);
// Runs `then` on the thread that takes the pointer's input (the dialog in front's, or else the
// command bar's), when that thread comes to it: after the input handed to the thread before it,
// before the input handed after it. What a front-end notes about its input (a recording of the
// session) so lands in the order the thread acts on the input. False when no thread takes input
// (`then` is dropped).
bool RunInInputOrder(std::function<void()> then);
// A click in a control of the dialog in front that takes the focus (an edit field).
ActionResult FocusControl(int id);
// List box `id` of the dialog in front scrolled so that entry `top` is in its top row.
ActionResult ScrollListBox(int id, int top);
// A command of any id sent to the command bar's window, as a sender other than the menu does;
// it arrives even while a dialog is in front, through that thread's queue.
ActionResult SendCommand(WORD id);
// A command of any id sent to the dialog or message box in front, as one of its own controls
// sends it: the procedure in front sees it, not the main window.
ActionResult SendDialogCommand(WORD id);
// The caption's close box of the dialog or message box in front; with nothing in front, the
// command bar's close box.
ActionResult PressClose();
// The caption's OK box of the dialog in front (a message box takes it as its OK button).
ActionResult PressOk();
// A click on a push button, check box or radio button of the dialog in front.
ActionResult Click(int id);
// Scroll bar `id` of the dialog in front: a click on an arrow (line code, then end-scroll), in
// the trough beside the thumb (page code, then end-scroll), a drag of the thumb through
// `positions` (thumb-track for each, thumb-position at the last, end-scroll; positions beyond the
// range stop at its ends as the thumb does), or one scroll message of any code and position
// (default: the bar's position).
ActionResult ClickScrollArrow(int id, Side side);
ActionResult ClickScrollTrough(int id, Side side);
ActionResult DragScrollThumb(int id, const std::vector<int>& positions);
ActionResult SendScroll(int id, WORD code, std::optional<WORD> position);
// The edit field's text typed anew.
ActionResult TypeText(int id, const std::wstring& text);
// Characters typed, as a keyboard's text input gives them: WM_CHAR for each, in order, through
// the queue of the thread whose window has the focus, to the window that has the focus when the
// thread takes it (an edit field adds them to its text). Only while a window has the focus.
ActionResult TypeCharacters(std::wstring_view text);
// A click on entry `index` of a list box.
ActionResult SelectListEntry(int id, int index);

} // namespace host::user
