// The camera's picture from FFmpeg: a webcam ("v4l2:/dev/video0"), a video or still-image file
// ("file:clip.mp4", a video plays in a loop; the path is a regular file's, never an FFmpeg URL)
// or a generated graph ("lavfi:testsrc2"). One code path opens, decodes and converts all three.
//
// A thread of its own reads and decodes the source and converts each source frame once to the
// driver's 720 x 480 UYVY picture, scaled to fit with its aspect ratio kept (black borders), into
// a small ring of pictures. Render, on the driver's frame path, only applies the image controls
// to the picture that falls due, so it allocates nothing and decodes nothing.
//
// Which picture falls due:
//   - real clock: the newest one converted (a file or graph is decoded at its own pace, a
//     webcam delivers at its own);
//   - simulated clock: the source's frame at the clock's time t (the last one whose timestamp
//     is at or before t, counted from the first frame at 0), so a run comes out the same every
//     time. Render then waits for the decoder, which is not a platform thread and needs no
//     turn. A webcam cannot follow a simulated clock: Open refuses it.
//
// A source that fails (a read or decode error, a graph or webcam stream that ends) keeps its
// last picture in the ring until every picture has fallen due; after that Render answers false
// and the camera delivers nothing more, as unplugged hardware would.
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

#include "platform/host/drivers/frame_source.h"
#include "platform/host/drivers/picture_processing.h"

namespace host {

// What a --camera value names.
struct CameraSourceOption {
    enum class Kind { Pattern, Webcam, File, Graph };
    Kind kind = Kind::Pattern;
    std::string target; // the device, the file's path or the graph
    std::string text;   // as given: "lavfi:testsrc2"
};
// False for a value that names none of the kinds; `error` then says why.
bool ParseCameraSource(const std::string& text, CameraSourceOption& option, std::string& error);

class FfmpegFrameSource final : public FrameSource {
public:
    struct Statistics {
        std::uint64_t decoded = 0;   // source frames converted into the ring
        std::uint64_t discarded = 0; // converted, but a newer one came before any fell due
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
    bool Render(std::uint8_t* frame, std::uint32_t frameNumber, std::uint64_t now) override;
    std::string LostReason() const override;

    Statistics Stats() const;
    // The source frame's timestamp (ms from the first) that the last Render showed.
    std::uint64_t LastShownTime() const;
    // Real clock: called on the decoding thread with each picture's source timestamp (ms) as it
    // becomes the newest; for measuring the path's delay.
    void SetArrivalObserver(std::function<void(std::uint64_t sourceMs)> observer);

    struct Decoder; // FFmpeg's state, on the decoding thread only

private:
    static constexpr std::size_t kSlots = 4;
    struct Slot {
        std::vector<std::uint8_t> picture;
        std::uint64_t timeMs = 0;
    };

    FfmpegFrameSource() = default;
    void DecodeLoop();
    // The slot the decoder fills next, waiting while none is free (simulated clock) or taking
    // the oldest unshown one (real clock). -1 when stopping.
    int TakeSlotForWriting(std::unique_lock<std::mutex>& lock);

    std::string name_;
    bool simulated_ = false;
    bool pacedByTimestamps_ = false; // a file or graph in real time: decoded at its own pace
    std::unique_ptr<Decoder> decoder_;

    PictureProcessor processor_; // on the driver's frame path only, under the driver's lock

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::array<Slot, kSlots> slots_;
    // Converted pictures not yet shown, oldest first, as slot indices in a ring.
    std::array<int, kSlots> queue_{};
    std::size_t queueHead_ = 0;
    std::size_t queueCount_ = 0;
    int current_ = -1; // the picture shown last; the decoder leaves it alone
    int writing_ = -1;
    bool ended_ = false;      // the decoder has stopped
    bool lost_ = false;       // ... because the source failed or ended
    std::uint64_t endMs_ = 0; // simulated clock: when the last picture stops being due
    std::string lostReason_;
    bool stopping_ = false;
    Statistics stats_;
    std::uint64_t lastShown_ = 0;
    std::function<void(std::uint64_t)> arrivalObserver_;
    std::thread thread_;
};

} // namespace host
