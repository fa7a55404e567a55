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

} // namespace
