// A sound file of the working folder - a WAV file, or raw PCM of a stated format - read through
// libsndfile a block of frames at a time, so that a file of any size costs a block of memory.
// libsndfile is a reader of its own, independent of the program's RIFF code (audio/wave_file.*)
// and of the capture source's chunk scan, so a verdict on what the program wrote does not lean on
// the program's own idea of the format. The reader is not moved while open: libsndfile holds its
// address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct sf_private_tag; // libsndfile's SNDFILE

namespace sim {

// The format of a raw PCM file, which it does not carry itself: little-endian samples,
// channels interleaved; 8-bit samples are unsigned around 128, as in WAV files and on the
// wave devices.
struct PcmFormat {
    std::uint32_t rate = 0;     // frames per second, 1 or more
    std::uint32_t channels = 0; // 1 to kMaxSoundChannels
    std::uint32_t bits = 0;     // 8, 16, 24 or 32
};

inline constexpr std::uint32_t kMaxSoundChannels = 1024; // libsndfile's own limit

// What a raw format lacks to be read, or nothing when it can be.
std::optional<std::string> CheckPcmFormat(const PcmFormat& format);

// What the file holds, as libsndfile found it.
struct SoundLayout {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;   // of integer PCM samples; 0 for another encoding
    std::string encoding;     // "16 bits", "8 bits", "32-bit float", "u-law", ...
    std::uint64_t frames = 0; // whole frames of samples
    std::uint64_t fileBytes = 0;
};

class SoundReader {
public:
    SoundReader();
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    // Opens `path` ('/'-separated, relative to the working folder) under the folder's rules: a
    // regular file, no symbolic link on the way, nothing above the folder. Without `raw` the file
    // must be a WAV file (RIFF, its extensible form or RF64) whose data chunk the file holds
    // whole; with it, raw PCM of that format in a whole number of frames. An empty file is
    // refused either way. On failure returns what was found, the path first ("wavrec.wav: 44
    // bytes, no data chunk"), and the reader stays closed.
    std::optional<std::string> Open(const std::string& path, const std::optional<PcmFormat>& raw);
    const SoundLayout& Layout() const { return layout_; }

    // Back to the first frame; false when the file cannot seek.
    bool Rewind();
    // Reads whole frames, channels interleaved, into `out` (as many as fit); returns how many
    // frames came, 0 at the end or on a read error (then ReadError() says which). Samples are
    // scaled to -1.0 .. 1.0 (integer PCM by 2^(bits-1), exactly: 16-bit 1 is 1/32768).
    std::size_t ReadFrames(std::span<double> out);
    // The same as integers: integer PCM comes as its value shifted to the top of 32 bits (16-bit
    // 1 is 65536, 8-bit 129 is 1 << 24), so that the low bits of a sample's bytes are kept.
    std::size_t ReadFrames(std::span<std::int32_t> out);
    // What libsndfile said of the last failed read, or "" after a plain end.
    std::string ReadError() const;

    // The open file as libsndfile's virtual I/O reads it: by pread at an offset of our own, so
    // that the descriptor stays ours alone (libsndfile 1.2.0's sf_open_fd closes a descriptor it
    // was told to leave open when the open fails).
    struct Source {
        int descriptor = -1;
        std::int64_t size = 0;
        std::int64_t at = 0;
    };

private:
    struct Closer {
        void operator()(sf_private_tag* file) const;
    };
    Source source_;
    std::unique_ptr<sf_private_tag, Closer> file_;
    SoundLayout layout_;
    void Close();
};

} // namespace sim
