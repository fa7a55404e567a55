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
// The buffers are the sensor's: the program reads them and writes nothing into them. Each buffer
// remembers which frame it holds, so that the test pattern draws the next frame over it by
// drawing only what differs; a byte the program wrote into a buffer would stay in the frames
// drawn over it until the pattern's square or digits pass there.
//
// Requests are served from a table (code, widths, handler). A request of the wrong width is
// refused and traced; so is a code the driver does not know.
//
// The image controls (functions 536 to 559) are registers: a set request stores its value as
// sent, whatever it is, and the get request answers it, so the bench can feed the program odd
// values; the picture makes what sense it can of them. They survive stop, start and close, as a
// sensor keeps its registers until it is powered down (Reset).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host/alarm_clock.h"
#include "platform/host/drivers/frame_source.h"
#include "platform/host/drivers/stream_driver.h"
#include "platform/host/fault_count.h"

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

    // The image controls: gets answer their value's width, sets take it.
    static constexpr std::uint32_t kGetFrameRate = CameraRequestCode(536);          // 4 bytes
    static constexpr std::uint32_t kSetFrameRate = CameraRequestCode(537);          // 4
    static constexpr std::uint32_t kSetMirror = CameraRequestCode(538);             // 1
    static constexpr std::uint32_t kSetSpecialEffect = CameraRequestCode(539);      // 1
    static constexpr std::uint32_t kGetSpecialEffect = CameraRequestCode(540);      // 1
    static constexpr std::uint32_t kGetGamma = CameraRequestCode(541);              // 1
    static constexpr std::uint32_t kSetGamma = CameraRequestCode(542);              // 1
    static constexpr std::uint32_t kGetContrast = CameraRequestCode(543);           // 1
    static constexpr std::uint32_t kSetContrast = CameraRequestCode(544);           // 1
    static constexpr std::uint32_t kGetSaturation = CameraRequestCode(545);         // 1
    static constexpr std::uint32_t kSetSaturation = CameraRequestCode(546);         // 1
    static constexpr std::uint32_t kGetAutoWhiteBalance = CameraRequestCode(547);   // 4
    static constexpr std::uint32_t kSetAutoWhiteBalance = CameraRequestCode(548);   // 4
    static constexpr std::uint32_t kGetAutoExposure = CameraRequestCode(549);       // 4
    static constexpr std::uint32_t kSetAutoExposure = CameraRequestCode(550);       // 4
    static constexpr std::uint32_t kGetApertureCorrection = CameraRequestCode(551); // 4
    static constexpr std::uint32_t kSetApertureCorrection = CameraRequestCode(552); // 4
    static constexpr std::uint32_t kGetApertureGain = CameraRequestCode(553);       // 2
    static constexpr std::uint32_t kSetApertureGain = CameraRequestCode(554);       // 2
    static constexpr std::uint32_t kGetBrightnessTarget = CameraRequestCode(555);   // 1
    static constexpr std::uint32_t kSetBrightnessTarget = CameraRequestCode(556);   // 1
    static constexpr std::uint32_t kGetStability = CameraRequestCode(557);          // 1
    static constexpr std::uint32_t kSetStability = CameraRequestCode(558);          // 1
    static constexpr std::uint32_t kSetFlickerAvoidance = CameraRequestCode(559);   // 1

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
    // What the sensor can do when the program chooses: 1 to 30 frames a second.
    static constexpr std::uint32_t kMaxSelectableRate = 30;

    // The image-control registers, in the requests' encodings, as last set. Defaults are those
    // of a freshly powered sensor; with them the picture is the plain test pattern.
    struct ImageControls {
        // 0 variable (the sensor runs at its native 30), 1 to 30 frames a second.
        std::int32_t frameRate = 0;
        // Not a request's value but the picture's state: bit 0 rows flipped (upside down), bit 1
        // columns flipped. There is no get request and the program shows no state, so each
        // CAMERA_SET_MIRROR toggles the flips its bits name: pressing a button again undoes it.
        std::uint8_t mirror = 0;
        std::uint8_t specialEffect = 0; // none
        std::uint8_t gamma = 0;         // 1.0
        std::uint8_t contrast = 0;      // no correction
        std::uint8_t saturation = 128;  // 100 %
        // Flags: 0 off, anything else on. The sensor's automatics start on, as a camera that
        // has to give a usable picture without being told; aperture correction starts off.
        std::uint32_t autoWhiteBalance = 1;
        std::uint32_t autoExposure = 1;
        std::uint32_t apertureCorrection = 0;
        // Bits 8 to 10 mantissa m, 11 to 13 exponent e, gain 2^e x m / 8; 0x1208 is gain 1.0,
        // the sensor's unity (and what the program's Default button sends).
        std::uint16_t apertureGain = 0x1208;
        // The automatic exposure's aim and how calmly it follows; the sensor's own middle
        // settings, which the program's Default buttons send as well.
        std::uint8_t brightnessTarget = 60;
        std::uint8_t stability = 10;
        // Mains frequency in Hz. The sensor comes up for 60 Hz mains; the program's first
        // flicker command sends 50, so that the bench sees the change.
        std::uint8_t flickerAvoidance = 60;

        bool operator==(const ImageControls&) const = default;
    };
    // The gain of a gain word in eighths (2^e x m); the other bits are ignored.
    static std::uint32_t ApertureGainEighths(std::uint16_t word);
    // The frames a second a frame-rate selection paces: 0 (variable) and anything the sensor
    // cannot do run at its native 30.
    static std::uint32_t PacedRate(std::int32_t selection);

    struct Request {
        std::uint32_t code;
        std::string_view name; // the program's: "CAMERA_GET_FRAME"; settings use "get_frame"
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
    std::string_view RequestName(std::uint32_t code) const override;
    std::vector<NamedRequest> NamedRequests() const override;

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
    // The next `count` requests with `code` fail without acting.
    void FailNext(std::uint32_t code, std::uint32_t count = 1);
    // The image controls, as the requests set them: a selection other than the one held paces
    // the frames from now, as CAMERA_SET_FRAME_RATE does (which paces anew even for the same
    // selection); mirror is the flips' state, set, not toggled.
    void SetImageControls(const ImageControls& controls);
    // A frame falls due now, as if the sensor had delivered it (paced or not).
    void DeliverFrameNow();
    // Where the pictures come from from now on, with the image controls as they are; Reset
    // goes back to the test pattern.
    void SetFrameSource(std::unique_ptr<FrameSource> source);

    // ---- what happened ------------------------------------------------------------------------
    Statistics Stats();
    // The last accepted set-up record, as sent with CAMERA_INIT.
    std::optional<std::array<std::uint8_t, kSetupSize>> SetupRecord();
    std::uint32_t FrameRate();
    ImageControls GetImageControls();
    // What the picture is drawn with, as made of the image controls.
    PictureControls Picture();

private:
    static const Request kRequestTable[];

    enum class BufferState { Free, Ready, Held };
    struct Buffer {
        std::uint8_t* memory = nullptr;
        BufferState state = BufferState::Free;
        // The frame number the memory holds as the source wrote it with its present controls;
        // none for fresh memory, and for every buffer once the source or its controls change.
        std::optional<std::uint32_t> drawn;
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
    // The image controls: the value of `Field`, of its width, little-endian.
    template <auto Field>
    bool GetControl(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    template <auto Field>
    bool SetControl(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool SetFrameRateSelection(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool SetMirror(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    template <auto Field>
    static constexpr Request GetRequest(std::uint32_t code, std::string_view name);
    template <auto Field>
    static constexpr Request SetRequest(std::uint32_t code, std::string_view name);

    // All under lock_.
    void AddSettings();
    void ResetLocked();
    bool AllocatePoolLocked();
    void FreePoolLocked();
    void StopCaptureLocked();
    void ShutDownLocked();
    void ScheduleNextLocked();
    // The source or its controls changed: no buffer holds a picture of its any more.
    void ForgetDrawnLocked();
    // The pacing starts again from now, after a change of rate.
    void RepaceLocked();
    // The registers changed: the picture follows; a new selection paces the frames.
    void ControlsChangedLocked(const ImageControls& before);
    // Stores the frame-rate selection and paces the frames at its rate from now.
    void SelectFrameRateLocked(std::int32_t selection);
    // Writes the next frame; true when one is ready to signal.
    bool ProduceFrameLocked();
    void OnFrameDue(std::uint64_t serial);
    void Signal(const std::shared_ptr<EventObject>& event);
    std::size_t RequestIndex(std::uint32_t code) const;

    std::unique_ptr<FrameSource> source_;
    bool sourceLost_ = false; // traced once, when the source first has no picture
    ImageControls controls_;
    std::vector<Buffer> pool_;
    std::uint32_t bufferCount_ = 0;
    std::uint32_t frameRate_ = 0;
    std::uint32_t frameIntervalMs_ = 0;
    bool paced_ = true;
    FaultCount<FaultRule::NextCalls> nullFrames_;
    std::vector<FaultCount<FaultRule::NextCalls>> failures_; // per request, in table order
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
