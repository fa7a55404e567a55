// The composition tests' plain reference: what one screen pixel shows of an overlay, and the
// backlight's dimming of a pixel, written the simplest way, for the composition's paths to be
// held to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/host/drivers/display_composition.h"

// The video pixel that screen pixel (x, y) shows from `overlay`, if it shows there.
inline bool ReferenceVideo(const host::ShownOverlay& overlay, int x, int y, std::uint32_t& rgb) {
    const RECT& src = overlay.source;
    const RECT& dst = overlay.destination;
    const long long srcWidth = std::min<long long>(src.right, overlay.width) - src.left;
    const long long srcHeight = std::min<long long>(src.bottom, overlay.height) - src.top;
    const long long dstWidth = static_cast<long long>(dst.right) - dst.left;
    const long long dstHeight = static_cast<long long>(dst.bottom) - dst.top;
    if (overlay.front == nullptr || src.left < 0 || src.top < 0 || srcWidth <= 0 ||
        srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || x < dst.left || x >= dst.right ||
        y < dst.top || y >= dst.bottom) {
        return false;
    }
    const long long column = src.left + (2LL * (x - dst.left) + 1) * srcWidth / (2 * dstWidth);
    const long long row = src.top + (2LL * (y - dst.top) + 1) * srcHeight / (2 * dstHeight);
    const std::uint8_t* group =
        overlay.front + static_cast<std::size_t>(row) * overlay.pitch + (column / 2) * 4;
    rgb = host::YuvToRgb(group[1 + 2 * (column % 2)], group[0], group[2]);
    return true;
}

inline std::uint32_t Dim(std::uint32_t pixel, int scale) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t value = (pixel >> shift) & 0xFF;
        out |= ((value * static_cast<std::uint32_t>(scale) + 128) >> 8) << shift;
    }
    return out;
}
