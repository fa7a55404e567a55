// The user's pointer on the phone's screen: presses, moves and releases at screen coordinates
// become the user's actions of the window system (platform/host/user/user_actions.h), found with
// the same geometry the drawing uses (platform/host/user/control_layout.h, menu_layout.h), so that
// what is clicked is what is drawn.
//
// As on the phone:
// - a menu title opens its menu (a second press closes it); moving over the bar switches menus,
//   over an item highlights it and over a pop-up item opens its sub-menu; releasing on an item
//   chooses it; a press outside the menus closes them;
// - in the dialog in front, a push button, check box or radio button acts when the pointer is
//   released on it; an edit field takes the focus; a list box entry is selected; the caption's
//   close and OK boxes act on release;
// - a scroll bar's arrow sends its line code at once, again every 100 ms after 400 ms held, and
//   end-scroll on release; the trough beside the thumb the same with the page codes, until the
//   thumb reaches the pointer; dragging the thumb sends thumb-track for each new position,
//   thumb-position where it is let go, then end-scroll;
// - a list box's own scroll bar and the wheel scroll its rows;
// - with nothing in front, the command bar's close box closes the main window.
//
// Each press, move, release and turn of the wheel goes to the queue of the thread that owns the
// dialog in front (or else the command bar), as the phone's input system posts pointer messages,
// and is hit-tested and acted on only when that thread takes it, in order. While the thread is
// held nothing shows pushed and no menu opens; the input then acts as the thread gets to it. A
// press on a menu title runs the menu loop on that thread (menu_loop.h), which takes the moves
// and the release that follow. The repeat of a held arrow or trough is asked for from the
// front-end's clock, one repeat at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/host/screen/font.h"
#include "platform/host/screen/osd_renderer.h"

namespace host {

class PointerInput {
public:
    explicit PointerInput(const Fonts& fonts);
    ~PointerInput();
    PointerInput(const PointerInput&) = delete;
    PointerInput& operator=(const PointerInput&) = delete;

    // `now` is a clock in milliseconds, for the repeat of held arrows.
    void Press(int x, int y, std::uint64_t now);
    void Move(int x, int y);
    void Release(int x, int y);
    // Wheel `lines` (positive: down) over a list box scrolls it.
    void Wheel(int x, int y, int lines);
    void Tick(std::uint64_t now);

    // What the screen shows of the pointer: the pressed button, box or arrow, the dragged
    // thumb.
    PointerState State() const;
    // Why the last action could not be handed to the program, if it could not.
    std::optional<std::string> LastRefusal() const;

private:
    // What the pointer holds, kept by the thread that takes its input.
    class Handler;
    void Post(std::function<void(Handler&)> input);

    std::shared_ptr<Handler> handler_;
};

} // namespace host
