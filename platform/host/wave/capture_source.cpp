#include "platform/host/wave/capture_source.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace host {

namespace {

std::uint32_t Le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool SameId(const std::uint8_t* bytes, const char* id) {
    return std::memcmp(bytes, id, 4) == 0;
}

} // namespace

bool ReadWaveData(const std::string& path, std::vector<std::uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (file.size() < 12 || !SameId(file.data(), "RIFF") || !SameId(file.data() + 8, "WAVE")) {
        return false;
    }
    std::size_t at = 12;
    while (file.size() - at >= 8) {
        const std::uint32_t length = Le32(file.data() + at + 4);
        const std::size_t body = at + 8;
        if (SameId(file.data() + at, "data")) {
            // A truncated file plays what it has.
            const std::size_t available = std::min<std::size_t>(length, file.size() - body);
            data.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                        file.begin() + static_cast<std::ptrdiff_t>(body + available));
            return true;
        }
        const std::size_t skip = std::size_t{length} + (length & 1);
        if (skip > file.size() - body) {
            return false;
        }
        at = body + skip;
    }
    return false;
}

bool CaptureSource::Begin(const CaptureSettings& settings, const WAVEFORMATEX& format) {
    settings_ = settings;
    format_ = format;
    kind_ = settings.kind;
    fileData_.clear();
    if (kind_ == CaptureKind::File) {
        if (!ReadWaveData(settings.file, fileData_)) {
            kind_ = CaptureKind::Silence;
            return false;
        }
        if (fileData_.empty()) {
            kind_ = CaptureKind::Silence;
        }
    }
    return true;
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
        const std::uint64_t size = fileData_.size();
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = (offset + done) % size;
            const std::size_t run =
                static_cast<std::size_t>(std::min<std::uint64_t>(size - at, out.size() - done));
            std::memcpy(out.data() + done, fileData_.data() + at, run);
            done += run;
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
