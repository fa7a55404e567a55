// The window below 4 GiB that driver memory comes from.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/host/memory_window.h"

namespace {

using host::MemoryWindow;

// Checks one memory window shared by the whole process, first through the life of a single block
// and then by filling the window and emptying it again. Because both tests use the same instance,
// the second records the free bytes and live blocks at its start and compares against those, not
// against fixed totals. Every block a test takes is given back before it ends.
TEST(MemoryWindow, BlocksArePageAlignedZeroedAndBelow4GiB) {
    MemoryWindow& window = MemoryWindow::Instance();
    ASSERT_TRUE(window.IsReserved());
    EXPECT_LE(std::uint64_t{window.BaseAddress()} + window.TotalBytes(), std::uint64_t{1} << 32);
    auto* block = static_cast<std::uint8_t*>(window.Allocate(691200));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % MemoryWindow::kPageSize, 0u);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(block) + 691200, std::uintptr_t{1} << 32);
    EXPECT_EQ(MemoryWindow::PointerTo(MemoryWindow::AddressOf(block)), block);
    EXPECT_TRUE(window.ContainsLive(MemoryWindow::AddressOf(block), 691200));
    // The range need not begin at the block's start: 100 + 691100 ends exactly at 691200, while
    // 700000 bytes from the same offset would run past the end.
    EXPECT_TRUE(window.ContainsLive(MemoryWindow::AddressOf(block) + 100, 691100));
    EXPECT_FALSE(window.ContainsLive(MemoryWindow::AddressOf(block) + 100, 700000));
    for (std::size_t i = 0; i < 691200; i += 4096) {
        ASSERT_EQ(block[i], 0);
    }
    // Dirties the block before it is freed, so that the zero check on the next allocation can tell
    // cleared memory from memory that was never written.
    std::memset(block, 0x5A, 691200);
    window.Free(block);
    EXPECT_FALSE(window.ContainsLive(MemoryWindow::AddressOf(block), 1));
    auto* again = static_cast<std::uint8_t*>(window.Allocate(4096));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0], 0) << "a reused page comes zeroed";
    window.Free(again);
}

TEST(MemoryWindow, FreedNeighboursMergeAndExhaustionFailsCleanly) {
    MemoryWindow& window = MemoryWindow::Instance();
    const std::size_t freeBefore = window.FreeBytes();
    const std::size_t blocksBefore = window.LiveBlocks();
    std::vector<void*> blocks;
    for (;;) {
        void* block = window.Allocate(std::size_t{16} << 20);
        if (block == nullptr) {
            break;
        }
        blocks.push_back(block);
        // Bounds the loop should the window never run out: 64 blocks of 16 MiB would be 1 GiB.
        ASSERT_LT(blocks.size(), 64u);
    }
    EXPECT_GE(blocks.size(), 6u);
    EXPECT_EQ(window.Allocate(std::size_t{16} << 20), nullptr);
    EXPECT_EQ(window.Allocate(0), nullptr);
    // Freed in an order that needs merging on both sides to give one run back.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        window.Free(blocks[i]);
    }
    // The even-numbered blocks are already free, so a block freed here can have free neighbours on
    // both sides.
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        window.Free(blocks[i]);
    }
    EXPECT_EQ(window.FreeBytes(), freeBefore);
    EXPECT_EQ(window.LiveBlocks(), blocksBefore);
    // No 16 MiB run was left once the loop above ended, so 64 MiB can be found only if the freed
    // blocks have joined up.
    void* large = window.Allocate(std::size_t{64} << 20);
    EXPECT_NE(large, nullptr) << "the runs merged again";
    window.Free(large);
    window.Free(nullptr);
    // A stack address never came from Allocate; freeing it, like freeing null, must leave the free
    // count as it was.
    int outside = 0;
    window.Free(&outside);
    EXPECT_EQ(window.FreeBytes(), freeBefore);
}

} // namespace
