// What the user's pointer did on the phone's windows, told as the windows' procedures act on it:
// a button let go on, a caption's box, a menu opened or an item chosen, the codes a scroll bar's
// arrow or trough sent while it was held, a thumb dragged and let go, a list's entry or its
// scrolling, an edit field given the focus. A recording of the session (the simulator's
// --record-script) turns them into the script's lines.
//
// Only the pointer's mouse messages come here (mouse_input.h): the script's own actions reach the
// same controls through the user's actions (user_actions.h) and are not told, nor is a press
// that did nothing (let go beside the button). Each is told on the thread that owns the window,
// when the window acts, so in order with the rest of the input that thread takes; the observer
// must not call into the window system's locks it might hold (none are held while it runs).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host/resources/menu_template.h"
#include "platform/host/user/command_bar.h"
#include "platform/user.h"

namespace host::user {

struct PointerGesture {
    enum class Kind {
        ButtonClicked, // `control` let go on: clicked
        CaptionClose,  // the close box of the dialog or message box in front
        CaptionOk,     // its OK box
        BarClose,      // the command bar's close box
        MenusOpened,   // the menus now open: `titles`, outermost first, `highlight` in the last
        MenusClosed,   // closed without a choice
        MenuChosen,    // the item with command `command` chosen
        ScrollCode,    // scroll bar `control` held on an arrow or the trough sent `code`
        ScrollLetGo,   // ... and was let go (end-scroll)
        ThumbTracked,  // its thumb dragged to `position` (thumb-track)
        ThumbLetGo,    // its thumb let go at `position` (thumb-position, end-scroll)
        ListSelected,  // list box `control`: entry `position` clicked
        ListScrolled,  // list box `control` scrolled to show entry `position` in its top row
        EditFocused,   // edit field `control` pressed: it has the focus
    };
    Kind kind = Kind::ButtonClicked;
    int control = 0;
    WORD code = 0;
    int position = 0;
    WORD command = 0;
    std::vector<std::wstring> titles; // as the menus show them
    int highlight = -1;
};

using PointerGestureObserver = std::function<void(const PointerGesture&)>;

// Who is told from now on; empty: nobody (the default).
void ObservePointerGestures(PointerGestureObserver observer);
// For the windows' procedures.
void TellPointerGesture(const PointerGesture& gesture);
void TellPointerGesture(PointerGesture::Kind kind, int control = 0);
// The control id of `window`, for a gesture.
int GestureControlId(HWND window);
// The menus `tracking` shows open on `menu`, as a gesture: MenusOpened, or MenusClosed when
// none is open.
void TellMenus(const MenuTemplate& menu, const MenuTracking& tracking);

} // namespace host::user
