// The command bar's menu loop: while the user has a drop-down menu open, the thread that owns
// the command bar runs a loop of its own, as the phone's modal menu loop does, and the menus
// change only there, when that thread takes the input from its queue.
//
// The loop takes every message of the thread's queue:
// - keys act on the open menus: Escape closes the innermost level, Up and Down move through its
//   items, Left and Right through the sub-menus and the menus, Enter, Space and an item's '&'
//   letter choose; Shift is taken with the letter; Alt, Control and any other key close the
//   menus and go on to the loop outside, which gets the key as it was typed;
// - the pointer's mouse messages, which the loop holds the capture for, act on the menus: a
//   press on a title opens its menu (on the open one's title closes it), on an item highlights
//   it or opens its sub-menu, beside the menus closes them; a press on the bar's close box
//   closes them and goes on to the bar; a move over an item highlights it or opens its
//   sub-menu, over another title switches menus; a release on an item chooses it, once the
//   pointer has pressed in the menus;
// - the user's input for the menus (a title pulled down, an item chosen) runs in the loop; the
//   user's input for a window closes the menus and goes on to the loop outside;
// - everything else (paint, timers, posted commands, messages sent from other threads) is
//   dispatched as the program's own loop would.
// The loop ends when the menus close, after the message that closed them; a chosen item then
// sends WM_COMMAND (high word 0, lParam 0) to the bar's parent. The quit message ends the loop
// and goes on to the loop outside.
//
// Every call here runs on the thread that owns the command bar.
#pragma once

#include "platform/host/user/command_bar.h"
#include "platform/user.h"

namespace host {

// Opens what `tracking` names on the bar's menu; outside the menu loop it then runs the loop
// until the menus close. An empty `open` closes the menus. `pressed`: the pointer pressed the
// bar's title and holds it, so that its release on an item chooses the item.
void OpenMenus(HWND bar, MenuTracking tracking, bool pressed = false);
// Closes every open menu of the bar; a loop that runs ends after the message it is handling.
void CloseMenusOf(HWND bar);
// The item with command `id` chosen: the menus close, and WM_COMMAND goes to the bar's parent
// when the loop has ended (at once outside the loop).
void ChooseMenuItem(HWND bar, WORD id);
// Alt with a letter, as DefWindowProc gets it (WM_SYSCHAR): the menu whose title on the command
// bar of `window`'s top-level window has that letter after its '&' (either case) opens with its
// first item highlighted, as the keyboard opens a menu, and its loop runs. Nothing opens, and
// false comes back, when no title has the letter or the bar's window is disabled (a dialog is
// in front) or hidden. Accelerators see the key first: the program's loop translates them
// before it dispatches, so Alt+"/" and Alt+F4 stay its commands.
bool OpenMenuOfMnemonic(HWND window, wchar_t letter);

} // namespace host
