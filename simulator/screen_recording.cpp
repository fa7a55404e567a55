#include "simulator/screen_recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/devices/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace sim {

namespace {

// Frames a buffer each: the offering thread fills one while the encoder takes another.
constexpr std::size_t kBuffers = 4;
// A keyframe, and so a fragment of the file, every second.
constexpr int kKeyframeInterval = ScreenRecording::kFramesPerSecond;
constexpr int kIoBufferBytes = 64 * 1024;

std::string FfmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

// FFmpeg's side: the file written through a descriptor of ours, so that a write that fails is
// known at once and what it cut short can be taken off again.
struct ScreenRecording::Encoder {
    ~Encoder() {
        if (frame != nullptr) {
            av_frame_free(&frame);
        }
        if (packet != nullptr) {
            av_packet_free(&packet);
        }
        if (codec != nullptr) {
            avcodec_free_context(&codec);
        }
        if (format != nullptr) {
            if (format->pb != nullptr) {
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
        if (scaler != nullptr) {
            sws_freeContext(scaler);
        }
        if (file >= 0) {
            ::close(file);
        }
    }

    // FFmpeg 5.1 passes the data as not const.
    static int Write(void* opaque, std::uint8_t* data, int size) {
        auto& encoder = *static_cast<Encoder*>(opaque);
        int left = size;
        while (left > 0) {
            const ssize_t written = ::write(encoder.file, data, static_cast<std::size_t>(left));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                encoder.writeError = written < 0 ? errno : ENOSPC;
                return AVERROR(encoder.writeError);
            }
            data += written;
            left -= static_cast<int>(written);
            encoder.bytes += static_cast<std::uint64_t>(written);
        }
        return size;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto& encoder = *static_cast<Encoder*>(opaque);
        if (whence == AVSEEK_SIZE) {
            return static_cast<std::int64_t>(encoder.bytes);
        }
        return ::lseek(encoder.file, offset, whence & ~AVSEEK_FORCE);
    }

    // Sends one picture (or, with null, the end) and writes every packet the encoder has ready.
    // What went wrong, if anything.
    std::optional<std::string> Encode(AVFrame* picture) {
        int result = avcodec_send_frame(codec, picture);
        if (result < 0) {
            return "the encoder refused a frame: " + FfmpegError(result);
        }
        for (;;) {
            result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return std::nullopt;
            }
            if (result < 0) {
                return "the encoder failed: " + FfmpegError(result);
            }
            const bool keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (packet->duration == 0) {
                packet->duration = 1; // a frame lasts until the next (the last one too)
            }
            av_packet_rescale_ts(packet, codec->time_base, format->streams[0]->time_base);
            packet->stream_index = 0;
            result = av_interleaved_write_frame(format, packet);
            if (result >= 0) {
                avio_flush(format->pb);
                result = format->pb->error;
            }
            if (result < 0) {
                return Written(result);
            }
            // A keyframe starts a fragment: the ones before it are on the disk whole.
            if (keyframe) {
                whole = bytes;
            }
        }
    }

    std::string Written(int result) const {
        return writeError != 0 ? std::string(std::strerror(writeError)) : FfmpegError(result);
    }

    // After a write that failed: the fragment it cut short is taken off the end of the file.
    void KeepWholeFragments() {
        if (::ftruncate(file, static_cast<off_t>(whole)) == 0) {
            bytes = whole;
        }
    }

    int file = -1;
    std::uint64_t bytes = 0; // written so far
    std::uint64_t whole = 0; // of them, up to the end of the last whole fragment
    int writeError = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    std::string codecName;
};

std::unique_ptr<ScreenRecording> ScreenRecording::Start(const std::string& path, int width,
                                                        int height, bool waitForEncoder,
                                                        std::string& error) {
    host::InstallFfmpegLog();
    host::FfmpegLogCapture log;
    auto encoder = std::make_unique<Encoder>();
    encoder->file =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (encoder->file < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    ::fcntl(encoder->file, F_SETFL, ::fcntl(encoder->file, F_GETFL) & ~O_NONBLOCK);
    // H.264 where this FFmpeg has libx264; MPEG-4 part 2 is built into every FFmpeg.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    if (codec == nullptr) {
        error = "this FFmpeg has no H.264 (libx264) or MPEG-4 encoder";
        return nullptr;
    }
    encoder->codecName = codec->name;
    if (avformat_alloc_output_context2(&encoder->format, nullptr, "mp4", nullptr) < 0 ||
        encoder->format == nullptr) {
        error = log.Explain("this FFmpeg cannot write MP4");
        return nullptr;
    }
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    encoder->format->pb = avio_alloc_context(ioBuffer, kIoBufferBytes, 1, encoder.get(), nullptr,
                                             Encoder::Write, Encoder::Seek);
    if (encoder->format->pb == nullptr) {
        av_free(ioBuffer);
        error = "out of memory";
        return nullptr;
    }
    encoder->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* stream = avformat_new_stream(encoder->format, nullptr);
    encoder->codec = avcodec_alloc_context3(codec);
    encoder->frame = av_frame_alloc();
    encoder->packet = av_packet_alloc();
    if (stream == nullptr || encoder->codec == nullptr || encoder->frame == nullptr ||
        encoder->packet == nullptr) {
        error = "out of memory";
        return nullptr;
    }
    AVCodecContext* context = encoder->codec;
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, kFramesPerSecond};
    context->framerate = AVRational{kFramesPerSecond, 1};
    context->gop_size = kKeyframeInterval;
    context->max_b_frames = 0;
    context->thread_count = 1; // the recording's own thread is enough for a phone's screen
    if (encoder->format->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    if (encoder->codecName == "libx264") {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0); // each frame out as it goes in
        av_dict_set(&options, "crf", "20", 0);
    } else {
        context->bit_rate = 4'000'000;
    }
    int result = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = log.Explain("the " + encoder->codecName +
                            " encoder does not open: " + FfmpegError(result));
        return nullptr;
    }
    avcodec_parameters_from_context(stream->codecpar, context);
    stream->time_base = context->time_base;
    // Fragments from the start: the file plays up to its last whole fragment at any moment.
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    result = avformat_write_header(encoder->format, &muxing);
    av_dict_free(&muxing);
    if (result >= 0) {
        avio_flush(encoder->format->pb);
        result = encoder->format->pb->error;
    }
    if (result < 0) {
        error = encoder->Written(result);
        return nullptr;
    }
    encoder->whole = encoder->bytes;
    encoder->frame->format = AV_PIX_FMT_YUV420P;
    encoder->frame->width = width;
    encoder->frame->height = height;
    if (av_frame_get_buffer(encoder->frame, 0) < 0) {
        error = "out of memory";
        return nullptr;
    }
    // The screen's pixels are 0x00RRGGBB words: B, G, R, 0 in memory.
    encoder->scaler = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height,
                                     AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (encoder->scaler == nullptr) {
        error = "the screen's pixels cannot be converted for the encoder";
        return nullptr;
    }
    return std::unique_ptr<ScreenRecording>(
        new ScreenRecording(path, std::move(encoder), width, height, waitForEncoder));
}

ScreenRecording::ScreenRecording(std::string path, std::unique_ptr<Encoder> encoder, int width,
                                 int height, bool waitForEncoder)
    : path_(std::move(path)), encoder_(std::move(encoder)), waitForEncoder_(waitForEncoder) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < kBuffers; ++i) {
        buffers_.emplace_back(pixels);
        free_.push_back(i);
    }
    thread_ = std::thread([this] { EncodeLoop(); });
}

ScreenRecording::~ScreenRecording() {
    Finish(FrameTime(nextIndex_));
}

std::uint64_t ScreenRecording::FrameTime(std::uint64_t index) {
    return (index * 1000 + kFramesPerSecond - 1) / kFramesPerSecond;
}

bool ScreenRecording::Due(std::uint64_t nowMs) const {
    return FrameTime(nextIndex_) <= nowMs;
}

std::uint64_t ScreenRecording::NextDue() const {
    return FrameTime(nextIndex_);
}

void ScreenRecording::Offer(const host::RgbImage& screen, std::uint64_t nowMs) {
    if (!Due(nowMs)) {
        return;
    }
    // The latest frame due by now; on the real clock earlier ones that went by are left out.
    std::uint64_t index = nowMs * kFramesPerSecond / 1000;
    while (FrameTime(index + 1) <= nowMs) {
        ++index;
    }
    while (FrameTime(index) > nowMs) {
        --index;
    }
    nextIndex_ = index + 1;
    std::unique_lock lock(lock_);
    if (waitForEncoder_) {
        changed_.wait(lock, [this] { return !free_.empty() || failure_ || endMs_; });
    }
    if (free_.empty() || failure_ || endMs_) {
        return;
    }
    const std::size_t buffer = free_.back();
    free_.pop_back();
    std::vector<std::uint32_t>& pixels = buffers_[buffer];
    if (screen.pixels.size() != pixels.size()) {
        free_.push_back(buffer);
        return;
    }
    lock.unlock(); // the buffer is the offering thread's until it is queued
    std::copy(screen.pixels.begin(), screen.pixels.end(), pixels.begin());
    lock.lock();
    queued_.push_back({buffer, index});
    changed_.notify_all();
}

void ScreenRecording::Fail(const std::string& why) {
    std::lock_guard guard(lock_);
    if (!failure_) {
        failure_ = why;
        std::fprintf(stderr, "quorvix: the screen recording %s stopped: %s; the phone runs on\n",
                     path_.c_str(), why.c_str());
    }
    changed_.notify_all();
}

bool ScreenRecording::Failed() const {
    std::lock_guard guard(lock_);
    return failure_.has_value();
}

void ScreenRecording::EncodeLoop() {
    host::FfmpegLogCapture log;
    Encoder& encoder = *encoder_;
    // One frame is held back until the next comes (or the end): a frame at the run's end or
    // after it is not part of the video.
    std::optional<Frame> held;
    std::optional<std::string> failed;
    auto encodeHeld = [&] {
        const std::vector<std::uint32_t>& pixels = buffers_[held->buffer];
        const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(pixels.data())};
        const int stride[1] = {encoder.codec->width * 4};
        if (av_frame_make_writable(encoder.frame) < 0) {
            failed = "out of memory";
        } else {
            sws_scale(encoder.scaler, source, stride, 0, encoder.codec->height, encoder.frame->data,
                      encoder.frame->linesize);
            encoder.frame->pts = static_cast<std::int64_t>(held->index);
            failed = encoder.Encode(encoder.frame);
        }
        std::lock_guard guard(lock_);
        free_.push_back(held->buffer);
        held.reset();
        changed_.notify_all();
    };
    for (;;) {
        std::optional<Frame> next;
        std::optional<std::uint64_t> end;
        {
            std::unique_lock lock(lock_);
            changed_.wait(lock, [this] { return !queued_.empty() || endMs_; });
            if (!queued_.empty()) {
                next = queued_.front();
                queued_.pop_front();
            } else {
                end = endMs_;
            }
        }
        if (next && failed) {
            std::lock_guard guard(lock_);
            free_.push_back(next->buffer);
            changed_.notify_all();
            continue;
        }
        if (next) {
            if (held) {
                encodeHeld();
            }
            held = next;
        } else {
            // The end: the held frame unless it falls at the end itself, or is the only one.
            const bool keep = held && (FrameTime(held->index) < *end || held->index == 0);
            if (held && keep && !failed) {
                encodeHeld();
            }
            if (!failed) {
                failed = encoder.Encode(nullptr);
            }
            if (!failed) {
                const int result = av_write_trailer(encoder.format);
                if (result >= 0) {
                    avio_flush(encoder.format->pb);
                }
                if (result < 0 || encoder.format->pb->error < 0) {
                    failed = encoder.Written(result < 0 ? result : encoder.format->pb->error);
                }
            }
            break;
        }
        if (failed) {
            Fail(log.Explain(*failed));
        }
    }
    if (failed) {
        Fail(log.Explain(*failed));
        encoder.KeepWholeFragments();
    }
    ::fsync(encoder.file);
}

std::optional<std::string> ScreenRecording::Finish(std::uint64_t endMs) {
    {
        std::lock_guard guard(lock_);
        if (!finished_) {
            finished_ = true;
            endMs_ = endMs;
            changed_.notify_all();
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard guard(lock_);
    return failure_;
}

} // namespace sim
