// RIFF/WAVE files: the writer's exact bytes, the reader's chunk scan over well-formed and
// malformed files, and every failure branch with its result, its log lines and no handle or
// heap block left behind (the handle count here, the heap under the address sanitizer).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "audio/wave_file.h"
#include "platform/file_io.h"
#include "platform/host/faults.h"
#include "platform/host/kernel/debug_output.h"
#include "platform/host/runtime.h"
#include "platform/kernel.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/scratch_platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the WAVE writer and reader against files whose bytes are put together by hand. Small
// builders make tags, headers, chunks and RIFF forms, either consistent or with lengths that
// deliberately disagree with the contents; the tests write these to the working directory, call
// the code and compare results, outputs, file bytes and the exact log text. Platform failures are
// produced by arming a fault for the nth open, read, write, seek or allocation, so those tests
// depend on the exact order of such calls. The log is shared by everything in a test, which is why
// loops clear it before the call they examine.
Bytes ReadHostFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A file that cannot be opened comes back as no bytes, so presence is asked for separately
    // where it matters.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const std::string& name, const Bytes& bytes) {
    // Truncating matters where a loop reuses one name: a shorter file would otherwise keep the
    // tail of the row before.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool HostFileExists(const std::string& name) {
    return std::filesystem::exists(name);
}

// ---- building files byte by byte ----------------------------------------------------------

Bytes Cat(std::initializer_list<Bytes> parts) {
    // Plain concatenation with nothing added between the parts; a pad byte has to be passed as a
    // part of its own, written Bytes{0}, which is one byte of value 0.
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Low byte first, as RIFF stores its lengths, whatever the host's byte order: 882038 is 0x000D7576
// and becomes 76 75 0D 00.
Bytes Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The array type admits only literals of four characters plus the terminator, which is dropped. A
// shorter tag therefore needs its space written out, as in "fmt ".
Bytes Tag(const char (&four)[5]) {
    return Bytes(four, four + 4);
}

// The length is free of any body, which lets a test declare more bytes than it supplies.
Bytes Header(const char (&id)[5], std::uint32_t length) {
    return Cat({Tag(id), Le32(length)});
}

// A chunk whose declared length is its body's.
Bytes Chunk(const char (&id)[5], const Bytes& body) {
    // No pad byte is added after an odd body: three bytes of junk make 11 bytes in all, and the
    // caller adds the twelfth when the file should have it.
    return Cat({Header(id, static_cast<std::uint32_t>(body.size())), body});
}

// Stores the size as given, true or not. A true size counts the form type's 4 bytes and the
// chunks, but not the 8 bytes before them.
Bytes RiffSized(std::uint32_t riffSize, const Bytes& chunks) {
    return Cat({Tag("RIFF"), Le32(riffSize), Tag("WAVE"), chunks});
}

// A RIFF form whose size is the true one.
Bytes Riff(const Bytes& chunks) {
    // The 4 is the form type. An 18-byte format and 4 samples make chunks of 26 and 12 bytes, so
    // the size is 42 and the file 50 bytes long.
    return RiffSized(static_cast<std::uint32_t>(chunks.size() + 4), chunks);
}

// Builds the line the reader logs for each chunk header it gets, wanted or skipped. The size is in
// eight hex digits, so 18 shows as 0x00000012; with a four-character id the line is 31 characters,
// well inside the buffer.
std::string ChunkLine(const char* id, std::uint32_t size) {
    char line[64];
    std::snprintf(line, sizeof(line), "Chunk: \"%s\" size=0x%08x\r\n", id, size);
    return line;
}

// 8 kHz mono 8-bit, as a "fmt " body, and a few samples.
const Bytes kMonoFormatBody = {0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40,
                               0x1F, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00};
// An even count, so a data chunk made from these needs no pad byte.
const Bytes kSamples = {0x10, 0x20, 0x30, 0x40};

// The numbers must agree with each other: 2 channels of 16 bits make 4 bytes a frame, and 44100
// frames a second make 176400 bytes.
constexpr WaveFormat kCdStereo = {WAVE_FORMAT_TAG_PCM, 2, 44100, 176400, 4, 16, 0};
// The same record as the raw format body above, so a file written with it can be compared with one
// built from those bytes.
constexpr WaveFormat kMono8 = {WAVE_FORMAT_TAG_PCM, 1, 8000, 8000, 1, 8, 0};

// A format record followed in memory by its extra bytes, as the writer takes it.
Bytes FormatBlock(const WaveFormat& format, const Bytes& extra) {
    // The writer receives only a pointer to the record, so the extra bytes must follow it directly
    // and the record's extraSize must equal their number. Callers set both.
    Bytes block(sizeof(WaveFormat) + extra.size());
    std::memcpy(block.data(), &format, sizeof(WaveFormat));
    std::copy(extra.begin(), extra.end(), block.begin() + sizeof(WaveFormat));
    return block;
}

// Points into the vector's own storage, so the block has to outlive the pointer and must not be
// resized meanwhile. Callers keep it in a named variable for that reason.
const WaveFormat* AsFormat(const Bytes& block) {
    return reinterpret_cast<const WaveFormat*>(block.data());
}

// Each test runs on a fresh simulated phone, as its main thread, in a fresh working directory
// (the phone's file root), and must close every file it opened.
class WaveFile : public test::ScratchPlatform {
protected:
    // Returns all the debug output since the last clear, so comparing it for equality also catches
    // a line too many.
    static std::string Log() { return host::DebugLog::Instance().Text(); }
    static void ClearLog() { host::DebugLog::Instance().Clear(); }
};

// ---- writing ------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    WaveFormat format;
    // Must hold as many bytes as the format's extraSize says.
    Bytes extra;
    Bytes samples;
    // The complete expected file, written out as literals so that the builders above cannot hide a
    // mistake they share with the writer.
    Bytes file;
};

TEST_F(WaveFile, WritesHeadersRecordAndSamplesByteForByte) {
    // The RIFF sizes add up as 4 for the form type, 8 plus the format, and 8 plus the samples: 4 +
    // 26 + 16 is 46, 4 + 26 + 8 is 38 (0x26), and 4 + 28 + 11 is 43. The last form has an odd data
    // length and still ends at its third sample, with no pad byte written or counted.
    const LayoutCase cases[] = {
        {"stereo 16-bit, two frames",
         kCdStereo,
         {},
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
         {0x52, 0x49, 0x46, 0x46, 0x2E, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, // RIFF, 46, WAVE
          0x66, 0x6D, 0x74, 0x20, 0x12, 0x00, 0x00, 0x00,                         // "fmt ", 18
          0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00,
          0x04, 0x00, 0x10, 0x00, 0x00, 0x00,             // the record
          0x64, 0x61, 0x74, 0x61, 0x08, 0x00, 0x00, 0x00, // "data", 8
          0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {"no samples: a 46-byte file with an empty data chunk",
         kCdStereo,
         {},
         {},
         {0x52, 0x49, 0x46, 0x46, 0x26, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,
          0x66, 0x6D, 0x74, 0x20, 0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
          0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00,
          0x00, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00}},
        {"two extra format bytes follow the record; an odd data length gets no pad",
         {WAVE_FORMAT_TAG_PCM, 1, 8000, 8000, 1, 8, 2},
         {0xAA, 0xBB},
         {0x7F, 0x80, 0x81},
         {0x52, 0x49, 0x46, 0x46, 0x2B, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, // RIFF, 43, WAVE
          0x66, 0x6D, 0x74, 0x20, 0x14, 0x00, 0x00, 0x00,                         // "fmt ", 20
          0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40, 0x1F, 0x00, 0x00,
          0x01, 0x00, 0x08, 0x00, 0x02, 0x00, 0xAA, 0xBB, // the record and its extra bytes
          0x64, 0x61, 0x74, 0x61, 0x03, 0x00, 0x00, 0x00, // "data", 3
          0x7F, 0x80, 0x81}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        const Bytes format = FormatBlock(c.format, c.extra);
        // For the row without samples the length is 0 and data() may be null, so the writer has to
        // accept that pair.
        EXPECT_EQ(WriteWaveFile(L"out.wav", AsFormat(format), static_cast<DWORD>(c.samples.size()),
                                c.samples.data()),
                  0u);
        // Success is silent: any line in the log would mean trouble was reported.
        EXPECT_EQ(Log(), "");
        EXPECT_EQ(ReadHostFile("out.wav"), c.file);
    }
}

TEST_F(WaveFile, FiveSecondsOfCdStereoMakeAFileOf882046Bytes) {
    // Five seconds at 176400 bytes a second.
    Bytes samples(882000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Multiplying by 7 alone would repeat every 256 bytes; adding i / 251 shifts the values as
        // the position grows, so a block written twice, dropped or out of place shows up in the
        // comparison.
        samples[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    ASSERT_EQ(WriteWaveFile(WAVE_RECORD_FILE, &kCdStereo, 882000, samples.data()), 0u);

    const Bytes file = ReadHostFile("wavrec.wav");
    // Stops the test on a wrong size, because the iterator arithmetic below needs at least the 46
    // header bytes to be there.
    ASSERT_EQ(file.size(), 882046u);
    const Bytes header = {0x52, 0x49, 0x46, 0x46, 0x76, 0x75, 0x0D, 0x00, // RIFF, 882038
                          0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74, 0x20, 0x12, 0x00,
                          0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00,
                          0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00,
                          0x64, 0x61, 0x74, 0x61, 0x50, 0x75, 0x0D, 0x00}; // "data", 882000
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 46), header);
    // Compared in place, since a mismatch printed in full would run to 882000 values.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), file.begin() + 46));
}

TEST_F(WaveFile, ReplacesAnExistingFileInsteadOfAppending) {
    // Much longer than the 50 bytes written next, so an appended file or a leftover tail would
    // both fail the comparison.
    WriteHostFile("wavrec.wav", Bytes(4096, 0xEE));
    ASSERT_EQ(WriteWaveFile(WAVE_RECORD_FILE, &kMono8, 4, kSamples.data()), 0u);
    EXPECT_EQ(ReadHostFile("wavrec.wav"),
              Riff(Cat({Chunk("fmt ", kMonoFormatBody), Chunk("data", kSamples)})));
}

TEST_F(WaveFile, RefusesDataWhoseRiffSizeWouldPassFourGigabytes) {
    // The RIFF size is 20 bytes of form type and chunk headers, plus the format, plus the data.
    // With an 18-byte format the first length that fails is 0xFFFFFFDA: adding 38 gives exactly 4
    // GiB, which wraps to 0 in 32 bits. Two extra format bytes lower it to 0xFFFFFFD8.
    const struct {
        WORD extraSize;
        DWORD dataLength; // the smallest that no longer fits
    } cases[] = {{0, 0xFFFFFFFFu - 20 - 18 + 1}, {2, 0xFFFFFFFFu - 20 - 20 + 1}};
    // Planted so that an open which truncates before the check would be noticed.
    WriteHostFile("wavrec.wav", kSamples);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extraSize);
        ClearLog();
        WaveFormat format = kMono8;
        // Set before the block is made, so that the record inside it announces the zero bytes
        // placed after it.
        format.extraSize = c.extraSize;
        const Bytes block = FormatBlock(format, Bytes(c.extraSize, 0));
        // The samples are never read: the check comes before the file is touched.
        EXPECT_EQ(WriteWaveFile(WAVE_RECORD_FILE, AsFormat(block), c.dataLength, kSamples.data()),
                  1u);
        EXPECT_EQ(Log(), "Wave data too large for a RIFF file\r\n");
        EXPECT_EQ(ReadHostFile("wavrec.wav"), kSamples);
    }
}

TEST_F(WaveFile, FailedOpenReportsTheErrorAndLeavesTheDiskAlone) {
    // Codes follow Win32: 5 is access denied, 3 is path not found. The paths use backslashes, and
    // the checks below look for the same files by their host names with slashes.
    const struct {
        const char* name;
        // Runs once, just before the row's call. The directories it makes stay for the later rows,
        // so each row needs a name of its own.
        std::function<void()> arrange;
        const WCHAR* path;
        const char* log;
    } cases[] = {
        {"the open service fails",
         [] { host::Faults::Instance().Arm(host::FaultPoint::FileOpen, 1); }, L"wavrec.wav",
         "Error opening wavrec.wav. Error code = 0x00000005\n"},
        {"the directory is read-only", [] { ASSERT_EQ(mkdir("locked", 0555), 0); },
         L"locked\\wavrec.wav", "Error opening locked\\wavrec.wav. Error code = 0x00000005\n"},
        {"the name is a directory", [] { ASSERT_EQ(mkdir("folder.wav", 0755), 0); }, L"folder.wav",
         "Error opening folder.wav. Error code = 0x00000005\n"},
        {"the directory does not exist", [] {}, L"missing\\wavrec.wav",
         "Error opening missing\\wavrec.wav. Error code = 0x00000003\n"},
    };
    // Must survive every row, including the first, whose path is this very file: a failed open may
    // not truncate it.
    WriteHostFile("wavrec.wav", kSamples);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Comes after the arranging step, so that only the writer's own output is compared.
        ClearLog();
        DWORD result = 0;
        {
            // Confined to this block so that it covers the write call alone; the directories are
            // made before it and the results are read after it.
            test::PermissionsEnforced enforced;
            result = WriteWaveFile(c.path, &kMono8, 4, kSamples.data());
        }
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(ReadHostFile("wavrec.wav"), kSamples);
        EXPECT_FALSE(HostFileExists("locked/wavrec.wav"));
        // A path through a missing directory must not bring that directory into being.
        EXPECT_FALSE(HostFileExists("missing"));
    }
}

TEST_F(WaveFile, FailedWriteStopsWithItsLineAndKeepsWhatWasWritten) {
    // What a complete write produces, 50 bytes; each row expects a leading part of it.
    const Bytes whole = Riff(Cat({Chunk("fmt ", kMonoFormatBody), Chunk("data", kSamples)}));
    // The writer makes five writes: 12 bytes of RIFF header, 8 of chunk header, 18 of format, 8 of
    // data header, then the samples. What is kept is the sum of those before the failing one, so a
    // failure in the fourth leaves 12 + 8 + 18 = 38. Merging or splitting writes changes this
    // table.
    const struct {
        std::uint32_t failingWrite;
        const char* log;
        std::size_t bytesKept;
    } cases[] = {
        {1, "Error writing file header\r\n", 0},  {2, "Error writing wave header\r\n", 12},
        {3, "Error writing wave format\r\n", 20}, {4, "Error writing PCM data header\r\n", 38},
        {5, "Error writing PCM data\r\n", 46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingWrite);
        ClearLog();
        host::Faults::Instance().Arm(host::FaultPoint::FileWrite, c.failingWrite);
        EXPECT_EQ(WriteWaveFile(WAVE_RECORD_FILE, &kMono8, 4, kSamples.data()), 1u);
        EXPECT_EQ(Log(), c.log);
        // The partial file is left on disk as it is, neither deleted nor filled up.
        EXPECT_EQ(ReadHostFile("wavrec.wav"), Bytes(whole.begin(), whole.begin() + c.bytesKept));
    }
}

// ---- reading ------------------------------------------------------------------------------

// The blocks the reader hands out, released when the test is done with them.
struct ReadResult {
    // Starts as null so that the destructor can tell a block that was handed out from one that
    // never came.
    WaveFormat* format = nullptr;
    DWORD dataLength = 0;
    LPVOID data = nullptr;

    // Also runs when an ASSERT leaves the test early, so a failing check does not add a leak of
    // its own. The reader's blocks come from the process heap and go back there. The struct must
    // not be copied, as both copies would release the same blocks.
    ~ReadResult() {
        if (format != nullptr) {
            HeapFree(GetProcessHeap(), 0, format);
        }
        if (data != nullptr) {
            HeapFree(GetProcessHeap(), 0, data);
        }
    }
    const std::uint8_t* Samples() const { return static_cast<const std::uint8_t*>(data); }
};

TEST_F(WaveFile, ReadsBackWhatItWrote) {
    const struct {
        const char* name;
        WaveFormat format;
        Bytes extra;
        Bytes samples;
    } cases[] = {
        {"stereo 16-bit", kCdStereo, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"no samples", kCdStereo, {}, {}},
        {"extra format bytes, odd data length",
         {WAVE_FORMAT_TAG_PCM, 1, 8000, 8000, 1, 8, 2},
         {0xAA, 0xBB},
         {0x7F, 0x80, 0x81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Named so that the block is still there for the memcmp after the read.
        const Bytes format = FormatBlock(c.format, c.extra);
        const auto dataLength = static_cast<DWORD>(c.samples.size());
        ASSERT_EQ(WriteWaveFile(WAVE_RECORD_FILE, AsFormat(format), dataLength, c.samples.data()),
                  0u);
        ClearLog();
        // Lives for one row only, so its blocks are back on the heap before the next read.
        ReadResult read;
        ASSERT_EQ(ReadWaveFile(WAVE_RECORD_FILE, &read.format, &read.dataLength, &read.data), 0u);
        // The format chunk's size includes the extra bytes: 18 for the plain rows, 20 for the one
        // with two extra bytes.
        EXPECT_EQ(Log(), ChunkLine("fmt ", static_cast<std::uint32_t>(format.size())) +
                             ChunkLine("data", dataLength));
        // Covers the record and the bytes behind it, so lost extra bytes would be caught too.
        EXPECT_EQ(std::memcmp(read.format, format.data(), format.size()), 0);
        ASSERT_EQ(read.dataLength, dataLength);
        // Holds for the row without samples as well: an empty data chunk still yields a block,
        // which the caller has to release.
        ASSERT_NE(read.data, nullptr);
        EXPECT_EQ(Bytes(read.Samples(), read.Samples() + dataLength), c.samples);
    }
}

// The count is both input and output: each call starts from what the last one left, just as the
// file position does.
TEST_F(WaveFile, ReadChunkCountsTheRiffFormDownToZero) {
    // A skipped odd chunk costs its pad byte as well.
    WriteHostFile("counted.wav", Riff(Cat({Chunk("fmt ", kMonoFormatBody), Chunk("junk", {1, 2, 3}),
                                           Bytes{0}, Chunk("data", kSamples)})));
    HANDLE file = CreateFileW(L"counted.wav", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Reading the 12 header bytes by hand leaves the file at the first chunk header, where
    // ReadChunk expects to start.
    BYTE riff[12];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, riff, sizeof(riff), &got, nullptr));
    // Everything after the form type: 26 bytes of format chunk, 12 of junk with its pad byte and
    // 12 of data, 50 in all.
    DWORD remaining = 8 + 18 + 8 + 3 + 1 + 8 + 4;

    // Finding the format takes 26 bytes and leaves 24. The second call skips 8 + 3 + 1 bytes of
    // junk and reads 12 of data, which brings the count to exactly 0.
    const struct {
        DWORD id;
        DWORD size;
        DWORD remainingAfter;
    } steps[] = {{CHUNK_ID_FMT, 18, 8 + 3 + 1 + 8 + 4}, {CHUNK_ID_DATA, 4, 0}};
    for (const auto& step : steps) {
        LPVOID body = nullptr;
        DWORD size = 0;
        ASSERT_TRUE(ReadChunk(file, step.id, &body, &size, &remaining));
        EXPECT_EQ(size, step.size);
        EXPECT_EQ(remaining, step.remainingAfter);
        // The body belongs to the caller after each successful call.
        HeapFree(GetProcessHeap(), 0, body);
    }
    CloseHandle(file);
}

TEST_F(WaveFile, ReadChunkCountWrapsAsUnsignedAndTheScanGoesOn) {
    // A count of 5 is less than the first header: every byte read or skipped lowers it all the
    // same, the pad byte included, and the chunk after is still found.
    WriteHostFile("wrapped.wav",
                  Cat({Chunk("junk", {1, 2, 3}), Bytes{0}, Chunk("data", kSamples)}));
    // This file has no RIFF header, so the scan can begin at once from position 0.
    HANDLE file = CreateFileW(L"wrapped.wav", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD remaining = 5;
    LPVOID body = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(ReadChunk(file, CHUNK_ID_DATA, &body, &size, &remaining));
    // The fixture starts with an empty log, so no clearing is needed. The skipped chunk is logged
    // like the wanted one.
    EXPECT_EQ(Log(), ChunkLine("junk", 3) + ChunkLine("data", 4));
    // All 24 bytes are taken from 5, giving -19 modulo 4 GiB. Only a count of exactly 0 ends the
    // scan, so a wrapped one lets it carry on.
    EXPECT_EQ(remaining, 5u - (8 + 3 + 1 + 8 + 4)); // 0xFFFFFFED
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(Bytes(static_cast<BYTE*>(body), static_cast<BYTE*>(body) + 4), kSamples);
    HeapFree(GetProcessHeap(), 0, body);
    CloseHandle(file);
}

TEST_F(WaveFile, ReadChunkRejectsMissingOutputsAndAnEmptyCount) {
    WriteHostFile("any.wav", Chunk("data", kSamples));
    HANDLE file =
        CreateFileW(L"any.wav", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LPVOID body = nullptr;
    DWORD size = 0;
    // Exactly the one chunk in the file, 8 bytes of header and 4 of samples, so the valid call at
    // the end has just enough.
    DWORD some = 12;
    DWORD none = 0;
    // Each row spoils one argument and keeps the other three valid, so the refusal can come only
    // from that one.
    const struct {
        const char* name;
        LPVOID* body;
        DWORD* size;
        DWORD* remaining;
    } cases[] = {
        {"no count", &body, &size, nullptr},
        {"count at zero", &body, &size, &none},
        {"no size output", &body, nullptr, &some},
        {"no body output", nullptr, &size, &some},
    };
    // The same open handle serves all rows, which is what lets the last call show that none of
    // them moved the file position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        EXPECT_FALSE(ReadChunk(file, CHUNK_ID_DATA, c.body, c.size, c.remaining));
        EXPECT_EQ(Log(), "Invalid parameter to ReadChunk()\r\n");
    }
    // Nothing was read: the chunk is still there for a valid call.
    ASSERT_TRUE(ReadChunk(file, CHUNK_ID_DATA, &body, &size, &some));
    EXPECT_EQ(size, 4u);
    HeapFree(GetProcessHeap(), 0, body);
    CloseHandle(file);
}

TEST_F(WaveFile, ReadsPastChunksItDoesNotWant) {
    const Bytes fmt = Chunk("fmt ", kMonoFormatBody);
    const Bytes data = Chunk("data", kSamples);
    const Bytes list = Chunk("LIST", Tag("INFO"));
    const Bytes oddJunk = Cat({Chunk("junk", {1, 2, 3}), Bytes{0}}); // with its pad byte
    // Leaves out the last two bytes of the record, which hold extraSize.
    const Bytes shortFmt =
        Chunk("fmt ", Bytes(kMonoFormatBody.begin(), kMonoFormatBody.begin() + 16));
    // The size sums start with 4 for the form type, followed by what the form admits to. In 4 + 26
    // + 4 the count is 4 when the 8-byte data header is read; in 4 + 8 + 2 it is 2 when a 4-byte
    // body is skipped; in 4 + 8 + 1 it is 1 before 3 bytes and a pad byte. Each time the count
    // passes below 0 and the chunks after are still found.
    const struct {
        const char* name;
        Bytes file;
        std::string log;
    } cases[] = {
        {"a LIST chunk before the format", Riff(Cat({list, fmt, data})),
         ChunkLine("LIST", 4) + ChunkLine("fmt ", 18) + ChunkLine("data", 4)},
        {"a LIST chunk between format and data", Riff(Cat({fmt, list, data})),
         ChunkLine("fmt ", 18) + ChunkLine("LIST", 4) + ChunkLine("data", 4)},
        {"an odd-sized chunk and its pad byte before the format", Riff(Cat({oddJunk, fmt, data})),
         ChunkLine("junk", 3) + ChunkLine("fmt ", 18) + ChunkLine("data", 4)},
        {"an odd-sized chunk and its pad byte before the data", Riff(Cat({fmt, oddJunk, data})),
         ChunkLine("fmt ", 18) + ChunkLine("junk", 3) + ChunkLine("data", 4)},
        {"a 16-byte format record", Riff(Cat({shortFmt, data})),
         ChunkLine("fmt ", 16) + ChunkLine("data", 4)},
        // The RIFF size only starts the count; a form that understates its contents is read on
        // as far as its chunks go.
        {"a RIFF size of 0, as a streaming recorder leaves it", RiffSized(0, Cat({fmt, data})),
         ChunkLine("fmt ", 18) + ChunkLine("data", 4)},
        {"a RIFF size below the form type's 4 bytes", RiffSized(3, Cat({fmt, data})),
         ChunkLine("fmt ", 18) + ChunkLine("data", 4)},
        {"fewer than 8 bytes of the form left before the data header",
         RiffSized(4 + 26 + 4, Cat({fmt, data})), ChunkLine("fmt ", 18) + ChunkLine("data", 4)},
        {"a skipped chunk longer than what the form has left",
         RiffSized(4 + 8 + 2, Cat({list, fmt, data})),
         ChunkLine("LIST", 4) + ChunkLine("fmt ", 18) + ChunkLine("data", 4)},
        {"an odd-sized chunk past the form's end keeps its pad byte",
         RiffSized(4 + 8 + 1, Cat({oddJunk, fmt, data})),
         ChunkLine("junk", 3) + ChunkLine("fmt ", 18) + ChunkLine("data", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile("in.wav", c.file);
        ClearLog();
        ReadResult read;
        ASSERT_EQ(ReadWaveFile(L"in.wav", &read.format, &read.dataLength, &read.data), 0u);
        // The order of the lines shows that each chunk was visited once and in file order, with no
        // rescan from the start.
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(static_cast<unsigned>(read.format->formatTag), WAVE_FORMAT_TAG_PCM);
        EXPECT_EQ(static_cast<unsigned>(read.format->samplesPerSec), 8000u);
        EXPECT_EQ(static_cast<unsigned>(read.format->bitsPerSample), 8u);
        // Read through the whole record: a 16-byte body must not leave it short.
        EXPECT_EQ(static_cast<unsigned>(read.format->extraSize), 0u);
        ASSERT_EQ(read.dataLength, 4u);
        EXPECT_EQ(Bytes(read.Samples(), read.Samples() + 4), kSamples);
    }
}

// Every row must return 1 and leave all three outputs as they were, even where the format had been
// read before the failure.
TEST_F(WaveFile, RejectsMalformedFilesWithoutTouchingItsOutputs) {
    const Bytes fmt = Chunk("fmt ", kMonoFormatBody);
    // The whole chunk with its header, not just the sample bytes.
    const Bytes samples = Chunk("data", kSamples);
    const std::string fmtLine = ChunkLine("fmt ", 18);
    const std::string invalidHeader = "Invalid wave file header\n";
    const std::string noFormat = "Unable to read format chunk\r\n";
    const std::string shortHeader = "Error reading chunk header\n";
    // Rows whose log stops without an error line end because the count reached 0 while looking for
    // the data. The lengths near 4 GiB pin the skip as a forward one: 0xFFFFFFF8 taken as signed
    // is -8, back to the same header without end; 0xFFFFFFFF plus its pad byte is 0 in 32 bits,
    // which would land on the format chunk as if nothing had been skipped; 0xFFFFFFE0 is -32,
    // before the start of the file. Forward, each passes the file's end and the next header read
    // fails.
    const struct {
        const char* name;
        Bytes file;
        std::string log;
    } cases[] = {
        {"an empty file", {}, "Error reading file header\n"},
        {"a file shorter than the RIFF header",
         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'},
         "Error reading file header\n"},
        {"a RIFX form", Cat({Tag("RIFX"), Le32(30), Tag("WAVE"), fmt}), invalidHeader},
        {"an AVI form", Cat({Tag("RIFF"), Le32(30), Tag("AVI "), fmt}), invalidHeader},
        {"a form with no chunks", Riff({}), "Invalid parameter to ReadChunk()\r\n" + noFormat},
        {"no format chunk", Riff(samples), ChunkLine("data", 4) + noFormat},
        {"a 15-byte format record",
         Riff(Cat({Chunk("fmt ", Bytes(kMonoFormatBody.begin(), kMonoFormatBody.begin() + 15)),
                   Bytes{0}, samples})),
         ChunkLine("fmt ", 15) + "Format record too small\r\n"},
        {"no data chunk", Riff(Cat({fmt, Chunk("LIST", Tag("INFO"))})),
         fmtLine + ChunkLine("LIST", 4)},
        // The count reaching 0 ends the scan: after the format, the data's scan is not begun.
        {"a form that ends with the format", RiffSized(4 + 26, Cat({fmt, samples})),
         fmtLine + "Invalid parameter to ReadChunk()\r\n"},
        {"a form that ends with an odd chunk whose pad byte it leaves out",
         RiffSized(4 + 26 + 11, Cat({fmt, Chunk("junk", {1, 2, 3}), samples})),
         fmtLine + ChunkLine("junk", 3)},
        {"the file ends inside a chunk header", RiffSized(4 + 26 + 12, Cat({fmt, Tag("data")})),
         fmtLine + "Error reading chunk header\n"},
        {"the file ends inside the format body",
         RiffSized(4 + 26 + 12, Cat({Header("fmt ", 18), Bytes(10, 0)})),
         fmtLine + "Unable to read chunk data\r\n" + noFormat},
        {"the file ends inside the samples",
         RiffSized(4 + 26 + 8 + 16, Cat({fmt, Header("data", 16), kSamples})),
         fmtLine + ChunkLine("data", 16) + "Unable to read chunk data\r\n"},
        {"a data length past the RIFF form",
         RiffSized(4 + 26 + 8 + 4, Cat({fmt, Header("data", 0x100), kSamples})),
         fmtLine + ChunkLine("data", 0x100) + "Unable to read chunk data\r\n"},
        // The count wraps, the skip goes past the file's end, and the next header is not there.
        {"a skipped chunk length that wraps the count",
         Riff(Cat({Header("LIST", 0xFFFFFFF0u), fmt, samples})),
         ChunkLine("LIST", 0xFFFFFFF0u) + shortHeader + noFormat},
        {"a chunk length that would seek back onto its own header as a signed distance",
         RiffSized(0xFFFFFFFFu, Cat({Header("JUNK", 0xFFFFFFF8u), fmt, samples})),
         ChunkLine("JUNK", 0xFFFFFFF8u) + shortHeader + noFormat},
        {"an odd skipped length of 4 GiB less 1 and its pad byte",
         RiffSized(0xFFFFFFFFu, Cat({Header("JUNK", 0xFFFFFFFFu), fmt, samples})),
         ChunkLine("JUNK", 0xFFFFFFFFu) + shortHeader + noFormat},
        {"a skipped chunk of almost 4 GiB in a 4 GiB form is skipped forwards",
         RiffSized(0xFFFFFFFFu, Cat({Header("JUNK", 0xFFFFFFE0u), fmt, samples})),
         ChunkLine("JUNK", 0xFFFFFFE0u) + shortHeader + noFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile("in.wav", c.file);
        ClearLog();
        // Marker addresses, compared but never dereferenced. They are not null, so an output set
        // to null on failure would be noticed. ReadResult cannot be used here, because its
        // destructor would hand the markers to HeapFree.
        auto* const formatSentinel = reinterpret_cast<WaveFormat*>(std::uintptr_t{0x5EC0});
        auto* const dataSentinel = reinterpret_cast<LPVOID>(std::uintptr_t{0xDA7A});
        WaveFormat* format = formatSentinel;
        DWORD dataLength = 0xDEADBEEF;
        LPVOID data = dataSentinel;
        EXPECT_EQ(ReadWaveFile(L"in.wav", &format, &dataLength, &data), 1u);
        EXPECT_EQ(Log(), c.log);
        // As the caller never learns of a format block obtained before a later failure, the reader
        // has to release it itself.
        EXPECT_EQ(format, formatSentinel);
        EXPECT_EQ(dataLength, 0xDEADBEEF);
        EXPECT_EQ(data, dataSentinel);
    }
}

TEST_F(WaveFile, BodyLongerThanTheFileIsNotAllocatedFor) {
    // 22 bytes that declare a format body of 3.75 GiB inside a 4 GiB form.
    WriteHostFile("in.wav", Cat({RiffSized(0xFFFFFFFFu, Header("fmt ", 0xF0000000u)), Bytes(2)}));
    // The declared size is logged before it is compared with the file's length, so this line
    // appears although the body is refused.
    const std::string fmtLine = ChunkLine("fmt ", 0xF0000000u);
    const std::string shortBody = "Unable to read chunk data\r\n";
    // Were a block asked for, this fault would fire and say so.
    host::Faults::Instance().Arm(host::FaultPoint::HeapAlloc, 1);

    // The file is 12 bytes of form header, 8 of chunk header and 2 zero bytes, so the declared
    // body runs far past its end.
    WaveFormat* format = nullptr;
    DWORD dataLength = 0;
    LPVOID data = nullptr;
    EXPECT_EQ(ReadWaveFile(L"in.wav", &format, &dataLength, &data), 1u);
    // A failed allocation would log a different line, so the text already shows which check
    // refused the body.
    EXPECT_EQ(Log(), fmtLine + shortBody + "Unable to read format chunk\r\n");

    ClearLog();
    // The same refusal seen from ReadChunk alone: without the caller's closing line about the
    // format, and with the allocation fault still armed from above.
    HANDLE file =
        CreateFileW(L"in.wav", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Skips the RIFF header, which ReadWaveFile would have read first.
    ASSERT_EQ(SetFilePointer(file, 12, nullptr, FILE_BEGIN), 12u);
    // As large as the count can be, so that it cannot be what rejects the body.
    DWORD remaining = 0xFFFFFFFFu;
    LPVOID body = nullptr;
    DWORD size = 0;
    EXPECT_FALSE(ReadChunk(file, CHUNK_ID_FMT, &body, &size, &remaining));
    EXPECT_EQ(Log(), fmtLine + shortBody);
    CloseHandle(file);
    // Asking counts as the next allocation. It fails only if the armed fault has not been used up,
    // which means that neither of the two reads allocated.
    EXPECT_TRUE(host::Faults::Instance().ShouldFail(host::FaultPoint::HeapAlloc))
        << "the armed allocation fault is still waiting: nothing was allocated";
}

TEST_F(WaveFile, BodyWhoseRoomCannotBeCheckedIsReadAsBefore) {
    // The first two seeks find the format body's position and the file's end; either failing
    // leaves it to the read, and the file reads whole.
    WriteHostFile("wavrec.wav",
                  Riff(Cat({Chunk("fmt ", kMonoFormatBody), Chunk("data", kSamples)})));
    // Stops at 2 because the third seek is the one that goes back to the body, and that one may
    // not fail: the file would then be read from the wrong place.
    for (std::uint32_t nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE(nth);
        // Drops anything left armed by the pass before, so that the count of seeks starts anew.
        host::Faults::Instance().Clear();
        host::Faults::Instance().Arm(host::FaultPoint::FileSeek, nth);
        WaveFormat* format = nullptr;
        DWORD dataLength = 0;
        LPVOID data = nullptr;
        ASSERT_EQ(ReadWaveFile(WAVE_RECORD_FILE, &format, &dataLength, &data), 0u);
        // Compares all 18 bytes, which shows that the read began at the body and not wherever a
        // failed check left the file.
        EXPECT_EQ(std::memcmp(format, kMonoFormatBody.data(), kMonoFormatBody.size()), 0);
        ASSERT_EQ(dataLength, 4u);
        EXPECT_EQ(Bytes(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + 4), kSamples);
        HeapFree(GetProcessHeap(), 0, format);
        HeapFree(GetProcessHeap(), 0, data);
    }
}

TEST_F(WaveFile, ReadFailuresOfThePlatformReleaseEverything) {
    // Reads in order: RIFF header, "fmt " header, format body, LIST header, "data" header,
    // samples; three seeks to see that the format body is in the file, one past the LIST body;
    // heap blocks for the format and the samples.
    WriteHostFile("wavrec.wav", Riff(Cat({Chunk("fmt ", kMonoFormatBody),
                                          Chunk("LIST", Tag("INFO")), Chunk("data", kSamples)})));
    const std::string fmtLine = ChunkLine("fmt ", 18);
    const std::string listLine = ChunkLine("LIST", 4);
    const std::string dataLine = ChunkLine("data", 4);
    const std::string noFormat = "Unable to read format chunk\r\n";
    // The nth numbers follow the order given above, so read 4 is the LIST header, read 6 the
    // samples, seek 4 the step over the LIST body and allocation 2 the sample block. An added or
    // removed platform call in the reader shifts them. Each log lists the chunks reached before
    // the failure, which confirms that the fault struck where the row says.
    const struct {
        const char* name;
        host::FaultPoint point;
        std::uint32_t nth; // 0: no fault
        const WCHAR* path;
        std::string log;
    } cases[] = {
        {"the file is missing", host::FaultPoint::FileOpen, 0, L"missing.wav",
         "Error opening missing.wav. Error code = 0x00000002\n"},
        {"the open fails", host::FaultPoint::FileOpen, 1, WAVE_RECORD_FILE,
         "Error opening wavrec.wav. Error code = 0x00000005\n"},
        {"the RIFF header read fails", host::FaultPoint::FileRead, 1, WAVE_RECORD_FILE,
         "Error reading file header\n"},
        {"the format header read fails", host::FaultPoint::FileRead, 2, WAVE_RECORD_FILE,
         "Error reading chunk header\n" + noFormat},
        {"the format body read fails", host::FaultPoint::FileRead, 3, WAVE_RECORD_FILE,
         fmtLine + "Unable to read chunk data\r\n" + noFormat},
        {"a header read after the format fails", host::FaultPoint::FileRead, 4, WAVE_RECORD_FILE,
         fmtLine + "Error reading chunk header\n"},
        {"the seek back to the format body fails", host::FaultPoint::FileSeek, 3, WAVE_RECORD_FILE,
         fmtLine + "Unable to read chunk data\r\n" + noFormat},
        {"the seek past a chunk fails", host::FaultPoint::FileSeek, 4, WAVE_RECORD_FILE,
         fmtLine + listLine + "Error setting file pointer while scanning for chunk\n"},
        {"the sample read fails", host::FaultPoint::FileRead, 6, WAVE_RECORD_FILE,
         fmtLine + listLine + dataLine + "Unable to read chunk data\r\n"},
        {"no heap for the format", host::FaultPoint::HeapAlloc, 1, WAVE_RECORD_FILE,
         fmtLine + "Unable to allocate chunk buffer\r\n" + noFormat},
        {"no heap for the samples", host::FaultPoint::HeapAlloc, 2, WAVE_RECORD_FILE,
         fmtLine + listLine + dataLine + "Unable to allocate chunk buffer\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        // A fault that did not fire in one row would otherwise strike in the next.
        host::Faults::Instance().Clear();
        // For the missing file the number is 0, so nothing is armed and the open fails by itself
        // with Win32 code 2, file not found.
        host::Faults::Instance().Arm(c.point, c.nth);
        auto* const formatSentinel = reinterpret_cast<WaveFormat*>(std::uintptr_t{0x5EC0});
        WaveFormat* format = formatSentinel;
        DWORD dataLength = 0xDEADBEEF;
        LPVOID data = nullptr;
        EXPECT_EQ(ReadWaveFile(c.path, &format, &dataLength, &data), 1u);
        EXPECT_EQ(Log(), c.log);
        // Holds even where the samples fail after the format was read: outputs are set only on
        // full success, and the format block must already have been released inside the reader.
        EXPECT_EQ(format, formatSentinel);
        EXPECT_EQ(dataLength, 0xDEADBEEF);
        EXPECT_EQ(data, nullptr);
    }
}

} // namespace
