/*
 * Opens a WAV file, or headerless PCM in a format the caller gives, from the working folder and
 * reads its frames through libsndfile. Open runs the checks in turn: the raw format, the folder's
 * open, the size, libsndfile's own parsing, and last the length the data chunk declares. It
 * returns nothing on success and otherwise a message, with the reader closed again. libsndfile
 * never sees the descriptor itself but reads through callbacks on source_, which holds the
 * descriptor, the size and the position. Rewind, ReadFrames and ReadError work on the file that
 * Open left behind.
 */
#include "simulator/sound_reader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/host/kernel/working_folder.h"

namespace sim {

namespace {

std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Why the folder would not open the file.
std::string OpenFailure(int error) {
    switch (error) {
    case ENOENT:
        return "no such file in the working folder";
    case ELOOP:
        return "a symbolic link on its path; only the working folder's own files are read";
    case EXDEV:
        return "the path leads above the working folder";
    case EISDIR:
        return "a folder, not a file";
    case ENOTDIR:
        return "a part of its path is not a folder";
    case EACCES:
        return "not readable: not a regular file, or no permission";
    default:
        return std::string("cannot be opened: ") + std::strerror(error);
    }
}

// The first bytes of a file that is no WAV file, as text: "hello\x0a", "RIFF\x04\x00\x00\x00AVI ",
// as many as a RIFF header has.
std::string Opening(int descriptor) {
    unsigned char bytes[12] = {};
    // pread takes its own offset, so the position of other reads does not matter. A short file
    // gives fewer bytes, and a failed read gives -1, for which the loop does not run and the text
    // stays empty.
    const ssize_t got = ::pread(descriptor, bytes, sizeof bytes, 0);
    std::string text;
    for (ssize_t i = 0; i < got; ++i) {
        // Quotes and backslashes are escaped along with the unprintable bytes, because the caller
        // puts the text between quotes and a bare one would be ambiguous.
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"' && bytes[i] != '\\') {
            text += static_cast<char>(bytes[i]);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", bytes[i]);
            text += escaped;
        }
    }
    return text;
}

// libsndfile's words for a WAV file it could not read, in ours where we have them. Its numbers
// past the few public ones are its own, so the text is what is matched.
std::string WaveFailure(std::string_view said) {
    static constexpr struct {
        std::string_view libsndfile;
        std::string_view ours;
    } kKnown[] = {
        {"No 'data' chunk", "no data chunk"},
        {"No 'fmt ' chunk", "no format chunk"},
        {"No 'WAVE' chunk", "a RIFF file, not a WAVE file"},
        {"Bad 'fmt ' chunk", "a bad format chunk"},
        {"Malformed 'fmt ' chunk", "a malformed format chunk"},
    };
    for (const auto& known : kKnown) {
        if (said.find(known.libsndfile) != std::string_view::npos) {
            return std::string(known.ours);
        }
    }
    // "Error in WAV file. Something." -> "not a readable WAV file: something"
    if (const std::size_t stop = said.find(". ");
        said.starts_with("Error in") && stop != std::string_view::npos) {
        said.remove_prefix(stop + 2);
    }
    while (!said.empty() && (said.back() == '.' || said.back() == '\n')) {
        said.remove_suffix(1);
    }
    std::string text(said);
    // The first letter is lowered to fit mid-sentence, unless the second is a capital too: "File
    // contains" becomes "file contains", while an abbreviation such as "RIFF" stays as it is.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        (text.size() < 2 || text[1] < 'A' || text[1] > 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return "not a readable WAV file: " + text;
}

// The bits of an integer PCM encoding, 0 for another.
std::uint32_t PcmBits(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

std::string EncodingName(int subtype) {
    if (const std::uint32_t bits = PcmBits(subtype); bits != 0) {
        return std::to_string(bits) + " bits";
    }
    switch (subtype) {
    case SF_FORMAT_FLOAT:
        return "32-bit float";
    case SF_FORMAT_DOUBLE:
        return "64-bit float";
    case SF_FORMAT_ULAW:
        return "u-law";
    case SF_FORMAT_ALAW:
        return "A-law";
    default:
        break;
    }
    SF_FORMAT_INFO info{};
    info.format = subtype;
    // This query is about the library and not about an open file, so it takes a null handle. It
    // looks up the name by the value in info.format.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return info.name;
    }
    return "an unknown encoding";
}

std::string MajorName(int major) {
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        return info.name;
    }
    return "another kind of";
}

// The length its data chunk gives, when libsndfile kept it: its chunk list of a WAV file has the
// "data" chunk with the length as written, before it is cut to what the file holds.
std::optional<std::uint32_t> DeclaredDataLength(SNDFILE* file) {
    // Filling in the id limits the iterator to "data" chunks. An empty result means that the
    // length is not known, which is different from a length of 0.
    SF_CHUNK_INFO wanted{};
    std::memcpy(wanted.id, "data", 4);
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
    if (chunk == nullptr) {
        return std::nullopt;
    }
    SF_CHUNK_INFO found{};
    if (sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR) {
        return std::nullopt;
    }
    return found.datalen;
}

// libsndfile's reads of a SoundReader's source.
sf_count_t SourceLength(void* data) {
    return static_cast<const SoundReader::Source*>(data)->size;
}

sf_count_t SourceSeek(sf_count_t offset, int whence, void* data) {
    auto* source = static_cast<SoundReader::Source*>(data);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? source->at
                            : whence == SEEK_END ? source->size
                                                 : -1;
    // All refusals come before the addition, so it cannot overflow. An unknown whence has a base
    // of -1. From a base of 100, an offset of -101 would land before the start and is refused,
    // while -100 lands on 0. A place past the end is allowed; a read there finds no bytes.
    if (base < 0 || offset < -base || offset > INT64_MAX - base) {
        return -1;
    }
    source->at = base + offset;
    return source->at;
}

sf_count_t SourceRead(void* bytes, sf_count_t count, void* data) {
    auto* source = static_cast<SoundReader::Source*>(data);
    sf_count_t done = 0;
    // pread may give less than was asked, so the loop goes on until the count is full. An
    // interrupted call is tried again; the end of the file or another error ends the loop, and the
    // bytes read so far are returned.
    while (done < count) {
        const ssize_t got = ::pread(source->descriptor, static_cast<char*>(bytes) + done,
                                    static_cast<std::size_t>(count - done), source->at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
        source->at += got;
    }
    return done;
}

sf_count_t SourceWrite(const void*, sf_count_t, void*) {
    return 0; // read only
}

sf_count_t SourceTell(void* data) {
    return static_cast<const SoundReader::Source*>(data)->at;
}

// The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell. The last argument of each
// callback is the pointer given to sf_open_virtual.
SF_VIRTUAL_IO kVirtualIo = {SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};

} // namespace

// The text returned names what is allowed, not what was wrong, as Open puts it after "a raw format
// needs ".
std::optional<std::string> CheckPcmFormat(const PcmFormat& format) {
    // The upper bound is the largest int, since Open passes the rate on in libsndfile's int field.
    if (format.rate == 0 || format.rate > 0x7FFFFFFF) {
        return "a rate of 1 to 2147483647 frames a second";
    }
    if (format.channels == 0 || format.channels > kMaxSoundChannels) {
        return "1 to " + std::to_string(kMaxSoundChannels) + " channels";
    }
    if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32) {
        return "8, 16, 24 or 32 bits";
    }
    return std::nullopt;
}

void SoundReader::Closer::operator()(sf_private_tag* file) const {
    sf_close(file);
}

SoundReader::SoundReader() = default;

SoundReader::~SoundReader() {
    Close();
}

void SoundReader::Close() {
    // libsndfile's handle goes first, while the source its callbacks use is still whole; only then
    // is the descriptor closed and the state reset.
    file_.reset();
    if (source_.descriptor >= 0) {
        ::close(source_.descriptor);
    }
    source_ = {};
    layout_ = {};
}

std::optional<std::string> SoundReader::Open(const std::string& path,
                                             const std::optional<PcmFormat>& raw) {
    // The former file is given up before any check, so after a failed Open the reader is empty and
    // does not fall back to the old file.
    Close();
    const std::string name = path + ": ";
    if (raw) {
        // The code below relies on this check: it divides by the frame size and picks a subtype by
        // the bits, so neither may be 0 and the bits must be one of the four sizes.
        if (const auto wrong = CheckPcmFormat(*raw)) {
            return name + "a raw format needs " + *wrong;
        }
    }
    const host::FolderOpen opened = host::OpenInWorkingFolder(path, O_RDONLY);
    if (opened.descriptor < 0) {
        return name + OpenFailure(opened.error);
    }
    source_.descriptor = opened.descriptor;
    struct stat info {};
    if (::fstat(source_.descriptor, &info) != 0) {
        // Kept before Close, whose own calls may overwrite errno.
        const int error = errno;
        Close();
        return name + OpenFailure(error);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::string found = name + Bytes(size) + ", ";
    if (size == 0) {
        Close();
        return name + "0 bytes, empty";
    }

    // For reading, libsndfile wants the format left at 0 and fills the structure in from the
    // header. Raw data has no header, so there the rate, channels and format must be given.
    SF_INFO sound{};
    if (raw) {
        // Two channels of 16 bits make frames of 4 bytes; a file of 10 bytes would leave 2 over
        // and is refused.
        const std::uint32_t frameBytes = raw->channels * (raw->bits / 8);
        if (size % frameBytes != 0) {
            Close();
            return found + "not a whole number of " + std::to_string(frameBytes) +
                   "-byte frames (" + std::to_string(raw->channels) + " channels of " +
                   std::to_string(raw->bits) + " bits)";
        }
        // Indexed by the bytes of a sample less one: 8 bits take entry 0, 16 entry 1, 24 entry 2
        // and 32 entry 3. Samples of 8 bits are unsigned, the wider ones signed.
        static constexpr int kSubtype[] = {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                                           SF_FORMAT_PCM_32};
        sound.samplerate = static_cast<int>(raw->rate);
        sound.channels = static_cast<int>(raw->channels);
        sound.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | kSubtype[raw->bits / 8 - 1];
    }
    // The size must be set before the open, because libsndfile asks SourceLength for it while
    // parsing. It also keeps the address of source_, which therefore has to stay in place as long
    // as file_ is open.
    source_.size = static_cast<std::int64_t>(size);
    SNDFILE* file = sf_open_virtual(&kVirtualIo, SFM_READ, &sound, &source_);
    if (file == nullptr) {
        // With no handle to ask, a null one gives the error of the failed open. The message is put
        // together before Close, since Opening still needs the descriptor.
        const int error = sf_error(nullptr);
        const std::string said = sf_strerror(nullptr);
        std::string text;
        if (raw) {
            text = found + "not readable as raw PCM: " + said;
        } else if (error == SF_ERR_UNRECOGNISED_FORMAT) {
            text = found + "not a WAV file (it starts \"" + Opening(source_.descriptor) + "\")";
        } else {
            text = found + WaveFailure(said);
        }
        Close();
        return text;
    }
    file_.reset(file);

    const int major = sound.format & SF_FORMAT_TYPEMASK;
    const int subtype = sound.format & SF_FORMAT_SUBMASK;
    // libsndfile opens many other kinds of sound file as well, AIFF for one, so a successful open
    // does not yet mean a WAV file. Three major formats count as WAV here.
    if (!raw && major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) {
        const std::string text = found + "not a WAV file but " + MajorName(major);
        Close();
        return text;
    }
    if (sound.samplerate <= 0 || sound.channels <= 0 || sound.frames < 0) {
        Close();
        return found + "a WAV file without a rate or channels";
    }
    layout_.rate = static_cast<std::uint32_t>(sound.samplerate);
    layout_.channels = static_cast<std::uint32_t>(sound.channels);
    // 0 for anything but integer PCM, such as float or u-law; the length check below is then
    // skipped, as it needs the bytes of a sample.
    layout_.bits = PcmBits(subtype);
    layout_.encoding = EncodingName(subtype);
    layout_.frames = static_cast<std::uint64_t>(sound.frames);
    layout_.fileBytes = size;

    // A data chunk that claims more than the file holds: the file was cut short (or its
    // writer never finished it). libsndfile reads what there is; the verdict refuses it.
    if (!raw && layout_.bits != 0) {
        // Not 0, as the channels and the bits have both been checked by now.
        const std::uint64_t frameBytes = std::uint64_t{layout_.channels} * (layout_.bits / 8);
        const auto declared = DeclaredDataLength(file);
        // The comparison is in whole frames, so a few odd bytes at the end do not count as
        // truncation: with 4-byte frames, 4003 declared bytes are 1000 frames. If the file holds
        // only 600, the message ends in "600 frames of 1000". A declared length of 0xFFFFFFFF is
        // not held against the file.
        if (declared && *declared != 0xFFFFFFFFu && *declared / frameBytes > layout_.frames) {
            const std::uint64_t frames = layout_.frames;
            const std::string text =
                found + "truncated: its data chunk declares " + Bytes(*declared) +
                ", the file holds " +
                (frames == 0 ? std::string("none of them")
                             : std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                                   " of " + std::to_string(*declared / frameBytes));
            Close();
            return text;
        }
    }
    return std::nullopt;
}

bool SoundReader::Rewind() {
    return file_ && sf_seek(file_.get(), 0, SEEK_SET) == 0;
}

std::size_t SoundReader::ReadFrames(std::span<double> out) {
    if (!file_ || layout_.channels == 0) {
        return 0;
    }
    // Only whole frames are asked for: room for 7 samples with 2 channels reads at most 3 frames
    // and leaves the last place untouched. The result counts frames, not samples; 0 can mean the
    // end, an error or no open file, and ReadError tells whether there was an error.
    const sf_count_t frames = static_cast<sf_count_t>(out.size() / layout_.channels);
    const sf_count_t got = sf_readf_double(file_.get(), out.data(), frames);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t SoundReader::ReadFrames(std::span<std::int32_t> out) {
    if (!file_ || layout_.channels == 0) {
        return 0;
    }
    const sf_count_t frames = static_cast<sf_count_t>(out.size() / layout_.channels);
    // libsndfile scales integer samples to the full 32 bits, so a 16-bit 0x0100 arrives as
    // 0x01000000. The other overload gets integer samples scaled to the range -1 to 1.
    const sf_count_t got = sf_readf_int(file_.get(), out.data(), frames);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::string SoundReader::ReadError() const {
    // No open file also gives an empty text, so an empty answer alone does not show that a file
    // was read.
    if (!file_ || sf_error(file_.get()) == SF_ERR_NO_ERROR) {
        return "";
    }
    return sf_strerror(file_.get());
}

} // namespace sim
