// The camera driver "CAM1:": a sensor that delivers 720 x 480 UYVY frames at its frame rate into
// a small pool of buffers in the 32-bit memory window, and signals the frame-ready event that
// the set-up record names.
//
// Buffers are free, ready (filled, not yet fetched) or held (fetched by CAMERA_GET_FRAME, until
// CAMERA_RELEASE_FRAME gives them back). A frame that falls due goes into a free buffer, else
// over the oldest ready one (that frame is skipped: nobody took it); with every buffer held it is
// dropped. A held buffer is never written. CAMERA_GET_FRAME hands out the newest ready frame and
// frees older ready ones, so a late reader gets the latest picture, not a backlog.
//
// Requests are served from a table (code, widths, handler). A request of the wrong width is
// refused and traced; so is a code the driver does not know. The image controls join the table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host/alarm_clock.h"
#include "platform/host/drivers/stream_driver.h"
#include "platform/host/drivers/test_pattern.h"

namespace host {

class EventObject;

// Camera requests in the standard layout: device type 0x22, buffered, any access.
constexpr std::uint32_t CameraRequestCode(std::uint32_t function) {
    return 0x220000 + 4 * function;
}

class CameraDriver final : public StreamDriver {
public:
    static constexpr std::uint32_t kStart = CameraRequestCode(528);        // 0x220840
    static constexpr std::uint32_t kStop = CameraRequestCode(529);         // 0x220844
    static constexpr std::uint32_t kQuery = CameraRequestCode(530);        // 0x220848
    static constexpr std::uint32_t kGetFrame = CameraRequestCode(531);     // 0x22084C
    static constexpr std::uint32_t kInit = CameraRequestCode(532);         // 0x220850
    static constexpr std::uint32_t kDeinit = CameraRequestCode(533);       // 0x220854
    static constexpr std::uint32_t kReleaseFrame = CameraRequestCode(535); // 0x22085C

    // The set-up record and the frame descriptor.
    static constexpr std::size_t kSetupSize = 324;
    static constexpr std::size_t kSetupValueOffset = 136; // 30, kept as sent
    static constexpr std::size_t kSetupEventOffset = 176; // the frame-ready event's handle
    static constexpr std::size_t kDescriptorSize = 36;
    // Descriptor words, at these byte offsets.
    static constexpr std::size_t kDescriptorAddress = 0; // the frame, or 0: no frame
    static constexpr std::size_t kDescriptorBuffer = 4;  // pool index
    static constexpr std::size_t kDescriptorFrame = 8;   // the frame's number, from 1
    static constexpr std::size_t kDescriptorTime = 12;   // capture time, ms on the clock
    static constexpr std::size_t kDescriptorWidth = 16;  // 720
    static constexpr std::size_t kDescriptorHeight = 20; // 480
    static constexpr std::size_t kDescriptorPitch = 24;  // 1440
    static constexpr std::size_t kDescriptorFourCC = 28; // "UYVY"
    static constexpr std::size_t kDescriptorBytes = 32;  // 691,200

    // Four-byte outputs: CAMERA_INIT the number of buffers, CAMERA_QUERY and CAMERA_START the
    // frame rate, CAMERA_STOP the count of frames captured, CAMERA_DEINIT 0.

    static constexpr std::uint32_t kMaxBuffers = 8;
    static constexpr std::uint32_t kMaxFrameRate = 1000;

    struct Request {
        std::uint32_t code;
        std::string_view name; // lower case, as in the settings: "get_frame"
        std::uint32_t inputSize;
        std::uint32_t outputSize;
        bool (CameraDriver::*serve)(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    };
    static std::span<const Request> Requests();

    struct Statistics {
        bool initialised;
        bool capturing;
        std::uint32_t captured; // frames written into a buffer: the driver's frame count
        std::uint32_t skipped;  // ready frames overwritten or passed over before anyone took them
        std::uint32_t dropped;  // frames that fell due while every buffer was held
        std::uint32_t signals;  // frame-ready signals
        std::uint32_t ready;
        std::uint32_t held;
    };

    CameraDriver();
    ~CameraDriver() override;

    void Reset() override;
    bool Open(std::uint32_t access, std::uint32_t shareMode) override;
    bool IoControl(std::uint32_t code, std::span<const std::uint8_t> in,
                   std::span<std::uint8_t> out) override;
    void Close() override;

    // ---- the sensor and the driver, as tests set them (any thread) -------------------------
    void SetPresent(bool present);
    // Frames per second; 0 stops the sensor. Takes effect at once, counting from now.
    void SetFrameRate(std::uint32_t framesPerSecond);
    // Paces by this interval instead, when not 0: for rates below one frame a second or between
    // whole rates (30 frames over 31 s).
    void SetFrameInterval(std::uint32_t milliseconds);
    // Pool size for the next CAMERA_INIT, 1 to kMaxBuffers.
    void SetBufferCount(std::uint32_t count);
    // Unpaced: a frame is ready at CAMERA_START and again at once on every release, with no
    // clock involved. For measuring the frame path; in simulated time the clock stands still.
    void SetPaced(bool paced);
    // The next `count` CAMERA_GET_FRAMEs answer a descriptor with address 0.
    void ReturnNullFrames(std::uint32_t count);
    // The next `count` requests with `code` fail without acting.
    void FailNext(std::uint32_t code, std::uint32_t count = 1);
    void SetControls(const PictureControls& controls);
    // A frame falls due now, as if the sensor had delivered it (paced or not).
    void DeliverFrameNow();

    // ---- what happened ------------------------------------------------------------------------
    Statistics Stats();
    // The last accepted set-up record, as sent with CAMERA_INIT.
    std::optional<std::array<std::uint8_t, kSetupSize>> SetupRecord();
    std::uint32_t FrameRate();

private:
    static const Request kRequestTable[];

    enum class BufferState { Free, Ready, Held };
    struct Buffer {
        std::uint8_t* memory = nullptr;
        BufferState state = BufferState::Free;
        std::uint32_t frame = 0;
        std::uint64_t capturedAt = 0;
        std::uint64_t readySequence = 0;
    };

    bool Init(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool Query(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool Start(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool GetFrame(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool ReleaseFrame(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool Stop(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool Deinit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

    // All under lock_.
    void AddSettings();
    void ResetLocked();
    bool AllocatePoolLocked();
    void FreePoolLocked();
    void StopCaptureLocked();
    void ShutDownLocked();
    void ScheduleNextLocked();
    // The pacing starts again from now, after a change of rate.
    void RepaceLocked();
    // Writes the next frame; true when one is ready to signal.
    bool ProduceFrameLocked();
    void OnFrameDue(std::uint64_t serial);
    void Signal(const std::shared_ptr<EventObject>& event);
    std::size_t RequestIndex(std::uint32_t code) const;

    TestPattern pattern_;
    std::vector<Buffer> pool_;
    std::uint32_t bufferCount_ = 0;
    std::uint32_t frameRate_ = 0;
    std::uint32_t frameIntervalMs_ = 0;
    bool paced_ = true;
    std::uint32_t nullFrames_ = 0;
    std::vector<std::uint32_t> failures_; // per request, in table order
    std::uint32_t openHandles_ = 0;

    bool initialised_ = false;
    bool capturing_ = false;
    std::array<std::uint8_t, kSetupSize> setup_{};
    std::shared_ptr<EventObject> frameReady_;
    std::uint32_t frameReadyHandle_ = 0;
    std::uint64_t captureSerial_ = 0; // alarms of an earlier capture find another serial
    std::uint64_t anchor_ = 0;        // when the current pacing began
    std::uint64_t ticks_ = 0;         // frames fallen due since then
    std::optional<AlarmClock::AlarmId> alarm_;
    std::uint64_t readySequence_ = 0;
    Statistics stats_{};
};

} // namespace host
