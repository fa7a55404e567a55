/*
 * Takes a program's waveform-audio calls for one capture and one playback device and hands
 * finished headers back to it. A header is prepared, then submitted to its device's queue; the
 * device's stream calls in through a ServicePort to fill or read the buffers from the front, and a
 * completed header leaves the queue marked done. Program calls find the device by handle, stream
 * calls by the serial of the open. Both sides share the device records under one lock, so events
 * are gathered while it is held and set afterwards. Open must come first and Prepare before
 * Submit; capture also needs Start.
 */
#include "platform/host/wave/wave_service.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/host/kernel/event.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/kernel/scheduler.h"
#include "platform/host/trace.h"
#include "platform/host/wave/simulated_wave_backend.h"
#include "platform/host/wave/wave_levels.h"

namespace host {

namespace {

// What an open wave device is in the kernel's handle table: a value that fits the program's
// 32-bit fields and is counted with every other open handle.
class WaveHandleObject final : public KernelObject {
public:
    Kind GetKind() const override { return Kind::Other; }
};

// Open refuses a flag outside this set with MMSYSERR_INVALFLAG, before it looks at the format or
// the callback.
constexpr DWORD kKnownOpenFlags = CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY;
// What the simulated codec takes: integer PCM of one to eight channels.
constexpr unsigned kMaxChannels = 8;
constexpr DWORD kMaxSamplesPerSec = 192000;

// The two derived fields must agree with the basic ones. That also makes nBlockAlign at least 1
// for an open device, which Submit relies on when it divides by it.
bool FormatSupported(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels == 0 ||
        format.nChannels > kMaxChannels ||
        (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) || format.nSamplesPerSec == 0 ||
        format.nSamplesPerSec > kMaxSamplesPerSec) {
        return false;
    }
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame, and at 44100 frames a second
    // nAvgBytesPerSec must be 176400. The largest accepted format gives 16 * 192000 = 3072000, so
    // the product stays far inside 32 bits.
    const unsigned blockAlign = format.nChannels * format.wBitsPerSample / 8u;
    return format.nBlockAlign == blockAlign &&
           format.nAvgBytesPerSec == blockAlign * format.nSamplesPerSec;
}

const char* DirectionName(WaveDirection direction) {
    return direction == WaveDirection::In ? "in" : "out";
}

} // namespace

// A stream's way back into the service: it names the device and the open it was made for, so
// that a stream that outlives its open (it is being stopped) changes nothing.
class ServicePort final : public WavePort {
public:
    ServicePort(WaveService& service, WaveDirection direction, std::uint64_t serial)
        : service_(service), direction_(direction), serial_(serial) {}

    std::size_t HeadRoom() override { return service_.StreamHeadRoom(direction_, serial_); }
    std::size_t CaptureRoom() override { return service_.StreamCaptureRoom(direction_, serial_); }
    void Captured(std::span<const std::uint8_t> bytes) override {
        service_.StreamCaptured(direction_, serial_, bytes);
    }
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
    // A plain reference is enough: the service lives as long as the process, so a port cannot
    // outlast it.
    WaveService& service_;
    const WaveDirection direction_;
    const std::uint64_t serial_;
};

WaveService& WaveService::Instance() {
    // Allocated and not deleted, so no destructor runs at exit while a stream's thread could still
    // be calling in through its port.
    static WaveService* instance = new WaveService();
    return *instance;
}

WaveService::WaveService() {
    // The order must match DeviceFor, which maps In to index 0 and Out to index 1.
    devices_[0].direction = WaveDirection::In;
    devices_[1].direction = WaveDirection::Out;
}

void WaveService::Reset() {
    {
        // Declared before the guard and therefore destroyed after it. Destroying a stream waits
        // until its port calls are over, and such a call may itself be waiting for this lock;
        // ending the stream with the lock held could block both for good.
        std::vector<std::shared_ptr<WaveStream>> stopped; // stopped after the lock is let go
        std::lock_guard guard(lock_);
        backend_.reset();
        for (Device& device : devices_) {
            stopped.push_back(std::move(device.stream));
            // A fresh Device has direction In, so the value is saved and put back; otherwise the
            // playback device would turn into a second capture device. The open serial counter is
            // left alone, so serials from before the reset are not handed out again.
            const WaveDirection direction = device.direction;
            device = Device{};
            device.direction = direction;
        }
    }
    SimulatedWaveBackend::Instance().Reset();
}

std::uint8_t* WaveService::BufferOf(const Queued& queued) {
    return reinterpret_cast<std::uint8_t*>(static_cast<LPSTR>(queued.header->lpData));
}

// Called with the lock held. It only marks the header and notes the event: the caller takes the
// entry off the queue and passes the collected events to Signal once the lock is free.
void WaveService::Finish(Device& device, Queued& queued, Signals& signals) {
    if (device.direction == WaveDirection::In) {
        queued.header->dwBytesRecorded = queued.filled;
    }
    // One assignment sets done and clears queued, so the header is not left with both flags or
    // neither. The prepared flag is kept, and the program can submit the header again without
    // preparing it anew.
    queued.header->dwFlags = (queued.header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    Trace::Instance().Record(std::string("wave ") + DirectionName(device.direction) +
                             " done hdr=" + std::to_string(queued.number) +
                             " bytes=" + std::to_string(queued.filled));
    if (device.event) {
        signals.push_back(device.event);
    }
}

// The list holds shared references, so an event stays alive here even if the device was closed
// after the lock was let go. There is one entry for each finished header, so the same event may be
// set several times in a row.
void WaveService::Signal(const Signals& signals) {
    for (const auto& event : signals) {
        event->Set();
    }
}

// ---- the program's calls -----------------------------------------------------------------

WaveService::Device* WaveService::OpenDevice(WaveDirection direction, std::uint32_t handle) {
    Device& device = DeviceFor(direction);
    // The caller must hold the lock, and the pointer is good only while it does. A closed device
    // has handle 0, which is why 0 is turned down explicitly.
    return device.open && handle != 0 && device.handle == handle ? &device : nullptr;
}

std::shared_ptr<WaveStream> WaveService::CaughtUpStream(WaveDirection direction,
                                                        std::uint32_t handle) {
    // The stream is copied out under the lock and called without it, because CatchUp moves bytes
    // through the port, whose calls take the same non-recursive mutex. The copy also keeps the
    // stream alive if the device is closed meanwhile. Since that can happen, callers look the
    // device up again and compare its stream with the one returned.
    std::shared_ptr<WaveStream> stream;
    {
        std::lock_guard guard(lock_);
        if (const Device* device = OpenDevice(direction, handle)) {
            stream = device->stream;
        }
    }
    if (stream) {
        stream->CatchUp();
    }
    return stream;
}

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
    // Both the check and the device use this private copy, so a later change to the program's
    // structure has no effect. Copying by memcpy also asks nothing of the source pointer's
    // alignment.
    WAVEFORMATEX copy;
    std::memcpy(&copy, format, sizeof copy);
    if (!FormatSupported(copy)) {
        return WAVERR_BADFORMAT;
    }
    std::shared_ptr<EventObject> event;
    switch (flags & CALLBACK_TYPEMASK) {
    case CALLBACK_NULL:
        break;
    case CALLBACK_EVENT:
        // The shared reference found here is kept in the device, so completions can still be
        // signalled after the program closes its own event handle.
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
    // A query ends here: the flags, format and callback have been checked, but a null handle
    // pointer or a device that is already open does not make it fail.
    if ((flags & WAVE_FORMAT_QUERY) != 0) {
        return MMSYSERR_NOERROR;
    }
    if (handle == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (device.open) {
        return MMSYSERR_ALLOCATED;
    }
    const WaveDirection kind = device.direction;
    const bool present = device.present;
    // Starts the open from a clean record: header numbers, flushes and xruns go back to 0 and lost
    // is cleared. Only direction and present are carried over. The device is closed at this point,
    // so its stream has already been moved out and none is destroyed under the lock.
    device = Device{};
    device.direction = kind;
    device.present = present;
    device.open = true;
    device.handle = ToValue(InsertObject(std::make_shared<WaveHandleObject>()));
    device.format = copy;
    device.event = std::move(event);
    // Both devices draw on one counter. If capture opens as 1, playback as 2 and capture again as
    // 3, a port left over from serial 1 matches nothing in StreamDevice.
    device.openSerial = nextOpenSerial_++;
    WaveBackend& backend = backend_ ? *backend_ : SimulatedWaveBackend::Instance();
    std::string why;
    device.stream = backend.Open(
        direction, copy, std::make_shared<ServicePort>(*this, direction, device.openSerial), why);
    // The handle was already in the table, so ForgetOpen has to take it out again. The program's
    // handle variable is not written on this path.
    if (!device.stream) {
        Trace::Instance().Record(std::string("wave ") + DirectionName(direction) + " " +
                                 backend.Name() + " refused: " + why);
        ForgetOpen(device);
        return MMSYSERR_ALLOCATED;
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
    // Headers are known by address. Preparing one twice keeps its number, while preparing it after
    // an Unprepare gives a new one: A and B get 0 and 1, and A prepared again after being
    // unprepared gets 2.
    auto found = device->prepared.find(header);
    if (found == device->prepared.end()) {
        found = device->prepared.emplace(header, device->nextNumber++).first;
    }
    header->dwFlags |= WHDR_PREPARED;
    return {MMSYSERR_NOERROR, found->second};
}

WaveService::Outcome WaveService::Submit(WaveDirection direction, std::uint32_t handle,
                                         WAVEHDR* header) {
    // What fell due goes to the headers queued so far, not to this one.
    const std::shared_ptr<WaveStream> stream = CaughtUpStream(direction, handle);
    Outcome outcome{MMSYSERR_NOERROR, std::nullopt};
    {
        std::lock_guard guard(lock_);
        Device* device = OpenDevice(direction, handle);
        // The lock was free during the catch-up, so the device may have been closed or reopened
        // since. A different stream means the call belongs to an earlier open.
        if (device == nullptr || device->stream != stream) {
            return {MMSYSERR_INVALHANDLE, std::nullopt};
        }
        if (header == nullptr) {
            return {MMSYSERR_INVALPARAM, std::nullopt};
        }
        // The device's own map decides, not the WHDR_PREPARED flag, which the program could have
        // set itself.
        const auto found = device->prepared.find(header);
        if (found == device->prepared.end()) {
            return {WAVERR_UNPREPARED, std::nullopt};
        }
        outcome.header = found->second;
        const bool queued = std::any_of(device->queue.begin(), device->queue.end(),
                                        [&](const Queued& q) { return q.header == header; });
        auto* data = reinterpret_cast<std::uint8_t*>(static_cast<LPSTR>(header->lpData));
        // Only whole frames are used: with 4-byte frames a buffer of 1003 bytes counts as 1000,
        // and one of 3 bytes as 0, which is refused below. So a queued header has room for at
        // least one frame.
        const DWORD length =
            header->dwBufferLength - header->dwBufferLength % device->format.nBlockAlign;
        if (queued) {
            outcome.result = WAVERR_STILLPLAYING;
        } else if (data == nullptr || length == 0) {
            outcome.result = MMSYSERR_INVALPARAM;
        } else {
            // Clearing done matters when a header is used again: a program that polls the flag
            // would otherwise take the previous completion for this one.
            header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
            if (direction == WaveDirection::In) {
                header->dwBytesRecorded = 0;
            }
            // The two zeros are filled and sent. From here on filled <= sent <= length holds for
            // playback; capture leaves sent at 0.
            device->queue.push_back({header, length, 0, 0, found->second});
        }
    }
    stream->Wake();
    return outcome;
}

MMRESULT WaveService::Start(std::uint32_t handle) {
    const std::shared_ptr<WaveStream> stream = CaughtUpStream(WaveDirection::In, handle);
    {
        std::lock_guard guard(lock_);
        Device* device = OpenDevice(WaveDirection::In, handle);
        if (device == nullptr || device->stream != stream) {
            return MMSYSERR_INVALHANDLE;
        }
        // Set before the stream is told to run. In the other order, a block captured straight away
        // would find started false and be dropped by StreamCaptured.
        device->started = true;
    }
    stream->SetRunning(true);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveService::Stop(WaveDirection direction, std::uint32_t handle) {
    // Catching up first credits the bytes already due to the headers about to be returned, so
    // their counts are right.
    const std::shared_ptr<WaveStream> stream = CaughtUpStream(direction, handle);
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device* device = OpenDevice(direction, handle);
        if (device == nullptr || device->stream != stream) {
            return MMSYSERR_INVALHANDLE;
        }
        // Every queued header goes back as far as it got: the head one partly filled or
        // played, the others untouched.
        for (Queued& queued : device->queue) {
            // A capture header of 1000 bytes that has received 400 goes back with dwBytesRecorded
            // 400, and an untouched one with 0.
            Finish(*device, queued, signals);
        }
        // Only the queue is emptied. The prepared map stays, so the same headers can be submitted
        // again with their numbers unchanged.
        device->queue.clear();
        device->started = false;
        // What the stream holds of the handed-back headers is thrown away.
        ++device->flushes;
    }
    Signal(signals);
    stream->SetRunning(false);
    stream->Wake();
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
    const bool queued = std::any_of(device->queue.begin(), device->queue.end(),
                                    [&](const Queued& q) { return q.header == header; });
    // A queued header must stay prepared, since the stream still reads or writes its buffer
    // through the queue entry.
    if (queued) {
        return {WAVERR_STILLPLAYING, number};
    }
    device->prepared.erase(found);
    header->dwFlags &= ~WHDR_PREPARED;
    return {MMSYSERR_NOERROR, number};
}

MMRESULT WaveService::Close(WaveDirection direction, std::uint32_t handle) {
    std::shared_ptr<WaveStream> stopped; // stopped after the lock is let go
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
    // Moved into the variable declared ahead of the guard, so the stream ends only after the lock
    // is released. When the call is refused above, the stream stays with the device and goes on
    // working.
    stopped = std::move(device->stream);
    ForgetOpen(*device);
    return MMSYSERR_NOERROR;
}

// Called with the lock held. It leaves the stream to the caller, and it does not touch xruns,
// which can therefore still be read after a close, until the next open clears it.
void WaveService::ForgetOpen(Device& device) {
    // Must come before the handle is zeroed, as the table entry is found by it.
    Scheduler::Instance().Handles().Remove(device.handle);
    device.open = false;
    device.handle = 0;
    device.event.reset();
    device.prepared.clear();
    device.queue.clear();
    device.started = false;
}

std::optional<std::uint32_t>
WaveService::HeaderNumber(WaveDirection direction, std::uint32_t handle, const WAVEHDR* header) {
    std::lock_guard guard(lock_);
    Device* device = OpenDevice(direction, handle);
    if (device == nullptr) {
        return std::nullopt;
    }
    // The pointer serves only as a key and is not followed, so a null or unreadable header simply
    // gives no number.
    const auto found = device->prepared.find(header);
    return found == device->prepared.end() ? std::nullopt
                                           : std::optional<std::uint32_t>(found->second);
}

// ---- the bench's controls ----------------------------------------------------------------

void WaveService::SetPresent(WaveDirection direction, bool present) {
    // Only Open consults this flag; a device that is already open carries on when it is marked
    // absent.
    std::lock_guard guard(lock_);
    DeviceFor(direction).present = present;
}

bool WaveService::Present(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return DeviceFor(direction).present;
}

bool WaveService::IsOpen(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return DeviceFor(direction).open;
}

void WaveService::ForceClose(WaveDirection direction) {
    std::shared_ptr<WaveStream> stopped;
    {
        std::lock_guard guard(lock_);
        // A copy of the reference is enough for the catch-up, which has to run with the lock free
        // because it comes back through the port.
        stopped = DeviceFor(direction).stream;
    }
    if (stopped) {
        stopped->CatchUp();
    }
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device& device = DeviceFor(direction);
        // Checked again because the program may have closed the device during the catch-up; its
        // headers are then no longer here to return.
        if (!device.open) {
            return;
        }
        for (Queued& queued : device.queue) {
            Finish(device, queued, signals);
        }
        // This variable outlives the locked block, so the stream is still held when the events are
        // set and is released on return.
        stopped = std::move(device.stream);
        ForgetOpen(device);
    }
    Signal(signals);
}

std::vector<void*> WaveService::QueuedBuffers(WaveDirection direction) {
    std::lock_guard guard(lock_);
    std::vector<void*> buffers;
    for (const Queued& queued : DeviceFor(direction).queue) {
        // Read from the header now, so a data pointer the program changed after queuing shows its
        // new value. The order is that of the queue.
        buffers.push_back(BufferOf(queued));
    }
    return buffers;
}

} // namespace host

namespace host {

// ---- the backend's streams -------------------------------------------------------------------

void WaveService::SetBackend(std::shared_ptr<WaveBackend> backend) {
    // An open device keeps the stream it has, as the backend is asked for one only in Open.
    std::lock_guard guard(lock_);
    backend_ = std::move(backend);
}

void WaveService::EndBackendStreams() {
    std::vector<std::shared_ptr<WaveStream>> ended; // closed after the lock is let go
    {
        std::lock_guard guard(lock_);
        if (!backend_) {
            return;
        }
        for (Device& device : devices_) {
            // With the pointer moved out, StreamDevice no longer matches, so a port call made
            // while the stream is shutting down finds no device and changes nothing.
            ended.push_back(std::move(device.stream));
        }
    }
}

std::string WaveService::BackendName() {
    std::lock_guard guard(lock_);
    // The name is returned as a copy made under the lock, so it stays valid if the backend is
    // replaced afterwards.
    return backend_ ? backend_->Name() : SimulatedWaveBackend::Instance().Name();
}

std::uint32_t WaveService::Xruns(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return DeviceFor(direction).xruns;
}

// The gate for the port's calls, to be used with the lock held. The serial keeps out a stream from
// an earlier open, and the stream test keeps out one that has been taken from the device.
WaveService::Device* WaveService::StreamDevice(WaveDirection direction, std::uint64_t serial) {
    Device& device = DeviceFor(direction);
    return device.open && device.stream && device.openSerial == serial ? &device : nullptr;
}

std::size_t WaveService::StreamHeadRoom(WaveDirection direction, std::uint64_t serial) {
    std::lock_guard guard(lock_);
    const Device* device = StreamDevice(direction, serial);
    if (device == nullptr || device->lost || device->queue.empty()) {
        return 0;
    }
    const Queued& head = device->queue.front();
    // For playback this counts bytes not yet played, including those already handed to the stream:
    // 1000 with 400 played gives 600. It is above 0 while a header is queued, because empty
    // headers are refused and full ones are removed at once.
    return head.length - head.filled;
}

std::size_t WaveService::StreamCaptureRoom(WaveDirection direction, std::uint64_t serial) {
    std::lock_guard guard(lock_);
    const Device* device = StreamDevice(direction, serial);
    if (device == nullptr || device->lost || !device->started) {
        return 0;
    }
    std::size_t room = 0;
    for (const Queued& queued : device->queue) {
        // With 400 of 1000 bytes filled in the head and an untouched header of 1000 behind it, the
        // room is 600 + 1000 = 1600.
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
        // Measured before the copy, so the level covers the whole captured block, including bytes
        // that find no header.
        if (WaveLevels::Instance().Watched()) {
            WaveLevels::Instance().Measure(direction, device->format, bytes);
        }
        // Bytes beyond the queued headers are lost, as on the simulated device.
        while (!bytes.empty() && !device->queue.empty()) {
            Queued& head = device->queue.front();
            // A block may span headers. If the head has 600 bytes left and 1200 arrive, 600
            // complete it and the other 600 start the next header.
            const std::size_t piece =
                std::min<std::size_t>(head.length - head.filled, bytes.size());
            std::memcpy(BufferOf(head) + head.filled, bytes.data(), piece);
            head.filled += static_cast<std::uint32_t>(piece);
            bytes = bytes.subspan(piece);
            if (head.filled == head.length) {
                // Finish comes before the pop because head refers to the entry inside the queue,
                // which the pop destroys.
                Finish(*device, head, signals);
                device->queue.pop_front();
            }
        }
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
    // Read under the same lock as the copy below, so the count belongs to exactly these bytes. The
    // stream gives it back in Played. It is set even when nothing is queued, but not when the
    // device is gone or lost.
    flushes = device->flushes;
    std::size_t given = 0;
    for (Queued& queued : device->queue) {
        if (given == out.size()) {
            break;
        }
        // Handing over advances only sent; the header stays queued until Played reports it. With
        // two headers of 1000 and an output of 1500, the first call copies 1000 + 500; the next
        // passes over the first header with a piece of 0 and copies the last 500.
        const std::size_t piece =
            std::min<std::size_t>(queued.length - queued.sent, out.size() - given);
        std::memcpy(out.data() + given, BufferOf(queued) + queued.sent, piece);
        queued.sent += static_cast<std::uint32_t>(piece);
        given += piece;
    }
    if (given > 0 && WaveLevels::Instance().Watched()) {
        WaveLevels::Instance().Measure(direction, device->format, out.first(given));
    }
    return given;
}

void WaveService::StreamPlayed(WaveDirection direction, std::uint64_t serial, std::uint64_t bytes,
                               std::uint64_t flushes) {
    Signals signals;
    {
        std::lock_guard guard(lock_);
        Device* device = StreamDevice(direction, serial);
        // If 4000 bytes were handed over at flush 0 and a reset raised the count to 1, a late
        // report carrying 0 is ignored. Otherwise it would mark headers queued since the reset as
        // played.
        if (device == nullptr || device->lost || flushes != device->flushes) {
            return; // played before a reset: those headers went back already
        }
        while (bytes > 0 && !device->queue.empty()) {
            Queued& head = device->queue.front();
            // The minimum is taken in 64 bits, so a large count is not cut short before the
            // comparison; the result is at most the 32-bit difference, and the cast loses nothing.
            const auto piece =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(head.sent - head.filled, bytes));
            // The head has nothing handed over that is still unplayed, so the rest of the report
            // is dropped. Without this exit the loop would not end, as neither bytes nor the queue
            // would change.
            if (piece == 0) {
                break;
            }
            head.filled += piece;
            bytes -= piece;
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
    // The count belongs to the current open and goes back to 0 at the next one.
    ++device->xruns;
    Trace::Instance().Record(std::string("wave ") + DirectionName(direction) + " " + what +
                             " recovered, " + std::to_string(device->xruns) + " so far");
}

void WaveService::StreamLost(WaveDirection direction, std::uint64_t serial,
                             const std::string& reason) {
    std::lock_guard guard(lock_);
    Device* device = StreamDevice(direction, serial);
    // Only the first loss is traced. From then on the port's room, capture and playback calls do
    // nothing for this open, while Stop and ForceClose do not test the flag and still return the
    // headers.
    if (device == nullptr || device->lost) {
        return;
    }
    // As unplugged hardware: the queued headers stay until a reset hands them back.
    device->lost = true;
    Trace::Instance().Record(std::string("wave ") + DirectionName(direction) + " lost: " + reason);
}

} // namespace host
