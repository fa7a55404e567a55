// The simulated codec's wave devices, the waveform-audio service's backend unless another is set
// (ALSA's, platform/host/devices/alsa_wave_backend.h): wave-in device 0 hears its capture source
// and the wave-out device plays into the playback sink, each paced by the shared clock at its
// format's byte rate.
//
// A device acts from alarms, like the codec's interrupt: an alarm is set for the moment the
// head header will be full (wave-in) or played out (wave-out), and everything in between is
// worked out from the clock whenever the device is next touched (WaveStream::CatchUp). So
// 44,100 Hz stereo 16-bit finishes an 8,820-byte header every 50 ms exactly, and a reset knows
// how far the head header got. Wave-in bytes that arrive while no header is queued are lost, as
// on a real device; wave-out goes quiet when its queue runs dry and starts again with the next
// header.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/host/wave/capture_source.h"
#include "platform/host/wave/playback_sink.h"
#include "platform/host/wave/wave_stream.h"

namespace host {

class SimulatedWaveBackend final : public WaveBackend {
public:
    static SimulatedWaveBackend& Instance();

    SimulatedWaveBackend(const SimulatedWaveBackend&) = delete;
    SimulatedWaveBackend& operator=(const SimulatedWaveBackend&) = delete;

    // "sim".
    const std::string& Name() const override { return name_; }
    std::unique_ptr<WaveStream> Open(WaveDirection direction, const WAVEFORMATEX& format,
                                     std::shared_ptr<WavePort> port, std::string& why) override;

    // Every setting at its default, nothing played. Only between runs, when the service has
    // closed every device.
    void Reset();

    // ---- the bench's controls (tests, scripts) ----------------------------------------------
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

private:
    class Pacing;
    class Stream;

    SimulatedWaveBackend() = default;
    ~SimulatedWaveBackend() override =
        default; // never run: the one instance lives as long as the process

    void Play(std::span<const std::uint8_t> bytes);
    void Closed(WaveDirection direction, const Pacing* pacing);

    struct Side {
        bool stalled = false;
        std::uint32_t speedPercent = 100;
        std::weak_ptr<Pacing> open; // the device's open stream, for SetStalled
    };
    Side& SideOf(WaveDirection direction) { return sides_[direction == WaveDirection::In ? 0 : 1]; }

    const std::string name_ = "sim";
    // The settings, the open streams and the sink. Taken after a stream's own lock and after
    // the service's (in Open), never before either.
    std::mutex lock_;
    std::array<Side, 2> sides_;
    CaptureSettings capture_;
    PlaybackSink sink_;
};

} // namespace host
