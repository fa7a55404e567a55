// The levels of what the wave devices capture and play, for the bench panel's meters: the peak
// and the RMS of each channel over the newest block the waveform-audio service moved, as
// fractions of full scale. Measured only while someone looks (Watch): a run without the panel
// does no more work than before.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/host/wave/wave_stream.h"
#include "platform/waveform.h"

namespace host {

struct ChannelLevel {
    float peak = 0; // 0 to 1 of full scale
    float rms = 0;
};

struct WaveLevel {
    std::uint64_t blocks = 0; // blocks measured so far: a count that moves while audio runs
    int channels = 0;         // of the newest block; 0 before any
    std::array<ChannelLevel, 2> channel{};
};

// The levels of one block of integer PCM in `format` (8 bits unsigned, 16 bits signed; the first
// two channels); a block of another format gives no channels.
WaveLevel MeasureBlock(const WAVEFORMATEX& format, std::span<const std::uint8_t> bytes);

class WaveLevels {
public:
    static WaveLevels& Instance();

    // From now on the service measures the blocks it moves.
    void Watch() { watched_.store(true, std::memory_order_relaxed); }
    bool Watched() const { return watched_.load(std::memory_order_relaxed); }
    // A block the device captured (In) or was given to play (Out).
    void Measure(WaveDirection direction, const WAVEFORMATEX& format,
                 std::span<const std::uint8_t> bytes);
    WaveLevel Level(WaveDirection direction);

private:
    WaveLevels() = default;
    std::atomic<bool> watched_{false};
    std::mutex lock_;
    std::array<WaveLevel, 2> levels_{}; // guarded by lock_: In, Out
};

} // namespace host
