/*
 * Passes each call on to the conversion the media plugin made in the last Open; without one,
 * Restart and Convert return false.
 */
#include "platform/host/wave/sample_converter.h"

#include "platform/host/devices/media_plugin.h"

namespace host {

bool SampleConverter::Open(const WaveFileHeader& from, const WAVEFORMATEX& to, std::string& why) {
    // Dropped first, so that a failed Open leaves no earlier file's conversion in use.
    conversion_.reset();
    const MediaPlugin* plugin = LoadMediaPlugin(why);
    if (plugin != nullptr) {
        conversion_ = plugin->openSampleConversion(from, to, why);
    }
    return conversion_ != nullptr;
}

bool SampleConverter::Restart() {
    return conversion_ && conversion_->Restart();
}

bool SampleConverter::Convert(const std::uint8_t* samples, std::size_t frames,
                              std::vector<std::uint8_t>& out) {
    return conversion_ && conversion_->Convert(samples, frames, out);
}

std::size_t SampleConverter::MostBytesFor(std::size_t frames) const {
    // CaptureSource only reserves memory by this, so a low figure costs a reallocation, not
    // samples.
    return conversion_ ? conversion_->MostBytesFor(frames) : 0;
}

} // namespace host
