// A wave device's real side, behind the waveform-audio service (wave_service.h): the service
// keeps the program's calls, headers, queue, events and trace; a stream only moves bytes and
// tells the service through its port. A backend opens a stream for each open of a device: the
// simulated devices' (simulated_wave_backend.h) move them on the shared clock, from alarms; ALSA's
// (platform/host/devices/alsa_wave_backend.h) on the sound card's clock, on a thread of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/waveform.h"

namespace host {

enum class WaveDirection : std::uint8_t { In, Out };

// What a stream calls, from its own thread or its alarms. Every call takes the service's lock
// for a moment and does nothing once the device the stream was opened for is closed.
class WavePort {
public:
    virtual ~WavePort() = default;
    // The bytes the head header still takes (wave-in) or has still to play (wave-out); 0 with
    // nothing queued. What a stream paced by a clock sets its next alarm by.
    virtual std::size_t HeadRoom() = 0;
    // Wave-in: how many bytes the queued headers can still take (0 while the device is not
    // started or nothing is queued), and the bytes the card captured, in order.
    virtual std::size_t CaptureRoom() = 0;
    virtual void Captured(std::span<const std::uint8_t> bytes) = 0;
    // Wave-out: copies the next bytes to play into `out` and returns their number; the flush
    // count tells the stream when a reset has thrown away what it was given before.
    virtual std::size_t NextToPlay(std::span<std::uint8_t> out, std::uint64_t& flushes) = 0;
    // Wave-out: `bytes` more of what the stream was given since flush `flushes` have been
    // played.
    virtual void Played(std::uint64_t bytes, std::uint64_t flushes) = 0;
    // An overrun or underrun the stream recovered from: counted and traced.
    virtual void Xrun(const std::string& what) = 0;
    // The stream cannot go on: the device finishes no more headers.
    virtual void Lost(const std::string& reason) = 0;
};

// The service calls a stream with none of its own locks held, so a stream may call its port
// meanwhile.
class WaveStream {
public:
    // Stops the stream's thread and alarms; no call reaches the port after it returns.
    virtual ~WaveStream() = default;
    // Wave-in: capture between waveInStart and waveInReset.
    virtual void SetRunning(bool running) = 0;
    // Something changed in the queue (a header queued, a reset): the stream looks again.
    virtual void Wake() = 0;
    // The service is about to change the queue (a header queued, a start, a reset, the bench's
    // forced close): a stream paced by the shared clock first moves, through its port, what fell
    // due by now, so that every byte goes to the header that was queued when it fell due. A
    // stream on a thread of its own keeps up by itself and has nothing to do here.
    virtual void CatchUp() {}
};

// Opens streams for the service; one backend serves both devices.
class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    // What the trace and the window's title call it: "alsa:default".
    virtual const std::string& Name() const = 0;
    // A stream of `format` for `direction`, or null with `why` set. Called with the service's
    // lock held: it must not wait for a call of the stream's port.
    virtual std::unique_ptr<WaveStream> Open(WaveDirection direction, const WAVEFORMATEX& format,
                                             std::shared_ptr<WavePort> port, std::string& why) = 0;
};

} // namespace host
