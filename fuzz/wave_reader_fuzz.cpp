// libFuzzer target of the wave reader. Each input is written as a file and read twice: whole,
// with ReadWaveFile, and chunk by chunk, with ReadChunk scanning it from the first chunk header
// with the input's own RIFF size as the remaining count. Besides a crash or a sanitizer report,
// a finding is: a hang (libFuzzer's -timeout), a leaked heap block (LeakSanitizer), a handle
// left open, outputs written by a failed read, a body longer than the file, or a found chunk
// whose remaining count was not lowered by exactly the bytes it consumed (the count is unsigned
// and may wrap).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/wave_file.h"
#include "fuzz/fuzz_input_file.h"
#include "platform/file_io.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "platform/kernel.h"

namespace {

constexpr const WCHAR* kInputName = L"fuzz.wav";
constexpr const char* kInputHostName = "fuzz.wav";
// Where the first chunk header stands: after "RIFF", the RIFF size and "WAVE".
constexpr LONG kFirstChunk = 12;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "wave reader fuzz: %s\n", what);
    std::abort();
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteFuzzInput(kInputHostName, data, size)) {
        Finding("cannot write the input file");
    }
}

// Reads every byte of a block the reader handed out, so that the sanitizer sees its bounds.
std::uint8_t Touch(const void* block, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    }
    return sum;
}

void ReadWhole(std::size_t inputSize) {
    auto* const formatSentinel = reinterpret_cast<WaveFormat*>(std::uintptr_t{0x5EC0});
    auto* const dataSentinel = reinterpret_cast<LPVOID>(std::uintptr_t{0xDA7A});
    WaveFormat* format = formatSentinel;
    DWORD dataLength = 0xDEADBEEF;
    LPVOID data = dataSentinel;
    if (ReadWaveFile(kInputName, &format, &dataLength, &data) != 0) {
        if (format != formatSentinel || dataLength != 0xDEADBEEF || data != dataSentinel) {
            Finding("a failed ReadWaveFile wrote its outputs");
        }
        return;
    }
    if (format == nullptr || data == nullptr) {
        Finding("ReadWaveFile succeeded with a null block");
    }
    if (dataLength > inputSize) {
        Finding("ReadWaveFile handed out more samples than the file holds");
    }
    // The format block holds at least the whole record, its extra bytes aside.
    volatile std::uint8_t sink = Touch(format, sizeof(WaveFormat));
    sink = static_cast<std::uint8_t>(sink + Touch(data, dataLength));
    HeapFree(GetProcessHeap(), 0, format);
    HeapFree(GetProcessHeap(), 0, data);
}

// The file position, as the scan leaves it.
std::uint64_t Position(HANDLE file) {
    LONG high = 0;
    const DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
    return (std::uint64_t{static_cast<DWORD>(high)} << 32) | low;
}

void ReadChunks(const std::uint8_t* input, std::size_t size) {
    HANDLE file =
        CreateFileW(kInputName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Finding("cannot open the input file");
    }
    // Any count, as the RIFF size gives it, also 0 and all ones.
    DWORD remaining = 0;
    if (size >= 8) {
        std::memcpy(&remaining, input + 4, sizeof remaining);
    }
    SetFilePointer(file, size >= static_cast<std::size_t>(kFirstChunk) ? kFirstChunk : 0, nullptr,
                   FILE_BEGIN);
    // Every "data" chunk of the file, one after the other; each found one moves the file
    // position forward by at least its header, so the scan ends at the file's end at the latest.
    for (;;) {
        const DWORD before = remaining;
        const std::uint64_t from = Position(file);
        LPVOID body = reinterpret_cast<LPVOID>(std::uintptr_t{0xB0D1});
        DWORD bodySize = 0xDEADBEEF;
        const BOOL found = ReadChunk(file, CHUNK_ID_DATA, &body, &bodySize, &remaining);
        if (!found) {
            if (bodySize != 0xDEADBEEF) {
                Finding("a failed ReadChunk wrote its outputs");
            }
            break;
        }
        const std::uint64_t to = Position(file);
        if (to < from + sizeof(ChunkHeader) + bodySize || to > size) {
            Finding("ReadChunk moved the file position other than forwards within the file");
        }
        if (static_cast<DWORD>(before - remaining) != static_cast<DWORD>(to - from)) {
            Finding("ReadChunk lowered the remaining count by other than the bytes it consumed");
        }
        if (body == nullptr || bodySize > size) {
            Finding("ReadChunk handed out a body longer than the file");
        }
        volatile std::uint8_t sink = Touch(body, bodySize);
        (void)sink;
        HeapFree(GetProcessHeap(), 0, body);
        if (remaining == 0) {
            break;
        }
    }
    CloseHandle(file);
}

// The working directory, removed again when the fuzzer exits (not after a finding, which
// leaves the input there).
char workingDirectory[] = "/tmp/quorvix-wave-fuzz-XXXXXX";

void RemoveWorkingDirectory() {
    unlink((std::string(workingDirectory) + "/" + kInputHostName).c_str());
    rmdir(workingDirectory);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The phone, with a working directory of its own as its root folder.
    if (mkdtemp(workingDirectory) == nullptr || chdir(workingDirectory) != 0) {
        Finding("cannot make a working directory");
    }
    std::atexit(RemoveWorkingDirectory);
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
    host::Scheduler::Instance().AdoptCurrentThread("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(data, size);
    const std::size_t handles = host::Scheduler::Instance().Handles().Count();
    ReadWhole(size);
    ReadChunks(data, size);
    if (host::Scheduler::Instance().Handles().Count() != handles) {
        Finding("a handle was left open");
    }
    // Neither the log nor the trace may grow with the runs.
    host::DebugLog::Instance().Clear();
    host::Trace::Instance().Clear();
    return 0;
}
