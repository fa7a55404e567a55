// The kept trace and log: appended text read back from any offset, whole, while only its newest
// bytes stay in memory and the rest lives in a temporary file; with no temporary file possible,
// all of it in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/host/spooled_text.h"
#include "tests/support/temporary_folder.h"

namespace {

using host::SpooledText;

// Text of numbered lines, in pieces of varied sizes, some ending mid-line.
std::string Fill(SpooledText& spooled, std::size_t bytes) {
    std::string whole;
    for (std::size_t n = 0; whole.size() < bytes; ++n) {
        std::string piece = "record " + std::to_string(n) + std::string(n % 37, 'x');
        piece += n % 5 == 0 ? "" : "\n";
        spooled.Append(piece);
        whole += piece;
    }
    return whole;
}

void ExpectReadsLike(const SpooledText& spooled, const std::string& whole) {
    const std::size_t memory = SpooledText::kMemoryBytes;
    ASSERT_EQ(spooled.Size(), whole.size());
    EXPECT_EQ(spooled.End().bytes, whole.size());
    EXPECT_EQ(spooled.End().lineEnds,
              static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')));
    const struct {
        std::size_t offset;
        std::size_t most;
    } reads[] = {
        {0, std::string::npos},                 // everything
        {0, 10},                                // the start, in the file
        {memory - 5, 10},                       // across the first spill
        {memory * 2 + 3, memory},               // a piece wholly past the first spill
        {whole.size() - 20, std::string::npos}, // the end, in memory
        {whole.size() - 20, 5},
        {whole.size() - 1, 100},
        {whole.size(), 10}, // the end: nothing
        {whole.size() + 7, std::string::npos},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(std::to_string(read.offset) + " " + std::to_string(read.most));
        const std::string expected =
            read.offset < whole.size() ? whole.substr(read.offset, read.most) : std::string();
        EXPECT_EQ(spooled.Read(read.offset, read.most), expected);
    }
}

TEST(SpooledText, ReadsBackFromAnyOffsetWhileOnlyItsNewestBytesStayInMemory) {
    SpooledText spooled;
    const std::string whole = Fill(spooled, SpooledText::kMemoryBytes * 20 + 123);
    ExpectReadsLike(spooled, whole);
    EXPECT_LE(spooled.MemoryBytes(), 2 * SpooledText::kMemoryBytes)
        << "the text holds " << whole.size() << " bytes";
    // More after a read, and read again.
    const std::string more = Fill(spooled, SpooledText::kMemoryBytes * 3);
    ExpectReadsLike(spooled, whole + more);
    EXPECT_LE(spooled.MemoryBytes(), 2 * SpooledText::kMemoryBytes);
}

TEST(SpooledText, WithoutATemporaryFileEverythingStaysInMemory) {
    test::TemporaryFolder missing("/nonexistent-quorvix-folder");
    SpooledText spooled;
    const std::string whole = Fill(spooled, SpooledText::kMemoryBytes * 4 + 9);
    ExpectReadsLike(spooled, whole);
    EXPECT_GE(spooled.MemoryBytes(), whole.size());
}

TEST(SpooledText, ClearEmptiesItAndItFillsAgain) {
    SpooledText spooled;
    Fill(spooled, SpooledText::kMemoryBytes * 3);
    spooled.Clear();
    EXPECT_EQ(spooled.Size(), 0u);
    EXPECT_EQ(spooled.End().lineEnds, 0u);
    EXPECT_EQ(spooled.Read(0), "");
    EXPECT_LT(spooled.MemoryBytes(), 64u) << "the memory is given back";
    const std::string again = Fill(spooled, SpooledText::kMemoryBytes * 3);
    ExpectReadsLike(spooled, again);
}

// A reader that follows the text a little behind its end, over 20 MB: the file and the memory
// keep about what it may still read, which reads back as it was written; with no temporary
// file the memory does the same. A second reader that stays behind keeps everything until it
// goes.
TEST(SpooledText, OnlyWhatTheLowestReaderMayStillReadIsKept) {
    constexpr std::size_t kTotal = 20 * 1024 * 1024;
    constexpr std::size_t kBehind = 3000;
    constexpr std::size_t kBound = 4 * SpooledText::kMemoryBytes + 256 * 1024;
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "with a file" : "in memory");
        std::optional<test::TemporaryFolder> missing;
        if (!withFile) {
            missing.emplace("/nonexistent-quorvix-folder");
        }
        SpooledText spooled;
        const int reader = spooled.AddReader(0);
        std::string recent; // the last bytes written
        std::size_t largestFile = 0;
        std::size_t largestMemory = 0;
        while (spooled.Size() < kTotal) {
            recent = Fill(spooled, 40000);
            spooled.MoveReader(reader, spooled.Size() - kBehind);
            largestFile = std::max(largestFile, spooled.FileBytes());
            largestMemory = std::max(largestMemory, spooled.MemoryBytes());
        }
        EXPECT_LE(largestFile, kBound);
        EXPECT_LE(largestMemory, kBound);
        EXPECT_EQ(spooled.Read(spooled.Size() - kBehind), recent.substr(recent.size() - kBehind));
        EXPECT_GE(spooled.Kept(), kTotal - kBound) << "what no reader needs is gone";
        EXPECT_EQ(spooled.Read(0, 10), spooled.Read(spooled.Kept(), 10))
            << "a read from before what is kept starts at its first byte";

        // A reader from where the first stands keeps the rest while the first goes on.
        const int stays = spooled.AddReader(spooled.Size() - kBehind);
        const std::size_t staysAt = spooled.Size() - kBehind;
        std::string since = spooled.Read(staysAt);
        while (spooled.Size() < kTotal + 4 * kBound) {
            since += Fill(spooled, 40000);
            spooled.MoveReader(reader, spooled.Size() - kBehind);
        }
        EXPECT_EQ(spooled.Read(staysAt), since);
        spooled.RemoveReader(stays);
        spooled.MoveReader(reader, spooled.Size() - kBehind);
        EXPECT_LE(spooled.FileBytes(), kBound);
        EXPECT_LE(spooled.MemoryBytes(), kBound + 2 * SpooledText::kMemoryBytes);
    }
}

} // namespace
