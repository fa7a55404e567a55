// The user's pointer on the phone's screen, as the desktop window gives it: presses, moves,
// releases and turns of the wheel at screen coordinates go to the program as the phone's input
// system gives them, as mouse messages (platform/host/user/mouse_input.h). Each waits in the queue
// of the thread that owns the dialog in front (or else the command bar), in order with the other
// input, and goes, when that thread takes it, to the window that has the capture or else the
// window under the point, whose own procedure acts on it: the controls, the dialog's caption
// boxes, the command bar and its menu loop (platform/host/user/controls.h, menu_loop.h). What
// the pointer holds shows pushed from the windows' own state; while the thread is held nothing
// shows pushed and no menu opens, and the input then acts as the thread gets to it.
//
// The menus are hit-tested with the screen's fonts, which the pointer gives the window system
// for as long as it lives; input still waiting when it has gone reaches the windows, but finds
// no menu title or item.
#pragma once

#include <optional>
#include <string>

#include "platform/host/screen/font.h"
#include "platform/user.h"

namespace host {

class PointerInput {
public:
    // `fonts` outlive the pointer and the input it posts.
    explicit PointerInput(const Fonts& fonts);
    ~PointerInput();
    PointerInput(const PointerInput&) = delete;
    PointerInput& operator=(const PointerInput&) = delete;

    void Press(int x, int y);
    void Move(int x, int y);
    void Release(int x, int y);
    // Wheel `lines` (positive: down, towards the user); over a list box it scrolls the list.
    void Wheel(int x, int y, int lines);

    // Why the input since the last press could not be handed to the program, if it could not.
    std::optional<std::string> LastRefusal() const { return refusal_; }

private:
    void Post(UINT mouse, int x, int y, WPARAM keys);

    const Fonts& fonts_;
    bool buttonDown_ = false;
    std::optional<std::string> refusal_;
};

} // namespace host
