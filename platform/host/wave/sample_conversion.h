// One conversion of a WAV file's samples into a wave device's format, as SampleConverter
// (sample_converter.h) gives it: FFmpeg's resampler behind it comes from the media plugin
// (platform/host/devices/media_plugin.h), loaded only when a file needs converting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class SampleConversion {
public:
    virtual ~SampleConversion() = default;

    // Starts the stream afresh, as it was made. False when FFmpeg cannot.
    virtual bool Restart() = 0;
    // Converts `frames` frames of the file's samples and appends the device's bytes that are
    // ready to `out`. False when FFmpeg fails; nothing is appended then.
    virtual bool Convert(const std::uint8_t* samples, std::size_t frames,
                         std::vector<std::uint8_t>& out) = 0;
    // The most device bytes a Convert of `frames` frames appends, as far as can be said before.
    virtual std::size_t MostBytesFor(std::size_t frames) const = 0;
};

} // namespace host
