// Where the parts of a window's frame, a scroll bar and a list box are on the screen: one set of
// rules that the controls' own hit tests and the screen's drawing share, so that what the user
// presses is what is drawn. Each takes the window's rectangle on the screen.
#pragma once

#include <optional>

#include "platform/host/user/controls.h"
#include "platform/host/user/window_manager.h"

namespace host {

// ---- captions --------------------------------------------------------------------------------
inline constexpr int kCaptionBoxWidth = 21;
inline constexpr int kCaptionBoxHeight = 18;
inline constexpr int kOkBoxWidth = 27;

struct WindowFrame {
    RECT caption{};               // empty without a caption
    std::optional<RECT> closeBox; // with the system-menu bit
    std::optional<RECT> okBox;    // with the caption's OK box (WS_EX_CAPTIONOKBTN)
    RECT client{};
};
WindowFrame FrameLayout(const RECT& window, DWORD style, DWORD exStyle, WindowKind kind);

// ---- scroll bars -----------------------------------------------------------------------------
struct ScrollBarParts {
    bool vertical = false;
    RECT bar{};
    RECT lowArrow{};  // left or top
    RECT highArrow{}; // right or bottom
    RECT trough{};    // between the arrows
    RECT thumb{};
};
// `page` > 0 gives a thumb as long as the page is of the range (a list's scroll bar); without
// one the thumb is as long as an arrow.
ScrollBarParts ScrollBarLayout(const RECT& bar, bool vertical, const ScrollState& scroll,
                               int page = 0);
// The position whose thumb starts `thumbStart` pixels into the trough (clamped to the range).
int ScrollPositionAt(const ScrollBarParts& parts, const ScrollState& scroll, int thumbStart);
// How far along the bar a point is, from the start of the trough, in pixels; where the thumb
// starts and ends the same way.
int AlongScrollBar(const ScrollBarParts& parts, int x, int y);
int ThumbStart(const ScrollBarParts& parts);
int ThumbEnd(const ScrollBarParts& parts);

// ---- list boxes ------------------------------------------------------------------------------
inline constexpr int kListScrollBarWidth = 16;

struct ListBoxParts {
    RECT inside{}; // within the border
    RECT rows{};   // where entries are drawn: the whole rows that fit
    int visibleRows = 0;
    int top = 0;
    std::optional<ScrollBarParts> scrollBar; // shown when the entries do not all fit
    ScrollState scroll;                      // of that scroll bar: 0 .. entries - rows
};
ListBoxParts ListBoxLayout(const RECT& rect, DWORD style, int count, int top);

} // namespace host
