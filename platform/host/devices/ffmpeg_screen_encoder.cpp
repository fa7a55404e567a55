/*
 * Encodes screen pictures into a fragmented MP4, written through FFmpeg callbacks onto a file
 * descriptor the encoder owns. StartFfmpegScreenEncoder opens the file, codec and muxer and writes
 * the header; each Encode converts one picture to YUV 4:2:0 and passes it to Send, which moves the
 * resulting packets through the muxer to Write. Finish drains the codec and writes the trailer, so
 * it comes last. Write counts the bytes that reach the file, and Send notes where the last whole
 * fragment ended, which is the length KeepWholeFragments cuts back to.
 */
#include "platform/host/devices/ffmpeg_screen_encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/host/devices/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace host {

namespace {

// A fragment larger than this cannot reach the file in one write, so a failure can leave part of
// it there.
constexpr int kIoBufferBytes = 64 * 1024;

std::string FfmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class FfmpegScreenEncoder final : public ScreenVideoEncoder {
public:
    FfmpegScreenEncoder() = default;
    FfmpegScreenEncoder(const FfmpegScreenEncoder&) = delete;
    FfmpegScreenEncoder& operator=(const FfmpegScreenEncoder&) = delete;

    // StartFfmpegScreenEncoder also ends here when it gives up halfway, so each member may still
    // be null. No trailer is written: without Finish, the file keeps just what was already
    // flushed.
    ~FfmpegScreenEncoder() override {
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
                // avio_context_free leaves the buffer alone, so it goes first, and by way of `pb`,
                // since FFmpeg may have replaced the one it was given.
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

    // `pixels` holds codec->height rows of codec->width words with no padding: a width of 720
    // makes a stride of 2880 bytes. `index` counts in frame periods and must rise from call to
    // call; at 30 frames a second, index 45 is shown at 1.5 s.
    std::optional<std::string> Encode(const std::uint32_t* pixels, std::uint64_t index) override {
        FfmpegLogCapture log;
        const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
        const int stride[1] = {codec->width * 4};
        // The codec may still hold a reference to the last picture's buffer; this gives the frame
        // a buffer of its own before sws_scale overwrites it.
        if (av_frame_make_writable(frame) < 0) {
            return "out of memory";
        }
        sws_scale(scaler, source, stride, 0, codec->height, frame->data, frame->linesize);
        frame->pts = static_cast<std::int64_t>(index);
        const std::optional<std::string> failed = Send(frame);
        return failed ? std::optional(log.Explain(*failed)) : std::nullopt;
    }

    std::optional<std::string> Finish() override {
        FfmpegLogCapture log;
        // A null picture tells the codec that the stream has ended, after which it takes no more
        // frames.
        std::optional<std::string> failed = Send(nullptr);
        if (!failed) {
            const int result = av_write_trailer(format);
            if (result >= 0) {
                // The trailer may still sit in the I/O buffer; flushing it here brings a write
                // error out while it can be reported.
                avio_flush(format->pb);
            }
            if (result < 0 || format->pb->error < 0) {
                failed = Written(result < 0 ? result : format->pb->error);
            }
        }
        return failed ? std::optional(log.Explain(*failed)) : std::nullopt;
    }

    // After a write that failed: the fragment it cut short is taken off the end of the file.
    void KeepWholeFragments() override {
        // With `whole` at 500,000 and `bytes` at 512,000, the last 12,000 bytes go. `bytes`
        // follows only when the cut worked, so it still tells the file's length if it did not.
        if (::ftruncate(file, static_cast<off_t>(whole)) == 0) {
            bytes = whole;
        }
    }

    void Sync() override { ::fsync(file); }

    // FFmpeg 5.1 passes the data as not const.
    static int Write(void* opaque, std::uint8_t* data, int size) {
        // The `opaque` pointer is the encoder that was given to avio_alloc_context.
        auto& encoder = *static_cast<FfmpegScreenEncoder*>(opaque);
        int left = size;
        while (left > 0) {
            const ssize_t written = ::write(encoder.file, data, static_cast<std::size_t>(left));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // A write that takes nothing sets no errno, so it is reported as a full disk;
                // looping on it might never end.
                encoder.writeError = written < 0 ? errno : ENOSPC;
                return AVERROR(encoder.writeError);
            }
            data += written;
            left -= static_cast<int>(written);
            // Counted piece by piece, so `bytes` is right even when a later piece of the same
            // buffer fails.
            encoder.bytes += static_cast<std::uint64_t>(written);
        }
        return size;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto& encoder = *static_cast<FfmpegScreenEncoder*>(opaque);
        // FFmpeg asks for the file's size this way; the count answers it without moving the
        // descriptor.
        if (whence == AVSEEK_SIZE) {
            return static_cast<std::int64_t>(encoder.bytes);
        }
        return ::lseek(encoder.file, offset, whence & ~AVSEEK_FORCE);
    }

    // Sends one picture (or, with null, the end) and writes every packet the encoder has ready.
    // What went wrong, if anything.
    std::optional<std::string> Send(AVFrame* picture) {
        // The loop below empties the codec on every call, so it has room for the next picture
        // here.
        int result = avcodec_send_frame(codec, picture);
        if (result < 0) {
            return "the encoder refused a frame: " + FfmpegError(result);
        }
        for (;;) {
            result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the codec wants another picture, EOF that it is drained after the null
            // one; both end the call well.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return std::nullopt;
            }
            if (result < 0) {
                return "the encoder failed: " + FfmpegError(result);
            }
            // Read now because av_interleaved_write_frame takes the packet's contents and leaves
            // it blank.
            const bool keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (packet->duration == 0) {
                packet->duration = 1; // a frame lasts until the next (the last one too)
            }
            // The duration above is in codec units, so it is set before this. The muxer may choose
            // its own time base when it writes the header: with 1/15360, frame 30 at 30 frames a
            // second becomes 15360.
            av_packet_rescale_ts(packet, codec->time_base, format->streams[0]->time_base);
            packet->stream_index = 0;
            result = av_interleaved_write_frame(format, packet);
            if (result >= 0) {
                // Flushed after every packet, so a failed write shows up with this picture and
                // `bytes` is current for the keyframe step below.
                avio_flush(format->pb);
                result = format->pb->error;
            }
            if (result < 0) {
                return Written(result);
            }
            // A keyframe starts a fragment: the ones before it are on the disk whole.
            if (keyframe) {
                // The muxer holds a fragment's packets back until the next keyframe, so what is
                // written by now ends with the previous fragment and has nothing of this keyframe.
                whole = bytes;
            }
        }
    }

    std::string Written(int result) const {
        // The system's own error, such as a full disk, says more than FFmpeg's code for it, so it
        // goes first.
        return writeError != 0 ? std::string(std::strerror(writeError)) : FfmpegError(result);
    }

    int file = -1;
    std::uint64_t bytes = 0; // written so far
    std::uint64_t whole = 0; // of them, up to the end of the last whole fragment
    // The errno of the last write that failed, 0 while none has.
    int writeError = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    std::string codecName;
};

} // namespace

std::unique_ptr<ScreenVideoEncoder> StartFfmpegScreenEncoder(const std::string& path, int width,
                                                             int height, int framesPerSecond,
                                                             std::string& error) {
    InstallFfmpegLog();
    FfmpegLogCapture log;
    auto encoder = std::make_unique<FfmpegScreenEncoder>();
    // Non-blocking for the open alone, so that a path naming a pipe with no reader fails instead
    // of hanging. The flag is cleared right after, as Write would take EAGAIN for a failure.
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
    // FFmpeg keeps this raw pointer, so the encoder must stay at its address; returning the
    // unique_ptr moves only the pointer.
    encoder->format->pb = avio_alloc_context(ioBuffer, kIoBufferBytes, 1, encoder.get(), nullptr,
                                             FfmpegScreenEncoder::Write, FfmpegScreenEncoder::Seek);
    if (encoder->format->pb == nullptr) {
        // No context took the buffer over, so the destructor cannot reach it through `pb`.
        av_free(ioBuffer);
        error = "out of memory";
        return nullptr;
    }
    // Tells the muxer that `pb` is the caller's to close.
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
    // One tick is one frame, which lets Encode use the picture's index as its timestamp.
    context->time_base = AVRational{1, framesPerSecond};
    context->framerate = AVRational{framesPerSecond, 1};
    context->gop_size = framesPerSecond; // a keyframe, and so a fragment, every second
    context->max_b_frames = 0;
    context->thread_count = 1; // the recording's own thread is enough for a phone's screen
    // MP4 keeps the codec's headers in the file header. The flag has to be set before
    // avcodec_open2, which then puts them in the context's extradata.
    if (encoder->format->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    if (encoder->codecName == "libx264") {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0); // each frame out as it goes in
        av_dict_set(&options, "crf", "20", 0);
    } else {
        // Without libx264's constant quality setting the size is steered by bit rate, about
        // 500,000 bytes a second.
        context->bit_rate = 4'000'000;
    }
    int result = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = log.Explain("the " + encoder->codecName +
                            " encoder does not open: " + FfmpegError(result));
        return nullptr;
    }
    // Copied after the codec is open, when its extradata exists, and before the header that needs
    // it is written.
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
    // The header counts as whole, so a failure in the first fragment cuts back to a file with the
    // header alone.
    encoder->whole = encoder->bytes;
    encoder->frame->format = AV_PIX_FMT_YUV420P;
    encoder->frame->width = width;
    encoder->frame->height = height;
    // The format and size set above decide how much is allocated, so they come first.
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
    return encoder;
}

} // namespace host
