// The AudioRing's operations at their edges: full and empty, a copy split at the end of the
// storage, and a fresh ring after every init.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audio_ring.h"
#include "platform/host/faults.h"
#include "tests/audio_platform/audio_test_support.h"

namespace {

using audiotest::Bytes;

// Bytes 256 apart share the same i * 7 modulo 256, so the i / 251 term is what tells them apart:
// with seed 1, byte 0 is 1 and byte 256 is 2. A block copied to the wrong offset therefore shows
// up in a comparison.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

class AudioRingTest : public audiotest::AudioPlatform {
protected:
    // Runs after a failed ASSERT too, and after tests that already took the ring down, so
    // ringDeinit is also called here when no ring exists.
    void TearDown() override {
        ringDeinit();
        AudioPlatform::TearDown();
    }
    // Equal positions alone would also fit a full ring, so the free and used counts are what
    // settle that it is empty.
    static void ExpectEmpty() {
        EXPECT_EQ(g_audioRing.readPosition, 0u);
        EXPECT_EQ(g_audioRing.writePosition, 0u);
        EXPECT_EQ(ringFree(), AUDIO_RING_SIZE);
        EXPECT_EQ(ringUsed(), 0u);
    }
};

TEST_F(AudioRingTest, WriteNeedsRoomAndReadNeedsContent) {
    ASSERT_TRUE(ringInit());
    ExpectEmpty();
    const Bytes block = Pattern(8820, 1);
    Bytes out(8820, 0);
    EXPECT_FALSE(ringRead(out.data(), 1)) << "nothing to read in an empty ring";
    // Fill to 8819 bytes free.
    const Bytes filler = Pattern(AUDIO_RING_SIZE - 8819, 2);
    ASSERT_TRUE(ringWrite(filler.data(), static_cast<DWORD>(filler.size())));
    // A write is all or nothing: the two checks below show that the refusal changed neither the
    // free count nor the write position.
    EXPECT_FALSE(ringWrite(block.data(), 8820)) << "8,820 bytes do not fit in 8,819";
    EXPECT_EQ(ringFree(), 8819u);
    EXPECT_EQ(g_audioRing.writePosition, AUDIO_RING_SIZE - 8819);
    EXPECT_TRUE(ringWrite(block.data(), 8819));
    EXPECT_EQ(ringFree(), 0u);
    EXPECT_EQ(g_audioRing.writePosition, 0u) << "a full ring: positions equal, nothing free";
    EXPECT_EQ(g_audioRing.readPosition, 0u);
    EXPECT_FALSE(ringWrite(block.data(), 1));

    Bytes all(AUDIO_RING_SIZE);
    EXPECT_FALSE(ringRead(all.data(), AUDIO_RING_SIZE + 1));
    // Stops 8820 bytes short, so the next read takes the last filler byte and the 8819 block
    // bytes, crossing the seam between the two writes.
    ASSERT_TRUE(ringRead(all.data(), AUDIO_RING_SIZE - 8820));
    EXPECT_EQ(ringUsed(), 8820u);
    ASSERT_TRUE(ringRead(out.data(), 8820)) << "exactly what is there can be read";
    EXPECT_EQ(ringUsed(), 0u);
    Bytes expected = filler;
    expected.insert(expected.end(), block.begin(), block.begin() + 8819);
    // The last 8820 bytes of all were never filled by the shorter read, so they are left out.
    Bytes got(all.begin(), all.end() - 8820);
    got.insert(got.end(), out.begin(), out.end());
    EXPECT_EQ(got, expected);
}

TEST_F(AudioRingTest, CopiesSplitAtTheEndOfTheStorage) {
    ASSERT_TRUE(ringInit());
    // Both positions at 880,000, the ring empty.
    const Bytes lead = Pattern(5000, 3);
    Bytes sink(5000);
    // 176 rounds of 5000 bytes end at 880,000, 2000 short of the end, so no copy has wrapped yet.
    for (int i = 0; i < 176; ++i) {
        ASSERT_TRUE(ringWrite(lead.data(), 5000));
        ASSERT_TRUE(ringRead(sink.data(), 5000));
    }
    ASSERT_EQ(g_audioRing.writePosition, 880000u);
    const Bytes data = Pattern(5000, 9);
    ASSERT_TRUE(ringWrite(data.data(), 5000));
    // 880,000 + 5000 - 882,000 = 3000.
    EXPECT_EQ(g_audioRing.writePosition, 3000u);
    EXPECT_EQ(std::memcmp(g_audioRing.storage + 880000, data.data(), 2000), 0) << "to the end";
    EXPECT_EQ(std::memcmp(g_audioRing.storage, data.data() + 2000, 3000), 0) << "then the start";
    Bytes out(5000);
    ASSERT_TRUE(ringRead(out.data(), 5000));
    EXPECT_EQ(out, data);
    EXPECT_EQ(g_audioRing.readPosition, 3000u);
}

// From an empty ring whose positions stand at `start`, n bytes are written and read back: both
// positions end at `end`, and the bytes come back as they went in.
TEST_F(AudioRingTest, PositionsWrapAtTheEndForEveryAmountThatFits) {
    struct Case {
        DWORD start;
        DWORD n;
        DWORD end;
    };
    const Case cases[] = {
        {0, AUDIO_RING_SIZE, 0},                             // the whole ring from its start
        {5000, AUDIO_RING_SIZE, 5000},                       // the whole ring from inside it
        {AUDIO_RING_SIZE - 8820, 8820, 0},                   // a block ending exactly at the end
        {AUDIO_RING_SIZE - 8820, 8819, AUDIO_RING_SIZE - 1}, // one byte short of it
        {AUDIO_RING_SIZE - 1, 2, 1},                         // one byte over it
        {1, AUDIO_RING_SIZE - 1, 0},                         // all but one, up to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << ", " << c.n << " bytes");
        ringDeinit();
        ASSERT_TRUE(ringInit());
        if (c.start > 0) {
            Bytes lead = Pattern(c.start, 5);
            ASSERT_TRUE(ringWrite(lead.data(), c.start));
            ASSERT_TRUE(ringRead(lead.data(), c.start));
        }
        const Bytes data = Pattern(c.n, 11);
        ASSERT_TRUE(ringWrite(data.data(), c.n));
        EXPECT_EQ(g_audioRing.writePosition, c.end);
        EXPECT_EQ(ringUsed(), c.n);
        Bytes out(c.n);
        ASSERT_TRUE(ringRead(out.data(), c.n));
        EXPECT_EQ(g_audioRing.readPosition, c.end);
        EXPECT_EQ(out, data);
        EXPECT_EQ(ringUsed(), 0u);
    }
}

TEST_F(AudioRingTest, EveryInitStartsEmptyAndDeinitLeavesNothing) {
    // Counted before the first init, so both later comparisons are against a state without a ring.
    const std::size_t handles = OpenHandles();
    ASSERT_TRUE(ringInit());
    const Bytes block = Pattern(8820, 4);
    ASSERT_TRUE(ringWrite(block.data(), 8820));
    ringDeinit();
    EXPECT_EQ(g_audioRing.storage, nullptr);
    EXPECT_EQ(OpenHandles(), handles) << "the lock goes with the ring";
    EXPECT_FALSE(ringWrite(block.data(), 8820)) << "no ring, no room";
    EXPECT_EQ(ringUsed(), 0u);
    ASSERT_TRUE(ringInit());
    // The previous ring was dropped with 8820 bytes unread, so this shows that none of its state
    // carries over.
    ExpectEmpty();

    ringDeinit();
    host::Faults::Instance().Arm(host::FaultPoint::HeapAlloc, 1);
    EXPECT_FALSE(ringInit());
    EXPECT_EQ(g_audioRing.storage, nullptr);
    EXPECT_EQ(OpenHandles(), handles) << "a failed init keeps no lock";
}

} // namespace
