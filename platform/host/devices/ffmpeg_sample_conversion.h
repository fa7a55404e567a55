// The conversion of a WAV file's samples into a wave device's format with FFmpeg's
// libswresample (platform/host/wave/sample_converter.h says what it gives).
#pragma once

#include <memory>
#include <string>

#include "platform/host/wave/sample_conversion.h"
#include "platform/host/wave/wave_file_header.h"
#include "platform/waveform.h"

namespace host {

// The conversion of `from`'s samples into `to` (integer PCM of 8 or 16 bits), from the start of
// a stream; null, with `why` the end of a sentence, when it cannot be made.
std::unique_ptr<SampleConversion>
OpenFfmpegSampleConversion(const WaveFileHeader& from, const WAVEFORMATEX& to, std::string& why);

} // namespace host
