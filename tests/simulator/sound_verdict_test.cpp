// The sound verdicts: each check passes on the file it describes and fails, saying what it
// measured, on a wrong one; bad files fail every check with what was found; a file of 4 GB is
// streamed; and recordings the simulator makes of its capture source (the frame counter, the
// tone, silence) and what its wave-out played measure as that source says they should.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "simulator/sound_verdict.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

using sim::CheckSound;
using sim::PcmFormat;
using sim::SoundCheck;
using sim::SoundFile;
using sim::SoundMeasure;

const std::string kBinary = QUORVIX_BINARY;

// Appends the low 16 bits of `value`, low byte first; higher bits are dropped without notice.
// 0xAC44 becomes 44 AC.
void Put16(std::string& bytes, std::uint32_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so the four bytes come out little-endian as RIFF wants them: 44100 (0xAC44)
// becomes 44 AC 00 00.
void Put32(std::string& bytes, std::uint32_t value) {
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// A WAV file of `data` in `format` (format tag 1, PCM; 3, float), its data chunk declaring
// `declared` bytes when given.
std::string WaveFile(const PcmFormat& format, const std::string& data,
                     std::optional<std::uint32_t> declared = {}, std::uint16_t tag = 1) {
    // One sample for each channel: 2 channels of 16 bits give 4 bytes. The header's byte rate and
    // block align both come from this number, so they agree with the format.
    const std::uint32_t frameBytes = format.channels * format.bits / 8;
    // The header takes its sizes from `declared` when it is given, while the bytes appended stay
    // those of `data`. This is how the tests make a truncated recording, and the header of the 4
    // GB file, without holding the samples.
    const std::uint32_t length = declared.value_or(static_cast<std::uint32_t>(data.size()));
    std::string bytes = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's own header make 36, and the samples are added. The whole header is 44 bytes, an
    // offset the tests below rely on.
    Put32(bytes, 36 + length);
    bytes += "WAVEfmt ";
    // The size of the plain format chunk, the six fields that follow. With the 12 bytes before it
    // and its own 8-byte header, it puts "data" at offset 36.
    Put32(bytes, 16);
    Put16(bytes, tag);
    Put16(bytes, format.channels);
    Put32(bytes, format.rate);
    Put32(bytes, format.rate * frameBytes);
    Put16(bytes, frameBytes);
    Put16(bytes, format.bits);
    bytes += "data";
    Put32(bytes, length);
    return bytes + data;
}

// Samples as the file stores them, little-endian, channels interleaved: `value` gives each as a
// signed number (8-bit samples are stored unsigned, 128 added).
std::string Samples(const PcmFormat& format, std::uint64_t frames,
                    const std::function<std::int32_t(std::uint64_t, unsigned)>& value) {
    // Calls `value` once for each channel of each frame, in file order, and keeps only the low
    // bytes that the width holds. The caller must therefore keep its numbers in range, since a
    // larger one is cut and not clamped.
    std::string bytes;
    bytes.reserve(frames * format.channels * format.bits / 8);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        for (unsigned channel = 0; channel < format.channels; ++channel) {
            // The cast to unsigned gives a negative number its two's complement bits, so the
            // shifts below are plain: -2 in 16 bits is stored as FE FF.
            std::uint32_t stored = static_cast<std::uint32_t>(value(frame, channel));
            // Signed 0 becomes byte 128, the middle of the unsigned range: 40 is stored as 168 and
            // -32 as 96.
            if (format.bits == 8) {
                stored += 128;
            }
            for (unsigned i = 0; i < format.bits / 8; ++i) {
                bytes += static_cast<char>((stored >> (8 * i)) & 0xFF);
            }
        }
    }
    return bytes;
}

// A generator for Samples with the same value on every channel, starting from 0 at frame 0. At
// 1000 Hz, peak 8192 and 44100 frames a second, frame 1 is 8192 * sin(0.1425), rounded to 1163.
// The parameters are captured by copy, so the function can outlive this call.
std::function<std::int32_t(std::uint64_t, unsigned)> Sine(double hz, double peak,
                                                          std::uint32_t rate) {
    return [=](std::uint64_t frame, unsigned) {
        return static_cast<std::int32_t>(std::lround(
            peak * std::sin(2 * std::numbers::pi * hz * static_cast<double>(frame) / rate)));
    };
}

// The capture source's frame counter: byte i of a frame is byte i % 4 of its number. `number`
// maps a frame's place in the file to the number it carries.
std::string Counter(std::uint64_t frames, unsigned frameBytes,
                    const std::function<std::uint64_t(std::uint64_t)>& number) {
    // Only the low 32 bits of a number can show. A narrower frame holds fewer, so 2-byte frames
    // wrap at 65536; a wider one starts again at the lowest byte, so bytes 4 to 7 of an 8-byte
    // frame equal bytes 0 to 3.
    std::string bytes;
    bytes.reserve(frames * frameBytes);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        const std::uint64_t carried = number(frame);
        for (unsigned i = 0; i < frameBytes; ++i) {
            bytes += static_cast<char>((carried >> (8 * (i % 4))) & 0xFF);
        }
    }
    return bytes;
}

// The counter of a flawless recording: each frame carries its own place.
std::uint64_t Plain(std::uint64_t frame) {
    return frame;
}

// The fields are rate, channels and bits. The frames take 4 bytes here, 1 byte in kMono8 and 2 in
// kPhone, which is what the byte counts in the cases below are worked from.
constexpr PcmFormat kCd{44100, 2, 16};
constexpr PcmFormat kMono8{22050, 1, 8};
constexpr PcmFormat kPhone{8000, 1, 16};

// These helpers fill a SoundCheck in order: what to measure, the format (used by Format alone),
// the expected value, and the tolerance.
SoundCheck Format(PcmFormat format) {
    return {SoundMeasure::Format, format, 0, {}};
}
// With no `within` the check falls back on its own tolerance, which the expected messages show:
// 0.5 ms for a length, 1 Hz for a tone of a second or more, and 0.5 dB for a level.
SoundCheck Length(double ms, std::optional<double> within = {}) {
    return {SoundMeasure::Length, {}, ms, within};
}
SoundCheck Tone(double hz, std::optional<double> within = {}) {
    return {SoundMeasure::Tone, {}, hz, within};
}
SoundCheck Level(double dbfs, std::optional<double> within = {}) {
    return {SoundMeasure::Level, {}, dbfs, within};
}
const SoundCheck kSilence{SoundMeasure::Silence, {}, 0, {}};
const SoundCheck kCounter{SoundMeasure::Counter, {}, 0, {}};

// One row of a table: the bytes to write, how to read them, the check to make and the exact
// message it must give.
struct Case {
    const char* what;
    std::string bytes;            // of w.wav, or of w.pcm when `raw` is given
    std::optional<PcmFormat> raw; // raw PCM of this format
    SoundCheck check;
    std::optional<std::string> failure; // nothing: the check passes
};

// Each test works in a scratch folder of its own, the working folder the checks read from.
class SoundVerdict : public test::ScratchFolder {
protected:
    void SetUp() override {
        // The base class goes first because the lines after it use scratch_. The working folder
        // belongs to the whole process, so the old one is kept for TearDown to restore.
        test::ScratchFolder::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
    }
    void TearDown() override {
        // Leaves the scratch folder before the base class's teardown, the reverse of the order in
        // SetUp.
        std::filesystem::current_path(previous_);
        test::ScratchFolder::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before a check opens it. An existing file of that name is replaced.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The name follows from whether a raw format is given, and the expected messages begin
            // with it: a row with `raw` must say "w.pcm:", any other "w.wav:".
            const std::string name = c.raw ? "w.pcm" : "w.wav";
            Write(name, c.bytes);
            // Both sides are optional strings: an empty one means the check passes, so a row
            // without a failure also fails the test if any message comes back.
            EXPECT_EQ(CheckSound({name, c.raw}, c.check), c.failure);
        }
    }

    std::filesystem::path previous_;
};

std::vector<Case> FormatAndLengthCases() {
    // 8000 mono 16-bit frames, 16000 bytes. Cutting 2 bytes off the front leaves 7999 frames or
    // 999.875 ms, inside the default 0.5 ms. Cutting 20 leaves 7990 frames or 998.75 ms, which is
    // 1.25 ms short: outside 0.5 but inside the 1.5 of the next row. Cuts must be even, or a frame
    // would be split.
    const std::string second = Samples(kPhone, 8000, Sine(440, 8000, 8000));
    return {
        {"the format as it is", WaveFile(kCd, std::string(400, '\0')), {}, Format(kCd), {}},
        {"another rate, channel count and width",
         WaveFile(kMono8, std::string(100, '\x80')),
         {},
         Format(kCd),
         "w.wav: 22050 Hz 1 channel 8 bits, expected 44100 Hz 2 channels 16 bits"},
        {"float samples are no PCM width",
         WaveFile({44100, 2, 32}, std::string(800, '\0'), {}, 3),
         {},
         Format({44100, 2, 32}),
         "w.wav: 44100 Hz 2 channels 32-bit float, expected 44100 Hz 2 channels 32 bits"},
        {"a second of 8 kHz", WaveFile(kPhone, second), {}, Length(1000), {}},
        {"a second is not one and a half",
         WaveFile(kPhone, second),
         {},
         Length(1500),
         "w.wav: length 1000 ms (8000 frames at 8000 Hz), expected 1500 ms within 0.5"},
        {"a frame short of a second rounds to it",
         WaveFile(kPhone, second.substr(2)),
         {},
         Length(1000),
         {}},
        {"ten frames short do not",
         WaveFile(kPhone, second.substr(20)),
         {},
         Length(1000),
         "w.wav: length 998.75 ms (7990 frames at 8000 Hz), expected 1000 ms within 0.5"},
        {"within a tolerance", WaveFile(kPhone, second.substr(20)), {}, Length(1000, 1.5), {}},
        {"an empty data chunk is 0 ms long", WaveFile(kPhone, ""), {}, Length(0), {}},
        {"raw PCM's length from its size", second, kPhone, Length(1000), {}},
    };
}

std::vector<Case> ToneCases() {
    // Two seconds of sound, long enough to tell fractions of a hertz apart. The row of 800 frames
    // at 8000 Hz lasts only 0.1 s, and its default tolerance widens to 1 / 0.1 s = 10 Hz; its 1000
    // Hz still fails against 1050.
    const std::string tone1000 = Samples(kCd, 88200, Sine(1000, 8192, 44100));
    // Sound on the first channel and zeros on the second. The expected failure shows that every
    // channel must carry the tone: a correct one does not make up for a silent one.
    auto leftOnly = [](std::uint64_t frame, unsigned channel) {
        return channel == 0 ? Sine(1000, 8192, 44100)(frame, 0) : 0;
    };
    return {
        {"a 1 kHz tone", WaveFile(kCd, tone1000), {}, Tone(1000), {}},
        {"another frequency",
         WaveFile(kCd, Samples(kCd, 88200, Sine(997, 8192, 44100))),
         {},
         Tone(500, 10),
         "w.wav: tone 997 Hz on both channels, expected 500 Hz within 10"},
        {"a frequency between bins, placed within a tenth of a hertz",
         WaveFile(kCd, Samples(kCd, 88200, Sine(440.4, 8192, 44100))),
         {},
         Tone(440.4, 0.1),
         {}},
        {"one bin off fails the default tolerance of 1 Hz",
         WaveFile(kCd, Samples(kCd, 88200, Sine(1002, 8192, 44100))),
         {},
         Tone(1000),
         "w.wav: tone 1002 Hz on both channels, expected 1000 Hz within 1"},
        {"a silent channel has no tone",
         WaveFile(kCd, Samples(kCd, 44100, leftOnly)),
         {},
         Tone(1000),
         "w.wav: tone 1000 Hz on channel 1, none (silent) on channel 2, expected 1000 Hz "
         "within 1"},
        {"an 8-bit tone, its offset of 128 no tone",
         WaveFile(kMono8, Samples(kMono8, 22050, Sine(300, 100, 22050))),
         {},
         Tone(300),
         {}},
        {"a tone on a large offset",
         WaveFile(kPhone, Samples(kPhone, 8000,
                                  [](std::uint64_t frame, unsigned) {
                                      // Swings between 19000 and 21000, inside the 16-bit range.
                                      // The offset is far stronger than the sine, so this passes
                                      // only if the constant part is kept out of the search for
                                      // the strongest frequency.
                                      return 20000 + Sine(300, 1000, 8000)(frame, 0);
                                  })),
         {},
         Tone(300),
         {}},
        {"a constant is no tone",
         WaveFile(kMono8, Samples(kMono8, 22050, [](std::uint64_t, unsigned) { return 40; })),
         {},
         Tone(300),
         "w.wav: tone none (constant), expected 300 Hz within 1"},
        {"a tenth of a second: resolution and tolerance 10 Hz",
         WaveFile(kPhone, Samples(kPhone, 800, Sine(1000, 8000, 8000))),
         {},
         Tone(1050),
         "w.wav: tone 1000 Hz, expected 1050 Hz within 10"},
        {"too short to measure",
         WaveFile(kPhone, Samples(kPhone, 20, Sine(1000, 8000, 8000))),
         {},
         Tone(1000),
         "w.wav: 20 frames, too short to measure a tone (32 or more)"},
        {"a tone in raw PCM", tone1000, kCd, Tone(1000), {}},
        {"another tone in raw PCM", tone1000, kCd, Tone(440, 5),
         "w.pcm: tone 1000 Hz on both channels, expected 440 Hz within 5"},
    };
}

std::vector<Case> LevelAndSilenceCases() {
    // The peak is 8192 / 32768, a quarter of full scale or -12.04 dBFS, and a sine's RMS lies 3.01
    // dB lower, at -15.05. The wave lands on exact zero every 441 frames, 100 times in 44100,
    // which is why the silence row counts 44000 frames with sound.
    const std::string tone = Samples(kCd, 44100, Sine(1000, 8192, 44100));
    // Uses both ends of the 16-bit range, which are not quite symmetrical: the RMS is about
    // 32767.5 of 32768, some 0.0001 dB below full scale and so inside the tolerance of 0.001.
    auto square = [](std::uint64_t frame, unsigned) { return frame % 2 ? 32767 : -32768; };
    // Half the peak on the first channel puts it 6.02 dB lower, at -21.07 against -15.05. The
    // check must fail though the second channel is right.
    auto louder = [](std::uint64_t frame, unsigned channel) {
        return Sine(1000, channel == 0 ? 4096 : 8192, 44100)(frame, 0);
    };
    // Channels count from 0 here and from 1 in the messages, so channel 1 is reported as channel
    // 2. Frames count from 0 in both.
    auto oneSample = [](std::uint64_t frame, unsigned channel) {
        return frame == 12 && channel == 1 ? 517 : 0;
    };
    // In 8 bits full scale is 128, so a peak of 32 is again a quarter and gives -15.05; rounding
    // to such coarse steps is why those rows allow 0.05. The stored byte 130 is shown as it is,
    // but its peak is 130 - 128 = 2, or -36.12 dBFS.
    return {
        {"a sine of a quarter of full scale", WaveFile(kCd, tone), {}, Level(-15.05, 0.01), {}},
        {"a level off",
         WaveFile(kCd, tone),
         {},
         Level(-12),
         "w.wav: level -15.05 dBFS on both channels, expected -12 dBFS within 0.5"},
        {"a full-scale square is 0 dBFS",
         WaveFile(kPhone, Samples(kPhone, 8000, square)),
         {},
         Level(0, 0.001),
         {}},
        {"each channel its own level",
         WaveFile(kCd, Samples(kCd, 44100, louder)),
         {},
         Level(-15.05),
         "w.wav: level -21.07 dBFS on channel 1, -15.05 dBFS on channel 2, expected -15.05 dBFS "
         "within 0.5"},
        {"silence has no level",
         WaveFile(kPhone, std::string(16000, '\0')),
         {},
         Level(-90),
         "w.wav: level -inf dBFS, expected -90 dBFS within 0.5"},
        {"an 8-bit level, around 128",
         WaveFile(kMono8, Samples(kMono8, 22050, Sine(300, 32, 22050))),
         {},
         Level(-15.05, 0.05),
         {}},
        {"a raw 8-bit level",
         Samples(kMono8, 22050, Sine(300, 32, 22050)),
         kMono8,
         Level(-15.05, 0.05),
         {}},
        {"16-bit zeros are silence", WaveFile(kCd, std::string(40000, '\0')), {}, kSilence, {}},
        {"8-bit 128s are silence", WaveFile(kMono8, std::string(5000, '\x80')), {}, kSilence, {}},
        {"one sample of sound",
         WaveFile(kCd, Samples(kCd, 8000, oneSample)),
         {},
         kSilence,
         "w.wav: not silent: 1 of 8000 frames hold sound, the first frame 12 (517 on channel 2); "
         "peak 517 (-36.04 dBFS)"},
        {"an 8-bit sample shown as stored",
         WaveFile(kMono8, std::string(7, '\x80') + "\x82" + std::string(10, '\x80')),
         {},
         kSilence,
         "w.wav: not silent: 1 of 18 frames hold sound, the first frame 7 (130); peak 2 (-36.12 "
         "dBFS)"},
        {"a tone is not silence",
         WaveFile(kCd, tone),
         {},
         kSilence,
         "w.wav: not silent: 44000 of 44100 frames hold sound, the first frame 1 (1163 on "
         "channel 1); peak 8192 (-12.04 dBFS)"},
        {"raw zeros are silence", std::string(4000, '\0'), kCd, kSilence, {}},
    };
}

std::vector<Case> CounterCases() {
    // Stereo 16-bit frames of 4 bytes; the number each place in the file carries.
    auto stereo = [](std::uint64_t frames, std::function<std::uint64_t(std::uint64_t)> number) {
        // A frame of two 16-bit samples holds the 32-bit number exactly once: the low half on the
        // left channel, the high half on the right.
        return WaveFile(kCd, Counter(frames, 4, std::move(number)));
    };
    // The first frame sets the start, and each later one is compared with its predecessor plus
    // one, not with its place. One drop is thus a single break though every later frame is
    // shifted. Where frames 100 to 199 carry one too many, the return at 200 repeats number 200
    // and makes the second break. In the tone row, 1163 on both channels reads as 1163 * 65537 =
    // 76219531.
    return {
        {"frames 0, 1, 2, ...", stereo(5000, Plain), {}, kCounter, {}},
        {"from any start",
         stereo(5000, [](std::uint64_t f) { return f + 70000; }),
         {},
         kCounter,
         {}},
        {"round 2^32",
         stereo(100, [](std::uint64_t f) { return (f + 0xFFFFFFC0u) & 0xFFFFFFFF; }),
         {},
         kCounter,
         {}},
        {"16-bit mono wraps at 65536",
         WaveFile(kPhone, Counter(70000, 2, Plain)),
         {},
         kCounter,
         {}},
        {"8-bit mono wraps at 256", WaveFile(kMono8, Counter(1000, 1, Plain)), {}, kCounter, {}},
        {"8-bit stereo: its unsigned bytes as stored",
         WaveFile({22050, 2, 8}, Counter(70000, 2, Plain)),
         {},
         kCounter,
         {}},
        {"24-bit stereo: bytes 4 and 5 repeat 0 and 1",
         WaveFile({48000, 2, 24}, Counter(3000, 6, Plain)),
         {},
         kCounter,
         {}},
        {"one frame dropped",
         stereo(5000, [](std::uint64_t f) { return f < 1234 ? f : f + 1; }),
         {},
         kCounter,
         "w.wav: frame 1234 holds 1235, expected 1234: 1 frame missing"},
        {"two frames dropped",
         stereo(5000, [](std::uint64_t f) { return f < 1234 ? f : f + 2; }),
         {},
         kCounter,
         "w.wav: frame 1234 holds 1236, expected 1234: 2 frames missing"},
        {"the last frame's predecessor dropped",
         stereo(100, [](std::uint64_t f) { return f < 99 ? f : 100; }),
         {},
         kCounter,
         "w.wav: frame 99 holds 100, expected 99: 1 frame missing"},
        {"a frame repeated",
         stereo(5000, [](std::uint64_t f) { return f < 1234 ? f : f - 1; }),
         {},
         kCounter,
         "w.wav: frame 1234 holds 1233 again, expected 1234: a repeated frame"},
        {"two frames swapped",
         stereo(5000, [](std::uint64_t f) { return f == 1234   ? 1235
                                                   : f == 1235 ? 1234
                                                               : f; }),
         {},
         kCounter,
         "w.wav: frames 1234 and 1235 hold 1235 and 1234: swapped"},
        {"a stretch played again",
         stereo(5000, [](std::uint64_t f) { return f < 1234 ? f : f - 34; }),
         {},
         kCounter,
         "w.wav: frame 1234 holds 1200, expected 1234: 34 frames back"},
        {"a drop and a repeat later",
         stereo(5000, [](std::uint64_t f) { return f < 100   ? f
                                                   : f < 200 ? f + 1
                                                             : f; }),
         {},
         kCounter,
         "w.wav: frame 100 holds 101, expected 100: 1 frame missing; 2 breaks in all"},
        {"a frame whose second half is not its first",
         WaveFile({44100, 4, 16}, Counter(20, 8, Plain).replace(7 * 8 + 4, 1, 1, '\x55')),
         {},
         kCounter,
         "w.wav: frame 7 is no counter frame: its bytes 07 00 00 00 55 00 00 00 do not repeat its "
         "first four"},
        {"a tone is no counter",
         WaveFile(kCd, Samples(kCd, 100, Sine(1000, 8192, 44100))),
         {},
         kCounter,
         "w.wav: frame 1 holds 76219531, expected 1: 76219530 frames missing; 99 breaks in all"},
        {"float samples carry no counter",
         WaveFile({44100, 1, 32}, std::string(400, '\0'), {}, 3),
         {},
         kCounter,
         "w.wav: a frame counter needs integer PCM samples; the file holds 32-bit float"},
        {"raw PCM with its counter", Counter(5000, 4, Plain), kCd, kCounter, {}},
        {"raw PCM with a frame dropped",
         Counter(5000, 4, [](std::uint64_t f) { return f < 4000 ? f : f + 1; }), kCd, kCounter,
         "w.pcm: frame 4000 holds 4001, expected 4000: 1 frame missing"},
    };
}

// An offset, a width or a tolerance changed in a table changes the numbers in its messages too,
// since RunCases compares the whole text.
TEST_F(SoundVerdict, FormatAndLengthSayWhatTheFileHolds) {
    RunCases(FormatAndLengthCases());
}

TEST_F(SoundVerdict, ToneIsTheStrongestFrequencyOfEachChannel) {
    RunCases(ToneCases());
}

TEST_F(SoundVerdict, LevelIsEachChannelsRmsAndSilenceEverySampleZero) {
    RunCases(LevelAndSilenceCases());
}

TEST_F(SoundVerdict, CounterNamesTheFirstBreak) {
    RunCases(CounterCases());
}

TEST_F(SoundVerdict, BadFilesFailEveryCheckWithWhatWasFound) {
    const std::string tone = Samples(kCd, 44100, Sine(1000, 8192, 44100));
    // The first 36 bytes are the RIFF header and the format chunk. An empty LIST chunk takes the
    // place of the data chunk, so the file is well formed, 44 bytes long, and simply has no
    // samples.
    std::string noData = WaveFile(kCd, "").substr(0, 36);
    noData += "LIST";
    Put32(noData, 0);
    // Each row prepares the folder itself, so a path can name something other than a plain file.
    // Strings with zero bytes are given a length, or they would end at the first zero. The cut
    // recording keeps 1000 - 44 = 956 bytes, which are 239 frames of 4.
    const struct {
        const char* what;
        // Returns nothing, as the ASSERT macros used in some rows require. The functions refer to
        // the test's locals, so they may run only while this test does.
        std::function<void()> make; // in the working folder
        std::string path;
        std::optional<PcmFormat> raw;
        std::string failure;
    } cases[] = {
        {"a missing file", [] {}, "w.wav", {}, "w.wav: no such file in the working folder"},
        {"an empty file", [&] { Write("w.wav", ""); }, "w.wav", {}, "w.wav: 0 bytes, empty"},
        {"text",
         [&] { Write("w.wav", "hello\n"); },
         "w.wav",
         {},
         "w.wav: 6 bytes, not a WAV file (it starts \"hello\\x0a\")"},
        {"binary bytes shown escaped",
         [&] { Write("w.wav", std::string("\0\x01\"z", 4) + "...."); },
         "w.wav",
         {},
         "w.wav: 8 bytes, not a WAV file (it starts \"\\x00\\x01\\x22z....\")"},
        {"a RIFF form of another kind",
         [&] { Write("w.wav", std::string("RIFF\x04\0\0\0AVI ", 12)); },
         "w.wav",
         {},
         "w.wav: 12 bytes, not a WAV file (it starts \"RIFF\\x04\\x00\\x00\\x00AVI \")"},
        {"a format chunk too short",
         [&] {
             std::string bytes = WaveFile(kCd, tone);
             // Offset 16 is the size field of the format chunk, after 12 bytes of RIFF header and
             // the 4 of its name. It now claims 8 bytes where PCM needs 16; the rest of the file
             // is untouched.
             bytes.replace(16, 4, std::string("\x08\0\0\0", 4));
             Write("w.wav", bytes);
         },
         "w.wav",
         {},
         "w.wav: 176444 bytes, not a readable WAV file: short 'fmt ' chunk"},
        {"a header with no data chunk",
         [&] { Write("w.wav", noData); },
         "w.wav",
         {},
         "w.wav: 44 bytes, no data chunk"},
        {"a recording cut short",
         [&] { Write("w.wav", WaveFile(kCd, tone).substr(0, 1000)); },
         "w.wav",
         {},
         "w.wav: 1000 bytes, truncated: its data chunk declares 176400 bytes, the file holds 239 "
         "frames of 44100"},
        {"a header alone",
         [&] { Write("w.wav", WaveFile(kCd, "", 176400)); },
         "w.wav",
         {},
         "w.wav: 44 bytes, truncated: its data chunk declares 176400 bytes, the file holds none "
         "of them"},
        {"another kind of sound file",
         [&] {
             Write("a.wav", WaveFile(kPhone, Samples(kPhone, 800, Sine(440, 8000, 8000))));
             // Turns a real WAV into AIFF under a .wav name. The size depends on the program that
             // writes it, hence the SIZE in the expected message, filled in after the file is
             // made.
             ASSERT_EQ(std::system("sox a.wav -t aiff w.wav"), 0);
         },
         "w.wav",
         {},
         "w.wav: SIZE bytes, not a WAV file but AIFF (Apple/SGI)"},
        {"a symbolic link to a good file",
         [&] {
             Write("real.wav", WaveFile(kCd, tone));
             // The target is relative to the link's own folder, so it is a good file within the
             // working folder. It is refused all the same: the rule is about links, not about
             // where they lead.
             std::filesystem::create_symlink("real.wav", Path("w.wav"));
         },
         "w.wav",
         {},
         "w.wav: a symbolic link on its path; only the working folder's own files are read"},
        {"a symbolic link to a folder on the way",
         [&] {
             std::filesystem::create_directory(Path("real"));
             Write("real/w.wav", WaveFile(kCd, tone));
             // Here the link is the folder part of the path and the last part is an ordinary file,
             // so looking at the last part alone would miss it.
             std::filesystem::create_directory_symlink("real", Path("link"));
         },
         "link/w.wav",
         {},
         "link/w.wav: a symbolic link on its path; only the working folder's own files are read"},
        {"a path above the folder",
         [&] { Write("w.wav", WaveFile(kCd, tone)); },
         "sub/../../w.wav",
         {},
         "sub/../../w.wav: the path leads above the working folder"},
        {"a folder",
         [&] { std::filesystem::create_directory(Path("w.wav")); },
         "w.wav",
         {},
         "w.wav: a folder, not a file"},
        {"a FIFO, which would block a reader",
         [&] { ASSERT_EQ(mkfifo(Path("w.wav").c_str(), 0644), 0); },
         "w.wav",
         {},
         "w.wav: not readable: not a regular file, or no permission"},
        {"raw PCM of part of a frame", [&] { Write("w.pcm", std::string(1001, '\0')); }, "w.pcm",
         kCd, "w.pcm: 1001 bytes, not a whole number of 4-byte frames (2 channels of 16 bits)"},
        {"empty raw PCM", [&] { Write("w.pcm", ""); }, "w.pcm", kCd, "w.pcm: 0 bytes, empty"},
        {"a raw format of 12 bits", [&] { Write("w.pcm", std::string(600, '\0')); }, "w.pcm",
         PcmFormat{8000, 1, 12}, "w.pcm: a raw format needs 8, 16, 24 or 32 bits"},
    };
    // One check of each measure. All six must give the same message, so a bad file has to be found
    // out before anything particular to a measure is looked at.
    const SoundCheck checks[] = {Format(kCd), Length(1000), Tone(1000),
                                 Level(-15),  kSilence,     kCounter};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row from an empty folder. A link, FIFO or folder named w.wav left by an
        // earlier row would otherwise stand in the way of the next, and writing through a link
        // would change its target.
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directory(scratch_);
        // The process was still in the folder just removed. The new one has the same path but is
        // another folder, so it must be entered anew before relative paths work.
        std::filesystem::current_path(scratch_);
        c.make();
        // A copy, because the rows are const. The size is read only when the placeholder is there,
        // as some rows leave no file to measure.
        std::string failure = c.failure; // with the size of a file made by another program
        if (const std::size_t size = failure.find("SIZE"); size != std::string::npos) {
            failure.replace(size, 4, std::to_string(std::filesystem::file_size(Path(c.path))));
        }
        for (const SoundCheck& check : checks) {
            SCOPED_TRACE(static_cast<int>(check.measure));
            EXPECT_EQ(CheckSound({c.path, c.raw}, check), failure);
        }
    }
}

TEST_F(SoundVerdict, AWavWithNoSamplesHasALengthButNothingToMeasure) {
    // The file is whole: 44 bytes with a data chunk that declares 0. Its format and its length of
    // 0 ms are known, while the other four measures need at least one sample. This differs from a
    // file of 0 bytes, which fails every check.
    Write("w.wav", WaveFile(kCd, ""));
    EXPECT_EQ(CheckSound({"w.wav", {}}, Length(0)), std::nullopt);
    EXPECT_EQ(CheckSound({"w.wav", {}}, Format(kCd)), std::nullopt);
    for (const SoundCheck& check : {Tone(1000), Level(-15), kSilence, kCounter}) {
        EXPECT_EQ(CheckSound({"w.wav", {}}, check),
                  "w.wav: no samples to check (its data chunk is empty)");
    }
}

TEST_F(SoundVerdict, ChecksThatMakeNoSenseAreRefusedAsSuch) {
    // No w.wav is written in this test, yet the messages speak of the check and not of a missing
    // file: the check is judged before the file is.
    const struct {
        SoundCheck check;
        const char* needs;
    } cases[] = {
        {Tone(0), "a frequency above 0 Hz"},
        {Tone(1000, -1), "a tolerance of 0 or more"},
        {Length(-5), "a length of 0 ms or more"},
        {Level(NAN), "a level in dBFS"},
        {Format({44100, 0, 16}), "1 to 1024 channels"},
        {Format({44100, 2, 20}), "8, 16, 24 or 32 bits"},
        {Format({0, 2, 16}), "a rate of 1 to 2147483647 frames a second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needs);
        // CheckSoundCheck returns the need alone, and CheckSound puts the path and "the check
        // needs" before it, so `needs` serves for both comparisons.
        EXPECT_EQ(sim::CheckSoundCheck(c.check), c.needs);
        EXPECT_EQ(CheckSound({"w.wav", {}}, c.check),
                  std::string("w.wav: the check needs ") + c.needs);
    }
    // Limits that must stay allowed: a tolerance of exactly 0, a negative level, and a counter
    // check, which has no value to judge.
    EXPECT_EQ(sim::CheckSoundCheck(Level(-15, 0)), std::nullopt);
    EXPECT_EQ(sim::CheckSoundCheck(kCounter), std::nullopt);
}

TEST_F(SoundVerdict, FilesOfAnotherWriterRead) {
    // sox writes more than two channels or more than 16 bits in the extensible form.
    const struct {
        const char* sox;
        PcmFormat format;
    } cases[] = {
        {"sox -n -r 48000 -c 3 -b 24 w.wav synth 2 sine 700", {48000, 3, 24}},
        {"sox -n -r 11025 -c 1 -b 8 w.wav synth 2 sine 700", {11025, 1, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sox);
        // Stops the test here if sox is missing or fails, as the checks after it would only report
        // on an absent or older file.
        ASSERT_EQ(std::system(c.sox), 0);
        EXPECT_EQ(CheckSound({"w.wav", {}}, Format(c.format)), std::nullopt);
        EXPECT_EQ(CheckSound({"w.wav", {}}, Length(2000)), std::nullopt);
        EXPECT_EQ(CheckSound({"w.wav", {}}, Tone(700, 0.1)), std::nullopt);
    }
}

// The most memory this process has held at once, which Linux gives in kilobytes. It never goes
// down, so a difference of two readings shows only growth beyond the earlier peak.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(SoundVerdict, AFourGigabyteFileIsReadInBlocks) {
    // A sparse file: a header declaring 4,000,000,000 bytes of samples, all of them zeros.
    constexpr std::uint32_t kData = 4000000000u;
    Write("big.wav", WaveFile(kCd, "", kData));
    // Lengthens the file to its 44-byte header plus the declared samples. The added part is a hole
    // that reads as zeros and takes almost no disk space.
    ASSERT_EQ(truncate(Path("big.wav").c_str(), 44 + off_t{kData}), 0);
    // Read after the file is made and before the first check, so the growth measured below belongs
    // to the checks.
    const long before = PeakKilobytes();
    EXPECT_EQ(CheckSound({"big.wav", {}}, Format(kCd)), std::nullopt);
    EXPECT_EQ(CheckSound({"big.wav", {}}, Length(1000)),
              "big.wav: length 22675736.961 ms (1000000000 frames at 44100 Hz), expected 1000 ms "
              "within 0.5");
    EXPECT_EQ(CheckSound({"big.wav", {}}, Tone(1000)),
              "big.wav: tone none (silent) on both channels, expected 1000 Hz within 1");
    // Silence can be confirmed only by looking at every sample, so this check has to go through
    // the whole 4 GB.
    EXPECT_EQ(CheckSound({"big.wav", {}}, kSilence), std::nullopt);
    // Reading it whole would have needed 4 GB; its blocks need well under 64 MB.
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
}

// The simulator, run in the scratch folder on `script`, on the simulated clock.
void RunSimulator(const std::string& scratch, const std::string& script) {
    // The shell enters the scratch folder first because the simulator leaves its recordings in its
    // current folder, where the checks look for them. The script arrives on standard input, which
    // is what "--script -" reads. The paths stand in single quotes, so they must not contain one.
    const auto result = test::RunProgram(
        {"/bin/sh", "-c",
         "cd '" + scratch + "' && exec '" + kBinary + "' --headless --clock sim --script -"},
        script, scratch);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
}

// The wait is a second longer than the five-second recording, so the file is complete before the
// program quits. Settings go before this text, since they must hold when the recording starts.
constexpr const char* kRecord = "menu WaveIn/Record Wave\nwait 6000\nquit\n";

TEST_F(SoundVerdict, ARecordingOfTheFrameCounterCountsWithoutABreak) {
    RunSimulator(scratch_, std::string("set audio.capture_source 2\n") + kRecord);
    const SoundFile recording{"wavrec.wav", {}};
    // What "Record Wave" records: five seconds of 44.1 kHz stereo 16-bit.
    EXPECT_EQ(CheckSound(recording, Format(kCd)), std::nullopt);
    EXPECT_EQ(CheckSound(recording, Length(5000)), std::nullopt);
    EXPECT_EQ(CheckSound(recording, kCounter), std::nullopt);

    // The same recording with frame 100000 taken out (the header mended to match).
    std::string bytes = test::ReadWholeFile(Path("wavrec.wav"));
    // 882000 bytes of samples (5 s * 44100 * 4) and a header of 46, two more than WaveFile writes.
    // The offsets below depend on this, so a different size stops the test.
    ASSERT_EQ(bytes.size(), 882046u);
    // Counted from the end, which holds because the samples are the last thing in the file. It
    // gives 46, and the frame taken out begins at 46 + 400000.
    const std::size_t data = bytes.size() - 882000;
    bytes.erase(data + 100000 * 4, 4);
    std::string riffSize;
    // The RIFF size leaves out its own 8 leading bytes: 882042 - 8 = 882034.
    Put32(riffSize, static_cast<std::uint32_t>(bytes.size() - 8));
    std::string dataSize;
    Put32(dataSize, 882000 - 4);
    // The data size sits in the 4 bytes just before the samples. Without this change the file
    // would declare more than it holds and fail as truncated, not for its missing frame. Both
    // replacements keep the length, so `data` stays right.
    bytes.replace(4, 4, riffSize).replace(data - 4, 4, dataSize);
    Write("dropped.wav", bytes);
    EXPECT_EQ(CheckSound({"dropped.wav", {}}, kCounter),
              "dropped.wav: frame 100000 holds 100001, expected 100000: 1 frame missing");
}

TEST_F(SoundVerdict, ARecordingOfTheToneMeasuresAsTheCaptureSourceSets) {
    // The default source: 1 kHz at a peak of 8192, a sine of -15.05 dBFS RMS.
    RunSimulator(scratch_, kRecord);
    // Only names the file; each later run in this test writes wavrec.wav again, so the checks
    // after a run measure that run's recording.
    const SoundFile recording{"wavrec.wav", {}};
    EXPECT_EQ(CheckSound(recording, Tone(1000, 0.1)), std::nullopt);
    EXPECT_EQ(CheckSound(recording, Level(-15.05, 0.01)), std::nullopt);
    EXPECT_EQ(CheckSound(recording, Tone(500, 10)),
              "wavrec.wav: tone 1000 Hz on both channels, expected 500 Hz within 10");
    // A check that passes would give the empty string, in which nothing is found, so this demands
    // a failure that begins with these words. The number that frame 1 holds is left open.
    EXPECT_EQ(CheckSound(recording, kCounter).value_or("").find("wavrec.wav: frame 1 holds "), 0u);

    // 440 Hz at half of full scale: -9.03 dBFS.
    RunSimulator(scratch_,
                 "set audio.tone_hz 440\nset audio.tone_level 16384\n" + std::string(kRecord));
    EXPECT_EQ(CheckSound(recording, Tone(440, 0.1)), std::nullopt);
    EXPECT_EQ(CheckSound(recording, Level(-9.03, 0.01)), std::nullopt);
    // The two levels are 6.02 dB apart, a doubling of the peak, far beyond the default 0.5.
    EXPECT_EQ(CheckSound(recording, Level(-15.05)),
              "wavrec.wav: level -9.03 dBFS on both channels, expected -15.05 dBFS within 0.5");

    // Silence.
    RunSimulator(scratch_, std::string("set audio.capture_source 1\n") + kRecord);
    EXPECT_EQ(CheckSound(recording, kSilence), std::nullopt);
    EXPECT_EQ(CheckSound(recording, Tone(1000)),
              "wavrec.wav: tone none (silent) on both channels, expected 1000 Hz within 1");
}

TEST_F(SoundVerdict, WhatTheLoopbackPlayedCarriesTheCounterAndTheTone) {
    // The setting makes the wave-out keep what it plays in wavplay.pcm. It comes before the
    // loopback starts, and the wait after the stop comes before the program quits.
    const std::string loopback = "set audio.playback_file 1\nmenu Audio/Start Loopback\nwait "
                                 "3000\nmenu Audio/Stop Loopback\nwait 500\nquit\n";
    // The file is raw PCM with no header to read, so the format must be given here; its length is
    // taken from its size.
    const SoundFile played{"wavplay.pcm", kCd};
    RunSimulator(scratch_, "set audio.capture_source 2\n" + loopback);
    // Any starting number will do, so it does not matter which captured frame was played first,
    // but from there on none may be lost, repeated or swapped.
    EXPECT_EQ(CheckSound(played, kCounter), std::nullopt);
    RunSimulator(scratch_, loopback);
    EXPECT_EQ(CheckSound(played, Tone(1000, 0.1)), std::nullopt);
    // A tight tolerance that also guards against gaps: silence in only half a percent of the file
    // would lower the level by about 0.02 dB and fail.
    EXPECT_EQ(CheckSound(played, Level(-15.05, 0.01)), std::nullopt);
}

} // namespace
