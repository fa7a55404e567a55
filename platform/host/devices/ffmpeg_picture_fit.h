// A decoded FFmpeg frame fitted into the camera driver's picture: 720 x 480 UYVY, studio-range
// BT.601 from the range and matrix the frame is flagged with, turned as its display matrix says
// (quarter turns), scaled with its aspect ratio kept (the frame's own, or else the container's)
// and centred on black (studio-range black, what the borders show).
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace host {

class FfmpegPictureFit {
public:
    FfmpegPictureFit() = default;
    ~FfmpegPictureFit();
    FfmpegPictureFit(const FfmpegPictureFit&) = delete;
    FfmpegPictureFit& operator=(const FfmpegPictureFit&) = delete;

    // Counter-clockwise quarter turns (0 to 3) that a display matrix asks for before the
    // picture is shown, the angle rounded to the nearest quarter; 0 for none or a degenerate one.
    static int QuarterTurnsOf(const std::int32_t* displayMatrix);

    // The turn the container asks for, for frames that carry no display matrix of their own.
    void SetContainerTurns(int quarterTurns) { containerTurns_ = quarterTurns & 3; }
    // The container's sample aspect ratio, for frames that carry none of their own; 0 for none.
    void SetContainerAspect(int num, int den) {
        containerAspectNum_ = num;
        containerAspectDen_ = den;
    }

    // Writes `frame` into `picture` (FrameSource::kFrameBytes). Allocates only when the frame's
    // size, format or turn differs from the one before. False when swscale cannot convert it.
    bool Convert(const AVFrame& frame, std::uint8_t* picture);

private:
    // The scaled, unturned picture in `planes_` (YUV 4:4:4, `width` x `height`) written into
    // `target` (UYVY rows of the driver's pitch) turned by `turns`.
    void WriteTurned(int turns, int width, int height, std::uint8_t* target) const;

    SwsContext* scaler_ = nullptr;
    int containerTurns_ = 0;
    int containerAspectNum_ = 0;
    int containerAspectDen_ = 0;
    std::vector<std::uint8_t> planes_; // a turned picture's three planes before the turn
};

} // namespace host
