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

// The trace's records without their time stamps, those beginning with one of `prefixes` (all
// when none is given).
inline std::vector<std::string> TraceBodies(std::initializer_list<std::string_view> prefixes = {}) {
    std::vector<std::string> bodies;
    for (const std::string& line : host::Trace::Instance().Lines()) {
        const std::size_t space = line.find(' ');
        std::string body = space == std::string::npos ? line : line.substr(space + 1);
        bool keep = prefixes.size() == 0;
        for (std::string_view prefix : prefixes) {
            keep = keep || std::string_view(body).substr(0, prefix.size()) == prefix;
        }
        if (keep) {
            bodies.push_back(std::move(body));
        }
    }
    return bodies;
}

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
class AudioPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
        host::Scheduler::Instance().AdoptCurrentThread("test");
        char pattern[] = "/tmp/quorvix-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        previous_ = std::filesystem::current_path();
        ASSERT_EQ(chdir(directory_.c_str()), 0);
        handles_ = OpenHandles();
    }
    void TearDown() override {
        EXPECT_EQ(OpenHandles(), handles_) << "a handle was left open";
        host::Scheduler::Instance().EndCurrentThread(0);
        // The kernel joins ended threads' OS threads at a reset; the thread sanitizer reports
        // one left unjoined at exit.
        host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        std::error_code ignored;
        std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }

    static std::size_t OpenHandles() { return host::Scheduler::Instance().Handles().Count(); }
    static DWORD Now() { return GetTickCount(); }

    std::string directory_;
    std::filesystem::path previous_;
    std::size_t handles_ = 0;
};

} // namespace audiotest
