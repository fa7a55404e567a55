#include "platform/host/screen/canvas.h"

#include <algorithm>

namespace host {

// Both buffers start at zero: black and not drawn. The flags take their size from pixels, so
// pixels must stay declared before drawn in the struct.
Canvas::Canvas(int canvasWidth, int canvasHeight)
    : width(canvasWidth), height(canvasHeight),
      pixels(static_cast<std::size_t>(canvasWidth) * static_cast<std::size_t>(canvasHeight)),
      drawn(pixels.size()) {}

Painter::Painter(Canvas& canvas, const RECT& clip, bool marksDrawn)
    : canvas_(&canvas), clip_(Intersection(clip, MakeRect(0, 0, canvas.width, canvas.height))),
      marksDrawn_(marksDrawn) {}

// The copy keeps the canvas and the marking; an area reaching outside this clip adds nothing.
Painter Painter::Within(const RECT& area) const {
    Painter inner = *this;
    inner.clip_ = Intersection(clip_, area);
    return inner;
}

Painter Painter::Marking(bool marksDrawn) const {
    Painter other = *this;
    other.marksDrawn_ = marksDrawn;
    return other;
}

void Painter::Fill(const RECT& rect, Pixel colour) {
    const RECT area = Intersection(rect, clip_);
    if (IsEmpty(area)) {
        return;
    }
    const auto stride = static_cast<std::size_t>(canvas_->width);
    for (int y = area.top; y < area.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * stride;
        std::fill(canvas_->pixels.begin() + static_cast<std::ptrdiff_t>(row + area.left),
                  canvas_->pixels.begin() + static_cast<std::ptrdiff_t>(row + area.right), colour);
        // The flag is written both ways: a painter that does not mark clears it, so the filled
        // area counts as empty OSD again.
        std::fill(canvas_->drawn.begin() + static_cast<std::ptrdiff_t>(row + area.left),
                  canvas_->drawn.begin() + static_cast<std::ptrdiff_t>(row + area.right),
                  marksDrawn_ ? 1 : 0);
    }
}

void Painter::Point(int x, int y, Pixel colour) {
    if (!Contains(clip_, x, y)) {
        return;
    }
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas_->width) +
                           static_cast<std::size_t>(x);
    canvas_->pixels[at] = colour;
    canvas_->drawn[at] = marksDrawn_ ? 1 : 0;
}

void Painter::BlendPoint(int x, int y, Pixel colour, int alpha) {
    if (alpha <= 0 || !Contains(clip_, x, y)) {
        return;
    }
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas_->width) +
                           static_cast<std::size_t>(x);
    const Pixel under = canvas_->pixels[at];
    auto mix = [&](int shift) {
        const int a = static_cast<int>((colour >> shift) & 0xFF);
        const int b = static_cast<int>((under >> shift) & 0xFF);
        // Adding 127 rounds to the nearest value: 200 over 100 at alpha 127 is 38200 / 255, which
        // gives 150 where plain division gives 149.
        return (a * alpha + b * (255 - alpha) + 127) / 255;
    };
    canvas_->pixels[at] = alpha >= 255 ? colour : MakePixel(mix(16), mix(8), mix(0));
    // Unlike Fill and Point, blending never clears the flag, since part of what lay underneath may
    // still show.
    if (marksDrawn_) {
        canvas_->drawn[at] = 1;
    }
}

void Painter::HorizontalLine(int left, int right, int y, Pixel colour) {
    Fill(MakeRect(left, y, right, y + 1), colour);
}

void Painter::VerticalLine(int x, int top, int bottom, Pixel colour) {
    Fill(MakeRect(x, top, x + 1, bottom), colour);
}

void Painter::Frame(const RECT& rect, Pixel colour) {
    Edge(rect, colour, colour);
}

void Painter::Edge(const RECT& rect, Pixel topLeft, Pixel bottomRight) {
    if (IsEmpty(rect)) {
        return;
    }
    // The bottom and right lines come last, so the top-right and bottom-left corners take their
    // colour.
    HorizontalLine(rect.left, rect.right, rect.top, topLeft);
    VerticalLine(rect.left, rect.top, rect.bottom, topLeft);
    HorizontalLine(rect.left, rect.right, rect.bottom - 1, bottomRight);
    VerticalLine(rect.right - 1, rect.top, rect.bottom, bottomRight);
}

void Painter::DottedFrame(const RECT& rect, Pixel colour) {
    for (int x = rect.left; x < rect.right; x += 2) {
        Point(x, rect.top, colour);
        Point(x, rect.bottom - 1, colour);
    }
    for (int y = rect.top; y < rect.bottom; y += 2) {
        Point(rect.left, y, colour);
        Point(rect.right - 1, y, colour);
    }
}

void Painter::Image(int left, int top, int width, int height, const std::uint32_t* argb) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel =
                argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
            // The alpha byte is masked off because a fully opaque point is stored as given, and a
            // canvas pixel keeps its top byte zero.
            BlendPoint(left + x, top + y, pixel & 0x00FFFFFF, static_cast<int>(pixel >> 24));
        }
    }
}

void DrawRaised(Painter& painter, const RECT& rect) {
    painter.Edge(rect, palette::kLight, palette::kBlack);
    painter.Edge(Inset(rect, 1), palette::kWhite, palette::kShadow);
}

void DrawSunken(Painter& painter, const RECT& rect) {
    painter.Edge(rect, palette::kShadow, palette::kWhite);
    painter.Edge(Inset(rect, 1), palette::kBlack, palette::kLight);
}

} // namespace host
