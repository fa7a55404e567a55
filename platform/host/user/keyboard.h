// Keys as the window system sees them.
//
// TranslateMessage turns WM_KEYDOWN / WM_SYSKEYDOWN of a key that types a character into WM_CHAR
// / WM_SYSCHAR, which comes next. TranslateAcceleratorW matches a table's entries against
// WM_KEYDOWN / WM_SYSKEYDOWN (virtual-key entries: key, Shift, Control and Alt all as flagged)
// and WM_CHAR / WM_SYSCHAR (character entries: the character and Alt); Alt is bit 29 of the
// message, Shift and Control the thread's key state. A match sends WM_COMMAND with the entry's
// command in the low word and 1 in the high word to the given window. keybd_event is only
// written to the trace (`key 0xdf down flags=4`).
#pragma once

#include <optional>

#include "platform/user.h"

namespace host {

inline constexpr BYTE kVirtualKeyMinus = 0xBD;
inline constexpr BYTE kVirtualKeyPeriod = 0xBE;
inline constexpr BYTE kVirtualKeyLeft = 0x25;
inline constexpr BYTE kVirtualKeyUp = 0x26;
inline constexpr BYTE kVirtualKeyRight = 0x27;
inline constexpr BYTE kVirtualKeyDown = 0x28;
// Bit 29 of a key message: Alt was down.
inline constexpr LPARAM kAltDownBit = LPARAM{1} << 29;

// The character a key types, if any.
std::optional<wchar_t> CharacterOfKey(BYTE key, bool shift, bool control);

} // namespace host
