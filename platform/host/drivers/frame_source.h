// Where the camera driver's pictures come from. The driver keeps its requests, buffer pool,
// pacing, frame-ready signal and image-control registers; a frame source only fills a buffer
// with the picture that falls due, with the image controls applied.
//
// The test pattern is one source; the FFmpeg source (a webcam, a video file or a generated
// graph) is another. The application cannot tell them apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/drivers/test_pattern.h"

namespace host {

class FrameSource {
public:
    // Every source fills the driver's 720 x 480 UYVY frame.
    static constexpr std::uint32_t kWidth = TestPattern::kWidth;
    static constexpr std::uint32_t kHeight = TestPattern::kHeight;
    static constexpr std::uint32_t kPitch = TestPattern::kPitch;
    static constexpr std::uint32_t kFrameBytes = TestPattern::kFrameBytes;

    virtual ~FrameSource() = default;

    // What the trace and the window's title call the source: "pattern", "lavfi:testsrc2".
    virtual const std::string& Name() const = 0;
    // The image controls, from the next frame on.
    virtual void SetControls(const PictureControls& controls) = 0;
    virtual const PictureControls& Controls() const = 0;
    // Writes the picture of the driver's frame `frameNumber`, which falls due at `now` (ms on
    // the clock), into `frame` (kHeight rows of kPitch bytes). Allocates nothing. False when
    // the source has no picture any more (it was lost); `frame` is then left alone and
    // LostReason says why. `held` is the frame number that `frame` holds as this source wrote
    // it with the present controls, when the driver knows one: a source whose picture is a
    // function of the number may then write only what differs.
    virtual bool Render(std::uint8_t* frame, std::uint32_t frameNumber, std::uint64_t now,
                        std::optional<std::uint32_t> held) = 0;
    virtual std::string LostReason() const { return {}; }
};

// The simulated sensor's moving test pattern.
class PatternSource final : public FrameSource {
public:
    const std::string& Name() const override { return name_; }
    void SetControls(const PictureControls& controls) override { pattern_.SetControls(controls); }
    const PictureControls& Controls() const override { return pattern_.Controls(); }
    bool Render(std::uint8_t* frame, std::uint32_t frameNumber, std::uint64_t,
                std::optional<std::uint32_t> held) override {
        if (held) {
            pattern_.RenderOver(frame, *held, frameNumber);
        } else {
            pattern_.Render(frame, frameNumber);
        }
        return true;
    }

private:
    const std::string name_ = "pattern";
    TestPattern pattern_;
};

} // namespace host
