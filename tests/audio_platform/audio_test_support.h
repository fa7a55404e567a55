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
