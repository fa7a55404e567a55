// Turns the samples of a WAV file into the bytes of a wave device's format with FFmpeg's
// libswresample: its rate, channel count and sample width. A mono file plays in every channel of
// the device at its own level; other channel counts are mixed as FFmpeg mixes them. FFmpeg's side
// (platform/host/devices/ffmpeg_sample_conversion.h) is the media plugin's, loaded by the first
// Open: a file in the device's own format, which plays as it is, never loads it.
//
// A conversion is a stream: what comes out of a piece depends on the pieces before it (the
// resampler's filter reaches back and ahead), so the same pieces in the same order give the same
// bytes, and a piece given at another point gives others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/wave/sample_conversion.h"
#include "platform/host/wave/wave_file_header.h"
#include "platform/waveform.h"

namespace host {

class SampleConverter {
public:
    SampleConverter() = default;
    SampleConverter(SampleConverter&&) noexcept = default;
    SampleConverter& operator=(SampleConverter&&) noexcept = default;
    ~SampleConverter() = default;

    // Sets up the conversion of `from`'s samples into `to` (integer PCM of 8 or 16 bits), from
    // the start of a stream. False, with `why` the end of a sentence, when it cannot be made (or
    // the media plugin cannot be loaded).
    bool Open(const WaveFileHeader& from, const WAVEFORMATEX& to, std::string& why);
    // Starts the stream afresh, as Open left it. False when FFmpeg cannot.
    bool Restart();
    // Converts `frames` frames of the file's samples and appends the device's bytes that are
    // ready to `out`. False when FFmpeg fails; nothing is appended then.
    bool Convert(const std::uint8_t* samples, std::size_t frames, std::vector<std::uint8_t>& out);
    // The most device bytes a Convert of `frames` frames appends, as far as can be said before.
    std::size_t MostBytesFor(std::size_t frames) const;

private:
    std::unique_ptr<SampleConversion> conversion_;
};

} // namespace host
