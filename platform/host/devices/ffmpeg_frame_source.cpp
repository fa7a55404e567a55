#include "platform/host/devices/ffmpeg_frame_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/host/devices/ffmpeg_file_input.h"
#include "platform/host/devices/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace host {

namespace {

// A source whose rate FFmpeg cannot tell is taken to run at 25 frames a second.
constexpr std::uint64_t kDefaultFrameMs = 40;
// The source's own thread decodes; FFmpeg's frame threads would only add a frame of delay.
constexpr int kDecoderThreads = 1;

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void RegisterFfmpegOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Failures are reported by the caller in one line of its own, with FFmpeg's reason
        // when it logged one; FFmpeg writes nothing to standard error itself.
        InstallFfmpegLog();
        avdevice_register_all();
    });
}

// A camera file is one file: what it names inside (a playlist's parts, another file's data, a
// list of files to play in turn) is not opened, neither through the format's own opening of
// files nor through a format opened inside it, which inherits the empty list of protocols.
constexpr const char* kNoProtocols = "";
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

} // namespace

// ---- FFmpeg's side ---------------------------------------------------------------------------

struct FfmpegFrameSource::Decoder {
    std::unique_ptr<FfmpegFileInput> file; // a camera file: read through it
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1000};
    bool loops = false; // a file starts again at its end
    bool draining = false;
    std::int64_t firstPts = AV_NOPTS_VALUE;
    std::uint64_t frameMs = kDefaultFrameMs;
    std::uint64_t loopOffsetMs = 0; // the length of the passes before this one
    std::uint64_t lastMs = 0;       // the timestamp of the last frame, passes included
    std::uint64_t framesThisPass = 0;
    std::uint64_t framesEver = 0;
    bool stillImage = false; // a file of one picture: it stays

    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format); // before `file`, which it reads through
    }

    // The next decoded frame in `frame`: 1, or 0 at the source's end, or a negative FFmpeg code
    // with `reason` set.
    int Next(std::string& reason) {
        for (;;) {
            av_frame_unref(frame);
            int result = avcodec_receive_frame(codec, frame);
            if (result == 0) {
                StampFrame();
                return 1;
            }
            if (result == AVERROR_EOF) {
                if (loops && framesThisPass > 1 && StartAgain(reason)) {
                    continue;
                }
                stillImage = loops && framesEver == 1;
                return reason.empty() ? 0 : -1;
            }
            if (result != AVERROR(EAGAIN)) {
                reason = "cannot decode: " + ErrorText(result);
                return result;
            }
            result = av_read_frame(format, packet);
            if (result == AVERROR_EOF) {
                draining = true;
                avcodec_send_packet(codec, nullptr); // hands out what the decoder still holds
                continue;
            }
            if (result < 0) {
                reason = "cannot read: " + ErrorText(result);
                return result;
            }
            if (packet->stream_index == stream) {
                result = avcodec_send_packet(codec, packet);
                // A damaged packet is skipped, as a player would; anything else ends the source.
                if (result < 0 && result != AVERROR_INVALIDDATA && result != AVERROR(EAGAIN)) {
                    av_packet_unref(packet);
                    reason = "cannot decode: " + ErrorText(result);
                    return result;
                }
            }
            av_packet_unref(packet);
        }
    }

    // The file again from its beginning; its timestamps go on from the end of this pass.
    bool StartAgain(std::string& reason) {
        const int result = av_seek_frame(format, stream,
                                         format->streams[stream]->start_time != AV_NOPTS_VALUE
                                             ? format->streams[stream]->start_time
                                             : 0,
                                         AVSEEK_FLAG_BACKWARD);
        if (result < 0) {
            reason = "cannot start the file again: " + ErrorText(result);
            return false;
        }
        avcodec_flush_buffers(codec);
        draining = false;
        loopOffsetMs = lastMs + frameMs;
        framesThisPass = 0;
        return true;
    }

    void StampFrame() {
        std::uint64_t ms = lastMs + frameMs;
        const std::int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            if (firstPts == AV_NOPTS_VALUE) {
                firstPts = pts;
            }
            const std::int64_t relative =
                av_rescale_q(pts - firstPts, timeBase, AVRational{1, 1000});
            ms = loopOffsetMs + static_cast<std::uint64_t>(std::max<std::int64_t>(0, relative));
        }
        if (framesEver == 0) {
            ms = 0;
        } else {
            ms = std::max(ms, lastMs); // out of order stamps do not go back in time
        }
        lastMs = ms;
        ++framesThisPass;
        ++framesEver;
    }
};

// ---- opening ---------------------------------------------------------------------------------

std::unique_ptr<FfmpegFrameSource>
FfmpegFrameSource::Open(const CameraSourceOption& option, bool simulatedClock, std::string& error) {
    RegisterFfmpegOnce();
    // What FFmpeg logs while the source opens, for the reason when it does not.
    FfmpegLogCapture capture;
    auto source = OpenCapturing(option, simulatedClock, error);
    if (!source) {
        error = capture.Explain(error);
    }
    return source;
}

std::unique_ptr<FfmpegFrameSource>
FfmpegFrameSource::OpenCapturing(const CameraSourceOption& option, bool simulatedClock,
                                 std::string& error) {
    if (option.kind == CameraSourceOption::Kind::Pattern) {
        error = "the test pattern is not an FFmpeg source";
        return nullptr;
    }
    if (option.kind == CameraSourceOption::Kind::Webcam && simulatedClock) {
        error = "a webcam needs the real clock (--clock real)";
        return nullptr;
    }
    const AVInputFormat* input = nullptr;
    if (option.kind == CameraSourceOption::Kind::Webcam ||
        option.kind == CameraSourceOption::Kind::Graph) {
        const char* name =
            option.kind == CameraSourceOption::Kind::Webcam ? "video4linux2" : "lavfi";
        input = av_find_input_format(name);
        if (input == nullptr) {
            error = std::string("this FFmpeg has no ") + name + " input";
            return nullptr;
        }
    }
    auto decoder = std::make_unique<Decoder>();
    if (option.kind == CameraSourceOption::Kind::File) {
        decoder->file = FfmpegFileInput::Open(option.target, error);
        if (!decoder->file) {
            return nullptr;
        }
        decoder->format = avformat_alloc_context();
        if (decoder->format == nullptr) {
            error = "no memory for its reader";
            return nullptr;
        }
        // The I/O stays ours: FFmpeg neither closes nor frees it, even if the opening fails.
        decoder->format->pb = decoder->file->Io();
        decoder->format->flags |= AVFMT_FLAG_CUSTOM_IO;
        decoder->format->io_open = RefuseNestedOpen;
        decoder->format->protocol_whitelist = av_strdup(kNoProtocols);
        if (decoder->format->protocol_whitelist == nullptr) {
            error = "no memory for its reader";
            return nullptr;
        }
    }
    // For a file, the path only helps FFmpeg guess the format from its extension; the file is read
    // through our own I/O.
    int result = avformat_open_input(&decoder->format, option.target.c_str(), input, nullptr);
    if (result < 0) {
        error = ErrorText(result);
        return nullptr;
    }
    result = avformat_find_stream_info(decoder->format, nullptr);
    if (result < 0) {
        error = "cannot read its streams: " + ErrorText(result);
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    decoder->stream = av_find_best_stream(decoder->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (decoder->stream < 0 || codec == nullptr) {
        error = decoder->stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video"
                                                             : "no video in it";
        return nullptr;
    }
    AVStream* stream = decoder->format->streams[decoder->stream];
    decoder->timeBase = stream->time_base;
    const AVRational rate = av_guess_frame_rate(decoder->format, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        decoder->frameMs = std::max<std::uint64_t>(
            1, static_cast<std::uint64_t>(av_rescale(1000, rate.den, rate.num)));
    }
    decoder->codec = avcodec_alloc_context3(codec);
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (decoder->codec == nullptr || decoder->packet == nullptr || decoder->frame == nullptr) {
        error = "no memory for its decoder";
        return nullptr;
    }
    avcodec_parameters_to_context(decoder->codec, stream->codecpar);
    decoder->codec->thread_count = kDecoderThreads;
    result = avcodec_open2(decoder->codec, codec, nullptr);
    if (result < 0) {
        error = "cannot open its decoder: " + ErrorText(result);
        return nullptr;
    }
    decoder->loops = option.kind == CameraSourceOption::Kind::File;

    std::unique_ptr<FfmpegFrameSource> source(new FfmpegFrameSource());
    source->name_ = option.text;
    source->simulated_ = simulatedClock;
    // What the container says of the picture, for frames that do not say it themselves: the
    // pixels' shape, and a clip's turn (how a phone's portrait clip carries it).
    source->fit_.SetContainerAspect(stream->sample_aspect_ratio.num,
                                    stream->sample_aspect_ratio.den);
    std::size_t matrixBytes = 0;
    const std::uint8_t* matrix =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixBytes);
    if (matrix != nullptr && matrixBytes >= 9 * sizeof(std::int32_t)) {
        source->fit_.SetContainerTurns(
            FfmpegPictureFit::QuarterTurnsOf(reinterpret_cast<const std::int32_t*>(matrix)));
    }
    source->pacedByTimestamps_ = !simulatedClock && option.kind != CameraSourceOption::Kind::Webcam;
    for (Slot& slot : source->slots_) {
        slot.frame = av_frame_alloc();
        if (slot.frame == nullptr) {
            error = "no memory for its frames";
            return nullptr;
        }
    }
    // The first picture now: a source that opens but cannot give one is as bad as none.
    std::string reason;
    result = decoder->Next(reason);
    if (result != 1) {
        error = result == 0 ? "no picture in it" : reason;
        return nullptr;
    }
    source->picture_.assign(kFrameBytes, 0);
    if (!source->fit_.Convert(*decoder->frame, source->picture_.data())) {
        error = "cannot convert its picture";
        return nullptr;
    }
    av_frame_unref(decoder->frame);
    source->stats_.decoded = 1;
    source->stats_.converted = 1;
    source->decoder_ = std::move(decoder);
    source->thread_ = std::thread([raw = source.get()] {
        raw->DecodeLoop();
        // A source that ended keeps its thread until the source goes, so that the thread is
        // joined, not left behind finished when the program ends without tearing down.
        std::unique_lock lock(raw->lock_);
        raw->changed_.wait(lock, [raw] { return raw->stopping_; });
    });
    return source;
}

FfmpegFrameSource::~FfmpegFrameSource() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (Slot& slot : slots_) {
        av_frame_free(&slot.frame);
    }
}

// ---- the decoding thread ---------------------------------------------------------------------

int FfmpegFrameSource::PopOldest() {
    const int slot = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % kSlots;
    --queueCount_;
    return slot;
}

void FfmpegFrameSource::Drop(int slot) {
    av_frame_unref(slots_[slot].frame);
    ++stats_.discarded;
}

int FfmpegFrameSource::TakeSlotForWriting(std::unique_lock<std::mutex>& lock, std::uint64_t ms) {
    for (;;) {
        if (stopping_ || unconvertible_) {
            return -1;
        }
        // A frame due now replaces every queued one for good: on the real clock each frame is
        // due when it comes; on the simulated clock when it is at or before the time asked
        // last, since the driver asks for no earlier time again.
        if (!simulated_ || ms <= asked_) {
            while (queueCount_ > 0) {
                Drop(PopOldest());
            }
        }
        for (int i = 0; i < static_cast<int>(kSlots); ++i) {
            bool used = i == converting_;
            for (std::size_t q = 0; q < queueCount_ && !used; ++q) {
                used = queue_[(queueHead_ + q) % kSlots] == i;
            }
            if (!used) {
                return i;
            }
        }
        changed_.wait(lock); // simulated clock: every slot holds a frame still to come
    }
}

void FfmpegFrameSource::DecodeLoop() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::string reason;
        const int result = decoder_->Next(reason);
        if (result != 1) {
            {
                std::lock_guard guard(lock_);
                ended_ = true;
                lost_ = !decoder_->stillImage;
                lostReason_ = result == 0 ? "the stream ended" : reason;
                endMs_ = decoder_->lastMs + decoder_->frameMs;
            }
            changed_.notify_all();
            return;
        }
        const std::uint64_t ms = decoder_->lastMs;
        std::unique_lock lock(lock_);
        if (pacedByTimestamps_) {
            // A file or a graph gives its frames as fast as they are read: they come out at
            // the times they carry instead.
            changed_.wait_until(lock, start + std::chrono::milliseconds(ms),
                                [this] { return stopping_ || unconvertible_; });
        }
        const int slot = TakeSlotForWriting(lock, ms);
        if (slot < 0) {
            return;
        }
        av_frame_move_ref(slots_[slot].frame, decoder_->frame);
        slots_[slot].timeMs = ms;
        queue_[(queueHead_ + queueCount_) % kSlots] = slot;
        ++queueCount_;
        ++stats_.decoded;
        if (decoder_->framesThisPass == 1 && decoder_->framesEver > 1) {
            ++stats_.loops;
        }
        const auto observer = arrivalObserver_;
        lock.unlock();
        changed_.notify_all();
        if (observer) {
            observer(ms);
        }
    }
}

// ---- the driver's side -----------------------------------------------------------------------

void FfmpegFrameSource::SetControls(const PictureControls& controls) {
    processor_.SetControls(controls);
}

bool FfmpegFrameSource::Render(std::uint8_t* frame, std::uint32_t, std::uint64_t now,
                               std::optional<std::uint32_t>) {
    int taken = -1;
    {
        std::unique_lock lock(lock_);
        if (unconvertible_) {
            return false;
        }
        bool freed = false;
        if (simulated_ && now > asked_) {
            asked_ = now;
            changed_.notify_all(); // the decoder may now drop what falls due before `now`
        }
        for (;;) {
            // Every frame due by now, the newest of them taken; on the real clock every frame
            // decoded is due.
            while (queueCount_ > 0 && (!simulated_ || slots_[queue_[queueHead_]].timeMs <= now)) {
                if (taken >= 0) {
                    Drop(taken);
                    freed = true;
                }
                taken = PopOldest();
                converting_ = taken; // the decoder leaves it alone from now on
            }
            if (!simulated_ || queueCount_ > 0 || ended_ || stopping_) {
                break;
            }
            // The decoder has not reached time `now` yet; the slots just passed over are free.
            changed_.notify_all();
            freed = false;
            changed_.wait(lock);
        }
        if (ended_ && lost_ && queueCount_ == 0 && (!simulated_ || now >= endMs_)) {
            if (taken >= 0) {
                Drop(taken);
                converting_ = -1;
                changed_.notify_all();
            }
            return false;
        }
        if (freed) {
            changed_.notify_all();
        }
    }
    if (taken >= 0) {
        // The decoder leaves the slot being converted alone, so it is read without the lock.
        const bool converted = fit_.Convert(*slots_[taken].frame, picture_.data());
        {
            std::lock_guard guard(lock_);
            av_frame_unref(slots_[taken].frame);
            converting_ = -1;
            if (converted) {
                ++stats_.converted;
                lastShown_ = slots_[taken].timeMs;
            } else {
                unconvertible_ = true;
                lostReason_ = "cannot convert its picture";
            }
        }
        changed_.notify_all();
        if (!converted) {
            return false;
        }
    }
    processor_.Apply(picture_.data(), frame);
    return true;
}

std::string FfmpegFrameSource::LostReason() const {
    std::lock_guard guard(lock_);
    return lostReason_;
}

FfmpegFrameSource::Statistics FfmpegFrameSource::Stats() const {
    std::lock_guard guard(lock_);
    return stats_;
}

std::uint64_t FfmpegFrameSource::LastShownTime() const {
    std::lock_guard guard(lock_);
    return lastShown_;
}

void FfmpegFrameSource::SetArrivalObserver(std::function<void(std::uint64_t)> observer) {
    std::lock_guard guard(lock_);
    arrivalObserver_ = std::move(observer);
}

} // namespace host
