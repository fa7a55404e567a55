// What the simulated wave-in device hears: a tone, silence, a frame counter, or the samples of
// a WAV file played in a loop, converted to the device's format when they are of another. Every
// kind is a pure function of the byte position in the stream, so a test can ask for the bytes
// the device delivered at any point.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/host/wave/sample_converter.h"
#include "platform/host/wave/source_file.h"
#include "platform/waveform.h"

namespace host {

enum class CaptureKind : std::uint8_t {
    Tone,    // a sine on every channel
    Silence, // the format's zero level
    Ramp,    // frame n carries n as a little-endian number, repeated to fill the frame
    File,    // the "data" chunk of a WAV file from its start and round again
};

struct CaptureSettings {
    CaptureKind kind = CaptureKind::Tone;
    // A 1 kHz tone at a quarter of full scale is the usual bench test signal: loud enough to see,
    // far from clipping.
    std::uint32_t toneHz = 1000;
    std::uint32_t toneLevel = 8192; // peak, in 16-bit sample units
    // Read afresh at every open, relative to the working directory.
    std::string file = "wavsrc.wav";
};

class CaptureSource {
public:
    // Starts a stream of `format` from its beginning. False when a File source's file cannot
    // be played: it cannot be opened, is no WAV file, or holds samples that cannot be read or
    // converted. The source is then silent, and Refusal() says why.
    bool Begin(const CaptureSettings& settings, const WAVEFORMATEX& format);
    // Why the last Begin found its file unplayable, as the end of a sentence ("unreadable", "not
    // a WAV file"); empty when it did not.
    const std::string& Refusal() const { return refusal_; }
    // How a File source's samples are converted ("8000 Hz 1 channel 16-bit PCM converted to
    // 44100 Hz 2 channels 16-bit PCM"); empty when they play as they are.
    const std::string& Conversion() const { return conversion_; }
    // The stream's bytes from `offset` on, `out.size()` of them. A converted file's stream is
    // made in order: asking for bytes before those asked last makes it again from its start.
    void Render(std::uint64_t offset, std::span<std::uint8_t> out);

private:
    void RenderFrame(std::uint64_t frame, std::uint8_t* bytes) const;
    std::int32_t ToneSample(std::uint64_t frame) const;
    void BuildCycle();
    bool BeginFile();
    void RenderConverted(std::uint64_t offset, std::span<std::uint8_t> out);
    bool ConvertPiece();
    void RestartConversion();

    CaptureSettings settings_;
    CaptureKind kind_ = CaptureKind::Silence; // what actually plays
    WAVEFORMATEX format_{};
    // A File source plays its file's "data" chunk straight from the file, block by block as
    // the device asks, so a long file costs no memory.
    SourceFile file_;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t dataSize_ = 0; // whole frames
    std::string refusal_;
    // A file of another format goes through the converter a piece at a time, round and round,
    // its pieces always cut at the same frames so that the stream is the same however it is
    // asked for. `converted_` holds the device's bytes of the stream from `convertedFrom_` on.
    bool converting_ = false;
    bool conversionFailed_ = false; // FFmpeg failed: silence from there on
    std::string conversion_;
    SampleConverter converter_;
    std::uint32_t fileFrameBytes_ = 0;
    std::uint8_t fileZero_ = 0; // the file's zero level, for bytes that vanished
    std::uint64_t pieceFrames_ = 0;
    std::uint64_t nextFrame_ = 0; // of the data chunk, the first of the next piece
    std::vector<std::uint8_t> piece_;
    std::vector<std::uint8_t> converted_;
    std::uint64_t convertedFrom_ = 0;
    // A tone repeats after rate / gcd(frequency, rate) frames and silence after one: the bytes
    // of one such cycle, made at Begin, so that a block is copied out of them rather than
    // computed frame by frame. Empty for the other kinds, and for a cycle too long to keep.
    std::vector<std::uint8_t> cycle_;
};

} // namespace host
