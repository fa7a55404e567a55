// The desktop window's input as the lines of a recorded session (--record-script): what the
// pointer did, as the windows tell it (platform/host/user/pointer_gestures.h), and the keys and
// typing, each as the script verb that does the same where one fits:
//   a button let go on              click ID
//   a menu item chosen              menu Camera/Start
//   menus left open                 pulldown TITLE (for each level), key down (to the highlight)
//   a thumb dragged and let go      drag ID POS...  (let go where it was: scroll thumbposition)
//   an arrow or the trough clicked  arrow ID left|right, trough ID left|right (held: one
//                                   `scroll ID CODE` for each code it sent, then endscroll)
//   a list entry clicked            select ID INDEX
//   the caption's close or OK box   close, ok
//   a key combination               key COMBO
//   text typed, Backspace           type ID TEXT (the field's whole text, once per run of typing)
// What no verb does (a list scrolled, an edit field given the focus) is a comment line.
//
// Everything is noted on the program's window thread, in the order that thread takes the input:
// the pointer's gestures as the windows act, the keys and the typing through
// RunInInputOrder, so that a key pressed after a click is written after it even while the
// thread was held and took both late.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "platform/host/user/pointer_gestures.h"
#include "platform/host/user/user_actions.h"
#include "simulator/session_recorder.h"

namespace sim {

class WindowGestures {
public:
    explicit WindowGestures(SessionRecorder& recorder) : recorder_(recorder) {}

    // A gesture of the pointer, on the window thread.
    void Gesture(const host::user::PointerGesture& gesture);
    // On the desktop's thread: a key combination about to go to the program, and characters
    // (or Backspace) that went to the edit field with the focus. Both are noted when the
    // window thread comes to them.
    void Keys(const host::user::KeyCombo& combo);
    void Typed();

private:
    void Key(const host::user::KeyCombo& combo);
    void Text();
    void LetGoOfScroll(int control);
    void LetGoOfThumb(int control, int position);

    SessionRecorder& recorder_;
    std::mutex lock_;
    // A scroll bar's arrow or trough held: the code it sent and how often.
    struct Held {
        int control = 0;
        WORD code = 0;
        int count = 0;
    };
    std::optional<Held> held_;
    // A thumb being dragged: the positions it was tracked to.
    struct Dragged {
        int control = 0;
        std::vector<int> positions;
    };
    std::optional<Dragged> dragged_;
};

} // namespace sim
