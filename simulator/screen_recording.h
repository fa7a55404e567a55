// The phone's screen recorded as a video (--record-screen FILE.mp4): a picture at each 1/30 s of
// the run's clock, encoded on a thread of its own through FFmpeg's libraries, H.264 (libx264)
// where the libraries have it, else MPEG-4 part 2, in a fragmented MP4: the file is a playable
// video up to its last whole fragment (one a second) at every moment, not only once finished.
// The encoder (platform/host/devices/ffmpeg_screen_encoder.h) is the media plugin's, loaded when
// the first recording starts.
//
// Frame k is the screen at the first millisecond at or after k/30 s; its time in the video is
// k/30 s, so the video runs at the phone's pace on either clock. On the simulated clock a picture
// is taken at every frame's time (nothing is dropped, the run waits for the encoder); on the real
// clock the pictures come as the front-end composes them, and a frame whose time passed without
// one, or that comes while the encoder is behind, is left out (the video shows the frame before
// for longer). The video ends where the run ends: its length is the run's.
//
// A write that fails (a full disk) or an encoder that fails stops the recording with one line
// on stderr; the file keeps the fragments written whole before (a fragment cut short is taken
// off), and the phone runs on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/devices/screen_video_encoder.h"
#include "platform/host/screen/png_file.h"

namespace sim {

class ScreenRecording {
public:
    static constexpr int kFramesPerSecond = 30;

    // The recording into `path` (made afresh), `width` x `height` pixels; empty, with `error`,
    // when the file cannot be written or no encoder can be had. `waitForEncoder`: a frame
    // offered while every buffer is in use waits for one (the simulated clock) instead of being
    // left out.
    static std::unique_ptr<ScreenRecording> Start(const std::string& path, int width, int height,
                                                  bool waitForEncoder, std::string& error);
    ~ScreenRecording();
    ScreenRecording(const ScreenRecording&) = delete;
    ScreenRecording& operator=(const ScreenRecording&) = delete;

    // The run's time of frame `index`, in milliseconds.
    static std::uint64_t FrameTime(std::uint64_t index);
    // Whether a frame falls due at or before `nowMs` that has not been taken.
    bool Due(std::uint64_t nowMs) const;
    // The time the next frame falls due.
    std::uint64_t NextDue() const;
    // The screen at `nowMs`: the latest frame due by then that has not been taken gets it.
    void Offer(const host::RgbImage& screen, std::uint64_t nowMs);
    // The run ends at `endMs`: the frames before it are encoded and the file finished. What went
    // wrong, if anything (already said on stderr). Once; later calls say the same.
    std::optional<std::string> Finish(std::uint64_t endMs);
    // Whether the recording stopped on an error.
    bool Failed() const;

    const std::string& Path() const { return path_; }

private:
    struct Frame {
        std::size_t buffer = 0;
        std::uint64_t index = 0;
    };
    ScreenRecording(std::string path, std::unique_ptr<host::ScreenVideoEncoder> encoder, int width,
                    int height, bool waitForEncoder);
    void EncodeLoop();
    void Fail(const std::string& why);

    const std::string path_;
    std::unique_ptr<host::ScreenVideoEncoder> encoder_;
    const bool waitForEncoder_;
    std::uint64_t nextIndex_ = 0; // the first frame not yet taken (the offering thread's)

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint32_t>> buffers_;
    std::vector<std::size_t> free_;
    std::deque<Frame> queued_;
    std::optional<std::uint64_t> endMs_; // Finish was asked
    std::optional<std::string> failure_;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace sim
