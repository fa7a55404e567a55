// What the window system's own loops (a dialog's, the menus') take from the thread's queue,
// beyond the calls of platform/user.h that message_loop.cpp holds.
#pragma once

#include "platform/user.h"

namespace host {

// The next message of the calling thread's queue, for a modal loop: true with the message;
// false when the loop must end - a thread outside the platform, or the quit message, which is
// posted again so that it ends the loop outside as well.
bool TakeModalMessage(MSG& message);

} // namespace host
