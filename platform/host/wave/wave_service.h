// The waveform-audio service: wave-in device 0 and the one wave-out device (number 0, or the
// default -1), as the program's calls (platform/waveform.h) see them. The service keeps their
// contract: the handles, the prepared headers and their numbers, the queue, the completion
// event and the states (open, started, reset, closed). The bytes move in the device's stream,
// which a backend opens at every open (wave_stream.h): the simulated devices on the shared
// clock (simulated_wave_backend.h) unless another backend is set (ALSA, on the real clock).
// Either way the calls, the queue, the events, the reset and the close behave alike.
//
// The program's calls are traced and faulted in waveform.cpp; this class only behaves. All
// state is guarded by one lock; events are signalled after it is released, and the stream is
// called with it released.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host/wave/wave_stream.h"
#include "platform/waveform.h"

namespace host {

class EventObject;

class WaveService {
public:
    static WaveService& Instance();

    WaveService(const WaveService&) = delete;
    WaveService& operator=(const WaveService&) = delete;

    // Both devices closed and forgotten, every setting at its default, the simulated devices'
    // too. Only between runs, when no platform thread is alive.
    void Reset();

    // ---- the program's calls ----------------------------------------------------------------
    // A call's result and, for the trace, the number the device gave the header at its
    // prepare (counting from 0 for each open), when it knows the header.
    struct Outcome {
        MMRESULT result;
        std::optional<std::uint32_t> header;
    };
    MMRESULT Open(WaveDirection direction, UINT deviceId, const WAVEFORMATEX* format,
                  DWORD_PTR callback, DWORD flags, std::uint32_t* handle);
    Outcome Prepare(WaveDirection direction, std::uint32_t handle, WAVEHDR* header);
    // waveInAddBuffer and waveOutWrite.
    Outcome Submit(WaveDirection direction, std::uint32_t handle, WAVEHDR* header);
    MMRESULT Start(std::uint32_t handle); // wave-in only; wave-out plays as soon as fed
    MMRESULT Stop(WaveDirection direction, std::uint32_t handle); // waveInReset, waveOutReset
    Outcome Unprepare(WaveDirection direction, std::uint32_t handle, WAVEHDR* header);
    MMRESULT Close(WaveDirection direction, std::uint32_t handle);
    // The number a device gave `header`, for the trace of a call that failed before the
    // service saw it.
    std::optional<std::uint32_t> HeaderNumber(WaveDirection direction, std::uint32_t handle,
                                              const WAVEHDR* header);

    // ---- the bench's controls (tests, scripts) ----------------------------------------------
    // An absent device refuses to open (MMSYSERR_BADDEVICEID). The simulated devices' own
    // controls (stalled, speed, capture source, playback file) are SimulatedWaveBackend's.
    void SetPresent(WaveDirection direction, bool present);
    bool Present(WaveDirection direction);

    // The backend of the devices from their next open on; null for the simulated devices.
    void SetBackend(std::shared_ptr<WaveBackend> backend);
    // At the process's end, once no platform thread runs: the streams of a backend that was
    // set (ALSA's, each with a thread of its own) are closed, their threads ended. The
    // simulated devices' streams stay as they are, and so does what they wrote.
    void EndBackendStreams();
    std::string BackendName();
    // Overruns and underruns the device's stream recovered from since its open.
    std::uint32_t Xruns(WaveDirection direction);

    bool IsOpen(WaveDirection direction);
    // The bench resets the codec: every queued header is handed back as a reset does and the
    // device is closed, whatever the program did. For tests whose program left it open.
    void ForceClose(WaveDirection direction);
    // The data pointers of the headers the device holds now, as the headers give them.
    std::vector<void*> QueuedBuffers(WaveDirection direction);

private:
    struct Queued {
        // The samples go where the header points at the moment they are moved, as a driver
        // holding the header does: a program that changes a header it has queued is caught.
        WAVEHDR* header;
        std::uint32_t length; // whole frames of the header's buffer
        std::uint32_t filled; // recorded or played so far
        std::uint32_t sent;   // wave-out: handed to the stream so far
        std::uint32_t number;
    };
    static std::uint8_t* BufferOf(const Queued& queued);
    struct Device {
        WaveDirection direction;
        bool present = true;
        bool open = false;
        std::uint32_t handle = 0;
        WAVEFORMATEX format{};
        std::shared_ptr<EventObject> event; // held, so a closed handle cannot leave it dangling
        std::map<const WAVEHDR*, std::uint32_t> prepared;
        std::uint32_t nextNumber = 0;
        std::deque<Queued> queue;
        bool started = false; // wave-in: between start and reset
        // The stream (shared with the calls that use it with the lock let go), which open of
        // the device it belongs to, how many resets have thrown away what it was given, and
        // whether it was lost.
        std::shared_ptr<WaveStream> stream;
        std::uint64_t openSerial = 0;
        std::uint64_t flushes = 0;
        std::uint32_t xruns = 0;
        bool lost = false;
    };
    friend class ServicePort;
    using Signals = std::vector<std::shared_ptr<EventObject>>;

    WaveService();
    ~WaveService() = delete; // lives as long as the process

    Device& DeviceFor(WaveDirection direction) {
        return devices_[direction == WaveDirection::In ? 0 : 1];
    }
    Device* OpenDevice(WaveDirection direction, std::uint32_t handle);
    // The stream of the open device `handle`, caught up to now (WaveStream::CatchUp) before a
    // call changes its queue; null when `handle` is no open device.
    std::shared_ptr<WaveStream> CaughtUpStream(WaveDirection direction, std::uint32_t handle);
    void Finish(Device& device, Queued& queued, Signals& signals);
    void ForgetOpen(Device& device);
    static void Signal(const Signals& signals);
    // The calls of a stream's port, for the open `serial` of the device.
    Device* StreamDevice(WaveDirection direction, std::uint64_t serial);
    std::size_t StreamHeadRoom(WaveDirection direction, std::uint64_t serial);
    std::size_t StreamCaptureRoom(WaveDirection direction, std::uint64_t serial);
    void StreamCaptured(WaveDirection direction, std::uint64_t serial,
                        std::span<const std::uint8_t> bytes);
    std::size_t StreamNextToPlay(WaveDirection direction, std::uint64_t serial,
                                 std::span<std::uint8_t> out, std::uint64_t& flushes);
    void StreamPlayed(WaveDirection direction, std::uint64_t serial, std::uint64_t bytes,
                      std::uint64_t flushes);
    void StreamXrun(WaveDirection direction, std::uint64_t serial, const std::string& what);
    void StreamLost(WaveDirection direction, std::uint64_t serial, const std::string& reason);

    std::mutex lock_;
    std::array<Device, 2> devices_;
    std::shared_ptr<WaveBackend> backend_; // null: the simulated devices
    std::uint64_t nextOpenSerial_ = 1;
};

} // namespace host
