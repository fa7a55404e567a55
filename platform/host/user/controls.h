// The standard controls' reactions to the user, run on the thread that owns the control: each
// changes what the control shows as a click, a drag or typing does and notifies the parent.
//
// Each control's procedure takes the pointer's mouse messages itself (mouse_input.h), keeps what
// the pointer holds in its kind's state (window_manager.h), where the screen sees it, and holds
// the capture while the pointer holds it:
// - a push button, check box or radio button takes the focus when pressed and shows pushed while
//   the pointer holds it and is on it; released on it, it is clicked. BM_CLICK clicks it too:
//   it takes the focus, an auto check box toggles, an auto radio button checks itself and clears
//   the other radio buttons of its group (the run of controls from the WS_GROUP control before
//   it, or the first control, up to the next WS_GROUP control), then the parent gets WM_COMMAND
//   with BN_CLICKED; a disabled button does nothing;
// - an edit field takes the focus when pressed, and WM_CHAR: a character is added at the end of
//   its text (a number field takes only digits) and Backspace removes the last one, each
//   followed by EN_CHANGE;
// - a list box selects the entry of the row pressed (list_box.cpp), and a scroll bar sends its
//   scroll codes (scroll_bar.cpp); an arrow or trough held repeats on the control's own timer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/host/user/mouse_messages.h"
#include "platform/host/user/window_error.h"
#include "platform/user.h"

namespace host {

// A list box shows its entries in rows of the system font's height; its ScrollState's position
// is the entry shown in the top row, which LB_SETCURSEL moves so that the selection is in view.
inline constexpr int kListBoxItemHeight = 16;
// How many whole rows a list box of this client height shows (at least one).
int ListBoxVisibleRows(int clientHeight);
// The top row clamped so that the list shows as many entries as it can.
int ClampListBoxTop(int top, int count, int clientHeight);

// An arrow key on an auto radio button with the focus: the next (Right, Down) or the previous
// (Left, Up) auto radio button of its group that is visible and enabled, round at the ends of
// the group, takes the focus and is clicked (BM_CLICK), so it is checked and its parent told.
// False, and nothing done, when `radio` is not an auto radio button.
bool UserArrowInRadioGroup(HWND radio, bool forwards);

// What one user gesture on a scroll bar sends: WM_HSCROLL (WM_VSCROLL for a vertical bar) to
// the parent for each code, with the position in the high word and the bar as lParam. The bar
// itself does not move its thumb; the program does that with SetScrollPos.
void UserScroll(HWND bar, const std::vector<std::pair<WORD, WORD>>& codesAndPositions);

// The field's text replaced as typing it would (an ES_NUMBER field takes only digits), then
// EN_CHANGE to the parent.
void UserTypeText(HWND edit, const std::wstring& text);

// A click on entry `index`: it becomes the selection; with LBS_NOTIFY the parent gets
// LBN_SELCHANGE (on every click, also on the entry already selected).
void UserSelectEntry(HWND list, int index);

// The list scrolled so that entry `top` is in the top row (clamped to the entries).
void UserScrollList(HWND list, int top);

// The scroll-bar calls of user.h, each answered with its value or what went wrong. They act on
// a scroll-bar control, bar SB_CTL; a window's own scroll bars are not offered. A position is
// kept within the range, either way round; a redraw repaints a visible bar.
WindowResult<int> SetScrollBarPosition(HWND window, int bar, int position, BOOL redraw);
WindowResult<int> ScrollBarPosition(HWND window, int bar);
WindowResult<BOOL> SetScrollBarRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
WindowResult<BOOL> ScrollBarRange(HWND window, int bar, int& minimum, int& maximum);

} // namespace host
