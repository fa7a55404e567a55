/*
 * Keeps one input and one output device, whose queued headers are filled or played either by a
 * simulated clock or by a backend's stream. On the simulated path Advance moves the data due by
 * now, UpdateRunning decides whether the clock runs, and Reschedule sets an alarm for the end of
 * the head header; Submit, Start, Stop and SetStalled make their change between the first two. A
 * backend stream instead calls in through ServicePort, and the Stream methods update the same
 * queue. Both paths share the devices under lock_, and events of finished headers are collected
 * and set once it is released.
 */
#include "platform/host/wave/wave_service.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/host/kernel/event.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/trace.h"

namespace host {

namespace {

// What an open wave device is in the kernel's handle table: a value that fits the program's
// 32-bit fields and is counted with every other open handle.
class WaveHandleObject final : public KernelObject {
public:
    Kind GetKind() const override { return Kind::Other; }
};

constexpr DWORD kKnownOpenFlags = CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY;
// What the simulated codec takes: integer PCM of one to eight channels.
constexpr unsigned kMaxChannels = 8;
constexpr DWORD kMaxSamplesPerSec = 192000;

// The derived fields must agree with the basic ones: 16-bit stereo at 44100 needs a block of 4 and
// 176400 bytes a second. Refusing zero channels and rates here also keeps nBlockAlign above zero
// for the divisions in PositionAt and Submit.
bool FormatSupported(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels == 0 ||
        format.nChannels > kMaxChannels ||
        (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) || format.nSamplesPerSec == 0 ||
        format.nSamplesPerSec > kMaxSamplesPerSec) {
        return false;
    }
    const unsigned blockAlign = format.nChannels * format.wBitsPerSample / 8u;
    return format.nBlockAlign == blockAlign &&
           format.nAvgBytesPerSec == blockAlign * format.nSamplesPerSec;
}

const char* DirectionName(WaveDirection direction) {
    return direction == WaveDirection::In ? "in" : "out";
}

std::uint64_t Now() {
    return Scheduler::Instance().Now();
}

} // namespace

// A stream's way back into the service: it names the device and the open it was made for, so
// that a stream that outlives its open (it is being stopped) changes nothing.
class ServicePort final : public WavePort {
public:
    ServicePort(WaveService& service, WaveDirection direction, std::uint64_t serial)
        : service_(service), direction_(direction), serial_(serial) {}

    std::size_t CaptureRoom() override { return service_.StreamCaptureRoom(direction_, serial_); }
    void Captured(std::span<const std::uint8_t> bytes) override {
        service_.StreamCaptured(direction_, serial_, bytes);
    }
    // The flush count handed out here comes back in Played, which lets the service tell reports
    // about current headers from those about headers Stop has already returned.
    std::size_t NextToPlay(std::span<std::uint8_t> out, std::uint64_t& flushes) override {
        return service_.StreamNextToPlay(direction_, serial_, out, flushes);
    }
    void Played(std::uint64_t bytes, std::uint64_t flushes) override {
        service_.StreamPlayed(direction_, serial_, bytes, flushes);
    }
    void Xrun(const std::string& what) override { service_.StreamXrun(direction_, serial_, what); }
    void Lost(const std::string& reason) override {
        service_.StreamLost(direction_, serial_, reason);
    }

private:
    WaveService& service_;
    const WaveDirection direction_;
    const std::uint64_t serial_;
};

// Created on first use and never deleted, so alarms and ports that hold a pointer or reference to
// it don't outlive it.
WaveService& WaveService::Instance() {
    static WaveService* instance = new WaveService();
    return *instance;
}

// The direction is kept in the device so that helpers given only a Device know which way its data
// runs. Code that replaces a device with a fresh one has to put it back.
WaveService::WaveService() {
    devices_[0].direction = WaveDirection::In;
    devices_[1].direction = WaveDirection::Out;
}

void WaveService::Reset() {
    std::vector<std::unique_ptr<WaveStream>> stopped; // stopped after the lock is let go
    // Locals are destroyed in reverse order, so the guard, declared second, unlocks before the
    // streams go. A stream that is still calling its port can then get the lock while it is being
    // stopped.
    std::lock_guard guard(lock_);
    backend_.reset();
    for (Device& device : devices_) {
        stopped.push_back(std::move(device.stream));
        // Has to run before the device is replaced, which would forget the alarm without
        // cancelling it. Queued headers are simply dropped here: they are not marked done and no
        // event is set.
        CancelAlarm(device);
        const WaveDirection direction = device.direction;
        const std::uint64_t token = device.alarmToken;
        device = Device{};
        device.direction = direction;
        device.alarmToken = token; // an alarm of the old run still finds itself outdated
    }
    capture_ = CaptureSettings{};
    sink_.Reset();
}

// The address is read from the header at each use, so header and buffer must both stay in place
// while queued.
std::uint8_t* WaveService::BufferOf(const Queued& queued) {
    return reinterpret_cast<std::uint8_t*>(static_cast<LPSTR>(queued.header->lpData));
}

// ---- the clock ---------------------------------------------------------------------------

std::uint64_t WaveService::PositionAt(const Device& device, std::uint64_t now) const {
    if (!device.running || now <= device.runStartMs) {
        return device.streamBytes;
    }
    // Counts from the start of the run rather than from the last call, so rounding doesn't add up
    // over many calls. At 176400 bytes a second, 7 ms give 1234 bytes, cut to 1232 for 4-byte
    // frames.
    const std::uint64_t bytes = (now - device.runStartMs) * device.byteRate / 1000;
    const std::uint64_t frame = device.format.nBlockAlign;
    return device.runStartBytes + bytes - bytes % frame;
}

// Brings the simulated stream up to now, piece by piece, through as many headers as the elapsed
// time covers. The caller holds the lock and sets the collected events after releasing it.
void WaveService::Advance(Device& device, std::uint64_t now, Signals& signals) {
    if (!device.running) {
        return;
    }
    // The stream never moves back; a computed position behind streamBytes just leaves the loop
    // nothing to do.
    const std::uint64_t position = std::max(PositionAt(device, now), device.streamBytes);
    while (device.streamBytes < position) {
        if (device.queue.empty()) {
            // Input time passes without headers too. Without this jump, the next header submitted
            // would be filled with sound from before it was queued.
            if (device.direction == WaveDirection::In) {
                device.streamBytes = position; // nobody to record for: lost
            }
            break;
        }
        Queued& head = device.queue.front();
        // If the head has 1000 bytes left and 2500 are due, it takes 1000 and is finished, and the
        // next header gets the other 1500.
        const auto piece = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(head.length - head.filled, position - device.streamBytes));
        if (device.direction == WaveDirection::In) {
            device.source.Render(device.streamBytes,
                                 std::span(BufferOf(head) + head.filled, piece));
        } else {
            sink_.Play(std::span<const std::uint8_t>(BufferOf(head) + head.filled, piece));
        }
        head.filled += piece;
        device.streamBytes += piece;
        if (head.filled == head.length) {
            // The head is a reference into the queue, so it must be finished before it is popped.
            Finish(device, head, signals);
            device.queue.pop_front();
        }
    }
    // With running cleared, the next header makes UpdateRunning begin a new run at its own time,
    // and the quiet gap isn't counted as played.
    if (device.direction == WaveDirection::Out && device.queue.empty()) {
        device.running = false; // played out: quiet until the next header
    }
}

// Marks a header as handed back but leaves it in the queue; removing it is up to the caller.
// WHDR_PREPARED is kept, so the program can submit the header again without preparing it. One
// event entry is added for each header, to be set later by the caller.
void WaveService::Finish(Device& device, Queued& queued, Signals& signals) {
    if (device.direction == WaveDirection::In) {
        queued.header->dwBytesRecorded = queued.filled;
    }
    queued.header->dwFlags = (queued.header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    Trace::Instance().Record(std::string("wave ") + DirectionName(device.direction) +
                             " done hdr=" + std::to_string(queued.number) +
                             " bytes=" + std::to_string(queued.filled));
    if (device.event) {
        signals.push_back(device.event);
    }
}

void WaveService::UpdateRunning(Device& device, std::uint64_t now) {
    if (device.stream) {
        device.running = false; // the card's clock drives it, not ours
        return;
    }
    // Input runs from Start on, with or without headers, while output runs only as long as it has
    // something to play.
    const bool fed = device.direction == WaveDirection::In ? device.started : !device.queue.empty();
    const bool run = device.open && !device.stalled && fed;
    // A device that is already running keeps its starting point. Moving it at every call would
    // drop the fraction of a frame rounded off each time, and the stream would fall behind the
    // clock.
    if (run && !device.running) {
        device.running = true;
        device.runStartMs = now;
        device.runStartBytes = device.streamBytes;
    } else if (!run) {
        device.running = false;
    }
}

// The token moves on even when no alarm is set, because an alarm may already have fired and be
// waiting for the lock. OnAlarm then finds a different token and does nothing.
void WaveService::CancelAlarm(Device& device) {
    ++device.alarmToken;
    if (device.alarm) {
        Scheduler::Instance().Alarms().Cancel(*device.alarm);
        device.alarm.reset();
    }
}

// Only the end of the head header needs an alarm; OnAlarm comes back here for the one after it. An
// input device that runs with an empty queue has none, and the next Advance catches up.
void WaveService::Reschedule(Device& device) {
    CancelAlarm(device);
    if (!device.running || device.queue.empty()) {
        return;
    }
    const Queued& head = device.queue.front();
    const std::uint64_t target = device.streamBytes + (head.length - head.filled);
    // Measured from the start of the run, to match the runStartMs that the alarm time is added to.
    const std::uint64_t bytes = target - device.runStartBytes;
    // Rounded up, so that the whole header is due when the alarm fires. At 176400 bytes a second,
    // 1000 bytes take 5.67 ms: after 5 ms only 880 would be due, after 6 ms 1056.
    const std::uint64_t ms = (bytes * 1000 + device.byteRate - 1) / device.byteRate;
    const WaveDirection direction = device.direction;
    const std::uint64_t token = device.alarmToken;
    // The callback carries the direction and token rather than the device itself, and OnAlarm
    // checks both against the current state under the lock.
    device.alarm = Scheduler::Instance().Alarms().Schedule(
        device.runStartMs + ms, [this, direction, token] { OnAlarm(direction, token); });
}

void WaveService::OnAlarm(WaveDirection direction, std::uint64_t token) {
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device& device = DeviceFor(direction);
        if (device.alarmToken != token) {
            return; // reset, closed or rescheduled meanwhile
        }
        // This alarm has fired, so its id is dropped before Reschedule, which would otherwise try
        // to cancel it.
        device.alarm.reset();
        const std::uint64_t now = Now();
        // A late alarm may finish several headers at once, since Advance works from the actual
        // time and not from the time that was planned.
        Advance(device, now, signals);
        UpdateRunning(device, now);
        Reschedule(device);
    }
    Signal(signals);
}

// Call it with the lock released: a thread woken by the event is likely to come straight back for
// its header and would only wait again.
void WaveService::Signal(const Signals& signals) {
    for (const auto& event : signals) {
        event->Set();
    }
}

// ---- the program's calls -----------------------------------------------------------------

WaveService::Device* WaveService::OpenDevice(WaveDirection direction, std::uint32_t handle) {
    // A closed device has handle 0, so 0 is refused outright. The pointer returned is good only
    // while the caller holds the lock, since the device may be closed or reset afterwards.
    Device& device = DeviceFor(direction);
    return device.open && handle != 0 && device.handle == handle ? &device : nullptr;
}

// The checks run from the request to the device's state, and nothing is changed until all have
// passed. From there on a fresh Device replaces the old one, and only a backend refusal has to be
// undone.
MMRESULT WaveService::Open(WaveDirection direction, UINT deviceId, const WAVEFORMATEX* format,
                           DWORD_PTR callback, DWORD flags, std::uint32_t* handle) {
    std::lock_guard guard(lock_);
    Device& device = DeviceFor(direction);
    // One device of each kind: number 0, also reached as the default device.
    if ((deviceId != 0 && deviceId != WAVE_MAPPER) || !device.present) {
        return MMSYSERR_BADDEVICEID;
    }
    if ((flags & ~kKnownOpenFlags) != 0) {
        return MMSYSERR_INVALFLAG;
    }
    if (format == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    WAVEFORMATEX copy;
    // Later steps use this copy, so the values checked are the ones played. memcpy also makes no
    // demand on the alignment of the program's pointer.
    std::memcpy(&copy, format, sizeof copy);
    if (!FormatSupported(copy)) {
        return WAVERR_BADFORMAT;
    }
    std::shared_ptr<EventObject> event;
    switch (flags & CALLBACK_TYPEMASK) {
    case CALLBACK_NULL:
        break;
    case CALLBACK_EVENT:
        // The handle is resolved once, here. The shared pointer keeps the event object alive for
        // the device whatever the program does with its handle later.
        event = FindObjectAs<EventObject>(reinterpret_cast<HANDLE>(callback),
                                          KernelObject::Kind::Event);
        if (!event) {
            return MMSYSERR_INVALPARAM;
        }
        break;
    default:
        // Window, thread and function callbacks exist on the phone; the program uses none.
        return MMSYSERR_NOTSUPPORTED;
    }
    // A query ends before the handle and in-use checks, so it needs no handle pointer and also
    // succeeds while the device is open.
    if ((flags & WAVE_FORMAT_QUERY) != 0) {
        return MMSYSERR_NOERROR;
    }
    if (handle == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (device.open) {
        return MMSYSERR_ALLOCATED;
    }
    // Header numbers, flushes, xruns and the stream position start over with each open, while
    // presence, stall and speed are the bench's settings and are carried across. The alarm token
    // is carried as well, so that an old alarm can't match a token that started again.
    CancelAlarm(device);
    const WaveDirection kind = device.direction;
    const bool present = device.present;
    const bool stalled = device.stalled;
    const std::uint32_t speedPercent = device.speedPercent;
    const std::uint64_t token = device.alarmToken;
    device = Device{};
    device.direction = kind;
    device.present = present;
    device.stalled = stalled;
    device.speedPercent = speedPercent;
    device.alarmToken = token;
    device.open = true;
    device.handle = ToValue(InsertObject(std::make_shared<WaveHandleObject>()));
    device.format = copy;
    // At 200 percent, 176400 becomes 352800 bytes a second. The speed is read only here, so a
    // change takes effect at the next open; the minimum of 1 keeps Reschedule from dividing by
    // zero.
    device.byteRate =
        std::max<std::uint64_t>(1, std::uint64_t{copy.nAvgBytesPerSec} * device.speedPercent / 100);
    device.event = std::move(event);
    if (backend_) {
        // Each open with a backend gets its own serial, which is how StreamDevice tells this
        // stream from one of an earlier open.
        device.openSerial = nextOpenSerial_++;
        std::string why;
        // The lock is held during this call and device.stream is set only when it returns, so port
        // calls have no effect until then.
        device.stream =
            backend_->Open(direction, copy,
                           std::make_shared<ServicePort>(*this, direction, device.openSerial), why);
        if (!device.stream) {
            Trace::Instance().Record(std::string("wave ") + DirectionName(direction) + " " +
                                     backend_->Name() + " refused: " + why);
            // The device was already marked open and its handle inserted, so both have to be taken
            // back.
            ForgetOpen(device);
            return MMSYSERR_ALLOCATED;
        }
    } else if (direction == WaveDirection::In && !device.source.Begin(capture_, copy)) {
        // An unreadable file doesn't fail the open: the source has fallen back to silence and the
        // program records that.
        Trace::Instance().Record("wave source file " + Quoted(capture_.file) +
                                 " unreadable: silence");
    }
    *handle = device.handle;
    return MMSYSERR_NOERROR;
}

WaveService::Outcome WaveService::Prepare(WaveDirection direction, std::uint32_t handle,
                                          WAVEHDR* header) {
    std::lock_guard guard(lock_);
    Device* device = OpenDevice(direction, handle);
    if (device == nullptr) {
        return {MMSYSERR_INVALHANDLE, std::nullopt};
    }
    if (header == nullptr) {
        return {MMSYSERR_INVALPARAM, std::nullopt};
    }
    // Preparing a header twice keeps its first number, so the trace goes on naming it the same
    // way.
    auto found = device->prepared.find(header);
    if (found == device->prepared.end()) {
        found = device->prepared.emplace(header, device->nextNumber++).first;
    }
    header->dwFlags |= WHDR_PREPARED;
    return {MMSYSERR_NOERROR, found->second};
}

WaveService::Outcome WaveService::Submit(WaveDirection direction, std::uint32_t handle,
                                         WAVEHDR* header) {
    Signals signals;
    Outcome outcome{MMSYSERR_NOERROR, std::nullopt};
    {
        std::lock_guard guard(lock_);
        Device* device = OpenDevice(direction, handle);
        if (device == nullptr) {
            return {MMSYSERR_INVALHANDLE, std::nullopt};
        }
        if (header == nullptr) {
            return {MMSYSERR_INVALPARAM, std::nullopt};
        }
        // The device's own map decides whether a header is prepared, not the WHDR_PREPARED flag,
        // which the program could write itself.
        const auto found = device->prepared.find(header);
        if (found == device->prepared.end()) {
            return {WAVERR_UNPREPARED, std::nullopt};
        }
        outcome.header = found->second;
        const std::uint64_t now = Now();
        // Must come before the header is queued, or time already past would be charged to it. It
        // may also finish this very header from an earlier submission, which is why the queue is
        // searched only afterwards.
        Advance(*device, now, signals);
        const bool queued = std::any_of(device->queue.begin(), device->queue.end(),
                                        [&](const Queued& q) { return q.header == header; });
        auto* data = reinterpret_cast<std::uint8_t*>(static_cast<LPSTR>(header->lpData));
        // Only whole frames are used: with 4-byte frames, 1001 bytes count as 1000, and 3 bytes
        // count as 0 and are refused below.
        const DWORD length =
            header->dwBufferLength - header->dwBufferLength % device->format.nBlockAlign;
        if (queued) {
            outcome.result = WAVERR_STILLPLAYING;
        } else if (data == nullptr || length == 0) {
            outcome.result = MMSYSERR_INVALPARAM;
        } else {
            header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
            if (direction == WaveDirection::In) {
                header->dwBytesRecorded = 0;
            }
            device->queue.push_back({header, length, 0, 0, found->second});
            if (device->stream) {
                device->stream->Wake();
            }
        }
        // Reached for a refused header too, because Advance may have finished other headers and
        // the alarm must then move to the new head.
        UpdateRunning(*device, now);
        Reschedule(*device);
    }
    Signal(signals);
    return outcome;
}

MMRESULT WaveService::Start(std::uint32_t handle) {
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device* device = OpenDevice(WaveDirection::In, handle);
        if (device == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        const std::uint64_t now = Now();
        Advance(*device, now, signals);
        // Until this is set, input neither runs on the simulated clock nor reports room to a
        // stream. On a device already started nothing changes, as UpdateRunning keeps the current
        // run.
        device->started = true;
        if (device->stream) {
            device->stream->SetRunning(true);
        }
        UpdateRunning(*device, now);
        Reschedule(*device);
    }
    Signal(signals);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveService::Stop(WaveDirection direction, std::uint32_t handle) {
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device* device = OpenDevice(direction, handle);
        if (device == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        const std::uint64_t now = Now();
        // Counts the bytes up to this moment first, so that the head header goes back with its
        // true length.
        Advance(*device, now, signals);
        // Every queued header goes back as far as it got: the head one partly filled or
        // played, the others untouched.
        for (Queued& queued : device->queue) {
            Finish(*device, queued, signals);
        }
        // The stream position is left as it is, so a later Start carries on in the simulated
        // source where this recording ended.
        device->queue.clear();
        device->started = false;
        if (device->stream) {
            // What the stream holds of the handed-back headers is thrown away.
            ++device->flushes;
            device->stream->SetRunning(false);
            device->stream->Wake();
        }
        UpdateRunning(*device, now);
        Reschedule(*device);
    }
    Signal(signals);
    return MMSYSERR_NOERROR;
}

WaveService::Outcome WaveService::Unprepare(WaveDirection direction, std::uint32_t handle,
                                            WAVEHDR* header) {
    std::lock_guard guard(lock_);
    Device* device = OpenDevice(direction, handle);
    if (device == nullptr) {
        return {MMSYSERR_INVALHANDLE, std::nullopt};
    }
    if (header == nullptr) {
        return {MMSYSERR_INVALPARAM, std::nullopt};
    }
    const auto found = device->prepared.find(header);
    if (found == device->prepared.end()) {
        return {MMSYSERR_NOERROR, std::nullopt}; // never prepared: nothing to undo
    }
    const std::uint32_t number = found->second;
    // The clock isn't advanced here, so a header counts as queued until its alarm or another call
    // has finished it.
    const bool queued = std::any_of(device->queue.begin(), device->queue.end(),
                                    [&](const Queued& q) { return q.header == header; });
    if (queued) {
        return {WAVERR_STILLPLAYING, number};
    }
    // Erasing makes the iterator invalid, hence the number copied beforehand. If the header is
    // prepared again it gets a new number.
    device->prepared.erase(found);
    header->dwFlags &= ~WHDR_PREPARED;
    return {MMSYSERR_NOERROR, number};
}

MMRESULT WaveService::Close(WaveDirection direction, std::uint32_t handle) {
    std::unique_ptr<WaveStream> stopped; // stopped after the lock is let go
    std::lock_guard guard(lock_);
    Device* device = OpenDevice(direction, handle);
    if (device == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    // The program must have its headers back first; closing under them would leave the device
    // writing to memory the program may release.
    if (!device->queue.empty()) {
        return WAVERR_STILLPLAYING;
    }
    // The stream is moved out first, because ForgetOpen doesn't touch it. It ends with the local
    // variable, after the guard has unlocked.
    stopped = std::move(device->stream);
    ForgetOpen(*device);
    return MMSYSERR_NOERROR;
}

// Shared by Close, ForceClose and a refused Open. It returns no headers, so a caller with a queue
// must finish them first.
void WaveService::ForgetOpen(Device& device) {
    CancelAlarm(device);
    Scheduler::Instance().Handles().Remove(device.handle);
    device.open = false;
    device.handle = 0;
    device.event.reset();
    device.prepared.clear();
    device.queue.clear();
    device.started = false;
    device.running = false;
}

// A header keeps its number after it is done; it is forgotten at Unprepare or when the device
// closes.
std::optional<std::uint32_t>
WaveService::HeaderNumber(WaveDirection direction, std::uint32_t handle, const WAVEHDR* header) {
    std::lock_guard guard(lock_);
    Device* device = OpenDevice(direction, handle);
    if (device == nullptr) {
        return std::nullopt;
    }
    const auto found = device->prepared.find(header);
    return found == device->prepared.end() ? std::nullopt
                                           : std::optional<std::uint32_t>(found->second);
}

// ---- the bench's controls ----------------------------------------------------------------

void WaveService::SetPresent(WaveDirection direction, bool present) {
    // Checked only in Open, so a device that is already open goes on working when this is cleared.
    std::lock_guard guard(lock_);
    DeviceFor(direction).present = present;
}

bool WaveService::Present(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return DeviceFor(direction).present;
}

void WaveService::SetStalled(WaveDirection direction, bool stalled) {
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device& device = DeviceFor(direction);
        const std::uint64_t now = Now();
        // Time up to now is counted under the old setting. When a stall ends, a new run starts at
        // now, so the stalled time is not caught up.
        Advance(device, now, signals);
        device.stalled = stalled;
        UpdateRunning(device, now);
        Reschedule(device);
    }
    Signal(signals);
}

bool WaveService::Stalled(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return DeviceFor(direction).stalled;
}

void WaveService::SetSpeedPercent(std::uint32_t percent) {
    SetSpeedPercent(WaveDirection::In, percent);
    SetSpeedPercent(WaveDirection::Out, percent);
}

void WaveService::SetSpeedPercent(WaveDirection direction, std::uint32_t percent) {
    std::lock_guard guard(lock_);
    // Zero is raised to 1, so the clock can be slowed but not stopped this way; SetStalled does
    // that.
    DeviceFor(direction).speedPercent = std::max<std::uint32_t>(1, percent);
}

std::uint32_t WaveService::SpeedPercent(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return DeviceFor(direction).speedPercent;
}

void WaveService::SetCapture(const CaptureSettings& settings) {
    std::lock_guard guard(lock_);
    // An open device keeps the settings its source was started with, and the new ones apply from
    // the next open.
    capture_ = settings;
}

CaptureSettings WaveService::Capture() {
    std::lock_guard guard(lock_);
    return capture_;
}

// Builds a separate source from the current settings, so it neither needs nor disturbs an open
// device. The lock is held only while Capture copies the settings, not during file reads or
// rendering. An unreadable file yields silence, as it does on the device.
std::vector<std::uint8_t> WaveService::CaptureBytes(const WAVEFORMATEX& format,
                                                    std::uint64_t offset, std::size_t count) {
    CaptureSource source;
    source.Begin(Capture(), format);
    std::vector<std::uint8_t> bytes(count);
    source.Render(offset, bytes);
    return bytes;
}

bool WaveService::SetPlaybackFile(const std::string& path) {
    std::lock_guard guard(lock_);
    return sink_.SetFile(path);
}

std::string WaveService::PlaybackFile() {
    std::lock_guard guard(lock_);
    return sink_.File();
}

// The sink is fed only by Advance, so bytes played through a backend's stream are not included.
std::uint64_t WaveService::PlayedBytes() {
    std::lock_guard guard(lock_);
    return sink_.PlayedBytes();
}

bool WaveService::IsOpen(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return DeviceFor(direction).open;
}

// Unlike Close, this takes back a device that still has headers queued: each is marked done with
// what it has so far. Finish needs the device's event, so it has to run before ForgetOpen clears
// it.
void WaveService::ForceClose(WaveDirection direction) {
    Signals signals;
    std::unique_ptr<WaveStream> stopped;
    {
        std::lock_guard guard(lock_);
        Device& device = DeviceFor(direction);
        if (!device.open) {
            return;
        }
        Advance(device, Now(), signals);
        for (Queued& queued : device.queue) {
            Finish(device, queued, signals);
        }
        stopped = std::move(device.stream);
        ForgetOpen(device);
    }
    Signal(signals);
}

std::vector<void*> WaveService::QueuedBuffers(WaveDirection direction) {
    // The addresses come in queue order and describe this moment only; a header may be finished as
    // soon as the lock is released.
    std::lock_guard guard(lock_);
    std::vector<void*> buffers;
    for (const Queued& queued : DeviceFor(direction).queue) {
        buffers.push_back(BufferOf(queued));
    }
    return buffers;
}

} // namespace host

namespace host {

// ---- the backend's streams -------------------------------------------------------------------

void WaveService::SetBackend(std::shared_ptr<WaveBackend> backend) {
    std::lock_guard guard(lock_);
    // Used by later opens only: a device that is open keeps its stream, or its simulated clock,
    // until it closes.
    backend_ = std::move(backend);
}

std::string WaveService::BackendName() {
    std::lock_guard guard(lock_);
    return backend_ ? backend_->Name() : "sim";
}

std::uint32_t WaveService::Xruns(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return DeviceFor(direction).xruns;
}

// Each port call passes through here. A stream of a closed or reopened device gets null, because
// the device is closed, has no stream or carries another serial.
WaveService::Device* WaveService::StreamDevice(WaveDirection direction, std::uint64_t serial) {
    Device& device = DeviceFor(direction);
    return device.open && device.stream && device.openSerial == serial ? &device : nullptr;
}

std::size_t WaveService::StreamCaptureRoom(WaveDirection direction, std::uint64_t serial) {
    std::lock_guard guard(lock_);
    const Device* device = StreamDevice(direction, serial);
    if (device == nullptr || device->lost || !device->started) {
        return 0;
    }
    // Adds up what is left in all queued headers: one of 4000 with 1000 filled and an empty one of
    // 4000 make 7000.
    std::size_t room = 0;
    for (const Queued& queued : device->queue) {
        room += queued.length - queued.filled;
    }
    return room;
}

void WaveService::StreamCaptured(WaveDirection direction, std::uint64_t serial,
                                 std::span<const std::uint8_t> bytes) {
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device* device = StreamDevice(direction, serial);
        if (device == nullptr || device->lost || !device->started) {
            return;
        }
        // Bytes beyond the queued headers are lost, as on the simulated device.
        while (!bytes.empty() && !device->queue.empty()) {
            Queued& head = device->queue.front();
            const std::size_t piece =
                std::min<std::size_t>(head.length - head.filled, bytes.size());
            std::memcpy(BufferOf(head) + head.filled, bytes.data(), piece);
            head.filled += static_cast<std::uint32_t>(piece);
            bytes = bytes.subspan(piece);
            device->streamBytes += piece;
            if (head.filled == head.length) {
                Finish(*device, head, signals);
                device->queue.pop_front();
            }
        }
        // What is left in bytes found no header, but it still counts, so the position follows the
        // sound that passed and not just the part that was kept.
        device->streamBytes += bytes.size();
    }
    Signal(signals);
}

std::size_t WaveService::StreamNextToPlay(WaveDirection direction, std::uint64_t serial,
                                          std::span<std::uint8_t> out, std::uint64_t& flushes) {
    std::lock_guard guard(lock_);
    Device* device = StreamDevice(direction, serial);
    if (device == nullptr || device->lost) {
        return 0;
    }
    // Given out under the same lock as the data, so the count belongs to exactly these headers.
    flushes = device->flushes;
    std::size_t given = 0;
    for (Queued& queued : device->queue) {
        if (given == out.size()) {
            break;
        }
        // sent counts what the stream has taken and filled what it reports as played, so filled
        // never passes sent here. A header is finished only by StreamPlayed, not when its last
        // byte is copied out.
        const std::size_t piece =
            std::min<std::size_t>(queued.length - queued.sent, out.size() - given);
        std::memcpy(out.data() + given, BufferOf(queued) + queued.sent, piece);
        queued.sent += static_cast<std::uint32_t>(piece);
        given += piece;
    }
    return given;
}

void WaveService::StreamPlayed(WaveDirection direction, std::uint64_t serial, std::uint64_t bytes,
                               std::uint64_t flushes) {
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device* device = StreamDevice(direction, serial);
        if (device == nullptr || device->lost || flushes != device->flushes) {
            return; // played before a reset: those headers went back already
        }
        while (bytes > 0 && !device->queue.empty()) {
            Queued& head = device->queue.front();
            // With 3000 bytes sent and 1000 already played, a report of 2500 moves this header by
            // 2000 at most.
            const auto piece =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(head.sent - head.filled, bytes));
            // Nothing sent is still unplayed. Since headers are sent in order, the later ones have
            // nothing outstanding either, and without the break the loop would never end.
            if (piece == 0) {
                break;
            }
            head.filled += piece;
            bytes -= piece;
            device->streamBytes += piece;
            if (head.filled == head.length) {
                Finish(*device, head, signals);
                device->queue.pop_front();
            }
        }
    }
    Signal(signals);
}

void WaveService::StreamXrun(WaveDirection direction, std::uint64_t serial,
                             const std::string& what) {
    std::lock_guard guard(lock_);
    Device* device = StreamDevice(direction, serial);
    if (device == nullptr) {
        return;
    }
    // Counted for the current open; the next one starts again at zero.
    ++device->xruns;
    Trace::Instance().Record(std::string("wave ") + DirectionName(direction) + " " + what +
                             " recovered, " + std::to_string(device->xruns) + " so far");
}

void WaveService::StreamLost(WaveDirection direction, std::uint64_t serial,
                             const std::string& reason) {
    std::lock_guard guard(lock_);
    Device* device = StreamDevice(direction, serial);
    // Only the first loss is traced. From then on the other data calls of this stream do nothing,
    // until a new open starts with a fresh device.
    if (device == nullptr || device->lost) {
        return;
    }
    // As unplugged hardware: the queued headers stay until a reset hands them back.
    device->lost = true;
    Trace::Instance().Record(std::string("wave ") + DirectionName(direction) + " lost: " + reason);
}

} // namespace host
