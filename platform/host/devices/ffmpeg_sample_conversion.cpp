/*
 * Turns a stream of WAV samples into 8- or 16-bit integer PCM through one swresample context.
 * OpenFfmpegSampleConversion builds the object and has Make set up the context; Convert then
 * appends each block's output to the caller's vector. The context carries resampling state from
 * one block to the next, so the blocks of a stream must come in order, and Restart makes a new
 * context to drop that state. While there is no context, after a Make that failed, Convert returns
 * false and MostBytesFor gives 0.
 */
#include "platform/host/devices/ffmpeg_sample_conversion.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace host {

// A WAV file's samples are little-endian, and so are FFmpeg's native sample formats here.
static_assert(std::endian::native == std::endian::little);

namespace {

// These are all packed (interleaved) formats, which is why Convert hands FFmpeg a single plane on
// each side.
AVSampleFormat FfmpegFormatOf(SampleCoding coding) {
    switch (coding) {
    case SampleCoding::Unsigned8:
        return AV_SAMPLE_FMT_U8;
    case SampleCoding::Signed16:
        return AV_SAMPLE_FMT_S16;
    case SampleCoding::Signed24: // widened first
    case SampleCoding::Signed32:
        return AV_SAMPLE_FMT_S32;
    case SampleCoding::Float32:
        return AV_SAMPLE_FMT_FLT;
    case SampleCoding::Float64:
        return AV_SAMPLE_FMT_DBL;
    }
    // Reached by a value outside the enumeration; swr_init refuses this format, so Make fails with
    // a reason.
    return AV_SAMPLE_FMT_NONE;
}

// The speakers of `channels` channels: those of a channel mask that names as many, otherwise
// the usual ones for the count.
void LayoutOf(unsigned channels, std::uint32_t mask, AVChannelLayout& layout) {
    // The count must match because it sets how the interleaved samples are split: mask 0x3 has two
    // bits, so it serves 2 channels, while 6 channels with that mask get the default layout.
    if (mask != 0 && static_cast<unsigned>(std::popcount(mask)) == channels &&
        av_channel_layout_from_mask(&layout, mask) == 0) {
        return;
    }
    av_channel_layout_default(&layout, static_cast<int>(channels));
}

std::string FfmpegError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

struct FreeContext {
    // swr_free wants the address of a pointer and nulls it; here that is only the parameter's own
    // copy.
    void operator()(SwrContext* context) const { swr_free(&context); }
};

class FfmpegSampleConversion final : public SampleConversion {
public:
    FfmpegSampleConversion(const WaveFileHeader& from, const WAVEFORMATEX& to)
        : from_(from), to_(to) {}

    bool Make(std::string& why);
    bool Restart() override {
        std::string why;
        return Make(why);
    }
    bool Convert(const std::uint8_t* samples, std::size_t frames,
                 std::vector<std::uint8_t>& out) override;
    std::size_t MostBytesFor(std::size_t frames) const override;

private:
    std::unique_ptr<SwrContext, FreeContext> context_;
    // Held by value, since Restart builds the context again from both.
    const WaveFileHeader from_;
    const WAVEFORMATEX to_;
    // 24-bit samples widened to 32 bits, which FFmpeg reads.
    std::vector<std::int32_t> widened_;
};

bool FfmpegSampleConversion::Make(std::string& why) {
    // Dropped first, so that a failure below leaves no context of the earlier stream behind.
    context_.reset();
    // Convert sizes its output by nBlockAlign while FFmpeg writes channels times sample bytes, so
    // the two must agree: 2 channels of 16 bits need 2 * 16 / 8 = 4. A smaller value would let
    // FFmpeg write past the buffer.
    if (to_.wFormatTag != WAVE_FORMAT_PCM ||
        (to_.wBitsPerSample != 8 && to_.wBitsPerSample != 16) || to_.nChannels == 0 ||
        to_.nBlockAlign != to_.nChannels * to_.wBitsPerSample / 8u || to_.nSamplesPerSec == 0 ||
        to_.nSamplesPerSec > INT_MAX) {
        why = "the device's format cannot be made";
        return false;
    }
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    LayoutOf(from_.channels, from_.channelMask, inLayout);
    LayoutOf(to_.nChannels, 0, outLayout);
    SwrContext* made = nullptr;
    int result = swr_alloc_set_opts2(
        &made, &outLayout, to_.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
        static_cast<int>(to_.nSamplesPerSec), &inLayout, FfmpegFormatOf(from_.coding),
        static_cast<int>(from_.rate), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // Owned before `result` is looked at, so every failure from here on frees it.
    context_.reset(made);
    if (result >= 0 && from_.channels == 1 && to_.nChannels > 1) {
        // A mono file is what a mono microphone hears: every channel carries it as it is.
        // (FFmpeg's own mix puts it into two channels 3 dB down.)
        const std::vector<double> everyChannel(to_.nChannels, 1.0);
        // One row for each output channel and one column for the single input, hence the stride of
        // 1. It has to be set before swr_init, which fixes the mix.
        result = swr_set_matrix(context_.get(), everyChannel.data(), 1);
    }
    if (result >= 0) {
        result = swr_init(context_.get());
    }
    if (result < 0) {
        context_.reset();
        why = "FFmpeg cannot convert it to the device's format: " + FfmpegError(result);
        return false;
    }
    return true;
}

std::size_t FfmpegSampleConversion::MostBytesFor(std::size_t frames) const {
    if (!context_) {
        return 0;
    }
    // An upper bound that counts input the context still holds, so it can change from one Convert
    // to the next.
    const int most = swr_get_out_samples(context_.get(), static_cast<int>(frames));
    return most <= 0 ? 0 : static_cast<std::size_t>(most) * to_.nBlockAlign;
}

bool FfmpegSampleConversion::Convert(const std::uint8_t* samples, std::size_t frames,
                                     std::vector<std::uint8_t>& out) {
    if (!context_ || frames > INT_MAX / 64) {
        return false;
    }
    const std::uint8_t* in = samples;
    if (from_.coding == SampleCoding::Signed24) {
        // Each three-byte sample into the top of a 32-bit one, as FFmpeg's S32 has it.
        const std::size_t count = frames * from_.channels;
        // The vector is a member so that its storage is reused from block to block.
        widened_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* sample = samples + 3 * i;
            // Bytes 01 00 80 become 0x80000100: the sign bit lands in bit 31 and the low byte is
            // zero, so full scale stays full scale. The shifts are done unsigned to keep them
            // clear of the sign.
            widened_[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sample[0]) << 8 |
                                                    static_cast<std::uint32_t>(sample[1]) << 16 |
                                                    static_cast<std::uint32_t>(sample[2]) << 24);
        }
        in = reinterpret_cast<const std::uint8_t*>(widened_.data());
    }
    const int room = swr_get_out_samples(context_.get(), static_cast<int>(frames));
    if (room < 0) {
        return false;
    }
    const std::size_t had = out.size();
    // Grown to the upper bound, then cut to what came. With 400 bytes there, room for 110 frames
    // of 4 bytes makes 840; if 100 frames come, 800 remain. The output pointer is taken after
    // this, as resizing may move the data.
    out.resize(had + static_cast<std::size_t>(room) * to_.nBlockAlign);
    std::uint8_t* outPlanes[1] = {out.data() + had};
    const std::uint8_t* inPlanes[1] = {in};
    const int got =
        swr_convert(context_.get(), outPlanes, room, inPlanes, static_cast<int>(frames));
    if (got < 0) {
        out.resize(had);
        return false;
    }
    // `got` may be 0 while the resampler is still gathering input; that is a success that adds
    // nothing.
    out.resize(had + static_cast<std::size_t>(got) * to_.nBlockAlign);
    return true;
}

} // namespace

std::unique_ptr<SampleConversion>
OpenFfmpegSampleConversion(const WaveFileHeader& from, const WAVEFORMATEX& to, std::string& why) {
    auto conversion = std::make_unique<FfmpegSampleConversion>(from, to);
    if (!conversion->Make(why)) {
        return nullptr;
    }
    return conversion;
}

} // namespace host
