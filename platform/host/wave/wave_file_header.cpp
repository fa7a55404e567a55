/*
 * Walks a RIFF file's chunks by offset and fills a WaveFileHeader with the sample coding and the
 * place of the sample data, without reading the samples. ReadWaveFileHeader finds the chunks and
 * hands the format chunk to ReadFormat, which has CodingOf settle the coding and then checks
 * channels, rate and frame size. The first check that fails puts its reason in `why` and ends the
 * reading; the header may be partly filled by then, so it counts only after true.
 */
#include "platform/host/wave/wave_file_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagFloat = 0x0003;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// The format chunk of WAVE_FORMAT_EXTENSIBLE: the 16 bytes of every format, cbSize, then the
// valid bits, the channel mask and the sub-format's GUID.
constexpr std::uint32_t kPlainFormatBytes = 16;
constexpr std::uint32_t kExtensibleFormatBytes = 40;
// The GUID of an extensible format's sub-format after its first four bytes, which hold the
// format tag: {0000xxxx-0000-0010-8000-00AA00389B71}.
constexpr std::uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t Le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t Le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool SameId(const std::uint8_t* bytes, const char* id) {
    return std::memcmp(bytes, id, 4) == 0;
}

std::string Hex16(std::uint16_t value) {
    char text[8];
    // Six characters and the terminator fit the 8 bytes: 85 gives "0x0055".
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// The sample coding of a format tag and sample width; false when it is none this reads.
bool CodingOf(std::uint16_t tag, std::uint16_t bits, SampleCoding& coding) {
    if (tag == kTagPcm) {
        switch (bits) {
        case 8:
            coding = SampleCoding::Unsigned8;
            return true;
        case 16:
            coding = SampleCoding::Signed16;
            return true;
        case 24:
            coding = SampleCoding::Signed24;
            return true;
        case 32:
            coding = SampleCoding::Signed32;
            return true;
        default:
            return false;
        }
    }
    if (tag == kTagFloat && (bits == 32 || bits == 64)) {
        coding = bits == 32 ? SampleCoding::Float32 : SampleCoding::Float64;
        return true;
    }
    return false;
}

// Reads the format chunk's `length` bytes at `body` into `header`.
bool ReadFormat(const SourceFile& file, std::uint64_t body, std::uint32_t length,
                WaveFileHeader& header, std::string& why) {
    std::uint8_t format[kExtensibleFormatBytes] = {};
    // A longer chunk is read only as far as its first 40 bytes; after a plain one of 16 bytes the
    // rest of the array stays zero.
    const std::size_t wanted = std::min<std::uint32_t>(length, sizeof format);
    if (length < kPlainFormatBytes || file.ReadAt(body, format, wanted) != wanted) {
        why = "its format chunk is too short";
        return false;
    }
    std::uint16_t tag = Le16(format);
    header.channels = Le16(format + 2);
    header.rate = Le32(format + 4);
    header.blockAlign = Le16(format + 12);
    header.bits = Le16(format + 14);
    header.channelMask = 0;
    if (tag == kTagExtensible) {
        // The 22 bytes that cbSize must announce are 2 of valid bits, 4 of channel mask and 16 of
        // GUID, at offsets 18, 20 and 24. The valid bits are not read: the coding follows the
        // stored width.
        if (length < kExtensibleFormatBytes || Le16(format + 16) < 22) {
            why = "its extensible format chunk is too short";
            return false;
        }
        header.channelMask = Le32(format + 20);
        const std::uint32_t subFormat = Le32(format + 24);
        // Checked before the cast below, which would drop the upper half: 0x00010001 would
        // otherwise pass for PCM.
        if (subFormat > 0xFFFF || std::memcmp(format + 28, kSubFormatTail, 12) != 0) {
            why = "an extensible format of a sub-format that cannot be read";
            return false;
        }
        tag = static_cast<std::uint16_t>(subFormat);
    }
    // For an extensible file `tag` is the sub-format's by now, so both kinds of file go through
    // the same checks from here on.
    if (!CodingOf(tag, header.bits, header.coding)) {
        if (tag == kTagPcm || tag == kTagFloat) {
            why = std::to_string(header.bits) + (tag == kTagPcm ? "-bit PCM" : "-bit float") +
                  ", which cannot be read";
        } else {
            why = "format " + Hex16(tag) + ", which cannot be read (only PCM and float can)";
        }
        return false;
    }
    if (header.channels == 0 || header.channels > kMaxFileChannels) {
        why = std::to_string(header.channels) + " channels, which cannot be played (1 to " +
              std::to_string(kMaxFileChannels) + " can)";
        return false;
    }
    if (header.rate < kMinFileRate || header.rate > kMaxFileRate) {
        why = "a rate of " + std::to_string(header.rate) + " Hz, which cannot be played (" +
              std::to_string(kMinFileRate) + " to " + std::to_string(kMaxFileRate) + " Hz can)";
        return false;
    }
    // Stereo 16-bit must give 2 * 16 / 8 = 4. Channels and bits are both nonzero by now, so a
    // match also means that blockAlign is not 0, which the remainder taken in ReadWaveFileHeader
    // relies on.
    if (header.blockAlign != header.channels * header.bits / 8) {
        why = "frames of " + std::to_string(header.blockAlign) + " bytes, which " +
              std::to_string(header.channels) + " samples of " + std::to_string(header.bits) +
              " bits do not fill";
        return false;
    }
    return true;
}

const char* ChannelWord(unsigned channels) {
    return channels == 1 ? " channel " : " channels ";
}

} // namespace

bool ReadWaveFileHeader(const SourceFile& file, WaveFileHeader& header, std::string& why) {
    header = WaveFileHeader{};
    const std::uint64_t fileSize = file.Size();
    std::uint8_t riff[12];
    if (file.ReadAt(0, riff, sizeof riff) != sizeof riff || !SameId(riff, "RIFF") ||
        !SameId(riff + 8, "WAVE")) {
        why = "not a WAV file";
        return false;
    }
    // The chunks in turn, until the format and the data have both been seen. The length in the
    // RIFF header is not looked at: the chunks' own lengths and the file's size say where each
    // lies.
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t at = 12;
    // `at` can lie one past the end, when an odd last chunk lacks its padding byte. The size is
    // compared first because the unsigned subtraction would then wrap to a huge number.
    while (!(haveFormat && haveData) && fileSize >= at && fileSize - at >= 8) {
        std::uint8_t chunk[8];
        if (file.ReadAt(at, chunk, sizeof chunk) != sizeof chunk) {
            break;
        }
        const std::uint32_t length = Le32(chunk + 4);
        const std::uint64_t body = at + 8;
        // The loop's condition left at least 8 bytes from `at` on, so this subtraction cannot
        // wrap.
        const bool cut = length > fileSize - body;
        // The two chunks may come in either order. The first data chunk counts and later ones are
        // passed over, while a second format chunk ahead of the data replaces the first.
        if (SameId(chunk, "fmt ")) {
            if (cut) {
                why = "its format chunk is cut short";
                return false;
            }
            if (!ReadFormat(file, body, length, header, why)) {
                return false;
            }
            haveFormat = true;
        } else if (SameId(chunk, "data") && !haveData) {
            // A data chunk cut short plays what the file has of it.
            header.dataOffset = body;
            header.dataSize = std::min<std::uint64_t>(length, fileSize - body);
            haveData = true;
        }
        if (cut) {
            break; // nothing can follow a chunk that runs past the end
        }
        // Chunks start at even offsets, and the padding byte is not part of the length: a 5-byte
        // chunk at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        at = body + length + (length & 1);
    }
    if (!haveFormat) {
        why = "no format chunk";
        return false;
    }
    if (!haveData) {
        why = "no data chunk";
        return false;
    }
    // Left until both chunks are known, since the data may come before the format that gives
    // blockAlign. With 4-byte frames, 1,003 bytes become 1,000.
    header.dataSize -= header.dataSize % header.blockAlign;
    if (header.dataSize == 0) {
        why = "not a whole frame in its data chunk";
        return false;
    }
    return true;
}

std::string DescribeWaveFormat(const WaveFileHeader& header) {
    const bool isFloat =
        header.coding == SampleCoding::Float32 || header.coding == SampleCoding::Float64;
    return std::to_string(header.rate) + " Hz " + std::to_string(header.channels) +
           ChannelWord(header.channels) + std::to_string(header.bits) +
           (isFloat ? "-bit float" : "-bit PCM");
}

std::string DescribeWaveFormat(const WAVEFORMATEX& format) {
    return std::to_string(format.nSamplesPerSec) + " Hz " + std::to_string(format.nChannels) +
           ChannelWord(format.nChannels) + std::to_string(format.wBitsPerSample) + "-bit PCM";
}

bool IsDeviceFormat(const WaveFileHeader& header, const WAVEFORMATEX& format) {
    // The coding is compared, not just the width, and 24-bit, 32-bit and float files never match.
    // The channel mask plays no part in the answer.
    const bool sameCoding =
        (header.coding == SampleCoding::Unsigned8 && format.wBitsPerSample == 8) ||
        (header.coding == SampleCoding::Signed16 && format.wBitsPerSample == 16);
    return format.wFormatTag == WAVE_FORMAT_PCM && sameCoding &&
           header.channels == format.nChannels && header.rate == format.nSamplesPerSec;
}

} // namespace host
