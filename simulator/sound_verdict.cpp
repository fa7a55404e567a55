/*
 * Measures one sound file against one expectation and answers nothing on a pass or a text with the
 * path and the measure on a failure. CheckSound is the way in: it validates the request, opens the
 * file, and hands the open reader to the function for the chosen measure. Format and length are
 * judged from the layout alone; tone, level, silence and counter pull their samples through
 * ReadAll, which rewinds first, so one reader can be scanned repeatedly. The helpers at the top
 * turn measures into text, and CounterScan holds the state of the frame counter from one frame to
 * the next.
 */
#include "simulator/sound_verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "simulator/tone_spectrum.h"

namespace sim {

namespace {

// Samples read at a time, whatever the channel count.
constexpr std::size_t kReadSamples = 65536;

// Trailing zeros go only when there is a decimal point, so 100 printed with 0 decimals keeps its
// zeros while 0.50 becomes 0.5 and 4000.000 becomes 4000.
std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string number = text;
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') {
            number.pop_back();
        }
        if (number.back() == '.') {
            number.pop_back();
        }
    }
    // A small negative value such as -0.001 at 2 decimals prints as -0.00 and is trimmed to -0; it
    // is shown as a plain 0.
    return number == "-0" ? "0" : number;
}

std::string Count(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "997 Hz" for one channel, "997 Hz on both channels", "997 Hz on channel 1, 1000 Hz on
// channel 2".
std::string PerChannel(const std::vector<std::string>& measures) {
    // Needs at least one measure: an empty list would get past this test and the all_of below, and
    // then read measures[0].
    if (measures.size() == 1) {
        return measures[0];
    }
    // Measures are compared as printed, so channels that differ only below the shown decimals are
    // reported as one.
    if (std::all_of(measures.begin(), measures.end(),
                    [&](const std::string& measure) { return measure == measures[0]; })) {
        return measures[0] + (measures.size() == 2
                                  ? std::string(" on both channels")
                                  : " on all " + std::to_string(measures.size()) + " channels");
    }
    std::string text;
    for (std::size_t i = 0; i < measures.size(); ++i) {
        text += (i == 0 ? "" : ", ") + measures[i] + " on channel " + std::to_string(i + 1);
    }
    return text;
}

std::string FormatText(std::uint32_t rate, std::uint32_t channels, const std::string& encoding) {
    return std::to_string(rate) + " Hz " + Count(channels, "channel", "channels") + " " + encoding;
}

// Minus infinity is what CheckLevel computes for a silent channel.
std::string Decibels(double level) {
    return std::isinf(level) ? "-inf" : Number(level, 2);
}

// Reads every frame of the file in blocks, handing each block to `use` (frames, samples
// interleaved); a failure text when reading stops before the end.
template <typename Sample, typename Use>
std::optional<std::string> ReadAll(SoundReader& reader, const std::string& path, Use use,
                                   std::uint64_t limit = UINT64_MAX) {
    const SoundLayout& layout = reader.Layout();
    // The limit lets a caller stop early, as CheckTone does at the end of its window; without one
    // the whole file is read.
    const std::uint64_t total = std::min(layout.frames, limit);
    // The block holds a fixed number of samples, not frames: 2 channels give 32768 frames a read,
    // 1024 channels give 64. The floor of 1 keeps the loop moving should the channels ever
    // outnumber kReadSamples.
    const std::size_t perRead = std::max<std::size_t>(1, kReadSamples / layout.channels);
    std::vector<Sample> block(perRead * layout.channels);
    std::uint64_t done = 0;
    // The reader may stand anywhere: CheckTone runs this once per channel on the same reader, and
    // each pass must start at frame 0.
    if (!reader.Rewind()) {
        return path + ": cannot go back to its first frame: " + reader.ReadError();
    }
    while (done < total) {
        // The last read is cut to what remains, so that `use` never sees a frame at or past the
        // limit.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(perRead, total - done));
        const std::size_t got =
            reader.ReadFrames(std::span<Sample>(block.data(), want * layout.channels));
        // Zero frames before `total` is a failure even when the reader reports no error, since the
        // layout promised more. A short read above zero is fine: the loop asks again for the rest.
        if (got == 0) {
            const std::string error = reader.ReadError();
            return path + ": reading stopped at frame " + std::to_string(done) + " of " +
                   std::to_string(layout.frames) + (error.empty() ? "" : ": " + error);
        }
        use(std::span<const Sample>(block.data(), got * layout.channels), got);
        done += got;
    }
    return std::nullopt;
}

std::optional<std::string> CheckFormat(const SoundLayout& layout, const std::string& path,
                                       const PcmFormat& expected) {
    // A layout of another encoding has 0 bits, which matches no width a valid check can ask for.
    if (layout.rate == expected.rate && layout.channels == expected.channels &&
        layout.bits == expected.bits) {
        return std::nullopt;
    }
    return path + ": " + FormatText(layout.rate, layout.channels, layout.encoding) + ", expected " +
           FormatText(expected.rate, expected.channels, std::to_string(expected.bits) + " bits");
}

std::optional<std::string> CheckLength(const SoundLayout& layout, const std::string& path,
                                       double expected, double within) {
    const double ms =
        static_cast<double>(layout.frames) * 1000.0 / static_cast<double>(layout.rate);
    // The bound is inclusive: with the default of 0.5 ms, a file measured at 5000.5 ms still
    // passes for 5000.
    if (std::fabs(ms - expected) <= within) {
        return std::nullopt;
    }
    return path + ": length " + Number(ms, 3) + " ms (" + Count(layout.frames, "frame", "frames") +
           " at " + std::to_string(layout.rate) + " Hz), expected " + Number(expected, 3) +
           " ms within " + Number(within, 3);
}

std::optional<std::string> CheckTone(SoundReader& reader, const std::string& path, double expected,
                                     const std::optional<double>& within) {
    const SoundLayout& layout = reader.Layout();
    // At 44100 Hz the window is at most 441000 frames; a shorter file is used whole.
    const auto window = std::min<std::uint64_t>(
        layout.frames,
        static_cast<std::uint64_t>(kToneWindowSeconds * static_cast<double>(layout.rate)));
    if (window < kToneMinFrames) {
        return path + ": " + Count(layout.frames, "frame", "frames") +
               ", too short to measure a tone (" + std::to_string(kToneMinFrames) + " or more)";
    }
    // A block is never longer than the window, so at least one block fills and reaches the
    // spectrum. At 44100 Hz a full window gives 19 blocks of 44100 frames, each starting 22050
    // after the last.
    const std::size_t length = static_cast<std::size_t>(
        std::min({std::uint64_t{layout.rate}, window, kToneMaxBlockFrames}));
    const std::size_t hop = std::max<std::size_t>(1, length / 2);
    // Width of one bin in Hz. A file of 8000 frames at 44100 Hz has bins of 5.5125 Hz, and that
    // becomes its default tolerance; at 384000 Hz the block stops at 262144 frames and a bin is
    // about 1.46 Hz.
    const double resolution = static_cast<double>(layout.rate) / static_cast<double>(length);
    const double tolerance = within.value_or(std::max(kToneWithinMinHz, resolution));

    // One channel at a time, so that a file of many channels still needs one block.
    std::vector<std::string> measures;
    bool passed = true;
    std::vector<double> block(length);
    for (std::uint32_t channel = 0; channel < layout.channels; ++channel) {
        // The spectrum, the fill count and the flags start anew for each channel, but `block` is
        // shared: its old content is overwritten before it is next added.
        ToneSpectrum spectrum(length);
        std::size_t filled = 0;
        double first = 0;
        bool varies = false;
        bool any = false;
        const auto failed = ReadAll<double>(
            reader, path,
            [&](std::span<const double> samples, std::size_t frames) {
                for (std::size_t frame = 0; frame < frames; ++frame) {
                    const double sample = samples[frame * layout.channels + channel];
                    if (!any) {
                        first = sample;
                        any = true;
                    }
                    // Exact comparison with the channel's first sample: a single differing sample
                    // in the window makes the channel count as varying, even one in the tail that
                    // fills no block.
                    varies = varies || sample != first;
                    // `filled` lives outside the lambda because read blocks and spectrum blocks do
                    // not line up: a mono read brings up to 65536 frames while a spectrum block
                    // may take 44100.
                    block[filled++] = sample;
                    if (filled == length) {
                        spectrum.Add(block);
                        // Slides the later part to the front as the start of the next, overlapping
                        // block. It keeps length - hop samples, not hop, which matters for odd
                        // lengths: 11025 has a hop of 5512 and keeps 5513. Copying forward is
                        // right here, as the target lies before the source.
                        std::copy(block.begin() + static_cast<std::ptrdiff_t>(hop), block.end(),
                                  block.begin());
                        filled = length - hop;
                    }
                }
            },
            window);
        if (failed) {
            return failed;
        }
        // A constant channel is not asked for its peak at all, so rounding residue left in its
        // spectrum cannot pass for a tone.
        const std::optional<double> bin = varies ? spectrum.StrongestBin() : std::nullopt;
        if (!bin) {
            measures.push_back(first == 0 ? "none (silent)" : "none (constant)");
            passed = false;
            // The remaining channels are still measured after a failure, because the text reports
            // them all.
            continue;
        }
        // The bin may be fractional; times the bin width it gives Hz. With bins of 5.5125 Hz, bin
        // 80 is 441 Hz.
        const double hz = *bin * resolution;
        // The unrounded frequency is judged; the text shows it to one decimal.
        passed = passed && std::fabs(hz - expected) <= tolerance;
        measures.push_back(Number(hz, 1) + " Hz");
    }
    if (passed) {
        return std::nullopt;
    }
    return path + ": tone " + PerChannel(measures) + ", expected " + Number(expected, 1) +
           " Hz within " + Number(tolerance, 2);
}

std::optional<std::string> CheckLevel(SoundReader& reader, const std::string& path, double expected,
                                      double within) {
    const SoundLayout& layout = reader.Layout();
    std::vector<double> squares(layout.channels, 0.0);
    std::vector<double> blockSquares(layout.channels, 0.0);
    const auto failed =
        ReadAll<double>(reader, path, [&](std::span<const double> samples, std::size_t frames) {
            // A block's sum first: the sum of a long file then adds numbers of like size.
            std::fill(blockSquares.begin(), blockSquares.end(), 0.0);
            for (std::size_t frame = 0; frame < frames; ++frame) {
                for (std::uint32_t channel = 0; channel < layout.channels; ++channel) {
                    const double sample = samples[frame * layout.channels + channel];
                    blockSquares[channel] += sample * sample;
                }
            }
            for (std::uint32_t channel = 0; channel < layout.channels; ++channel) {
                squares[channel] += blockSquares[channel];
            }
        });
    if (failed) {
        return failed;
    }
    std::vector<std::string> measures;
    bool passed = true;
    for (const double sum : squares) {
        // Relies on CheckSound having refused a file of 0 frames, which would divide by zero here.
        const double rms = std::sqrt(sum / static_cast<double>(layout.frames));
        // An RMS of 0 is given its level directly. Its distance from a finite expectation is
        // infinite, so it fails under a finite tolerance. A steady 0.5 gives an RMS of 0.5 and
        // -6.02 dBFS.
        const double level = rms > 0 ? 20.0 * std::log10(rms) : -INFINITY;
        passed = passed && std::fabs(level - expected) <= within;
        measures.push_back(Decibels(level) + " dBFS");
    }
    if (passed) {
        return std::nullopt;
    }
    return path + ": level " + PerChannel(measures) + ", expected " + Number(expected, 2) +
           " dBFS within " + Number(within, 2);
}

// A sample as the file stores it: the integer for PCM (8-bit unsigned), else its value.
std::string Stored(const SoundLayout& layout, double sample) {
    if (layout.bits == 0) {
        return Number(sample, 6);
    }
    // Undoes the reader's scaling by 2^(bits-1): 0.5 in a 16-bit file is 16384 again, and 1/128 in
    // an 8-bit file is 1, shown as 129 once the offset is added.
    const double scaled = std::ldexp(sample, static_cast<int>(layout.bits) - 1);
    return Number(layout.bits == 8 ? scaled + 128 : scaled, 0);
}

std::optional<std::string> CheckSilence(SoundReader& reader, const std::string& path) {
    const SoundLayout& layout = reader.Layout();
    std::uint64_t frame = 0;
    std::uint64_t loud = 0; // frames with a sample other than zero
    std::optional<std::uint64_t> firstFrame;
    std::uint32_t firstChannel = 0;
    double firstSample = 0;
    double peak = 0;
    const auto failed =
        ReadAll<double>(reader, path, [&](std::span<const double> samples, std::size_t frames) {
            // `frame` counts through the whole file while `i` restarts with each block.
            for (std::size_t i = 0; i < frames; ++i, ++frame) {
                bool sound = false;
                for (std::uint32_t channel = 0; channel < layout.channels; ++channel) {
                    const double sample = samples[i * layout.channels + channel];
                    if (sample == 0) {
                        continue;
                    }
                    // Frames are walked in order and channels within a frame, so this keeps the
                    // lowest channel of the earliest frame with sound.
                    if (!firstFrame) {
                        firstFrame = frame;
                        firstChannel = channel;
                        firstSample = sample;
                    }
                    sound = true;
                    peak = std::max(peak, std::fabs(sample));
                }
                // Counts the frame once however many of its channels hold sound.
                loud += sound ? 1 : 0;
            }
        });
    if (failed) {
        return failed;
    }
    if (!firstFrame) {
        return std::nullopt;
    }
    // A nonzero sample was found, so the peak's logarithm is taken of a value above 0. The peak is
    // scaled like a stored sample but without the 8-bit offset, being a distance from zero: 0.25
    // in 16 bits is 8192, or -12.04 dBFS.
    return path + ": not silent: " + std::to_string(loud) + " of " +
           Count(layout.frames, "frame", "frames") + " hold sound, the first frame " +
           std::to_string(*firstFrame) + " (" + Stored(layout, firstSample) +
           (layout.channels > 1 ? " on channel " + std::to_string(firstChannel + 1) : "") +
           "); peak " +
           (layout.bits == 0 ? Number(peak, 6)
                             : Number(std::ldexp(peak, static_cast<int>(layout.bits) - 1), 0)) +
           " (" + Decibels(20.0 * std::log10(peak)) + " dBFS)";
}

// Follows the frame counter frame by frame and keeps the first break. A frame one ahead is held
// back a frame: when the next holds the one it skipped, the two were swapped.
class CounterScan {
public:
    // The mask is the largest counter value, and arithmetic under it wraps as the counter does: 1
    // byte gives 255, 2 bytes 65535, and 4 or more stay at 32 bits.
    explicit CounterScan(unsigned counterBytes)
        : mask_(counterBytes >= 4 ? 0xFFFFFFFFu : (std::uint64_t{1} << (8 * counterBytes)) - 1) {}

    void Frame(std::uint64_t value) {
        const std::uint64_t frame = position_++;
        // The first frame sets the start of the count and cannot itself be a break.
        if (frame == 0) {
            expected_ = Next(value);
            return;
        }
        // While a frame is held, expected_ still names the skipped value. Expecting 10, the scan
        // holds an 11; a 10 next means a swap, and the count resumes at 12.
        if (held_) {
            held_ = false;
            if (value == expected_) {
                Break("frames " + std::to_string(heldFrame_) + " and " + std::to_string(frame) +
                      " hold " + std::to_string(heldValue_) + " and " + std::to_string(value) +
                      ": swapped");
                expected_ = Next(heldValue_);
                return;
            }
            // No swap after all: one frame is missing before the held one. The current frame is
            // then judged below against the held value's successor, so one call can record two
            // breaks.
            Missing(heldFrame_, heldValue_, expected_, 1);
            expected_ = Next(heldValue_);
        }
        if (value == expected_) {
            expected_ = Next(value);
            return;
        }
        // The distance forward around the wrap. With a 1-byte counter, expecting 250 and finding 2
        // gives 8, so 8 frames are missing rather than 248 gone back.
        const std::uint64_t ahead = (value - expected_) & mask_;
        if (ahead == 1) {
            held_ = true;
            heldFrame_ = frame;
            heldValue_ = value;
            return;
        }
        const std::string found =
            "frame " + std::to_string(frame) + " holds " + std::to_string(value);
        // A distance of the whole mask is one step back, the previous value once more.
        if (ahead == mask_) {
            Break(found + " again, expected " + std::to_string(expected_) + ": a repeated frame");
        } else if (ahead <= mask_ / 2) {
            Missing(frame, value, expected_, ahead);
        } else {
            // Distances in the upper half of the range read as steps back: with 1 byte, expecting
            // 100 and finding 90 gives 246, and 256 - 246 is 10 frames back.
            Break(found + ", expected " + std::to_string(expected_) + ": " +
                  std::to_string(mask_ + 1 - ahead) + " frames back");
        }
        expected_ = Next(value);
    }

    // A frame whose bytes past the fourth do not repeat the first four.
    void NotCounter(std::span<const std::uint8_t> bytes, std::uint64_t value) {
        std::string shown;
        for (const std::uint8_t byte : bytes.first(std::min<std::size_t>(bytes.size(), 16))) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            shown.append(shown.empty() ? "" : " ").append(hex);
        }
        if (bytes.size() > 16) {
            shown += " ...";
        }
        // A held frame comes earlier in the file, so its break is recorded first; Break keeps only
        // the text of the first one it gets.
        if (held_) {
            held_ = false;
            Missing(heldFrame_, heldValue_, expected_, 1);
        }
        Break("frame " + std::to_string(position_) + " is no counter frame: its bytes " + shown +
              " do not repeat its first four");
        expected_ = Next(value);
        // Advanced by hand because this frame does not pass through Frame; the numbers of later
        // frames depend on it.
        ++position_;
    }

    // Must be called after the last frame: a frame still held there has no successor to prove a
    // swap, and its break would otherwise go unreported.
    std::optional<std::string> Finish() {
        if (held_) {
            held_ = false;
            Missing(heldFrame_, heldValue_, expected_, 1);
        }
        if (breaks_ == 0) {
            return std::nullopt;
        }
        return first_ + (breaks_ > 1 ? "; " + std::to_string(breaks_) + " breaks in all" : "");
    }

private:
    std::uint64_t Next(std::uint64_t value) const { return (value + 1) & mask_; }
    void Missing(std::uint64_t frame, std::uint64_t value, std::uint64_t expected,
                 std::uint64_t count) {
        Break("frame " + std::to_string(frame) + " holds " + std::to_string(value) + ", expected " +
              std::to_string(expected) + ": " + Count(count, "frame", "frames") + " missing");
    }
    void Break(std::string what) {
        if (breaks_++ == 0) {
            first_ = std::move(what);
        }
    }

    std::uint64_t mask_;
    std::uint64_t position_ = 0;
    std::uint64_t expected_ = 0;
    bool held_ = false;
    std::uint64_t heldFrame_ = 0;
    std::uint64_t heldValue_ = 0;
    std::uint64_t breaks_ = 0;
    std::string first_;
};

std::optional<std::string> CheckCounter(SoundReader& reader, const std::string& path) {
    const SoundLayout& layout = reader.Layout();
    // Also guards the shift below, where a width of 0 would shift a 32-bit value by 32.
    if (layout.bits == 0) {
        return path + ": a frame counter needs integer PCM samples; the file holds " +
               layout.encoding;
    }
    const unsigned sampleBytes = layout.bits / 8;
    const std::size_t frameBytes = std::size_t{layout.channels} * sampleBytes;
    const unsigned counterBytes = static_cast<unsigned>(std::min<std::size_t>(frameBytes, 4));
    std::vector<std::uint8_t> bytes(frameBytes);
    CounterScan scan(counterBytes);
    const auto failed = ReadAll<std::int32_t>(
        reader, path, [&](std::span<const std::int32_t> samples, std::size_t frames) {
            for (std::size_t frame = 0; frame < frames; ++frame) {
                // Back to the bytes the file holds: the sample sits in the top bits.
                for (std::uint32_t channel = 0; channel < layout.channels; ++channel) {
                    // Made unsigned so that the shift down fills with zeros and not with copies of
                    // the sign bit.
                    const auto top =
                        static_cast<std::uint32_t>(samples[frame * layout.channels + channel]);
                    std::uint32_t stored = top >> (32 - layout.bits);
                    if (layout.bits == 8) {
                        // The reader gives 8-bit samples centred on 0, so the offset is put back
                        // modulo 256: a stored 129 arrives as 1 and a stored 0 as -128, which is
                        // 0x80 and wraps to 0.
                        stored = (stored + 128) & 0xFF; // unsigned around 128
                    }
                    for (unsigned i = 0; i < sampleBytes; ++i) {
                        bytes[channel * sampleBytes + i] =
                            static_cast<std::uint8_t>(stored >> (8 * i));
                    }
                }
                std::uint64_t value = 0;
                for (unsigned i = 0; i < counterBytes; ++i) {
                    value |= std::uint64_t{bytes[i]} << (8 * i);
                }
                bool repeats = true;
                // Frames of 4 bytes or fewer skip this loop and count as repeating. A 9-byte frame
                // must hold bytes 0, 1, 2, 3 and 0 again at places 4 to 8.
                for (std::size_t i = 4; i < frameBytes && repeats; ++i) {
                    repeats = bytes[i] == bytes[i % 4];
                }
                if (repeats) {
                    scan.Frame(value);
                } else {
                    scan.NotCounter(bytes, value);
                }
            }
        });
    if (failed) {
        return failed;
    }
    if (const auto broken = scan.Finish()) {
        return path + ": " + *broken;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> CheckSoundCheck(const SoundCheck& check) {
    // Written as a negated comparison so that NaN is refused too; the tests of `expected` below do
    // the same.
    if (check.within && !(*check.within >= 0)) {
        return "a tolerance of 0 or more";
    }
    switch (check.measure) {
    case SoundMeasure::Format:
        return CheckPcmFormat(check.format);
    case SoundMeasure::Length:
        if (!(check.expected >= 0) || std::isinf(check.expected)) {
            return "a length of 0 ms or more";
        }
        return std::nullopt;
    case SoundMeasure::Tone:
        if (!(check.expected > 0) || std::isinf(check.expected)) {
            return "a frequency above 0 Hz";
        }
        return std::nullopt;
    case SoundMeasure::Level:
        if (std::isnan(check.expected)) {
            return "a level in dBFS";
        }
        return std::nullopt;
    case SoundMeasure::Silence:
    case SoundMeasure::Counter:
        return std::nullopt;
    }
    // Reached only by a value outside the enumeration.
    return "a known check";
}

std::optional<std::string> CheckSound(const SoundFile& file, const SoundCheck& check) {
    // Tested before the file is opened, so a senseless check is reported as such even when the
    // file is missing.
    if (const auto wrong = CheckSoundCheck(check)) {
        return file.path + ": the check needs " + *wrong;
    }
    SoundReader reader;
    if (auto bad = reader.Open(file.path, file.raw)) {
        return bad;
    }
    const SoundLayout& layout = reader.Layout();
    // These two need no samples and so also judge a file of 0 frames; the other measures go on
    // below.
    switch (check.measure) {
    case SoundMeasure::Format:
        return CheckFormat(layout, file.path, check.format);
    case SoundMeasure::Length:
        return CheckLength(layout, file.path, check.expected,
                           check.within.value_or(kLengthWithinMs));
    default:
        break;
    }
    // Without this an empty file would pass as silent and as an unbroken counter, having no frame
    // to object to.
    if (layout.frames == 0) {
        return file.path + ": no samples to check (its data chunk is empty)";
    }
    switch (check.measure) {
    case SoundMeasure::Tone:
        return CheckTone(reader, file.path, check.expected, check.within);
    case SoundMeasure::Level:
        return CheckLevel(reader, file.path, check.expected, check.within.value_or(kLevelWithinDb));
    case SoundMeasure::Silence:
        return CheckSilence(reader, file.path);
    case SoundMeasure::Counter:
        return CheckCounter(reader, file.path);
    default:
        return std::nullopt;
    }
}

} // namespace sim
