// libFuzzer target of the simulated wave-in device's source file: each input is written as
// "wavsrc.wav" and played by the capture source for two device formats, from the start and from
// a point further on. Besides a crash or a sanitizer report, a finding is: a hang (libFuzzer's
// -timeout), a refused file that says no reason or does not play silence, a played one that
// says one, or a stream whose bytes depend on how it is asked for.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "platform/host/wave/capture_source.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "capture file fuzz: %s\n", what);
    std::abort();
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteFuzzInput("wavsrc.wav", data, size)) {
        Finding("cannot write the input file");
    }
}

// The working directory, removed again when the fuzzer exits (not after a finding, which
// leaves the input there).
char workingDirectory[] = "/tmp/quorvix-capture-fuzz-XXXXXX";

void RemoveWorkingDirectory() {
    unlink((std::string(workingDirectory) + "/wavsrc.wav").c_str());
    rmdir(workingDirectory);
}

constexpr WAVEFORMATEX kFormats[] = {
    {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0},
    {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0},
};
constexpr std::size_t kBytes = 6000;
constexpr std::size_t kFurther = 4099; // inside a frame, and past a converter's first piece

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The phone's folder: a working directory of its own.
    if (mkdtemp(workingDirectory) == nullptr || chdir(workingDirectory) != 0) {
        Finding("cannot make a working directory");
    }
    std::atexit(RemoveWorkingDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(data, size);
    host::CaptureSettings settings;
    settings.kind = host::CaptureKind::File;
    for (const WAVEFORMATEX& format : kFormats) {
        host::CaptureSource source;
        const bool plays = source.Begin(settings, format);
        if (plays == !source.Refusal().empty()) {
            Finding("a refusal without a reason, or a reason without a refusal");
        }
        std::vector<std::uint8_t> whole(kBytes);
        source.Render(0, whole);
        if (!plays) {
            const std::uint8_t zero = format.wBitsPerSample == 8 ? 0x80 : 0x00;
            for (const std::uint8_t byte : whole) {
                if (byte != zero) {
                    Finding("a refused file does not play silence");
                }
            }
            continue;
        }
        // The same stretch asked for on its own, and after it the start again.
        host::CaptureSource again;
        again.Begin(settings, format);
        std::vector<std::uint8_t> part(kBytes - kFurther);
        again.Render(kFurther, part);
        if (std::memcmp(part.data(), whole.data() + kFurther, part.size()) != 0) {
            Finding("a stretch asked for on its own differs from the stream's");
        }
        std::vector<std::uint8_t> start(kFurther);
        again.Render(0, start);
        if (std::memcmp(start.data(), whole.data(), start.size()) != 0) {
            Finding("the stream asked for again from its start differs");
        }
    }
    return 0;
}
