// Window handles as the window system numbers them: 32-bit values in an HWND.
#pragma once

#include <cstdint>

#include "platform/user.h"

namespace host {

inline HWND ToWindowHandle(std::uint32_t value) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}
inline std::uint32_t FromWindowHandle(HWND window) {
    const auto raw = reinterpret_cast<std::uintptr_t>(window);
    return raw > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(raw);
}

} // namespace host
