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
    if (!IsDeviceFormat(header, format_)) {
        refusal_ = DescribeWaveFormat(header) + ", not the device's " + DescribeWaveFormat(format_);
        return false;
    }
    dataOffset_ = header.dataOffset;
    dataSize_ = header.dataSize;
    return true;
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

void CaptureSource::Render(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (out.empty()) {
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
