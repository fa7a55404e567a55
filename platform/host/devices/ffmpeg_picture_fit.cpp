#include "platform/host/devices/ffmpeg_picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/drivers/frame_source.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace host {

namespace {

// Black in the UYVY the driver delivers (studio range): what the borders show.
constexpr std::uint8_t kBlackGroup[4] = {128, 16, 128, 16};
constexpr std::size_t kPlaneBytes = std::size_t{FrameSource::kWidth} * FrameSource::kHeight;

void FillBlack(std::uint8_t* picture) {
    for (std::size_t i = 0; i < FrameSource::kFrameBytes; i += 4) {
        std::memcpy(picture + i, kBlackGroup, 4);
    }
}

// Tells swscale the range and matrix the frame says it is in, where swscale's own guess from the
// pixel format alone would miss them (a yuv420p frame flagged full range, say); the driver's
// picture is studio-range BT.601. False when swscale refuses them.
bool DescribeColours(SwsContext* scaler, const AVFrame& frame) {
    int* matrix = nullptr;
    int* targetMatrix = nullptr;
    int fullRange = 0;
    int targetFullRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(scaler, &matrix, &fullRange, &targetMatrix, &targetFullRange,
                                 &brightness, &contrast, &saturation) < 0) {
        return true; // nothing to say to it
    }
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    const bool carriesLuma = format != nullptr && (format->flags & AV_PIX_FMT_FLAG_RGB) == 0 &&
                             (format->flags & AV_PIX_FMT_FLAG_PAL) == 0;
    int wantedRange = fullRange;
    const int* wantedMatrix = matrix;
    if (carriesLuma) {
        if (frame.color_range == AVCOL_RANGE_JPEG) {
            wantedRange = 1;
        }
        if (frame.colorspace != AVCOL_SPC_UNSPECIFIED && frame.colorspace != AVCOL_SPC_RGB &&
            frame.colorspace != AVCOL_SPC_RESERVED) {
            wantedMatrix = sws_getCoefficients(frame.colorspace);
        }
    }
    const int* studio601 = sws_getCoefficients(SWS_CS_ITU601);
    const auto same = [](const int* a, const int* b) { return std::equal(a, a + 4, b); };
    if (wantedRange == fullRange && same(wantedMatrix, matrix) && targetFullRange == 0 &&
        same(targetMatrix, studio601)) {
        return true; // as swscale has it already: nothing to recompute
    }
    return sws_setColorspaceDetails(scaler, wantedMatrix, wantedRange, studio601, 0, brightness,
                                    contrast, saturation) >= 0;
}

} // namespace

FfmpegPictureFit::~FfmpegPictureFit() {
    sws_freeContext(scaler_);
}

int FfmpegPictureFit::QuarterTurnsOf(const std::int32_t* displayMatrix) {
    if (displayMatrix == nullptr) {
        return 0;
    }
    const double degrees = av_display_rotation_get(displayMatrix); // counter-clockwise
    if (!std::isfinite(degrees)) {
        return 0;
    }
    return static_cast<int>(std::lround(degrees / 90.0)) & 3;
}

bool FfmpegPictureFit::Convert(const AVFrame& frame, std::uint8_t* picture) {
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0) {
        return false;
    }
    const AVFrameSideData* matrix = av_frame_get_side_data(&frame, AV_FRAME_DATA_DISPLAYMATRIX);
    const int turns = matrix != nullptr && matrix->size >= 9 * sizeof(std::int32_t)
                          ? QuarterTurnsOf(reinterpret_cast<const std::int32_t*>(matrix->data))
                          : containerTurns_;
    const bool sideways = (turns & 1) != 0;
    // The frame's own sample aspect ratio, or else the container's, or else square pixels.
    AVRational aspect = frame.sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0) {
        aspect = AVRational{containerAspectNum_, containerAspectDen_};
    }
    if (aspect.num <= 0 || aspect.den <= 0) {
        aspect = AVRational{1, 1};
    }
    // Display width : height once turned, against the driver's 720 : 480.
    double shape =
        static_cast<double>(width) * aspect.num / (static_cast<double>(height) * aspect.den);
    if (sideways) {
        shape = 1.0 / shape;
    }
    int fittedWidth = static_cast<int>(FrameSource::kWidth);
    int fittedHeight = static_cast<int>(FrameSource::kHeight);
    if (shape * FrameSource::kHeight > FrameSource::kWidth) {
        fittedHeight = static_cast<int>(FrameSource::kWidth / shape + 0.5);
    } else {
        fittedWidth = static_cast<int>(FrameSource::kHeight * shape + 0.5);
    }
    fittedWidth = std::clamp(fittedWidth & ~1, 2, static_cast<int>(FrameSource::kWidth));
    fittedHeight = std::clamp(fittedHeight, 1, static_cast<int>(FrameSource::kHeight));
    // Unturned, the picture is scaled straight into the driver's picture; turned, into three
    // planes of the size it has before the turn, which WriteTurned then turns.
    const int scaledWidth = sideways ? fittedHeight : fittedWidth;
    const int scaledHeight = sideways ? fittedWidth : fittedHeight;
    scaler_ = sws_getCachedContext(scaler_, width, height, static_cast<AVPixelFormat>(frame.format),
                                   scaledWidth, scaledHeight,
                                   turns == 0 ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUV444P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr || !DescribeColours(scaler_, frame)) {
        return false;
    }
    FillBlack(picture);
    const int left = ((static_cast<int>(FrameSource::kWidth) - fittedWidth) / 2) & ~1;
    const int top = (static_cast<int>(FrameSource::kHeight) - fittedHeight) / 2;
    std::uint8_t* target = picture + static_cast<std::size_t>(top) * FrameSource::kPitch +
                           static_cast<std::size_t>(left) * 2;
    if (turns == 0) {
        std::uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(FrameSource::kPitch), 0, 0, 0};
        sws_scale(scaler_, frame.data, frame.linesize, 0, height, planes, strides);
        return true;
    }
    if (planes_.empty()) {
        planes_.assign(3 * kPlaneBytes, 0);
    }
    std::uint8_t* planes[4] = {planes_.data(), planes_.data() + kPlaneBytes,
                               planes_.data() + 2 * kPlaneBytes, nullptr};
    const int strides[4] = {scaledWidth, scaledWidth, scaledWidth, 0};
    sws_scale(scaler_, frame.data, frame.linesize, 0, height, planes, strides);
    WriteTurned(turns, scaledWidth, scaledHeight, target);
    return true;
}

void FfmpegPictureFit::WriteTurned(int turns, int width, int height, std::uint8_t* target) const {
    const std::uint8_t* luma = planes_.data();
    const std::uint8_t* blue = luma + kPlaneBytes;
    const std::uint8_t* red = blue + kPlaneBytes;
    const bool sideways = (turns & 1) != 0;
    const int turnedWidth = sideways ? height : width;
    const int turnedHeight = sideways ? width : height;
    // The unturned pixel that lands at (x, y) of the turned picture.
    const auto source = [&](int x, int y) -> std::size_t {
        int u = x;
        int v = y;
        switch (turns) {
        case 1: // a quarter counter-clockwise: the right edge becomes the top
            u = width - 1 - y;
            v = x;
            break;
        case 2:
            u = width - 1 - x;
            v = height - 1 - y;
            break;
        default: // three quarters counter-clockwise, one clockwise: the left edge becomes the top
            u = y;
            v = height - 1 - x;
            break;
        }
        return static_cast<std::size_t>(v) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(u);
    };
    for (int y = 0; y < turnedHeight; ++y) {
        std::uint8_t* row = target + static_cast<std::size_t>(y) * FrameSource::kPitch;
        for (int x = 0; x + 1 < turnedWidth; x += 2) {
            const std::size_t first = source(x, y);
            const std::size_t second = source(x + 1, y);
            row[0] = static_cast<std::uint8_t>((blue[first] + blue[second] + 1) / 2);
            row[1] = luma[first];
            row[2] = static_cast<std::uint8_t>((red[first] + red[second] + 1) / 2);
            row[3] = luma[second];
            row += 4;
        }
    }
}

} // namespace host
