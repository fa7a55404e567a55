// The camera's picture from FFmpeg: a webcam ("v4l2:/dev/video0"), a video or still-image file
// ("file:clip.mp4", a video plays in a loop; the path is a regular file's, never an FFmpeg URL)
// or a generated graph ("lavfi:testsrc2"). One code path opens, decodes and converts all three.
//
// A thread of its own reads and decodes the source into a small ring of decoded frames. Render, on
// the driver's frame path, takes the frame that falls due, converts it to the driver's 720 x 480
// UYVY picture (FfmpegPictureFit: turned, scaled to fit with its aspect ratio kept, black
// borders) and applies the image controls to it. Only the frames the driver takes are converted:
// a decoded frame that a newer one replaces before the driver comes is dropped as it is, so a
// source faster than the driver costs its decoding only. Render allocates nothing unless the
// source's picture changes size, format or turn.
//
// Which frame falls due:
//   - real clock: the newest one decoded (a file or graph is decoded at its own pace, a webcam
//     delivers at its own);
//   - simulated clock: the source's frame at the clock's time t (the last one whose timestamp
//     is at or before t, counted from the first frame at 0), so a run comes out the same every
//     time. Render then waits for the decoder, which is not a platform thread and needs no
//     turn. A webcam cannot follow a simulated clock: Open refuses it.
//
// A source that fails (a read or decode error, a graph or webcam stream that ends) keeps its
// last frames in the ring until every one has fallen due; after that Render answers false and
// the camera delivers nothing more, as unplugged hardware would.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/devices/camera_source_option.h"
#include "platform/host/devices/ffmpeg_picture_fit.h"
#include "platform/host/drivers/frame_source.h"
#include "platform/host/drivers/picture_processing.h"

extern "C" {
struct AVFrame;
}

namespace host {

class FfmpegFrameSource final : public FrameSource {
public:
    struct Statistics {
        std::uint64_t decoded = 0;   // source frames decoded, the opening's first included
        std::uint64_t converted = 0; // ... converted to the driver's picture: the ones shown
        std::uint64_t discarded = 0; // decoded, but a newer one fell due before the driver came
        std::uint64_t loops = 0;     // times a file started again from its beginning
    };

    // Opens the source and decodes its first picture, so that a bad source fails here, before
    // the program starts: null with `error` naming the reason.
    static std::unique_ptr<FfmpegFrameSource> Open(const CameraSourceOption& option,
                                                   bool simulatedClock, std::string& error);
    ~FfmpegFrameSource() override;

    const std::string& Name() const override { return name_; }
    void SetControls(const PictureControls& controls) override;
    const PictureControls& Controls() const override { return processor_.Controls(); }
    // Every picture is written whole: a decoded picture is not a function of its number.
    bool Render(std::uint8_t* frame, std::uint32_t frameNumber, std::uint64_t now,
                std::optional<std::uint32_t> held) override;
    std::string LostReason() const override;

    Statistics Stats() const;
    // The source frame's timestamp (ms from the first) that the last Render showed.
    std::uint64_t LastShownTime() const;
    // Real clock: called on the decoding thread with each frame's source timestamp (ms) as it
    // becomes the newest decoded one; for measuring the path's delay.
    void SetArrivalObserver(std::function<void(std::uint64_t sourceMs)> observer);

    struct Decoder; // FFmpeg's state, on the decoding thread only

private:
    static constexpr std::size_t kSlots = 4;
    struct Slot {
        AVFrame* frame = nullptr; // decoded, not converted
        std::uint64_t timeMs = 0;
    };

    FfmpegFrameSource() = default;
    static std::unique_ptr<FfmpegFrameSource>
    OpenCapturing(const CameraSourceOption& option, bool simulatedClock, std::string& error);
    void DecodeLoop();
    // The slot the decoder fills next with a frame stamped `ms`, after dropping the queued
    // frames that frame replaces; waits while none is free (simulated clock). -1 when stopping.
    int TakeSlotForWriting(std::unique_lock<std::mutex>& lock, std::uint64_t ms);
    int PopOldest();
    void Drop(int slot); // a decoded frame that will never be shown

    std::string name_;
    bool simulated_ = false;
    bool pacedByTimestamps_ = false; // a file or graph in real time: decoded at its own pace
    std::unique_ptr<Decoder> decoder_;

    // On the driver's frame path only, under the driver's lock (and in Open before that).
    PictureProcessor processor_;
    FfmpegPictureFit fit_;
    std::vector<std::uint8_t> picture_; // the frame shown last, converted

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::array<Slot, kSlots> slots_;
    // Decoded frames not yet taken, oldest first, as slot indices in a ring.
    std::array<int, kSlots> queue_{};
    std::size_t queueHead_ = 0;
    std::size_t queueCount_ = 0;
    int converting_ = -1;        // the slot Render converts; the decoder leaves it alone
    std::uint64_t asked_ = 0;    // simulated clock: the latest time Render asked for
    bool ended_ = false;         // the decoder has stopped
    bool lost_ = false;          // ... because the source failed or ended
    bool unconvertible_ = false; // a frame could not be converted: nothing more is shown
    std::uint64_t endMs_ = 0;    // simulated clock: when the last frame stops being due
    std::string lostReason_;
    bool stopping_ = false;
    Statistics stats_;
    std::uint64_t lastShown_ = 0;
    std::function<void(std::uint64_t)> arrivalObserver_;
    std::thread thread_;
};

} // namespace host
