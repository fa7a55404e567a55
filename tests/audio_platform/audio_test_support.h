// What the audio tests share: a fresh simulated phone in a fresh working directory, the trace
// as record bodies, and host files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/waveform.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/scratch_platform.h"

namespace audiotest {

using Bytes = std::vector<std::uint8_t>;

// The format of the recording and the loopback: 44,100 Hz stereo 16-bit.
inline constexpr WAVEFORMATEX kCdStereo = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

inline Bytes ReadHostFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The pieces of a RIFF/WAVE file, to build the capture source's files byte by byte.
inline void PutLe(Bytes& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
// A chunk: its id, the length its header gives (its body's unless said) and its body, padded to
// an even length.
inline Bytes Chunk(const char* id, const Bytes& body, std::int64_t length = -1) {
    Bytes chunk(id, id + 4);
    PutLe(chunk,
          static_cast<std::uint32_t>(length < 0 ? static_cast<std::int64_t>(body.size()) : length),
          4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) {
        chunk.push_back(0);
    }
    return chunk;
}
// A format chunk's 16 bytes (tag 1 PCM, 3 float).
inline Bytes FormatBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                        std::uint16_t bits) {
    Bytes body;
    const std::uint32_t blockAlign = channels * bits / 8u;
    PutLe(body, tag, 2);
    PutLe(body, channels, 2);
    PutLe(body, rate, 4);
    PutLe(body, rate * blockAlign, 4);
    PutLe(body, blockAlign, 2);
    PutLe(body, bits, 2);
    return body;
}
// The 40 bytes of WAVE_FORMAT_EXTENSIBLE, its sub-format the GUID of `subTag`.
inline Bytes ExtensibleFormatBody(std::uint16_t subTag, std::uint16_t channels, std::uint32_t rate,
                                  std::uint16_t bits, std::uint32_t channelMask) {
    Bytes body = FormatBody(0xFFFE, channels, rate, bits);
    PutLe(body, 22, 2);   // cbSize
    PutLe(body, bits, 2); // valid bits
    PutLe(body, channelMask, 4);
    PutLe(body, subTag, 4);
    for (const std::uint8_t byte :
         {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        body.push_back(byte);
    }
    return body;
}
// "RIFF", its length, "WAVE" and the chunks.
inline Bytes RiffWave(std::initializer_list<Bytes> chunks) {
    Bytes file = {'R', 'I', 'F', 'F'};
    std::size_t length = 4;
    for (const Bytes& chunk : chunks) {
        length += chunk.size();
    }
    PutLe(file, static_cast<std::uint32_t>(length), 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E'});
    for (const Bytes& chunk : chunks) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}
// A WAV file of integer PCM in `format` holding `data`.
inline Bytes PcmWaveFile(const WAVEFORMATEX& format, const Bytes& data) {
    return RiffWave({Chunk("fmt ", FormatBody(1, format.nChannels, format.nSamplesPerSec,
                                              format.wBitsPerSample)),
                     Chunk("data", data)});
}

using test::TraceBodies;

// The records beginning with `prefix`, with their time stamps.
inline std::vector<std::string> TraceLines(std::string_view prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : host::Trace::Instance().Lines()) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos &&
            std::string_view(line).substr(space + 1, prefix.size()) == prefix) {
            lines.push_back(line);
        }
    }
    return lines;
}

inline std::string Log() {
    return host::DebugLog::Instance().Text();
}

// Each test runs on a fresh simulated phone, as its main platform thread, in a fresh working
// directory (the phone's file root), and leaves no handle open.
class AudioPlatform : public test::ScratchPlatform {};

} // namespace audiotest
