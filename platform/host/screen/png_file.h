// PNG files of the screen: the snapshots of the simulator and the reference pictures of the
// tests. Pixels are 0x00RRGGBB, stored as 8-bit RGB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top row first
};

// False with `error` (the reason) when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string& error);
// The same into an open file, left open (and flushed).
bool WritePng(std::FILE* file, const RgbImage& image, std::string& error);
// The most a picture read may measure, unless the caller says less.
constexpr int kLargestPngSide = 8192;
// Empty with `error` when the file is missing or not a PNG; any PNG reads as 8-bit RGB.
std::optional<RgbImage> ReadPng(const std::string& path, std::string& error);
// The same from an open file (left open); a picture wider or higher than the bounds is refused
// from its header, before anything of it is decoded.
std::optional<RgbImage> ReadPng(std::FILE* file, std::string& error,
                                int mostWidth = kLargestPngSide, int mostHeight = kLargestPngSide);

} // namespace host
