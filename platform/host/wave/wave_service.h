// The simulated waveform-audio service: wave-in device 0 and the one wave-out device (number 0,
// or the default -1), each paced by the shared clock at its format's byte rate.
//
// A device acts from alarms, like the codec's interrupt: an alarm is set for the moment the
// head header will be full (wave-in) or played out (wave-out), and everything in between is
// worked out from the clock whenever the device is next touched. So 44,100 Hz stereo 16-bit
// finishes an 8,820-byte header every 50 ms exactly, and a reset knows how far the head header
// got. Wave-in bytes that arrive while no header is queued are lost, as on a real device;
// wave-out goes quiet when its queue runs dry and starts again with the next header.
//
// With a backend set (SetBackend), each device opens a stream of the backend instead (ALSA, on
// the real clock): the stream moves the bytes on the sound card's clock and the service
// finishes the headers as the card captures or plays them. The calls, the queue, the events,
// the reset and the close behave as on the simulated devices.
//
// The program's calls (platform/waveform.h) are traced and faulted in waveform.cpp; this class
// only behaves. All state is guarded by one lock; events are signalled after it is released.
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

#include "platform/host/alarm_clock.h"
#include "platform/host/wave/capture_source.h"
#include "platform/host/wave/playback_sink.h"
#include "platform/host/wave/wave_stream.h"
#include "platform/waveform.h"

namespace host {

class EventObject;

class WaveService {
public:
    static WaveService& Instance();

    WaveService(const WaveService&) = delete;
    WaveService& operator=(const WaveService&) = delete;

    // Both devices closed and forgotten, every setting at its default. Only between runs, when
    // no platform thread is alive.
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
    // An absent device refuses to open (MMSYSERR_BADDEVICEID).
    void SetPresent(WaveDirection direction, bool present);
    bool Present(WaveDirection direction);
    // A stalled device takes every call but its clock stands still: no byte moves and no
    // header finishes until it runs again.
    void SetStalled(WaveDirection direction, bool stalled);
    bool Stalled(WaveDirection direction);
    // Devices run at this percentage of their format's byte rate from their next open: real-time
    // stress runs go faster than the phone would. Without a direction, both devices.
    void SetSpeedPercent(std::uint32_t percent);
    void SetSpeedPercent(WaveDirection direction, std::uint32_t percent);
    std::uint32_t SpeedPercent(WaveDirection direction = WaveDirection::In);

    // What the wave-in device hears from its next open on.
    void SetCapture(const CaptureSettings& settings);
    CaptureSettings Capture();
    // The bytes a wave-in device opened for `format` with the current capture settings
    // delivers from `offset` on: what a test compares a recording with.
    std::vector<std::uint8_t> CaptureBytes(const WAVEFORMATEX& format, std::uint64_t offset,
                                           std::size_t count);

    // Writes everything the wave-out device plays to `path` (empty: no file). False when the
    // file cannot be created.
    bool SetPlaybackFile(const std::string& path);
    std::string PlaybackFile();
    std::uint64_t PlayedBytes();

    // The devices' real side from their next open on; null for the simulated devices.
    void SetBackend(std::shared_ptr<WaveBackend> backend);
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
        std::uint32_t sent;   // wave-out on a stream: handed to the stream so far
        std::uint32_t number;
    };
    static std::uint8_t* BufferOf(const Queued& queued);
    struct Device {
        WaveDirection direction;
        bool present = true;
        bool stalled = false;
        std::uint32_t speedPercent = 100;
        bool open = false;
        std::uint32_t handle = 0;
        WAVEFORMATEX format{};
        std::uint64_t byteRate = 1;
        std::shared_ptr<EventObject> event; // held, so a closed handle cannot leave it dangling
        std::map<const WAVEHDR*, std::uint32_t> prepared;
        std::uint32_t nextNumber = 0;
        std::deque<Queued> queue;
        bool started = false; // wave-in: between start and reset
        // The stream: bytes recorded or dropped (wave-in) or played (wave-out) since the open,
        // and, while the clock drives it, where and when it last started running.
        std::uint64_t streamBytes = 0;
        bool running = false;
        std::uint64_t runStartMs = 0;
        std::uint64_t runStartBytes = 0;
        // The pending alarm; a callback whose token is no longer current does nothing.
        std::uint64_t alarmToken = 0;
        std::optional<AlarmClock::AlarmId> alarm;
        CaptureSource source;
        // On a backend: the stream, which open of the device it belongs to, how many resets
        // have thrown away what it was given, and whether it was lost.
        std::unique_ptr<WaveStream> stream;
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
    std::uint64_t PositionAt(const Device& device, std::uint64_t now) const;
    void Advance(Device& device, std::uint64_t now, Signals& signals);
    void Finish(Device& device, Queued& queued, Signals& signals);
    void UpdateRunning(Device& device, std::uint64_t now);
    void Reschedule(Device& device);
    void CancelAlarm(Device& device);
    void OnAlarm(WaveDirection direction, std::uint64_t token);
    void ForgetOpen(Device& device);
    static void Signal(const Signals& signals);
    // The calls of a stream's port, for the open `serial` of the device.
    Device* StreamDevice(WaveDirection direction, std::uint64_t serial);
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
    CaptureSettings capture_;
    PlaybackSink sink_;
    std::shared_ptr<WaveBackend> backend_;
    std::uint64_t nextOpenSerial_ = 1;
};

} // namespace host
