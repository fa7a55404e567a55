/*
 * Accumulates windowed block spectra and reads a fractional peak from the sum. The constructor
 * fixes the buffers and plan for one length, and each accepted Add overwrites the same input and
 * output arrays before adding to the running power. StrongestBin only reads that sum, so it can be
 * asked between blocks. The planner lock does not cover Add, so calls on one object must not
 * overlap.
 */
#include "simulator/tone_spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace sim {

namespace {

std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

struct FftwFree {
    void operator()(void* block) const { fftw_free(block); }
};

} // namespace

struct ToneSpectrum::Buffers {
    std::unique_ptr<double, FftwFree> in;
    std::unique_ptr<fftw_complex, FftwFree> out;
    fftw_plan plan = nullptr;
    std::vector<double> window; // Hann
    std::vector<double> power;  // summed over the blocks, bins 0 .. length / 2
};

ToneSpectrum::ToneSpectrum(std::size_t length)
    : length_(length < 2 ? 2 : length), buffers_(std::make_unique<Buffers>()) {
    const std::size_t bins = length_ / 2 + 1;
    buffers_->in.reset(static_cast<double*>(fftw_malloc(sizeof(double) * length_)));
    buffers_->out.reset(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins)));
    // A failed allocation leaves the plan null, and Add then ignores every block.
    if (buffers_->in && buffers_->out) {
        // FFTW_ESTIMATE plans without touching the arrays, at once.
        const std::lock_guard hold(PlannerLock());
        buffers_->plan = fftw_plan_dft_r2c_1d(static_cast<int>(length_), buffers_->in.get(),
                                              buffers_->out.get(), FFTW_ESTIMATE);
    }
    buffers_->window.resize(length_);
    for (std::size_t i = 0; i < length_; ++i) {
        // Dividing by the length, not the length less one, makes the window periodic: length 4
        // gives 0, 0.5, 1, 0.5.
        buffers_->window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                   static_cast<double>(length_));
    }
    buffers_->power.assign(bins, 0.0);
}

ToneSpectrum::~ToneSpectrum() {
    // This runs before the members are destroyed, so the plan goes before the arrays it points to.
    if (buffers_->plan != nullptr) {
        const std::lock_guard hold(PlannerLock());
        fftw_destroy_plan(buffers_->plan);
    }
}

void ToneSpectrum::Add(std::span<const double> block) {
    if (block.size() != length_ || buffers_->plan == nullptr) {
        return;
    }
    double mean = 0;
    for (const double sample : block) {
        mean += sample;
    }
    mean /= static_cast<double>(length_);
    double* in = buffers_->in.get();
    for (std::size_t i = 0; i < length_; ++i) {
        in[i] = (block[i] - mean) * buffers_->window[i];
    }
    fftw_execute(buffers_->plan);
    const fftw_complex* out = buffers_->out.get();
    for (std::size_t k = 0; k < buffers_->power.size(); ++k) {
        // The sum is never divided by the number of blocks: a common factor moves neither the peak
        // nor its offset.
        buffers_->power[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    }
}

std::optional<double> ToneSpectrum::StrongestBin() const {
    const std::vector<double>& power = buffers_->power;
    std::size_t best = 0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        // Bin 0 stands for "none yet", so a bin needs power above zero to win; of equal bins the
        // lowest stays.
        if (power[k] > (best == 0 ? 0.0 : power[best])) {
            best = k;
        }
    }
    if (best == 0) {
        return std::nullopt;
    }
    // Below this the peak is rounding left over from the mean taken off a constant block.
    double total = 0;
    for (const double p : power) {
        total += p;
    }
    if (power[best] <= 1e-24 * static_cast<double>(length_) * static_cast<double>(length_) ||
        total <= 0) {
        return std::nullopt;
    }
    double offset = 0;
    // The last bin has no right neighbour, and a zero has no finite logarithm; such a peak stays
    // on its whole bin.
    if (best + 1 < power.size() && power[best - 1] > 0 && power[best + 1] > 0) {
        const double a = std::log(power[best - 1]);
        const double b = std::log(power[best]);
        const double c = std::log(power[best + 1]);
        const double curve = a - 2 * b + c;
        if (curve < 0) {
            // The vertex of a parabola through the three logarithms: 1, 3, 2 give a curve of -3
            // and an offset of about +0.17, towards the larger neighbour.
            offset = 0.5 * (a - c) / curve;
            offset = offset < -0.5 ? -0.5 : offset > 0.5 ? 0.5 : offset;
        }
    }
    return static_cast<double>(best) + offset;
}

} // namespace sim
