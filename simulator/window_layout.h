// Where the desktop window puts the phone's screen, its skin and the bench panel, in the
// window's pixels before its scale (--scale 2 doubles each).
//
//   --skin none, panel hidden:  the phone's 800 x 480 screen, the whole window (as it always was)
//   the skin:                   the phone's body around the screen, its hard keys on the right
//   the panel shown:            the bench panel to the right of the phone, as high as the window
#pragma once

#include "platform/host/screen_size.h"

namespace sim {

inline constexpr int kSkinMargin = 28;     // the phone's body around its screen
inline constexpr int kSkinKeysWidth = 184; // the column of hard keys right of the screen
inline constexpr int kPanelWidth = 520;    // the bench panel
inline constexpr int kPanelLeastHeight = 480;

struct WindowLayout {
    bool skin = true;
    bool panel = false;
    int screenX = 0; // the phone's screen's top left corner
    int screenY = 0;
    int phoneWidth = host::kScreenWidth; // the phone: its screen and, with the skin, its body
    int phoneHeight = host::kScreenHeight;
    int width = host::kScreenWidth; // the whole window
    int height = host::kScreenHeight;

    bool InScreen(int x, int y) const {
        return x >= screenX && y >= screenY && x < screenX + host::kScreenWidth &&
               y < screenY + host::kScreenHeight;
    }
    // Whether anything but the phone's screen is drawn: the chrome (window_chrome.h).
    bool HasChrome() const { return skin || panel; }
};

constexpr WindowLayout LayoutOf(bool skin, bool panel) {
    WindowLayout layout;
    layout.skin = skin;
    layout.panel = panel;
    if (skin) {
        layout.screenX = kSkinMargin;
        layout.screenY = kSkinMargin;
        layout.phoneWidth = kSkinMargin + host::kScreenWidth + kSkinKeysWidth;
        layout.phoneHeight = 2 * kSkinMargin + host::kScreenHeight;
    }
    layout.width = layout.phoneWidth + (panel ? kPanelWidth : 0);
    layout.height =
        panel && layout.phoneHeight < kPanelLeastHeight ? kPanelLeastHeight : layout.phoneHeight;
    return layout;
}

} // namespace sim
