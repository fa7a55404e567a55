// A decoded FFmpeg frame fitted into the camera driver's picture: 720 x 480 UYVY, scaled with its
// aspect ratio kept and centred on black (studio-range black, what the borders show).
#pragma once

#include <cstdint>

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

    // Writes `frame` into `picture` (FrameSource::kFrameBytes). Allocates only when the frame's
    // size or format differs from the one before. False when swscale cannot convert it.
    bool Convert(const AVFrame& frame, std::uint8_t* picture);

private:
    SwsContext* scaler_ = nullptr;
};

} // namespace host
