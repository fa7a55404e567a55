// The phone's display: 800 x 480 pixels, for everything that places or draws on it.
#pragma once

namespace host {

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 480;

} // namespace host
