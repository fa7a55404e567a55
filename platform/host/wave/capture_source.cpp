#include "platform/host/wave/capture_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "platform/host/wave/wave_file_header.h"

namespace host {

namespace {

// The longest cycle kept: a second of the usual formats, and any tone whose frequency shares a
// factor of 100 or more with its rate. Longer ones are computed frame by frame.
constexpr std::uint64_t kMaxCycleBytes = 256 * 1024;

// A converted file goes to the converter in pieces of at most this many of its bytes, and of as
// few frames as make at most the second figure of the device's bytes (a low rate made into a
// high one), but at least a frame.
constexpr std::uint64_t kPieceFileBytes = 16 * 1024;
constexpr std::uint64_t kPieceDeviceBytes = 64 * 1024;
// Pieces that give nothing: a resampler fills its filter first, from a few dozen frames. So
// many in a row mean it is broken.
constexpr int kMostEmptyPieces = 4096;

std::uint8_t ZeroLevel(unsigned sampleBytes) {
    return sampleBytes == 1 ? 0x80 : 0x00; // 8-bit PCM is unsigned around 128
}

} // namespace

bool CaptureSource::Begin(const CaptureSettings& settings, const WAVEFORMATEX& format) {
    settings_ = settings;
    format_ = format;
    kind_ = settings.kind;
    file_.Close();
    dataOffset_ = 0;
    dataSize_ = 0;
    cycle_.clear();
    refusal_.clear();
    converting_ = false;
    conversionFailed_ = false;
    conversion_.clear();
    converter_ = SampleConverter();
    piece_.clear();
    converted_.clear();
    convertedFrom_ = 0;
    nextFrame_ = 0;
    if (kind_ == CaptureKind::File && !BeginFile()) {
        file_.Close();
        kind_ = CaptureKind::Silence;
    }
    BuildCycle();
    return refusal_.empty();
}

bool CaptureSource::BeginFile() {
    WaveFileHeader header;
    if (!file_.Open(settings_.file)) {
        refusal_ = "unreadable";
        return false;
    }
    if (!ReadWaveFileHeader(file_, header, refusal_)) {
        return false;
    }
    dataOffset_ = header.dataOffset;
    dataSize_ = header.dataSize;
    if (IsDeviceFormat(header, format_)) {
        return true; // played as it is, byte for byte
    }
    if (!converter_.Open(header, format_, refusal_)) {
        return false;
    }
    converting_ = true;
    conversion_ = DescribeWaveFormat(header) + " converted to " + DescribeWaveFormat(format_);
    fileFrameBytes_ = header.blockAlign;
    fileZero_ = ZeroLevel(header.bits / 8u);
    const std::uint64_t deviceFrameBytes = std::max<std::uint64_t>(1, format_.nBlockAlign);
    const std::uint64_t byFile = kPieceFileBytes / fileFrameBytes_;
    const std::uint64_t byDevice = kPieceDeviceBytes * header.rate /
                                   (std::uint64_t{format_.nSamplesPerSec} * deviceFrameBytes);
    pieceFrames_ = std::max<std::uint64_t>(1, std::min(byFile, byDevice));
    piece_.resize(pieceFrames_ * fileFrameBytes_);
    converted_.reserve(converter_.MostBytesFor(pieceFrames_));
    return true;
}

void CaptureSource::RestartConversion() {
    conversionFailed_ = !converter_.Restart();
    converted_.clear();
    convertedFrom_ = 0;
    nextFrame_ = 0;
}

bool CaptureSource::ConvertPiece() {
    const std::uint64_t dataFrames = dataSize_ / fileFrameBytes_;
    const std::uint64_t frames = std::min(pieceFrames_, dataFrames - nextFrame_);
    const std::size_t bytes = static_cast<std::size_t>(frames * fileFrameBytes_);
    const std::size_t got =
        file_.ReadAt(dataOffset_ + nextFrame_ * fileFrameBytes_, piece_.data(), bytes);
    if (got < bytes) {
        // The file shrank under the device: what is missing plays as silence.
        std::memset(piece_.data() + got, fileZero_, bytes - got);
    }
    nextFrame_ = (nextFrame_ + frames) % dataFrames;
    return converter_.Convert(piece_.data(), static_cast<std::size_t>(frames), converted_);
}

void CaptureSource::RenderConverted(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset < convertedFrom_) {
        RestartConversion();
    }
    std::size_t done = 0;
    int emptyPieces = 0;
    while (done < out.size()) {
        const std::uint64_t position = offset + done;
        const std::uint64_t end = convertedFrom_ + converted_.size();
        if (position < end) {
            const std::size_t run = static_cast<std::size_t>(
                std::min<std::uint64_t>(end - position, out.size() - done));
            std::memcpy(out.data() + done, converted_.data() + (position - convertedFrom_), run);
            done += run;
            continue;
        }
        // Past what is made: the next piece, its bytes kept until the device has taken them.
        convertedFrom_ = end;
        converted_.clear();
        if (conversionFailed_ || !ConvertPiece() || ++emptyPieces > kMostEmptyPieces) {
            conversionFailed_ = true;
            std::memset(out.data() + done, ZeroLevel(format_.wBitsPerSample / 8u),
                        out.size() - done);
            return;
        }
        if (!converted_.empty()) {
            emptyPieces = 0;
        }
    }
}

void CaptureSource::BuildCycle() {
    const std::uint64_t blockAlign = format_.nBlockAlign;
    if ((kind_ != CaptureKind::Tone && kind_ != CaptureKind::Silence) || blockAlign == 0 ||
        blockAlign > 64) {
        return;
    }
    // The tone's step is (frequency x frame) mod rate, which comes back to 0 after
    // rate / gcd(frequency, rate) frames.
    const std::uint64_t rate = format_.nSamplesPerSec == 0 ? 1 : format_.nSamplesPerSec;
    // A 1000 Hz tone at 44100 has a gcd of 100 and repeats after 441 frames, which is 882 bytes in
    // 16-bit mono. At 0 Hz the gcd is the rate itself, giving one frame.
    const std::uint64_t frames =
        kind_ == CaptureKind::Silence ? 1 : rate / std::gcd(std::uint64_t{settings_.toneHz}, rate);
    if (frames * blockAlign > kMaxCycleBytes) {
        return;
    }
    cycle_.resize(frames * blockAlign);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        RenderFrame(frame, cycle_.data() + frame * blockAlign);
    }
}

std::int32_t CaptureSource::ToneSample(std::uint64_t frame) const {
    // The phase from integers first, so that it stays exact however long the stream runs.
    const std::uint64_t rate = format_.nSamplesPerSec == 0 ? 1 : format_.nSamplesPerSec;
    // Reducing the frame first keeps the product within 64 bits. At 1000 Hz and 8000 frames a
    // second, frame 10 gives 10000 mod 8000 = 2000, a quarter turn and so the peak.
    const std::uint64_t step = (settings_.toneHz * (frame % rate)) % rate;
    const double phase =
        2.0 * std::numbers::pi * static_cast<double>(step) / static_cast<double>(rate);
    return static_cast<std::int32_t>(
        std::lround(static_cast<double>(settings_.toneLevel) * std::sin(phase)));
}

void CaptureSource::RenderFrame(std::uint64_t frame, std::uint8_t* bytes) const {
    const unsigned blockAlign = format_.nBlockAlign;
    const unsigned channels = format_.nChannels == 0 ? 1 : format_.nChannels;
    const unsigned sampleBytes = blockAlign / channels;
    switch (kind_) {
    case CaptureKind::Ramp:
        for (unsigned i = 0; i < blockAlign; ++i) {
            // In a 4-byte frame, frame 258 becomes 02 01 00 00. Shorter frames hold only the low
            // bytes, so a 2-byte one repeats after 65536 frames.
            bytes[i] = static_cast<std::uint8_t>(frame >> (8 * (i % 4)));
        }
        return;
    case CaptureKind::Tone:
    case CaptureKind::Silence: {
        const std::int32_t value = kind_ == CaptureKind::Tone ? ToneSample(frame) : 0;
        for (unsigned channel = 0; channel < channels; ++channel) {
            std::uint8_t* sample = bytes + channel * sampleBytes;
            if (sampleBytes == 1) {
                // 8-bit PCM is unsigned around 128.
                sample[0] = static_cast<std::uint8_t>(128 + value / 256);
            } else {
                sample[0] = static_cast<std::uint8_t>(value & 0xFF);
                sample[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
            }
        }
        return;
    }
    case CaptureKind::File:
        return; // by bytes, in Render
    }
}

void CaptureSource::Render(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (out.empty()) {
        return;
    }
    if (kind_ == CaptureKind::File && converting_) {
        RenderConverted(offset, out);
        return;
    }
    if (kind_ == CaptureKind::File) {
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = (offset + done) % dataSize_;
            const std::size_t run = static_cast<std::size_t>(
                std::min<std::uint64_t>(dataSize_ - at, out.size() - done));
            const std::size_t got = file_.ReadAt(dataOffset_ + at, out.data() + done, run);
            if (got < run) {
                // The file shrank under the device: what is missing plays as zero bytes.
                std::memset(out.data() + done + got, 0, run - got);
            }
            done += run;
        }
        return;
    }
    if (!cycle_.empty()) {
        const std::size_t length = cycle_.size();
        std::size_t at = static_cast<std::size_t>(offset % length);
        std::size_t done = 0;
        while (done < out.size()) {
            const std::size_t run = std::min(length - at, out.size() - done);
            std::memcpy(out.data() + done, cycle_.data() + at, run);
            done += run;
            at = 0;
        }
        return;
    }
    const unsigned blockAlign = format_.nBlockAlign == 0 ? 1 : format_.nBlockAlign;
    std::uint8_t frameBytes[64] = {};
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t position = offset + done;
        const std::uint64_t frame = position / blockAlign;
        const unsigned within = static_cast<unsigned>(position % blockAlign);
        RenderFrame(frame, frameBytes);
        const std::size_t run = std::min<std::size_t>(blockAlign - within, out.size() - done);
        std::memcpy(out.data() + done, frameBytes + within, run);
        done += run;
    }
}

} // namespace host
