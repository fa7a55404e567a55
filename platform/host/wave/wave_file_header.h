// What a RIFF/WAVE file holds, read from its chunk headers and its format chunk: how its samples
// are coded and where its data chunk lies. The capture source reads "wavsrc.wav" with it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/wave/source_file.h"
#include "platform/waveform.h"

namespace host {

// How one sample of the file is stored (little-endian, as WAV files are).
enum class SampleCoding : std::uint8_t {
    Unsigned8, // integer PCM of 8 bits, 128 the zero level
    Signed16,
    Signed24, // three bytes a sample
    Signed32,
    Float32, // IEEE float, full scale at +-1
    Float64,
};

struct WaveFileHeader {
    SampleCoding coding = SampleCoding::Signed16;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;       // of one sample as stored
    std::uint16_t blockAlign = 0; // the bytes of one frame: a sample of every channel
    // The speakers of WAVE_FORMAT_EXTENSIBLE's channel mask; 0 when the file names none (the
    // usual order for its channel count).
    std::uint32_t channelMask = 0;
    // The data chunk's whole frames; a chunk cut short by the end of the file holds what the
    // file has of it.
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
};

// The rates a file may have: anything a recording is made at, from telephone rates to studio
// ones.
inline constexpr std::uint32_t kMinFileRate = 1000;
inline constexpr std::uint32_t kMaxFileRate = 768000;
// As many channels as a wave device may have.
inline constexpr std::uint16_t kMaxFileChannels = 8;

// Reads the header of `file`. False when it is no WAV file whose samples can be read: `why` then
// says what was found, as the end of a sentence ("not a WAV file", "its format chunk is cut
// short", "4-bit PCM, which cannot be read", "no data chunk").
bool ReadWaveFileHeader(const SourceFile& file, WaveFileHeader& header, std::string& why);

// "8000 Hz 1 channel 16-bit PCM", "48000 Hz 2 channels 32-bit float".
std::string DescribeWaveFormat(const WaveFileHeader& header);
std::string DescribeWaveFormat(const WAVEFORMATEX& format);

// Whether the file's samples are bytes of `format` already: integer PCM of its sample width,
// channel count and rate.
bool IsDeviceFormat(const WaveFileHeader& header, const WAVEFORMATEX& format);

} // namespace host
