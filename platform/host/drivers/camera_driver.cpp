/*
 * Plays the camera driver: requests and scheduler alarms move a pool of frame buffers through
 * Free, Ready and Held while a frame source draws into them. IoControl finds the request's row,
 * checks its widths, takes lock_ and calls the row's handler; handlers and methods named Locked
 * rely on that lock. CAMERA_INIT has to come before CAMERA_START, which sets off the alarms that
 * OnFrameDue answers and renews. The frame-ready event is set only after lock_ is released.
 * captureSerial_ changes with every start, stop and new pace, so that a late alarm callback finds
 * itself outdated.
 */
#include "platform/host/drivers/camera_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/host/drivers/request_bytes.h"
#include "platform/host/drivers/request_names.h"
#include "platform/host/kernel/event.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/memory_window.h"
#include "platform/host/trace.h"

namespace host {

namespace {

// The trace writes the camera's numbers with six hexadecimal digits, the width of its codes.
constexpr int kTraceDigits = 6;
// The sensor's native rate, and the one the program asks for in its set-up record.
constexpr std::uint32_t kDefaultFrameRate = 30;
// Enough for one frame being shown, one just captured and one on the way.
constexpr std::uint32_t kDefaultBuffers = 3;
constexpr std::uint32_t kFourCCUyvy = 0x59565955; // "UYVY" in memory order

void Record(const std::string& body) {
    Trace::Instance().Record("camera " + body);
}

// A value of 1, 2 or 4 bytes, little-endian.
std::uint32_t ReadValue(std::span<const std::uint8_t> bytes) {
    // The bytes 2C 01 give 0x012C, 300. Nothing is sign-extended here: a negative 32-bit value
    // gets its sign back when the caller casts the result to the field's type.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// Writes as many low bytes as the output holds, four at most, and drops the higher bits: 0x0123
// into one byte leaves 0x23.
void WriteValue(std::span<std::uint8_t> bytes, std::uint32_t value) {
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The type of the ImageControls member that Field points to. Its size becomes the width of the
// member's requests, so giving a member another type changes what the program has to send.
template <auto Field>
using ControlType =
    std::remove_cvref_t<decltype(std::declval<CameraDriver::ImageControls&>().*Field)>;

// Translates the controls into what a frame source needs to draw. The frame rate, the stability
// and the flicker avoidance are left out, so a change to one of these alone gives an equal picture
// and causes no redrawing.
PictureControls PictureOf(const CameraDriver::ImageControls& controls) {
    PictureControls picture;
    picture.mirrorRows = (controls.mirror & 1) != 0;
    picture.mirrorColumns = (controls.mirror & 2) != 0;
    picture.specialEffect = controls.specialEffect;
    picture.gamma = controls.gamma;
    picture.contrast = controls.contrast;
    picture.saturation = controls.saturation;
    picture.autoWhiteBalance = controls.autoWhiteBalance != 0;
    picture.autoExposure = controls.autoExposure != 0;
    picture.brightnessTarget = controls.brightnessTarget;
    // With the correction off the source sees a gain of 0, while the gain word itself stays in the
    // controls and counts again once the correction is on. The largest gain, 7 << 7 = 896, fits
    // the 16 bits.
    picture.apertureGainEighths =
        controls.apertureCorrection != 0
            ? static_cast<std::uint16_t>(CameraDriver::ApertureGainEighths(controls.apertureGain))
            : 0;
    return picture;
}

} // namespace

// Makes a row that takes no input and gives back exactly the field's size.
template <auto Field>
constexpr CameraDriver::Request CameraDriver::GetRequest(std::uint32_t code,
                                                         std::string_view name) {
    return {code, name, 0, sizeof(ControlType<Field>), &CameraDriver::GetControl<Field>};
}

// The mirror of GetRequest: exactly the field's size as input and no output.
template <auto Field>
constexpr CameraDriver::Request CameraDriver::SetRequest(std::uint32_t code,
                                                         std::string_view name) {
    return {code, name, sizeof(ControlType<Field>), 0, &CameraDriver::SetControl<Field>};
}

// A row holds the code, the name, the input and output widths and the handler. A row's position is
// also its index in failures_ and in the "_fails" settings. The frame rate and the mirror have set
// handlers of their own, since the first paces anew even for an unchanged value and the second
// flips bits instead of storing them.
const CameraDriver::Request CameraDriver::kRequestTable[] = {
    {CameraDriver::kInit, "CAMERA_INIT", CameraDriver::kSetupSize, 4, &CameraDriver::Init},
    {CameraDriver::kQuery, "CAMERA_QUERY", 0, 4, &CameraDriver::Query},
    {CameraDriver::kStart, "CAMERA_START", CameraDriver::kSetupSize, 4, &CameraDriver::Start},
    {CameraDriver::kGetFrame, "CAMERA_GET_FRAME", 0, CameraDriver::kDescriptorSize,
     &CameraDriver::GetFrame},
    {CameraDriver::kReleaseFrame, "CAMERA_RELEASE_FRAME", CameraDriver::kDescriptorSize, 0,
     &CameraDriver::ReleaseFrame},
    {CameraDriver::kStop, "CAMERA_STOP", 0, 4, &CameraDriver::Stop},
    {CameraDriver::kDeinit, "CAMERA_DEINIT", 4, 4, &CameraDriver::Deinit},
    GetRequest<&ImageControls::frameRate>(kGetFrameRate, "CAMERA_GET_FRAME_RATE"),
    {kSetFrameRate, "CAMERA_SET_FRAME_RATE", 4, 0, &CameraDriver::SetFrameRateSelection},
    {kSetMirror, "CAMERA_SET_MIRROR", 1, 0, &CameraDriver::SetMirror},
    SetRequest<&ImageControls::specialEffect>(kSetSpecialEffect, "CAMERA_SET_SPECIAL_EFFECT"),
    GetRequest<&ImageControls::specialEffect>(kGetSpecialEffect, "CAMERA_GET_SPECIAL_EFFECT"),
    GetRequest<&ImageControls::gamma>(kGetGamma, "CAMERA_GET_GAMMA"),
    SetRequest<&ImageControls::gamma>(kSetGamma, "CAMERA_SET_GAMMA"),
    GetRequest<&ImageControls::contrast>(kGetContrast, "CAMERA_GET_CONTRAST"),
    SetRequest<&ImageControls::contrast>(kSetContrast, "CAMERA_SET_CONTRAST"),
    GetRequest<&ImageControls::saturation>(kGetSaturation, "CAMERA_GET_SATURATION"),
    SetRequest<&ImageControls::saturation>(kSetSaturation, "CAMERA_SET_SATURATION"),
    GetRequest<&ImageControls::autoWhiteBalance>(kGetAutoWhiteBalance,
                                                 "CAMERA_GET_AUTO_WHITE_BALANCE"),
    SetRequest<&ImageControls::autoWhiteBalance>(kSetAutoWhiteBalance,
                                                 "CAMERA_SET_AUTO_WHITE_BALANCE"),
    GetRequest<&ImageControls::autoExposure>(kGetAutoExposure, "CAMERA_GET_AUTO_EXPOSURE"),
    SetRequest<&ImageControls::autoExposure>(kSetAutoExposure, "CAMERA_SET_AUTO_EXPOSURE"),
    GetRequest<&ImageControls::apertureCorrection>(kGetApertureCorrection,
                                                   "CAMERA_GET_APERTURE_CORRECTION"),
    SetRequest<&ImageControls::apertureCorrection>(kSetApertureCorrection,
                                                   "CAMERA_SET_APERTURE_CORRECTION"),
    GetRequest<&ImageControls::apertureGain>(kGetApertureGain, "CAMERA_GET_APERTURE_GAIN"),
    SetRequest<&ImageControls::apertureGain>(kSetApertureGain, "CAMERA_SET_APERTURE_GAIN"),
    GetRequest<&ImageControls::brightnessTarget>(kGetBrightnessTarget,
                                                 "CAMERA_GET_BRIGHTNESS_TARGET"),
    SetRequest<&ImageControls::brightnessTarget>(kSetBrightnessTarget,
                                                 "CAMERA_SET_BRIGHTNESS_TARGET"),
    GetRequest<&ImageControls::stability>(kGetStability, "CAMERA_GET_STABILITY"),
    SetRequest<&ImageControls::stability>(kSetStability, "CAMERA_SET_STABILITY"),
    SetRequest<&ImageControls::flickerAvoidance>(kSetFlickerAvoidance,
                                                 "CAMERA_SET_FLICKER_AVOIDANCE"),
};

std::span<const CameraDriver::Request> CameraDriver::Requests() {
    return kRequestTable;
}

CameraDriver::CameraDriver() : StreamDriver("CAM1:", "camera") {
    // One failure counter per table row has to exist before ResetLocked disarms them and before a
    // setting refers to one by index.
    failures_.resize(Requests().size());
    ResetLocked();
    AddSettings();
}

CameraDriver::~CameraDriver() {
    std::lock_guard guard(lock_);
    // The alarm's callback holds `this` and draws into the pool, so the capture is stopped before
    // the buffers are freed.
    StopCaptureLocked();
    FreePoolLocked();
}

void CameraDriver::AddSettings() {
    Settings& settings = GetSettings();
    settings.Add(
        "frame_rate", 0, kMaxFrameRate,
        "the sensor's frames per second until the next frame-rate selection; 0 stops it",
        [this](std::int64_t value) { SetFrameRate(static_cast<std::uint32_t>(value)); },
        [this] { return std::int64_t{FrameRate()}; });
    settings.Add(
        "frame_interval_ms", 0, 3600000, "ms from one frame to the next; 0 paces by frame_rate",
        [this](std::int64_t value) { SetFrameInterval(static_cast<std::uint32_t>(value)); },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{frameIntervalMs_};
        });
    settings.Add(
        "buffers", 1, kMaxBuffers, "frame buffers in the pool, from the next CAMERA_INIT",
        [this](std::int64_t value) { SetBufferCount(static_cast<std::uint32_t>(value)); },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{bufferCount_};
        });
    settings.Add(
        "null_frames", 0, 1000000, "the next N CAMERA_GET_FRAMEs give a descriptor with address 0",
        [this](std::int64_t value) {
            std::lock_guard guard(lock_);
            nullFrames_.Arm(static_cast<std::uint32_t>(value));
        },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{nullFrames_.Armed()};
        });
    // The image controls, kept exactly as set; the ranges let the bench feed odd values.
    const auto control = [&](std::string name, std::int64_t min, std::int64_t max, std::string help,
                             auto ImageControls::*member) {
        // The callback gets the controls as they were before the change, so a value set by the
        // bench goes through the same comparison as one set by a request.
        settings.AddField(std::move(name), min, max, std::move(help), lock_, controls_, member,
                          [this](const ImageControls& before) { ControlsChangedLocked(before); });
    };
    // Not added through `control`, because choosing the selection already in force must start the
    // pacing anew, and ControlsChangedLocked does that only for a different value.
    settings.Add(
        "frame_rate_selection", INT32_MIN, UINT32_MAX,
        "what CAMERA_GET_FRAME_RATE answers, read back signed; paces as CAMERA_SET_FRAME_RATE",
        [this](std::int64_t value) {
            std::lock_guard guard(lock_);
            // The range admits both signed and unsigned spellings of a 32-bit value: 4294967295 is
            // stored as -1 and reads back as -1.
            SelectFrameRateLocked(static_cast<std::int32_t>(value));
        },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{controls_.frameRate};
        });
    // This sets the flips outright, whereas CAMERA_SET_MIRROR toggles them.
    control("mirror", 0, 3, "the flips: 1 rows (upside down), 2 columns, 3 both",
            &ImageControls::mirror);
    control("special_effect", 0, 255,
            "0 none, 1 monochrome, 2 sepia, 3 negative, 4 and 5 solarised",
            &ImageControls::specialEffect);
    control("gamma", 0, 255, "0 1.0, 1 0.56, 2 0.45, 3 the user table", &ImageControls::gamma);
    control("contrast", 0, 255, "0 none, 1 slope 1.25, 2 slope 1.75, 3 noise reduction",
            &ImageControls::contrast);
    control("saturation", 0, 255, "128 is 100 %", &ImageControls::saturation);
    control("auto_white_balance", INT32_MIN, UINT32_MAX, "flag, 0 off, other values on",
            &ImageControls::autoWhiteBalance);
    control("auto_exposure", INT32_MIN, UINT32_MAX, "flag, 0 off, other values on",
            &ImageControls::autoExposure);
    control("aperture_correction", INT32_MIN, UINT32_MAX, "flag, 0 off, other values on",
            &ImageControls::apertureCorrection);
    control("aperture_gain", 0, 0xFFFF, "gain word: mantissa in bits 8-10, exponent in 11-13",
            &ImageControls::apertureGain);
    control("brightness_target", 0, 255, "what the automatic exposure aims at",
            &ImageControls::brightnessTarget);
    control("stability", 0, 255, "the automatic exposure's stability", &ImageControls::stability);
    control("flicker_avoidance", 0, 255, "mains frequency in Hz, 50 or 60",
            &ImageControls::flickerAvoidance);
    // The row index is captured by value, so each setting keeps pointing at its own request's
    // counter after the loop has ended.
    for (std::size_t i = 0; i < Requests().size(); ++i) {
        settings.Add(
            SettingsNameOf(Requests()[i].name) + "_fails", 0, 1000000,
            "the next N of these requests fail without acting",
            [this, i](std::int64_t value) {
                std::lock_guard guard(lock_);
                failures_[i].Arm(static_cast<std::uint32_t>(value));
            },
            [this, i] {
                std::lock_guard guard(lock_);
                return std::int64_t{failures_[i].Armed()};
            });
    }
}

void CameraDriver::Reset() {
    std::lock_guard guard(lock_);
    // A driver taken away by SetPresent is back after a reset.
    present_ = true;
    ResetLocked();
}

void CameraDriver::ResetLocked() {
    // The shut-down comes first, so that no alarm is pending when the pool is freed. It also
    // counts captureSerial_ on, which is deliberately not cleared here: a callback from before the
    // reset must not find its number in use again.
    ShutDownLocked();
    FreePoolLocked();
    bufferCount_ = kDefaultBuffers;
    frameRate_ = kDefaultFrameRate;
    frameIntervalMs_ = 0;
    paced_ = true;
    nullFrames_.Disarm();
    for (auto& failure : failures_) {
        failure.Disarm();
    }
    openHandles_ = 0;
    setup_.fill(0);
    readySequence_ = 0;
    stats_ = Statistics{};
    controls_ = ImageControls{};
    // A source given by SetFrameSource is dropped for the test pattern, so it has to be given
    // again after a reset.
    source_ = std::make_unique<PatternSource>();
    sourceLost_ = false;
    // A new source has not seen the controls yet, so they are sent even though they are the
    // defaults.
    source_->SetControls(PictureOf(controls_));
    ForgetDrawnLocked();
}

bool CameraDriver::Open(std::uint32_t, std::uint32_t) {
    std::lock_guard guard(lock_);
    if (!present_) {
        return false;
    }
    // The access and share modes are ignored and several handles may be open at once; Close needs
    // the count to recognise the last one.
    ++openHandles_;
    return true;
}

void CameraDriver::Close() {
    std::lock_guard guard(lock_);
    // A reset sets the count to 0 while the program may still hold handles, so a later close must
    // not count below zero.
    if (openHandles_ > 0 && --openHandles_ == 0) {
        // The last handle gone: the capture ends as if the program had shut it down.
        ShutDownLocked();
    }
}

// Gives the row's position, or the table's size for an unknown code, which callers have to compare
// before they index the table or failures_.
std::size_t CameraDriver::RequestIndex(std::uint32_t code) const {
    const auto requests = Requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].code == code) {
            return i;
        }
    }
    return requests.size();
}

std::string_view CameraDriver::RequestName(std::uint32_t code) const {
    const std::size_t index = RequestIndex(code);
    return index < Requests().size() ? Requests()[index].name : std::string_view{};
}

std::vector<NamedRequest> CameraDriver::NamedRequests() const {
    std::vector<NamedRequest> named;
    for (const Request& request : Requests()) {
        named.push_back({request.code, request.name});
    }
    return named;
}

bool CameraDriver::IoControl(std::uint32_t code, std::span<const std::uint8_t> in,
                             std::span<std::uint8_t> out) {
    const std::size_t index = RequestIndex(code);
    if (index == Requests().size()) {
        Record(Hex(code, kTraceDigits) + " unknown request");
        return false;
    }
    const Request& request = Requests()[index];
    // Handlers read and write at fixed offsets without checking sizes themselves, so the exact
    // widths have to be settled here.
    if (in.size() != request.inputSize || out.size() != request.outputSize) {
        Record(Hex(code, kTraceDigits) + " wrong width in=" + std::to_string(in.size()) + " out=" +
               std::to_string(out.size()) + ", expects in=" + std::to_string(request.inputSize) +
               " out=" + std::to_string(request.outputSize));
        return false;
    }
    std::shared_ptr<EventObject> toSignal;
    bool ok = false;
    {
        std::lock_guard guard(lock_);
        // An armed failure strikes before the handler runs, so the driver's state is untouched.
        // Unknown codes and wrong widths were turned away earlier and use up none of the armed
        // failures.
        if (failures_[index].Fires()) {
            return false;
        }
        // A handler's result says only whether the request succeeded, so the signal counter tells
        // whether it also produced a frame, as Start and ReleaseFrame do when the capture is
        // unpaced.
        const std::uint32_t signalsBefore = stats_.signals;
        ok = (this->*request.serve)(in, out);
        if (stats_.signals != signalsBefore) {
            toSignal = frameReady_; // an unpaced frame came with this request
        }
    }
    // Set outside lock_, so a thread that wakes up can go straight on to CAMERA_GET_FRAME instead
    // of waiting for this one to let go.
    Signal(toSignal);
    return ok;
}

// A null event means that no frame became ready.
void CameraDriver::Signal(const std::shared_ptr<EventObject>& event) {
    if (event) {
        event->Set();
    }
}

// ---- the connection requests ---------------------------------------------------------------

bool CameraDriver::Init(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    // A second set-up is refused until a deinit, the closing of the last handle or a reset has
    // ended the first.
    if (initialised_) {
        Record("init refused: already initialised");
        return false;
    }
    const std::uint32_t handle = ReadWord(in, kSetupEventOffset);
    auto event = FindObjectAs<EventObject>(ToHandle(handle), KernelObject::Kind::Event);
    if (!event) {
        Record("init refused: no frame-ready event");
        return false;
    }
    if (!AllocatePoolLocked()) {
        Record("init refused: no memory for the buffers");
        return false;
    }
    // The record and the event are stored only once nothing can be refused any more, so a failed
    // init leaves the driver uninitialised.
    std::copy(in.begin(), in.end(), setup_.begin());
    // The driver shares ownership of the event object, so it stays alive for later frames even if
    // the program closes its handle. The handle's number is kept only for Deinit to compare.
    frameReady_ = std::move(event);
    frameReadyHandle_ = handle;
    initialised_ = true;
    WriteWord(out, 0, static_cast<std::uint32_t>(pool_.size()));
    return true;
}

bool CameraDriver::Query(std::span<const std::uint8_t>, std::span<std::uint8_t> out) {
    // Answers the rate in force, not the selection, and needs no set-up. After a selection of 0,
    // CAMERA_GET_FRAME_RATE answers 0 and this answers 30.
    WriteWord(out, 0, frameRate_);
    return true;
}

bool CameraDriver::Start(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    if (!initialised_ || capturing_) {
        Record(initialised_ ? "start refused: already capturing" : "start refused: no init");
        return false;
    }
    const std::uint32_t handle = ReadWord(in, kSetupEventOffset);
    auto event = FindObjectAs<EventObject>(ToHandle(handle), KernelObject::Kind::Event);
    if (!event) {
        Record("start refused: no frame-ready event");
        return false;
    }
    // The event named at the start replaces the one from the set-up, and Deinit then has to name
    // this one.
    frameReady_ = std::move(event);
    frameReadyHandle_ = handle;
    capturing_ = true;
    ++captureSerial_;
    // Frame times are counted from this moment, so the first paced frame comes one interval later.
    anchor_ = Scheduler::Instance().Now();
    ticks_ = 0;
    if (paced_) {
        ScheduleNextLocked();
    } else {
        // Without pacing the first frame is there at once, and each release brings the next;
        // IoControl signals both.
        ProduceFrameLocked();
    }
    WriteWord(out, 0, frameRate_);
    return true;
}

bool CameraDriver::GetFrame(std::span<const std::uint8_t>, std::span<std::uint8_t> out) {
    if (!initialised_) {
        Record("get_frame refused: no init");
        return false;
    }
    // Clearing the descriptor first makes every early return below a success with address 0, which
    // is how the program learns that there is no frame. The frame word still carries the count
    // captured so far.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    WriteWord(out, kDescriptorFrame, stats_.captured);
    // Ready buffers are left alone here, so a frame hidden by an armed null answer can still be
    // fetched by a later request.
    if (nullFrames_.Fires()) {
        return true;
    }
    Buffer* newest = nullptr;
    for (Buffer& buffer : pool_) {
        if (buffer.state == BufferState::Ready &&
            (newest == nullptr || buffer.readySequence > newest->readySequence)) {
            newest = &buffer;
        }
    }
    if (newest == nullptr) {
        return true; // no frame this time
    }
    // Only the newest frame is handed out. With frames 5 and 6 ready the program gets 6, and 5
    // goes back to the pool and counts as skipped.
    for (Buffer& buffer : pool_) {
        if (buffer.state == BufferState::Ready && &buffer != newest) {
            buffer.state = BufferState::Free;
            ++stats_.skipped;
        }
    }
    // ProduceFrameLocked takes only Free or Ready buffers, so the pixels stay unchanged until the
    // frame is released or the driver is shut down.
    newest->state = BufferState::Held;
    WriteWord(out, kDescriptorAddress, MemoryWindow::AddressOf(newest->memory));
    WriteWord(out, kDescriptorBuffer, static_cast<std::uint32_t>(newest - pool_.data()));
    WriteWord(out, kDescriptorFrame, newest->frame);
    // The time in milliseconds is cut to 32 bits and so wraps after about 49.7 days of scheduler
    // time.
    WriteWord(out, kDescriptorTime, static_cast<std::uint32_t>(newest->capturedAt));
    WriteWord(out, kDescriptorWidth, TestPattern::kWidth);
    WriteWord(out, kDescriptorHeight, TestPattern::kHeight);
    WriteWord(out, kDescriptorPitch, TestPattern::kPitch);
    WriteWord(out, kDescriptorFourCC, kFourCCUyvy);
    WriteWord(out, kDescriptorBytes, TestPattern::kFrameBytes);
    return true;
}

bool CameraDriver::ReleaseFrame(std::span<const std::uint8_t> in, std::span<std::uint8_t>) {
    // Only the address identifies the buffer; the other words of the descriptor are not looked at.
    const std::uint32_t address = ReadWord(in, kDescriptorAddress);
    if (address == 0) {
        return true; // a descriptor without a frame has nothing to give back
    }
    // The state is compared as well as the address, so releasing the same frame twice is refused
    // the second time.
    for (Buffer& buffer : pool_) {
        if (MemoryWindow::AddressOf(buffer.memory) == address &&
            buffer.state == BufferState::Held) {
            buffer.state = BufferState::Free;
            if (capturing_ && !paced_) {
                ProduceFrameLocked();
            }
            return true;
        }
    }
    Record("release_frame refused: not a held buffer");
    return false;
}

bool CameraDriver::Stop(std::span<const std::uint8_t>, std::span<std::uint8_t> out) {
    // Stopping succeeds even when nothing is being captured, and held buffers stay with the
    // program. The answer counts all frames since the last reset, not just those of this capture.
    StopCaptureLocked();
    WriteWord(out, 0, stats_.captured);
    return true;
}

bool CameraDriver::Deinit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    if (!initialised_) {
        Record("deinit refused: no init");
        return false;
    }
    // The handle must be the one given to the latest init or start, so a caller with another event
    // cannot end this connection.
    if (ReadWord(in, 0) != frameReadyHandle_) {
        Record("deinit refused: not the frame-ready event of the set-up");
        return false;
    }
    ShutDownLocked();
    WriteWord(out, 0, 0);
    return true;
}

// ---- the image controls ----------------------------------------------------------------------

template <auto Field>
bool CameraDriver::GetControl(std::span<const std::uint8_t>, std::span<std::uint8_t> out) {
    WriteValue(out, static_cast<std::uint32_t>(controls_.*Field));
    return true;
}

template <auto Field>
bool CameraDriver::SetControl(std::span<const std::uint8_t> in, std::span<std::uint8_t>) {
    // The former controls are kept so that ControlsChangedLocked can tell whether the frame rate
    // differs.
    const ImageControls before = controls_;
    controls_.*Field = static_cast<ControlType<Field>>(ReadValue(in));
    ControlsChangedLocked(before);
    return true;
}

bool CameraDriver::SetFrameRateSelection(std::span<const std::uint8_t> in,
                                         std::span<std::uint8_t>) {
    SelectFrameRateLocked(static_cast<std::int32_t>(ReadValue(in)));
    return true;
}

bool CameraDriver::SetMirror(std::span<const std::uint8_t> in, std::span<std::uint8_t>) {
    const ImageControls before = controls_;
    // The bits sent are flips to apply to the present state: with 1 in force, sending 3 gives 2,
    // and sending the same value twice restores the start. The mask drops all other bits.
    controls_.mirror = static_cast<std::uint8_t>((controls_.mirror ^ in[0]) & 3);
    ControlsChangedLocked(before);
    return true;
}

void CameraDriver::SelectFrameRateLocked(std::int32_t selection) {
    // Asked for, the sensor changes its rate even to the same one: the pacing starts anew.
    controls_.frameRate = selection;
    // The selection is kept as it was sent, for reading back, while the pacing gets a rate it can
    // use.
    frameRate_ = PacedRate(selection);
    RepaceLocked();
}

void CameraDriver::ControlsChangedLocked(const ImageControls& before) {
    // A set request for the mirror or gamma must not disturb the pacing, so the rate is selected
    // anew only when it has changed.
    if (controls_.frameRate != before.frameRate) {
        SelectFrameRateLocked(controls_.frameRate);
    }
    const PictureControls picture = PictureOf(controls_);
    // An equal picture leaves the buffers' drawn marks valid. A different one makes their pixels
    // out of date, so the marks go as soon as the source has the new controls.
    if (picture != source_->Controls()) {
        source_->SetControls(picture);
        ForgetDrawnLocked();
    }
}

// Gives the gain in eighths as mantissa << exponent. The word 0x1200 has mantissa 2 and exponent
// 2, so the result is 8 eighths, a gain of 1.0; the bits outside these two fields are ignored.
std::uint32_t CameraDriver::ApertureGainEighths(std::uint16_t word) {
    const std::uint32_t mantissa = (word >> 8) & 7;
    const std::uint32_t exponent = (word >> 11) & 7;
    return mantissa << exponent;
}

// A selection out of range falls back to 30 rather than to the nearest limit: 0 and -1 both give
// 30.
std::uint32_t CameraDriver::PacedRate(std::int32_t selection) {
    if (selection < 1 || selection > static_cast<std::int32_t>(kMaxSelectableRate)) {
        return kDefaultFrameRate;
    }
    return static_cast<std::uint32_t>(selection);
}

// ---- capture ---------------------------------------------------------------------------------

bool CameraDriver::AllocatePoolLocked() {
    // A count changed by SetBufferCount shows up here, at the next init, and leads to a whole new
    // pool instead of a resized one.
    if (pool_.size() == bufferCount_) {
        return true; // kept from an earlier set-up: no allocation per start
    }
    FreePoolLocked();
    for (std::uint32_t i = 0; i < bufferCount_; ++i) {
        void* memory = MemoryWindow::Instance().Allocate(TestPattern::kFrameBytes);
        if (memory == nullptr) {
            // A pool is all or nothing: the buffers already allocated go back, and the empty pool
            // makes the next init try again.
            FreePoolLocked();
            return false;
        }
        Buffer buffer;
        buffer.memory = static_cast<std::uint8_t*>(memory);
        pool_.push_back(buffer);
    }
    return true;
}

// Callers stop the capture first, since the alarm's callback draws into this memory.
void CameraDriver::FreePoolLocked() {
    for (Buffer& buffer : pool_) {
        MemoryWindow::Instance().Free(buffer.memory);
    }
    pool_.clear();
}

void CameraDriver::StopCaptureLocked() {
    if (alarm_) {
        Scheduler::Instance().Alarms().Cancel(*alarm_);
        alarm_.reset();
    }
    // Cancelling cannot help when the callback is already waiting for lock_. The new serial makes
    // it return without producing a frame.
    ++captureSerial_;
    capturing_ = false;
    // Frames nobody has fetched are given up, while a held buffer still belongs to the program
    // until it releases it or the driver shuts down.
    for (Buffer& buffer : pool_) {
        if (buffer.state == BufferState::Ready) {
            buffer.state = BufferState::Free;
        }
    }
}

void CameraDriver::ShutDownLocked() {
    StopCaptureLocked();
    // Held buffers come back too: after a shut-down their frames are the driver's again.
    for (Buffer& buffer : pool_) {
        buffer.state = BufferState::Free;
    }
    initialised_ = false;
    frameReady_.reset();
    frameReadyHandle_ = 0;
}

// An interval in milliseconds wins over the rate. At 30 frames a second the alarms fall 33, 66 and
// 100 ms after the anchor: multiplying before dividing keeps the rounding from adding up.
void CameraDriver::ScheduleNextLocked() {
    // A rate of 0 sets no alarm, which stops the sensor and also avoids the division by zero
    // below; a later RepaceLocked gets it going again.
    if (frameIntervalMs_ == 0 && frameRate_ == 0) {
        return;
    }
    // Due times from the anchor, not from the last alarm, so that N frames take exactly
    // N / rate seconds however late an alarm fires.
    const std::uint64_t due = frameIntervalMs_ != 0 ? anchor_ + (ticks_ + 1) * frameIntervalMs_
                                                    : anchor_ + (ticks_ + 1) * 1000 / frameRate_;
    // The callback carries the serial of the capture and pace it was scheduled for, which
    // OnFrameDue compares with the one then in force.
    const std::uint64_t serial = captureSerial_;
    alarm_ = Scheduler::Instance().Alarms().Schedule(due, [this, serial] { OnFrameDue(serial); });
}

// `drawn` tells the source which frame's pixels a buffer holds. After a change of controls or
// source, that number no longer describes them.
void CameraDriver::ForgetDrawnLocked() {
    for (Buffer& buffer : pool_) {
        buffer.drawn.reset();
    }
}

void CameraDriver::OnFrameDue(std::uint64_t serial) {
    std::shared_ptr<EventObject> event;
    {
        std::lock_guard guard(lock_);
        if (serial != captureSerial_ || !capturing_) {
            return; // stopped, restarted or re-paced meanwhile
        }
        // This alarm has fired, so its id is spent and must not be cancelled later.
        alarm_.reset();
        ++ticks_;
        if (ProduceFrameLocked()) {
            event = frameReady_;
        }
        // The next alarm is set even if this frame was dropped or the source is lost, so frames
        // come again once a buffer is released or a new source is given.
        ScheduleNextLocked();
    }
    Signal(event);
}

// Makes one frame ready and returns true, in which case the caller has to set the frame-ready
// event after releasing lock_.
bool CameraDriver::ProduceFrameLocked() {
    if (sourceLost_) {
        return false;
    }
    Buffer* target = nullptr;
    for (Buffer& buffer : pool_) {
        if (buffer.state == BufferState::Free) {
            target = &buffer;
            break;
        }
    }
    // With no free buffer the oldest unfetched frame is given up, so a slow program still finds
    // the latest pictures.
    if (target == nullptr) {
        for (Buffer& buffer : pool_) {
            if (buffer.state == BufferState::Ready &&
                (target == nullptr || buffer.readySequence < target->readySequence)) {
                target = &buffer;
            }
        }
    }
    // Held buffers are never overwritten. The lost frame takes no number, so the frames that do
    // arrive stay numbered without a gap.
    if (target == nullptr) {
        ++stats_.dropped;
        Record("frame dropped: every buffer held");
        return false;
    }
    // Remembered now because the state changes below; the overwritten frame counts as skipped only
    // once the new one has been drawn.
    const bool overwrites = target->state == BufferState::Ready;
    const std::uint64_t now = Scheduler::Instance().Now();
    // The source is given the number the frame will have, but stats_.captured moves on only when
    // the drawing has succeeded.
    if (!source_->Render(target->memory, stats_.captured + 1, now, target->drawn)) {
        // Like a sensor unplugged: no frame now or later, and the video thread waits.
        sourceLost_ = true;
        Record("source " + source_->Name() + " lost: " + source_->LostReason());
        return false;
    }
    if (overwrites) {
        ++stats_.skipped;
    }
    ++stats_.captured;
    // Both take the same number but live differently: ForgetDrawnLocked clears `drawn`, while
    // `frame` stays for the descriptor of a frame already waiting.
    target->drawn = stats_.captured;
    target->frame = stats_.captured;
    target->capturedAt = now;
    target->readySequence = ++readySequence_;
    target->state = BufferState::Ready;
    ++stats_.signals;
    return true;
}

// ---- settings and tests ----------------------------------------------------------------------

void CameraDriver::SetPresent(bool present) {
    std::lock_guard guard(lock_);
    // Absence only keeps new handles from being opened; open handles and a running capture go on.
    present_ = present;
}

void CameraDriver::SetFrameRate(std::uint32_t framesPerSecond) {
    std::lock_guard guard(lock_);
    // This changes the pace and not the selection, so CAMERA_GET_FRAME_RATE keeps its answer while
    // CAMERA_QUERY gives the new rate.
    frameRate_ = std::min(framesPerSecond, kMaxFrameRate);
    RepaceLocked();
}

void CameraDriver::SetFrameInterval(std::uint32_t milliseconds) {
    std::lock_guard guard(lock_);
    // With 1000 a frame comes once a second whatever the rate says; 0 hands the pacing back to the
    // rate.
    frameIntervalMs_ = milliseconds;
    RepaceLocked();
}

void CameraDriver::RepaceLocked() {
    if (capturing_ && paced_) {
        if (alarm_) {
            Scheduler::Instance().Alarms().Cancel(*alarm_);
            alarm_.reset();
        }
        ++captureSerial_;
        // Without a new anchor the old ticks would be counted at the new rate: after 300 frames at
        // 30 a second, a change to 15 would put the next one at 301 * 1000 / 15 = 20066 ms, some
        // ten seconds away.
        anchor_ = Scheduler::Instance().Now();
        ticks_ = 0;
        ScheduleNextLocked();
    }
}

void CameraDriver::SetBufferCount(std::uint32_t count) {
    std::lock_guard guard(lock_);
    // At least one buffer is kept, and a pool that exists already is not touched before the next
    // init.
    bufferCount_ = std::clamp<std::uint32_t>(count, 1, kMaxBuffers);
}

void CameraDriver::SetPaced(bool paced) {
    std::lock_guard guard(lock_);
    // Start uses the flag to choose between alarms and an immediate first frame, so changing it
    // during a capture sets no alarm by itself.
    paced_ = paced;
}

void CameraDriver::FailNext(std::uint32_t code, std::uint32_t count) {
    std::lock_guard guard(lock_);
    const std::size_t index = RequestIndex(code);
    // A code that is not in the table is ignored.
    if (index < failures_.size()) {
        failures_[index].Add(count);
    }
}

void CameraDriver::SetImageControls(const ImageControls& controls) {
    std::lock_guard guard(lock_);
    const ImageControls before = controls_;
    controls_ = controls;
    // All controls are compared in one go, so changing several of them reaches the source as a
    // single new picture.
    ControlsChangedLocked(before);
}

void CameraDriver::DeliverFrameNow() {
    std::shared_ptr<EventObject> event;
    {
        std::lock_guard guard(lock_);
        if (!capturing_) {
            return;
        }
        // The extra frame leaves ticks_ and the anchor alone, so the paced frames keep their
        // times.
        if (ProduceFrameLocked()) {
            event = frameReady_;
        }
    }
    Signal(event);
}

CameraDriver::Statistics CameraDriver::Stats() {
    std::lock_guard guard(lock_);
    Statistics stats = stats_;
    stats.initialised = initialised_;
    stats.capturing = capturing_;
    // The ready and held numbers are counted from the pool at this moment, under the same lock as
    // the running counters, so they agree with each other.
    stats.ready = 0;
    stats.held = 0;
    for (const Buffer& buffer : pool_) {
        stats.ready += buffer.state == BufferState::Ready ? 1 : 0;
        stats.held += buffer.state == BufferState::Held ? 1 : 0;
    }
    return stats;
}

std::optional<std::array<std::uint8_t, CameraDriver::kSetupSize>> CameraDriver::SetupRecord() {
    std::lock_guard guard(lock_);
    // The bytes of an ended set-up remain in setup_ after a shut-down, so the flag decides whether
    // they still count.
    if (!initialised_) {
        return std::nullopt;
    }
    return setup_;
}

std::uint32_t CameraDriver::FrameRate() {
    std::lock_guard guard(lock_);
    return frameRate_;
}

CameraDriver::ImageControls CameraDriver::GetImageControls() {
    std::lock_guard guard(lock_);
    return controls_;
}

PictureControls CameraDriver::Picture() {
    std::lock_guard guard(lock_);
    return source_->Controls();
}

void CameraDriver::SetFrameSource(std::unique_ptr<FrameSource> source) {
    std::lock_guard guard(lock_);
    // The driver takes ownership, and the source must not be null, as it is used at once. A
    // running paced capture goes on with it at the next alarm, even if the previous source was
    // lost.
    source_ = std::move(source);
    sourceLost_ = false;
    source_->SetControls(PictureOf(controls_));
    ForgetDrawnLocked();
}

} // namespace host
