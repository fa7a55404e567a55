// A wave device on real hardware, behind the waveform-audio service: the service keeps the
// program's calls, headers, queue, events and trace; a stream only moves bytes on the sound
// card's clock, on a thread of its own, and tells the service through its port.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/waveform.h"

namespace host {

enum class WaveDirection : std::uint8_t { In, Out };

// What a stream's thread calls. Every call takes the service's lock for a moment and does
// nothing once the device the stream was opened for is closed.
class WavePort {
public:
    virtual ~WavePort() = default;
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

class WaveStream {
public:
    // Stops the stream's thread; no call reaches the port after it returns.
    virtual ~WaveStream() = default;
    // Wave-in: capture between waveInStart and waveInReset.
    virtual void SetRunning(bool running) = 0;
    // Something changed in the queue (a header queued, a reset): the thread looks again.
    virtual void Wake() = 0;
};

// Opens streams for the service; one backend serves both devices.
class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    // What the trace and the window's title call it: "alsa:default".
    virtual const std::string& Name() const = 0;
    // A stream of `format` for `direction`, or null with `why` set.
    virtual std::unique_ptr<WaveStream> Open(WaveDirection direction, const WAVEFORMATEX& format,
                                             std::shared_ptr<WavePort> port, std::string& why) = 0;
};

} // namespace host
