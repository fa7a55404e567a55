// The waveform-audio devices on ALSA: wave-in device 0 on a capture PCM, the wave-out device on
// a playback PCM ("default" unless named, which on a desktop reaches PulseAudio or PipeWire).
//
// Each open device gets a PCM through ALSA's plug layer, so the format the program opens is the
// one set on the PCM and ALSA converts where the card differs. Periods are 10 ms (a buffer of
// ten), so a header finishes within about 10 ms of the moment the card captured or played its
// last byte. A thread per stream moves the bytes; it never blocks for longer than a period in
// ALSA, so a reset or close never waits on the card. An overrun or underrun is recovered,
// counted and traced (after an underrun everything the card was given counts as played, so its
// headers finish); an error ALSA cannot recover from loses the device (no more headers finish)
// and is traced with its reason.
//
// Capture reads only as much as the queued headers can take: while the program queues nothing
// the card's buffer fills and overruns, as it would on the phone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/wave/wave_stream.h"

namespace host {

class AlsaWaveBackend final : public WaveBackend {
public:
    // `pcm` is the ALSA device for both directions: "default", "hw:1", a name from the ALSA
    // configuration. Opens and closes both once, so that a missing or busy device fails here,
    // before the program starts: null with `error` naming the reason.
    static std::shared_ptr<AlsaWaveBackend> Create(const std::string& pcm, std::string& error);

    const std::string& Name() const override { return name_; }
    std::unique_ptr<WaveStream> Open(WaveDirection direction, const WAVEFORMATEX& format,
                                     std::shared_ptr<WavePort> port, std::string& why) override;

    // The device name given to ALSA: the PCM under its plug layer.
    static std::string PluggedName(const std::string& pcm);

    // What a direction's stream last heard from ALSA, for a measuring tool that follows the
    // card's buffer: the frames ready to read (capture) or room to write (playback), and
    // ALSA's delay in frames (captured but not yet read, or written but not yet played). Both
    // are -1 before the stream first asked.
    struct Levels {
        std::int64_t avail = -1;
        std::int64_t delay = -1;
    };
    Levels LastLevels(WaveDirection direction) const;

    // Where the streams leave their levels; shared with them, so it outlives a stream.
    struct LevelBoard {
        std::atomic<std::int64_t> avail[2] = {-1, -1};
        std::atomic<std::int64_t> delay[2] = {-1, -1};
    };

private:
    explicit AlsaWaveBackend(std::string pcm)
        : pcm_(std::move(pcm)), name_("alsa:" + pcm_), levels_(std::make_shared<LevelBoard>()) {}

    std::string pcm_;
    std::string name_;
    std::shared_ptr<LevelBoard> levels_;
};

} // namespace host
