#include "platform/host/drivers/camera_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/kernel/event.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/memory_window.h"
#include "platform/host/trace.h"

namespace host {

namespace {

// The sensor's native rate, and the one the program asks for in its set-up record.
constexpr std::uint32_t kDefaultFrameRate = 30;
// Enough for one frame being shown, one just captured and one on the way.
constexpr std::uint32_t kDefaultBuffers = 3;
constexpr std::uint32_t kFourCCUyvy = 0x59565955; // "UYVY" in memory order

std::uint32_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

void WriteWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06x", static_cast<unsigned>(value));
    return text;
}

void Record(const std::string& body) {
    Trace::Instance().Record("camera " + body);
}

} // namespace

const CameraDriver::Request CameraDriver::kRequestTable[] = {
    {CameraDriver::kInit, "init", CameraDriver::kSetupSize, 4, &CameraDriver::Init},
    {CameraDriver::kQuery, "query", 0, 4, &CameraDriver::Query},
    {CameraDriver::kStart, "start", CameraDriver::kSetupSize, 4, &CameraDriver::Start},
    {CameraDriver::kGetFrame, "get_frame", 0, CameraDriver::kDescriptorSize,
     &CameraDriver::GetFrame},
    {CameraDriver::kReleaseFrame, "release_frame", CameraDriver::kDescriptorSize, 0,
     &CameraDriver::ReleaseFrame},
    {CameraDriver::kStop, "stop", 0, 4, &CameraDriver::Stop},
    {CameraDriver::kDeinit, "deinit", 4, 4, &CameraDriver::Deinit},
    // The image controls (functions 536 to 559) join here.
};

std::span<const CameraDriver::Request> CameraDriver::Requests() {
    return kRequestTable;
}

CameraDriver::CameraDriver() : StreamDriver("CAM1:", "camera") {
    failures_.assign(Requests().size(), 0);
    ResetLocked();
    AddSettings();
}

CameraDriver::~CameraDriver() {
    std::lock_guard guard(lock_);
    StopCaptureLocked();
    FreePoolLocked();
}

void CameraDriver::AddSettings() {
    Settings& settings = GetSettings();
    settings.Add(
        "frame_rate", 0, kMaxFrameRate, "frames per second; 0 stops the sensor",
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
            nullFrames_ = static_cast<std::uint32_t>(value);
        },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{nullFrames_};
        });
    for (std::size_t i = 0; i < Requests().size(); ++i) {
        settings.Add(
            std::string(Requests()[i].name) + "_fails", 0, 1000000,
            "the next N of these requests fail without acting",
            [this, i](std::int64_t value) {
                std::lock_guard guard(lock_);
                failures_[i] = static_cast<std::uint32_t>(value);
            },
            [this, i] {
                std::lock_guard guard(lock_);
                return std::int64_t{failures_[i]};
            });
    }
}

void CameraDriver::Reset() {
    std::lock_guard guard(lock_);
    present_ = true;
    ResetLocked();
}

void CameraDriver::ResetLocked() {
    ShutDownLocked();
    FreePoolLocked();
    bufferCount_ = kDefaultBuffers;
    frameRate_ = kDefaultFrameRate;
    frameIntervalMs_ = 0;
    paced_ = true;
    nullFrames_ = 0;
    std::fill(failures_.begin(), failures_.end(), 0);
    openHandles_ = 0;
    setup_.fill(0);
    readySequence_ = 0;
    stats_ = Statistics{};
    pattern_.SetControls(PictureControls{});
}

bool CameraDriver::Open(std::uint32_t, std::uint32_t) {
    std::lock_guard guard(lock_);
    if (!present_) {
        return false;
    }
    ++openHandles_;
    return true;
}

void CameraDriver::Close() {
    std::lock_guard guard(lock_);
    if (openHandles_ > 0 && --openHandles_ == 0) {
        // The last handle gone: the capture ends as if the program had shut it down.
        ShutDownLocked();
    }
}

std::size_t CameraDriver::RequestIndex(std::uint32_t code) const {
    const auto requests = Requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].code == code) {
            return i;
        }
    }
    return requests.size();
}

bool CameraDriver::IoControl(std::uint32_t code, std::span<const std::uint8_t> in,
                             std::span<std::uint8_t> out) {
    const std::size_t index = RequestIndex(code);
    if (index == Requests().size()) {
        Record(Hex(code) + " unknown request");
        return false;
    }
    const Request& request = Requests()[index];
    if (in.size() != request.inputSize || out.size() != request.outputSize) {
        Record(Hex(code) + " wrong width in=" + std::to_string(in.size()) + " out=" +
               std::to_string(out.size()) + ", expects in=" + std::to_string(request.inputSize) +
               " out=" + std::to_string(request.outputSize));
        return false;
    }
    std::shared_ptr<EventObject> toSignal;
    bool ok = false;
    {
        std::lock_guard guard(lock_);
        if (failures_[index] > 0) {
            --failures_[index];
            return false;
        }
        const std::uint32_t signalsBefore = stats_.signals;
        ok = (this->*request.serve)(in, out);
        if (stats_.signals != signalsBefore) {
            toSignal = frameReady_; // an unpaced frame came with this request
        }
    }
    Signal(toSignal);
    return ok;
}

void CameraDriver::Signal(const std::shared_ptr<EventObject>& event) {
    if (event) {
        event->Set();
    }
}

// ---- the connection requests ---------------------------------------------------------------

bool CameraDriver::Init(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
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
    std::copy(in.begin(), in.end(), setup_.begin());
    frameReady_ = std::move(event);
    frameReadyHandle_ = handle;
    initialised_ = true;
    WriteWord(out, 0, static_cast<std::uint32_t>(pool_.size()));
    return true;
}

bool CameraDriver::Query(std::span<const std::uint8_t>, std::span<std::uint8_t> out) {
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
    frameReady_ = std::move(event);
    frameReadyHandle_ = handle;
    capturing_ = true;
    ++captureSerial_;
    anchor_ = Scheduler::Instance().Now();
    ticks_ = 0;
    if (paced_) {
        ScheduleNextLocked();
    } else {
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
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    WriteWord(out, kDescriptorFrame, stats_.captured);
    if (nullFrames_ > 0) {
        --nullFrames_;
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
    for (Buffer& buffer : pool_) {
        if (buffer.state == BufferState::Ready && &buffer != newest) {
            buffer.state = BufferState::Free;
            ++stats_.skipped;
        }
    }
    newest->state = BufferState::Held;
    WriteWord(out, kDescriptorAddress, MemoryWindow::AddressOf(newest->memory));
    WriteWord(out, kDescriptorBuffer, static_cast<std::uint32_t>(newest - pool_.data()));
    WriteWord(out, kDescriptorFrame, newest->frame);
    WriteWord(out, kDescriptorTime, static_cast<std::uint32_t>(newest->capturedAt));
    WriteWord(out, kDescriptorWidth, TestPattern::kWidth);
    WriteWord(out, kDescriptorHeight, TestPattern::kHeight);
    WriteWord(out, kDescriptorPitch, TestPattern::kPitch);
    WriteWord(out, kDescriptorFourCC, kFourCCUyvy);
    WriteWord(out, kDescriptorBytes, TestPattern::kFrameBytes);
    return true;
}

bool CameraDriver::ReleaseFrame(std::span<const std::uint8_t> in, std::span<std::uint8_t>) {
    const std::uint32_t address = ReadWord(in, kDescriptorAddress);
    if (address == 0) {
        return true; // a descriptor without a frame has nothing to give back
    }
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
    StopCaptureLocked();
    WriteWord(out, 0, stats_.captured);
    return true;
}

bool CameraDriver::Deinit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    if (!initialised_) {
        Record("deinit refused: no init");
        return false;
    }
    if (ReadWord(in, 0) != frameReadyHandle_) {
        Record("deinit refused: not the frame-ready event of the set-up");
        return false;
    }
    ShutDownLocked();
    WriteWord(out, 0, 0);
    return true;
}

// ---- capture ---------------------------------------------------------------------------------

bool CameraDriver::AllocatePoolLocked() {
    if (pool_.size() == bufferCount_) {
        return true; // kept from an earlier set-up: no allocation per start
    }
    FreePoolLocked();
    for (std::uint32_t i = 0; i < bufferCount_; ++i) {
        void* memory = MemoryWindow::Instance().Allocate(TestPattern::kFrameBytes);
        if (memory == nullptr) {
            FreePoolLocked();
            return false;
        }
        pool_.push_back(Buffer{static_cast<std::uint8_t*>(memory)});
    }
    return true;
}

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
    ++captureSerial_;
    capturing_ = false;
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

void CameraDriver::ScheduleNextLocked() {
    if (frameIntervalMs_ == 0 && frameRate_ == 0) {
        return;
    }
    // Due times from the anchor, not from the last alarm, so that N frames take exactly
    // N / rate seconds however late an alarm fires.
    const std::uint64_t due = frameIntervalMs_ != 0 ? anchor_ + (ticks_ + 1) * frameIntervalMs_
                                                    : anchor_ + (ticks_ + 1) * 1000 / frameRate_;
    const std::uint64_t serial = captureSerial_;
    alarm_ = Scheduler::Instance().Alarms().Schedule(due, [this, serial] { OnFrameDue(serial); });
}

void CameraDriver::OnFrameDue(std::uint64_t serial) {
    std::shared_ptr<EventObject> event;
    {
        std::lock_guard guard(lock_);
        if (serial != captureSerial_ || !capturing_) {
            return; // stopped, restarted or re-paced meanwhile
        }
        alarm_.reset();
        ++ticks_;
        if (ProduceFrameLocked()) {
            event = frameReady_;
        }
        ScheduleNextLocked();
    }
    Signal(event);
}

bool CameraDriver::ProduceFrameLocked() {
    Buffer* target = nullptr;
    for (Buffer& buffer : pool_) {
        if (buffer.state == BufferState::Free) {
            target = &buffer;
            break;
        }
    }
    if (target == nullptr) {
        for (Buffer& buffer : pool_) {
            if (buffer.state == BufferState::Ready &&
                (target == nullptr || buffer.readySequence < target->readySequence)) {
                target = &buffer;
            }
        }
        if (target != nullptr) {
            ++stats_.skipped;
        }
    }
    if (target == nullptr) {
        ++stats_.dropped;
        Record("frame dropped: every buffer held");
        return false;
    }
    ++stats_.captured;
    target->frame = stats_.captured;
    target->capturedAt = Scheduler::Instance().Now();
    target->readySequence = ++readySequence_;
    target->state = BufferState::Ready;
    pattern_.Render(target->memory, target->frame);
    ++stats_.signals;
    return true;
}

// ---- settings and tests ----------------------------------------------------------------------

void CameraDriver::SetPresent(bool present) {
    std::lock_guard guard(lock_);
    present_ = present;
}

void CameraDriver::SetFrameRate(std::uint32_t framesPerSecond) {
    std::lock_guard guard(lock_);
    frameRate_ = std::min(framesPerSecond, kMaxFrameRate);
    RepaceLocked();
}

void CameraDriver::SetFrameInterval(std::uint32_t milliseconds) {
    std::lock_guard guard(lock_);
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
        anchor_ = Scheduler::Instance().Now();
        ticks_ = 0;
        ScheduleNextLocked();
    }
}

void CameraDriver::SetBufferCount(std::uint32_t count) {
    std::lock_guard guard(lock_);
    bufferCount_ = std::clamp<std::uint32_t>(count, 1, kMaxBuffers);
}

void CameraDriver::SetPaced(bool paced) {
    std::lock_guard guard(lock_);
    paced_ = paced;
}

void CameraDriver::ReturnNullFrames(std::uint32_t count) {
    std::lock_guard guard(lock_);
    nullFrames_ = count;
}

void CameraDriver::FailNext(std::uint32_t code, std::uint32_t count) {
    std::lock_guard guard(lock_);
    const std::size_t index = RequestIndex(code);
    if (index < failures_.size()) {
        failures_[index] += count;
    }
}

void CameraDriver::SetControls(const PictureControls& controls) {
    std::lock_guard guard(lock_);
    pattern_.SetControls(controls);
}

void CameraDriver::DeliverFrameNow() {
    std::shared_ptr<EventObject> event;
    {
        std::lock_guard guard(lock_);
        if (!capturing_) {
            return;
        }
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
    if (!initialised_) {
        return std::nullopt;
    }
    return setup_;
}

std::uint32_t CameraDriver::FrameRate() {
    std::lock_guard guard(lock_);
    return frameRate_;
}

} // namespace host
