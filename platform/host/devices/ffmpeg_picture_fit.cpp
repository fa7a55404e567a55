#include "platform/host/devices/ffmpeg_picture_fit.h"

#include <algorithm>
#include <cstring>

#include "platform/host/drivers/frame_source.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace host {

namespace {

// Black in the UYVY the driver delivers (studio range): what the borders show.
constexpr std::uint8_t kBlackGroup[4] = {128, 16, 128, 16};

void FillBlack(std::uint8_t* picture) {
    for (std::size_t i = 0; i < FrameSource::kFrameBytes; i += 4) {
        std::memcpy(picture + i, kBlackGroup, 4);
    }
}

} // namespace

FfmpegPictureFit::~FfmpegPictureFit() {
    sws_freeContext(scaler_);
}

bool FfmpegPictureFit::Convert(const AVFrame& frame, std::uint8_t* picture) {
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0) {
        return false;
    }
    AVRational aspect = frame.sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0) {
        aspect = AVRational{1, 1};
    }
    // Display width : height, against the driver's 720 : 480.
    const double shape = static_cast<double>(width) * aspect.num / (height * aspect.den);
    int fittedWidth = static_cast<int>(FrameSource::kWidth);
    int fittedHeight = static_cast<int>(FrameSource::kHeight);
    if (shape * FrameSource::kHeight > FrameSource::kWidth) {
        fittedHeight = static_cast<int>(FrameSource::kWidth / shape + 0.5);
    } else {
        fittedWidth = static_cast<int>(FrameSource::kHeight * shape + 0.5);
    }
    fittedWidth = std::clamp(fittedWidth & ~1, 2, static_cast<int>(FrameSource::kWidth));
    fittedHeight = std::clamp(fittedHeight, 1, static_cast<int>(FrameSource::kHeight));
    scaler_ = sws_getCachedContext(scaler_, width, height, static_cast<AVPixelFormat>(frame.format),
                                   fittedWidth, fittedHeight, AV_PIX_FMT_UYVY422, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) {
        return false;
    }
    FillBlack(picture);
    const int left = ((static_cast<int>(FrameSource::kWidth) - fittedWidth) / 2) & ~1;
    const int top = (static_cast<int>(FrameSource::kHeight) - fittedHeight) / 2;
    std::uint8_t* planes[4] = {picture + static_cast<std::size_t>(top) * FrameSource::kPitch +
                                   static_cast<std::size_t>(left) * 2,
                               nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(FrameSource::kPitch), 0, 0, 0};
    sws_scale(scaler_, frame.data, frame.linesize, 0, height, planes, strides);
    return true;
}

} // namespace host
