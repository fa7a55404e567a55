// The OSD frame buffer the window system draws into, and the painter that draws on it.
//
// Pixels are 0x00RRGGBB. Beside each pixel the canvas keeps whether a window drew it: the
// display controller lets the video through where the OSD is empty (the main window's
// background), see docs/screen.md. Every drawing call is clipped to the painter's clip
// rectangle, so a part of the screen can be redrawn without touching the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/user/rects.h"
#include "platform/user.h"

namespace host {

using Pixel = std::uint32_t;

constexpr Pixel MakePixel(int red, int green, int blue) {
    return (static_cast<Pixel>(red & 0xFF) << 16) | (static_cast<Pixel>(green & 0xFF) << 8) |
           static_cast<Pixel>(blue & 0xFF);
}
// A COLORREF (0x00BBGGRR) as a pixel.
constexpr Pixel PixelOf(COLORREF colour) {
    return MakePixel(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                     static_cast<int>((colour >> 16) & 0xFF));
}

// The classic palette of the phone's window system.
namespace palette {
inline constexpr Pixel kBlack = MakePixel(0, 0, 0);
inline constexpr Pixel kWhite = MakePixel(255, 255, 255);
inline constexpr Pixel kFace = MakePixel(192, 192, 192);   // buttons, bars, dialogs
inline constexpr Pixel kLight = MakePixel(223, 223, 223);  // the inner lit edge
inline constexpr Pixel kShadow = MakePixel(128, 128, 128); // the inner shaded edge
inline constexpr Pixel kCaption = MakePixel(0, 0, 128);    // caption and selection
inline constexpr Pixel kGreyText = MakePixel(128, 128, 128);
} // namespace palette

struct Canvas {
    Canvas(int width, int height);

    int width;
    int height;
    std::vector<Pixel> pixels;
    std::vector<std::uint8_t> drawn; // 1 where a window drew the pixel
};

class Painter {
public:
    // `marksDrawn`: what this painter draws counts as OSD content.
    Painter(Canvas& canvas, const RECT& clip, bool marksDrawn);

    // A painter for a part of this one's area.
    Painter Within(const RECT& area) const;
    Painter Marking(bool marksDrawn) const;
    const RECT& Clip() const { return clip_; }
    bool Touches(const RECT& rect) const { return !IsEmpty(Intersection(rect, clip_)); }

    void Fill(const RECT& rect, Pixel colour);
    void Point(int x, int y, Pixel colour);
    // `alpha` 0 leaves the pixel, 255 replaces it.
    void BlendPoint(int x, int y, Pixel colour, int alpha);
    void HorizontalLine(int left, int right, int y, Pixel colour); // right exclusive
    void VerticalLine(int x, int top, int bottom, Pixel colour);   // bottom exclusive
    void Frame(const RECT& rect, Pixel colour);
    // A one-pixel edge: top and left in one colour, bottom and right in the other.
    void Edge(const RECT& rect, Pixel topLeft, Pixel bottomRight);
    // Every second pixel of the outline, for the focus.
    void DottedFrame(const RECT& rect, Pixel colour);
    // 0xAARRGGBB pixels, `width` x `height`; an alpha of 0 leaves the pixel.
    void Image(int left, int top, int width, int height, const std::uint32_t* argb);

private:
    Canvas* canvas_;
    RECT clip_;
    bool marksDrawn_;
};

// The three-dimensional edges of the window system: a raised button or frame, and the sunken
// well of an edit field or a check box (two pixels each).
void DrawRaised(Painter& painter, const RECT& rect);
void DrawSunken(Painter& painter, const RECT& rect);

} // namespace host
