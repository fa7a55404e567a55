/*
 * Turns pointer events into mouse messages for user::PostPointer, tracking the left button so that
 * moves and wheel turns carry MK_LBUTTON while it is held.
 */
#include "platform/host/screen/pointer_input.h"
#include "platform/host/user/mouse_messages.h"

#include "platform/host/user/menu_layout.h"
#include "platform/host/user/user_actions.h"

namespace host {

PointerInput::PointerInput(const Fonts& fonts) : fonts_(fonts) {
    SetPointerMenuFont(&fonts_);
}

PointerInput::~PointerInput() {
    ClearPointerMenuFont(&fonts_);
}

void PointerInput::Press(int x, int y) {
    // Cleared before posting, so a refusal of this press itself is kept.
    refusal_.reset();
    buttonDown_ = true;
    Post(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
}

void PointerInput::Move(int x, int y) {
    Post(WM_MOUSEMOVE, x, y, buttonDown_ ? MK_LBUTTON : 0);
}

void PointerInput::Release(int x, int y) {
    buttonDown_ = false;
    Post(WM_LBUTTONUP, x, y, 0);
}

void PointerInput::Wheel(int x, int y, int lines) {
    // Windows counts a turn towards the user as negative: lines = 1 gives -120, stored in the WORD
    // as 0xFF88.
    const auto turn = static_cast<WORD>(-lines * WHEEL_DELTA); // positive: away from the user
    Post(WM_MOUSEWHEEL, x, y, MAKEWPARAM(buttonDown_ ? MK_LBUTTON : 0, turn));
}

void PointerInput::Post(UINT mouse, int x, int y, WPARAM keys) {
    // A later success leaves an earlier refusal in place until the next Press.
    if (auto refused = user::PostPointer(mouse, POINT{x, y}, keys)) {
        refusal_ = std::move(refused);
    }
}

} // namespace host
