// Sound verdicts: what the bench checks of a sound file the run left in the working folder - a
// WAV file such as "wavrec.wav", or the raw PCM the wave-out device played ("wavplay.pcm",
// whose format is given with the check). Each check reads the file afresh through libsndfile
// (simulator/sound_reader.h) in blocks of frames, so a file of any size costs a block of
// memory, and answers nothing when it passes or a failure text that starts with the path and
// says what was measured.
//
// The file. Opened under the working folder's rules: a regular file, no symbolic link anywhere
// on its path, no ".." above the folder. A file that is missing, empty, cut short (a WAV data
// chunk that declares more bytes than the file holds; raw PCM that is not a whole number of
// frames), not a WAV file (the form libsndfile reads: RIFF/WAVE, its extensible form, RF64),
// or a WAV without a data chunk fails every check with what was found:
//   "wavrec.wav: no such file in the working folder"
//   "wavrec.wav: 0 bytes, empty"
//   "wavrec.wav: 44 bytes, no data chunk"
//   "wavrec.wav: 1000 bytes, truncated: its data chunk declares 882000 bytes, the file holds
//    239 frames of 220500"
//   "wavrec.wav: 6 bytes, not a WAV file (it starts "hello\x0a")"
//   "wavplay.pcm: 1001 bytes, not a whole number of 4-byte frames (2 channels of 16 bits)"
// A WAV file whose data chunk is empty is a file of 0 frames: `format` and `length` check it;
// the checks of samples fail ("no samples to check").
//
// Frames are counted from 0 at the file's first frame; channels from 1. Samples are read as
// libsndfile scales them, -1.0 to 1.0 of full scale: integer PCM of B bits by 2^(B-1) exactly
// (16-bit 16384 is 0.5; 8-bit samples are unsigned around 128, so 128 is 0).
//
// The checks:
//   format RATE CHANNELS BITS
//     The file's rate, channel count and integer PCM sample width are these. A file of another
//     encoding (float, u-law) never matches.
//       "wavrec.wav: 22050 Hz 1 channel 8 bits, expected 44100 Hz 2 channels 16 bits"
//   length MS [within MS]
//     frames x 1000 / rate differs from MS by at most the tolerance, default 0.5 ms (the length
//     rounds to MS). Read from the header alone.
//       "wavrec.wav: length 4000 ms (176400 frames at 44100 Hz), expected 5000 ms within 0.5"
//   tone HZ [within HZ]
//     On every channel the strongest frequency above 0 Hz is within the tolerance of HZ. It is
//     measured over the first 10 seconds of the file (all of a shorter one): the power spectra
//     of blocks of one second (rate frames; all of a shorter file; at most 262144 frames),
//     half overlapping, are averaged; each block has its mean taken off and a Hann window
//     before the transform (FFTW), and the peak is placed between bins by a Gaussian fit of its
//     bin and their neighbours. The resolution is rate / block frames, 1 Hz for a file of a
//     second or more; a clean tone measures within a few hundredths of it. The default
//     tolerance is that resolution, and at least 1 Hz. A file shorter than 32 frames cannot be
//     measured; a channel whose samples are all equal in the window (silent, or a constant) has
//     no tone and fails. The failure gives every channel's measure:
//       "wavrec.wav: tone 997 Hz on both channels, expected 500 Hz within 10"
//       "wavrec.wav: tone 1000 Hz on channel 1, none (silent) on channel 2, expected 1000 Hz
//        within 1"
//   level DBFS [within DB]
//     On every channel the RMS of all its samples, 20 x log10(RMS) with full scale 1.0, is
//     within the tolerance of DBFS, default 0.5 dB. A square wave at full scale is 0 dBFS and a
//     sine -3.01 (as sox's `stats` gives "RMS lev dB"); the capture source's default tone, a
//     sine of peak 8192 of 32768, is -15.05 dBFS. A silent channel's level is -infinity and
//     passes no level.
//       "wavrec.wav: level -21.07 dBFS on channel 1, -15.05 dBFS on channel 2, expected -15
//        dBFS within 0.5"
//   silence
//     Every sample of every channel is exactly the format's zero (0; 128 for 8-bit samples).
//     No threshold: the simulated silence and the program's own silence are exact zeros, and a
//     noise floor is what `level` checks.
//       "wavrec.wav: not silent: 1200 of 220500 frames hold sound, the first frame 12 (517 on
//        channel 2); peak 8192 (-12.04 dBFS)"
//     A sample is shown as the file stores it (8-bit: unsigned), the peak as its magnitude.
//   counter
//     The samples carry the capture source's frame counter (audio.capture_source 2): the bytes of
//     frame n, as the file holds them (each channel's sample little-endian, the channels in
//     order), are n's little-endian bytes 0, 1, 2, 3, 0, 1, ... to the frame's end. The counter
//     is thus the frame's first min(frame bytes, 4) bytes and wraps at 2^(8 x that): 16-bit
//     stereo (4-byte frames) counts to 2^32, 16-bit mono wraps every 65536 frames, 8-bit mono
//     every 256, so a gap of a whole wrap cannot be seen there. The first frame may hold any
//     value N; frame k must hold N + k. Needs integer PCM samples. The failure names the first
//     break, and how many there are in all when more:
//       "wavrec.wav: frame 1234 holds 1236, expected 1234: 2 frames missing"
//       "wavrec.wav: frame 1234 holds 1233 again, expected 1234: a repeated frame"
//       "wavrec.wav: frames 1234 and 1235 hold 1235 and 1234: swapped"
//       "wavrec.wav: frame 1234 holds 1200, expected 1234: 34 frames back"
//       "wavrec.wav: frame 7 is no counter frame: its bytes 07 00 00 00 08 00 00 00 do not repeat
//        its first four"
//     After a break the count goes on from the value found ("; 3 breaks in all").
// A read error part-way fails the check with the frame where reading stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simulator/sound_reader.h"

namespace sim {

// The sound file a check reads: a WAV file, or raw PCM of the given format.
struct SoundFile {
    std::string path; // relative to the working folder, '/' between folders
    std::optional<PcmFormat> raw;
};

enum class SoundMeasure : std::uint8_t { Format, Length, Tone, Level, Silence, Counter };

struct SoundCheck {
    SoundMeasure measure = SoundMeasure::Format;
    PcmFormat format;             // Format: what is expected
    double expected = 0;          // Length: ms; Tone: Hz; Level: dBFS
    std::optional<double> within; // Length, Tone, Level: the tolerance; the default when none
};

inline constexpr double kLengthWithinMs = 0.5;
inline constexpr double kLevelWithinDb = 0.5;
inline constexpr double kToneWithinMinHz = 1.0;
inline constexpr double kToneWindowSeconds = 10.0;
inline constexpr std::uint64_t kToneMaxBlockFrames = 262144;
inline constexpr std::uint64_t kToneMinFrames = 32;

// What a check lacks to make sense, as what was expected ("a frequency above 0 Hz"), or nothing:
// for the script's reading, which refuses such a line before the run. Format: a format
// CheckPcmFormat takes; Length: MS of 0 or more; Tone: HZ above 0; a tolerance of 0 or more.
std::optional<std::string> CheckSoundCheck(const SoundCheck& check);

// Checks `file` now: nothing when it passes, else what was found.
std::optional<std::string> CheckSound(const SoundFile& file, const SoundCheck& check);

} // namespace sim
