#include "platform/host/wave/simulated_wave_backend.h"

#include <algorithm>
#include <optional>
#include <span>

#include "platform/host/alarm_clock.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/trace.h"

namespace host {

namespace {

std::uint64_t Now() {
    return Scheduler::Instance().Now();
}

// The most a device moves through its port at once: a few of the program's blocks.
constexpr std::size_t kMoveBytes = 16384;

} // namespace

// One open device on the shared clock: how far its stream has come, whether it runs, and its
// alarm. The stream owns it; an alarm holds it only weakly, so that one firing after the close
// finds it gone or stopped.
class SimulatedWaveBackend::Pacing final : public std::enable_shared_from_this<Pacing> {
public:
    Pacing(SimulatedWaveBackend& backend, WaveDirection direction, const WAVEFORMATEX& format,
           std::uint32_t speedPercent, bool stalled, CaptureSource source,
           std::shared_ptr<WavePort> port)
        : backend_(backend), direction_(direction), frame_(format.nBlockAlign),
          byteRate_(std::max<std::uint64_t>(1, std::uint64_t{format.nAvgBytesPerSec} *
                                                   speedPercent / 100)),
          source_(std::move(source)), port_(std::move(port)), stalled_(stalled),
          staging_(std::max<std::size_t>(1, kMoveBytes / frame_) * frame_) {}

    // Moves what fell due by now.
    void CatchUp() {
        std::lock_guard guard(lock_);
        if (!stopped_) {
            Move(Now());
        }
    }
    // After the queue changed: whether the device runs now, and its next alarm.
    void Look() {
        std::lock_guard guard(lock_);
        if (!stopped_) {
            Update(Now());
        }
    }
    // Wave-in: between waveInStart and waveInReset.
    void SetStarted(bool started) {
        std::lock_guard guard(lock_);
        started_ = started;
        if (!stopped_) {
            Update(Now());
        }
    }
    void SetStalled(bool stalled) {
        std::lock_guard guard(lock_);
        if (stopped_) {
            return;
        }
        const std::uint64_t now = Now();
        Move(now);
        stalled_ = stalled;
        Update(now);
    }
    // No byte moves and no alarm fires after it returns.
    void Stop() {
        std::lock_guard guard(lock_);
        stopped_ = true;
        running_ = false;
        CancelAlarm();
    }

private:
    std::uint64_t PositionAt(std::uint64_t now) const {
        if (!running_ || now <= runStartMs_) {
            return position_;
        }
        const std::uint64_t bytes = (now - runStartMs_) * byteRate_ / 1000;
        return runStartBytes_ + bytes - bytes % frame_;
    }

    // Moves the bytes from where the stream is to where the clock says it is by `now`: the
    // captured ones into the queued headers (those beyond them are lost), the played ones out of
    // them into the sink. Wave-out stops running when its queue has run dry.
    void Move(std::uint64_t now) {
        if (!running_) {
            return;
        }
        const std::uint64_t target = std::max(PositionAt(now), position_);
        if (direction_ == WaveDirection::In) {
            std::uint64_t room = target > position_ ? port_->CaptureRoom() : 0;
            while (position_ < target && room > 0) {
                const std::size_t piece = static_cast<std::size_t>(
                    std::min<std::uint64_t>({target - position_, room, staging_.size()}));
                const std::span<std::uint8_t> bytes(staging_.data(), piece);
                source_.Render(position_, bytes);
                port_->Captured(bytes);
                position_ += piece;
                room -= piece;
            }
            position_ = target; // nobody to record the rest for: lost
            return;
        }
        while (position_ < target) {
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(target - position_, staging_.size()));
            std::uint64_t flushes = 0;
            const std::size_t given =
                port_->NextToPlay(std::span(staging_.data(), wanted), flushes);
            if (given == 0) {
                break;
            }
            const std::span<const std::uint8_t> bytes(staging_.data(), given);
            backend_.Play(bytes);
            port_->Played(given, flushes);
            position_ += given;
        }
        if (port_->HeadRoom() == 0) {
            running_ = false; // played out: quiet until the next header
        }
    }

    // Whether the device runs from `now` on, and its alarm for the moment the head header will
    // be full or played out.
    void Update(std::uint64_t now) {
        const std::size_t head = port_->HeadRoom();
        const bool fed = direction_ == WaveDirection::In ? started_ : head > 0;
        const bool run = !stalled_ && fed;
        if (run && !running_) {
            running_ = true;
            runStartMs_ = now;
            runStartBytes_ = position_;
        } else if (!run) {
            running_ = false;
        }
        CancelAlarm();
        if (!running_ || head == 0) {
            return;
        }
        const std::uint64_t bytes = position_ + head - runStartBytes_;
        const std::uint64_t ms = (bytes * 1000 + byteRate_ - 1) / byteRate_;
        const std::uint64_t token = alarmToken_;
        alarm_ = Scheduler::Instance().Alarms().Schedule(runStartMs_ + ms,
                                                         [weak = weak_from_this(), token] {
                                                             if (const auto pacing = weak.lock()) {
                                                                 pacing->OnAlarm(token);
                                                             }
                                                         });
    }

    void OnAlarm(std::uint64_t token) {
        std::lock_guard guard(lock_);
        if (stopped_ || alarmToken_ != token) {
            return; // stopped or rescheduled meanwhile
        }
        alarm_.reset();
        const std::uint64_t now = Now();
        Move(now);
        Update(now);
    }

    void CancelAlarm() {
        ++alarmToken_;
        if (alarm_) {
            Scheduler::Instance().Alarms().Cancel(*alarm_);
            alarm_.reset();
        }
    }

    SimulatedWaveBackend& backend_;
    const WaveDirection direction_;
    const std::uint64_t frame_;
    const std::uint64_t byteRate_;
    CaptureSource source_; // rendered under lock_
    const std::shared_ptr<WavePort> port_;

    // Everything below; held across the port's calls, so the service's lock comes after it.
    std::mutex lock_;
    bool stopped_ = false;
    bool stalled_;
    bool started_ = false; // wave-in
    // The bytes recorded or dropped (wave-in) or played (wave-out) since the open and, while
    // the clock drives the device, where and when it last started running.
    std::uint64_t position_ = 0;
    bool running_ = false;
    std::uint64_t runStartMs_ = 0;
    std::uint64_t runStartBytes_ = 0;
    // The pending alarm; a callback whose token is no longer current does nothing.
    std::uint64_t alarmToken_ = 0;
    std::optional<AlarmClock::AlarmId> alarm_;
    std::vector<std::uint8_t> staging_;
};

// What the service holds of an open device: the pacing, stopped with it.
class SimulatedWaveBackend::Stream final : public WaveStream {
public:
    Stream(SimulatedWaveBackend& backend, WaveDirection direction, std::shared_ptr<Pacing> pacing)
        : backend_(backend), direction_(direction), pacing_(std::move(pacing)) {}
    ~Stream() override {
        pacing_->Stop();
        backend_.Closed(direction_, pacing_.get());
    }
    void SetRunning(bool running) override { pacing_->SetStarted(running); }
    void Wake() override { pacing_->Look(); }
    void CatchUp() override { pacing_->CatchUp(); }

private:
    SimulatedWaveBackend& backend_;
    const WaveDirection direction_;
    const std::shared_ptr<Pacing> pacing_;
};

SimulatedWaveBackend& SimulatedWaveBackend::Instance() {
    static SimulatedWaveBackend* instance = new SimulatedWaveBackend();
    return *instance;
}

std::unique_ptr<WaveStream> SimulatedWaveBackend::Open(WaveDirection direction,
                                                       const WAVEFORMATEX& format,
                                                       std::shared_ptr<WavePort> port,
                                                       std::string&) {
    std::lock_guard guard(lock_);
    Side& side = SideOf(direction);
    CaptureSource source;
    if (direction == WaveDirection::In && !source.Begin(capture_, format)) {
        // Said in the trace and, as the codec's driver prints it, in the debug output.
        const std::string what =
            "wave source file " + Quoted(capture_.file) + " " + source.Refusal() + ": silence";
        Trace::Instance().Record(what);
        DebugLog::Instance().Write("WAV1: " + what + "\r\n");
    } else if (!source.Conversion().empty()) {
        Trace::Instance().Record("wave source file " + Quoted(capture_.file) + " " +
                                 source.Conversion());
    }
    auto pacing = std::make_shared<Pacing>(*this, direction, format, side.speedPercent,
                                           side.stalled, std::move(source), std::move(port));
    side.open = pacing;
    return std::make_unique<Stream>(*this, direction, std::move(pacing));
}

void SimulatedWaveBackend::Closed(WaveDirection direction, const Pacing* pacing) {
    std::lock_guard guard(lock_);
    Side& side = SideOf(direction);
    if (side.open.lock().get() == pacing) {
        side.open.reset();
    }
}

void SimulatedWaveBackend::Reset() {
    std::lock_guard guard(lock_);
    sides_ = {};
    capture_ = CaptureSettings{};
    sink_.Reset();
}

void SimulatedWaveBackend::Play(std::span<const std::uint8_t> bytes) {
    std::lock_guard guard(lock_);
    sink_.Play(bytes);
}

void SimulatedWaveBackend::SetStalled(WaveDirection direction, bool stalled) {
    std::shared_ptr<Pacing> open;
    {
        std::lock_guard guard(lock_);
        Side& side = SideOf(direction);
        side.stalled = stalled;
        open = side.open.lock();
    }
    if (open) {
        open->SetStalled(stalled);
    }
}

bool SimulatedWaveBackend::Stalled(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return SideOf(direction).stalled;
}

void SimulatedWaveBackend::SetSpeedPercent(std::uint32_t percent) {
    SetSpeedPercent(WaveDirection::In, percent);
    SetSpeedPercent(WaveDirection::Out, percent);
}

void SimulatedWaveBackend::SetSpeedPercent(WaveDirection direction, std::uint32_t percent) {
    std::lock_guard guard(lock_);
    SideOf(direction).speedPercent = std::max<std::uint32_t>(1, percent);
}

std::uint32_t SimulatedWaveBackend::SpeedPercent(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return SideOf(direction).speedPercent;
}

void SimulatedWaveBackend::SetCapture(const CaptureSettings& settings) {
    std::lock_guard guard(lock_);
    capture_ = settings;
}

CaptureSettings SimulatedWaveBackend::Capture() {
    std::lock_guard guard(lock_);
    return capture_;
}

std::vector<std::uint8_t> SimulatedWaveBackend::CaptureBytes(const WAVEFORMATEX& format,
                                                             std::uint64_t offset,
                                                             std::size_t count) {
    CaptureSource source;
    source.Begin(Capture(), format);
    std::vector<std::uint8_t> bytes(count);
    source.Render(offset, bytes);
    return bytes;
}

bool SimulatedWaveBackend::SetPlaybackFile(const std::string& path) {
    std::lock_guard guard(lock_);
    return sink_.SetFile(path);
}

std::string SimulatedWaveBackend::PlaybackFile() {
    std::lock_guard guard(lock_);
    return sink_.File();
}

std::uint64_t SimulatedWaveBackend::PlayedBytes() {
    std::lock_guard guard(lock_);
    return sink_.PlayedBytes();
}

} // namespace host
