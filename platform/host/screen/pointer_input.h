// The user's pointer on the phone's screen: presses, moves and releases at screen coordinates
// become the user's actions of the window system (platform/host/user/screen.h), found with the
// same geometry the drawing uses (layout.h), so that what is clicked is what is drawn.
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
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/screen/font.h"
#include "platform/host/screen/osd_renderer.h"

namespace host {

class PointerInput {
public:
    explicit PointerInput(const Fonts& fonts) : fonts_(fonts) {}

    // `now` is a clock in milliseconds, for the repeat of held arrows.
    void Press(int x, int y, std::uint64_t now);
    void Move(int x, int y);
    void Release(int x, int y);
    // Wheel `lines` (positive: down) over a list box scrolls it.
    void Wheel(int x, int y, int lines);
    void Tick(std::uint64_t now);

    // What the screen shows of the pointer: the pressed button, box or arrow, the dragged
    // thumb.
    PointerState State() const { return state_; }
    // Why the last action could not be handed to the program, if it could not.
    const std::optional<std::string>& LastRefusal() const { return refusal_; }

private:
    enum class Held {
        Nothing,
        Button,
        CaptionClose,
        CaptionOk,
        BarClose,
        Arrow,
        Trough,
        Thumb,
        ListArrow,
        ListTrough,
        ListThumb,
        Menu
    };

    bool PressMenus(int x, int y);
    void MoveMenus(int x, int y);
    void ReleaseMenus(int x, int y);
    void PressDialog(int x, int y, std::uint64_t now);
    void Repeat();
    void Note(const std::optional<std::string>& refusal);

    const Fonts& fonts_;
    PointerState state_;
    std::optional<std::string> refusal_;
    Held held_ = Held::Nothing;
    int control_ = 0;      // the id of the control held
    WORD code_ = 0;        // the scroll code a held arrow or trough repeats
    int step_ = 0;         // a list's rows per repeat (negative: up)
    int grab_ = 0;         // where in the thumb the pointer took it, in pixels
    int pointerAlong_ = 0; // the pointer's place along a held trough
    std::uint64_t nextRepeat_ = 0;
    RECT heldRect_{}; // the part pressed, for a release on it
};

} // namespace host
