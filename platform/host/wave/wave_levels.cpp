/*
 * Works out the peak and RMS of a block of PCM and keeps the latest result for each direction,
 * with a running count of blocks. Measure does the arithmetic in MeasureBlock before it takes the
 * lock, so a long block does not hold up a caller of Level, which returns a copy under that lock.
 */
#include "platform/host/wave/wave_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {

namespace {

constexpr WORD kPcm = 1; // WAVE_FORMAT_PCM

std::size_t Index(WaveDirection direction) {
    return direction == WaveDirection::In ? 0 : 1;
}

} // namespace

WaveLevel MeasureBlock(const WAVEFORMATEX& format, std::span<const std::uint8_t> bytes) {
    WaveLevel level;
    const int channels = std::min<int>(format.nChannels, 2);
    const int bytesPerSample = format.wBitsPerSample / 8;
    // Counts every channel, though at most two are measured, so that the loop steps over the
    // others.
    const std::size_t frameBytes =
        static_cast<std::size_t>(format.nChannels) * static_cast<std::size_t>(bytesPerSample);
    if (format.wFormatTag != kPcm || channels < 1 ||
        (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) || frameBytes == 0) {
        return level;
    }
    const std::size_t frames = bytes.size() / frameBytes;
    if (frames == 0) {
        return level;
    }
    std::array<double, 2> squares{};
    std::array<int, 2> peaks{};
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const std::uint8_t* at = bytes.data() + frame * frameBytes;
        for (int c = 0; c < channels; ++c) {
            // An 8-bit 0 becomes (0 - 128) * 256 = -32768, and 128 becomes 0. The 16-bit bytes
            // 0x00 0x80 give -32768 too, whose absolute value fits an int and makes a peak of
            // exactly 1.0.
            const std::uint8_t* sample = at + c * bytesPerSample;
            // In 16-bit units either way.
            const int value = bytesPerSample == 1
                                  ? (static_cast<int>(sample[0]) - 128) * 256
                                  : static_cast<std::int16_t>(
                                        static_cast<std::uint16_t>(sample[0] | (sample[1] << 8)));
            peaks[c] = std::max(peaks[c], std::abs(value));
            squares[c] += static_cast<double>(value) * value;
        }
    }
    level.channels = channels;
    for (int c = 0; c < channels; ++c) {
        level.channel[c].peak = static_cast<float>(peaks[c]) / 32768.0f;
        level.channel[c].rms =
            static_cast<float>(std::sqrt(squares[c] / static_cast<double>(frames)) / 32768.0);
    }
    return level;
}

WaveLevels& WaveLevels::Instance() {
    static WaveLevels* instance = new WaveLevels();
    return *instance;
}

void WaveLevels::Measure(WaveDirection direction, const WAVEFORMATEX& format,
                         std::span<const std::uint8_t> bytes) {
    WaveLevel level = MeasureBlock(format, bytes);
    std::lock_guard guard(lock_);
    WaveLevel& kept = levels_[Index(direction)];
    // The count is carried over before the old level is replaced. A block that MeasureBlock turns
    // down counts as well, and its unmeasured level replaces the one kept.
    level.blocks = kept.blocks + 1;
    kept = level;
}

WaveLevel WaveLevels::Level(WaveDirection direction) {
    std::lock_guard guard(lock_);
    return levels_[Index(direction)];
}

} // namespace host
