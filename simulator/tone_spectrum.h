// The power spectrum of one channel, averaged over blocks of equal length (Welch's method), and
// its strongest frequency. Each block has its mean taken off (so a constant offset, such as an
// 8-bit file's, is no tone) and is shaped by a Hann window before FFTW transforms it; the peak's
// place between bins comes from the logarithms of its bin and its two neighbours (a Gaussian
// fit), which for a clean tone lands within a few hundredths of a bin.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace sim {

class ToneSpectrum {
public:
    // Blocks of `length` samples, 2 or more. Plans the transform (FFTW's planner is not
    // reentrant: plans are made and freed under one lock for the process).
    explicit ToneSpectrum(std::size_t length);
    ~ToneSpectrum();
    ToneSpectrum(const ToneSpectrum&) = delete;
    ToneSpectrum& operator=(const ToneSpectrum&) = delete;

    std::size_t Length() const { return length_; }
    // Adds one block of Length() samples.
    void Add(std::span<const double> block);
    // The strongest bin above 0 Hz, as a fractional bin number (frequency = bin x rate /
    // Length()); nothing when every block was constant.
    std::optional<double> StrongestBin() const;

private:
    struct Buffers;
    std::size_t length_;
    std::unique_ptr<Buffers> buffers_;
};

} // namespace sim
