/*
 * Turns screen pictures into a video on two threads that share a fixed pool of buffers. Offer
 * works out which frame is due, copies the picture into a free buffer and queues it; EncodeLoop
 * takes it off the queue, encodes it and gives the buffer back. One mutex guards the free list,
 * the queue, the end time and the failure, and one condition variable wakes whichever side waits.
 * Finish sets the end time, lets the queue drain and joins the thread; the destructor calls it
 * too.
 */
#include "simulator/screen_recording.h"

#include <cstdio>

#include "platform/host/devices/media_plugin.h"

namespace sim {

namespace {

// Frames a buffer each: the offering thread fills one while the encoder takes another.
constexpr std::size_t kBuffers = 4;

} // namespace

// `why` is filled by whichever step fails, the plugin's loading or the encoder's start, and
// reaches the caller as `error` with a null result.
std::unique_ptr<ScreenRecording> ScreenRecording::Start(const std::string& path, int width,
                                                        int height, bool waitForEncoder,
                                                        std::string& error) {
    std::string why;
    const host::MediaPlugin* plugin = host::LoadMediaPlugin(why);
    std::unique_ptr<host::ScreenVideoEncoder> encoder =
        plugin != nullptr ? plugin->startScreenEncoder(path, width, height, kFramesPerSecond, why)
                          : nullptr;
    if (!encoder) {
        error = why;
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ScreenRecording>(
        new ScreenRecording(path, std::move(encoder), width, height, waitForEncoder));
}

ScreenRecording::ScreenRecording(std::string path,
                                 std::unique_ptr<host::ScreenVideoEncoder> encoder, int width,
                                 int height, bool waitForEncoder)
    : path_(std::move(path)), encoder_(std::move(encoder)), waitForEncoder_(waitForEncoder) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < kBuffers; ++i) {
        buffers_.emplace_back(pixels);
        free_.push_back(i);
    }
    // The thread starts last: EncodeLoop uses the encoder and the buffers at once, and buffers_ is
    // not resized after this.
    thread_ = std::thread([this] { EncodeLoop(); });
}

// Ends just after the last frame taken, so that frame is still encoded. After an earlier Finish
// this time is ignored.
ScreenRecording::~ScreenRecording() {
    Finish(FrameTime(nextIndex_));
}

// Rounds k * 1000 / 30 up to a whole millisecond: frames 0, 1, 2 and 3 fall at 0, 34, 67 and 100.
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
    // Both loops hold the index to the largest one whose FrameTime is not past nowMs: at 66 ms
    // that is frame 1, at 67 ms frame 2.
    while (FrameTime(index + 1) <= nowMs) {
        ++index;
    }
    while (FrameTime(index) > nowMs) {
        --index;
    }
    // Moved on before a buffer is sought, so a frame that finds none is left out and not tried
    // again.
    nextIndex_ = index + 1;
    std::unique_lock lock(lock_);
    if (waitForEncoder_) {
        // A failure or the end also stops the wait, or the run could hang here for a buffer.
        changed_.wait(lock, [this] { return !free_.empty() || failure_ || endMs_; });
    }
    if (free_.empty() || failure_ || endMs_) {
        return;
    }
    const std::size_t buffer = free_.back();
    free_.pop_back();
    std::vector<std::uint32_t>& pixels = buffers_[buffer];
    // A picture of another size is dropped and its buffer returned; copying it could write past
    // the buffer's end.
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
    // The first failure is kept and printed; EncodeLoop reports the same one again at its end,
    // which passes silently.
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
    host::ScreenVideoEncoder& encoder = *encoder_;
    // One frame is held back until the next comes (or the end): a frame at the run's end or
    // after it is not part of the video.
    std::optional<Frame> held;
    std::optional<std::string> failed;
    auto encodeHeld = [&] {
        // Encodes without the lock, so Offer can go on queueing meanwhile; the buffer is in
        // neither list until it is freed below.
        failed = encoder.Encode(buffers_[held->buffer].data(), held->index);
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
            // The queue goes before the end: frames queued before Finish are all taken out first.
            if (!queued_.empty()) {
                next = queued_.front();
                queued_.pop_front();
            } else {
                end = endMs_;
            }
        }
        // After a failure the loop keeps emptying the queue and returning buffers until the end is
        // set.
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
            // With the end at 100 ms, frame 2 (67 ms) is encoded and frame 3 (100 ms) is not.
            // Frame 0 is encoded even when the end is 0.
            if (held && keep && !failed) {
                encodeHeld();
            }
            if (!failed) {
                failed = encoder.Finish();
            }
            break;
        }
        if (failed) {
            Fail(*failed);
        }
    }
    if (failed) {
        Fail(*failed);
        encoder.KeepWholeFragments();
    }
    encoder.Sync();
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
    // Joined outside the lock, which EncodeLoop needs to get to its end.
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard guard(lock_);
    return failure_;
}

} // namespace sim
