// The resizer channel called directly: its records, the completion wait with its 60 ms limit on
// the simulated clock, and what each failure leaves. MAF_VE_EncCapturedVideo has no caller in the
// program; it is reached only here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/drivers/uyvy_scaler.h"
#include "platform/host/faults.h"
#include "platform/host/memory_window.h"
#include "tests/support/hex_text.h"
#include "tests/video/video_fixture.h"
#include "video/resizer_channel.h"

namespace videotest {
namespace {

using host::DisplayDriver;
using host::FaultPoint;
using host::Faults;

// 720 x 480 pixels at two bytes each: 1440 bytes a row times 480 rows. The largest source size the
// tests use fits exactly.
constexpr std::size_t kFrameBytes = 691200;

// Little-endian bytes of a word, as the trace shows them.
std::string WordHex(std::uint32_t value) {
    // The bytes come out lowest first, so 720 (0x2d0) reads d0020000.
    return test::MemoryHex(value);
}

// The debug lines and the display's done record show a handle in this form, while the escape
// records show the same handle through WordHex. Mixing the two up makes a pattern miss.
std::string HandleText(std::uint32_t value) {
    return test::Hex(value);
}

// The lookup asks for an event, so a handle that has been closed finds nothing and the answer is
// false.
bool IsOpenEvent(std::uint32_t handle) {
    return host::FindObjectAs<host::KernelObject>(host::ToHandle(handle),
                                                  host::KernelObject::Kind::Event) != nullptr;
}

// Adds to Phone a filled 720 x 480 source picture and a mark in the trace, so that each step can
// be compared with just the records it produced.
class ResizerChannel : public Phone {
protected:
    void SetUp() override {
        Phone::SetUp();
        // The picture is taken from the memory window because the start record carries its address
        // as a 32-bit word, which AddressOf supplies.
        source_ = static_cast<BYTE*>(host::MemoryWindow::Instance().Allocate(kFrameBytes));
        ASSERT_NE(source_, nullptr);
        for (std::size_t i = 0; i < kFrameBytes; ++i) {
            // Each byte depends on its row and its column, cut to 8 bits: row 2, column 3 gives 6
            // + 15 + 1 = 22. Neighbouring rows and bytes therefore differ, and a wrong pitch or
            // offset changes the scaled result.
            source_[i] = static_cast<BYTE>((i / 1440) * 3 + (i % 1440) * 5 + 1);
        }
    }
    void TearDown() override {
        // The picture goes back before the base class takes its part down, the reverse of the
        // order in SetUp.
        host::MemoryWindow::Instance().Free(source_);
        Phone::TearDown();
    }

    // Call this right before the step under test; NewRecords then leaves out everything the
    // preparation put in the trace.
    void Mark() { traceMark_ = TraceSize(); }
    Records NewRecords() const { return TraceBodies(traceMark_); }

    BYTE* source_ = nullptr;

private:
    std::size_t traceMark_ = 0;
};

TEST_F(ResizerChannel, InitEncoderSendsTheSizesTheZeroWordAndItsNewEventThenCleanupClosesIt) {
    // The sizes are five words: source width, source height, zero, destination width, destination
    // height. For the first case 480 is 0x1e0, giving e0010000, and 320 is 0x140, giving 40010000.
    const struct {
        DWORD sourceWidth, sourceHeight, destWidth, destHeight;
        const char* sizes; // the record's first 20 bytes
    } cases[] = {
        {720, 480, 320, 240, "d0020000e00100000000000040010000f0000000"},
        {640, 360, 160, 120, "800200006801000000000000a000000078000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizes);
        const std::size_t handles = Handles();
        Mark();
        EXPECT_EQ(MAF_VE_InitEncoder(c.sourceWidth, c.sourceHeight, c.destWidth, c.destHeight),
                  TRUE);
        const DisplayDriver::ResizerInfo resizer = Display().Resizer();
        // An assertion that stops the test, since the expected records below are built from this
        // channel's handles.
        ASSERT_TRUE(resizer.open);
        EXPECT_TRUE(IsOpenEvent(resizer.eventHandle));
        // One more handle in all: the event. The resizer's own handle does not count among them.
        EXPECT_EQ(Handles(), handles + 1);
        // The input is 24 bytes, the five size words and then the event handle; the four bytes
        // that come back are the resizer handle.
        const std::string init = std::string("escape 4 DISPLAY_RESIZER_INIT in=") + c.sizes +
                                 WordHex(resizer.eventHandle) +
                                 " out=4 -> 1 ret=" + WordHex(resizer.handle);
        const std::string line =
            "debug \"MAF_VE_InitEncoder:Initialize resizer Handle = " + HandleText(resizer.handle) +
            "\\r\\n\"";
        const Expected opened[] = {init, line};
        EXPECT_TRUE(SameRecords(NewRecords(), opened));

        Mark();
        EXPECT_EQ(MAF_VE_Thread_Cleanup(), TRUE);
        // The handle is followed by 16 zero bytes (32 hex digits), so the record is 20 bytes long,
        // the same length as the start record.
        const std::string deinit = "escape 6 DISPLAY_RESIZER_DEINIT in=" + WordHex(resizer.handle) +
                                   std::string(32, '0') + " out=0 -> 1 ret=-";
        const std::string closedLine =
            "debug \"MAF_VE_Thread_Cleanup:DeInit resizer Handle = " + HandleText(resizer.handle) +
            "\\r\\n\"";
        const Expected closed[] = {deinit, closedLine};
        EXPECT_TRUE(SameRecords(NewRecords(), closed));
        EXPECT_FALSE(Display().Resizer().open);
        // The copy in `resizer` was taken before the clean-up, so the old event handle can still
        // be looked up here.
        EXPECT_FALSE(IsOpenEvent(resizer.eventHandle));
        EXPECT_EQ(Handles(), handles);
    }
}

TEST_F(ResizerChannel, FailedInitEncoderLogsItsLineAndKeepsNoEvent) {
    // The eight question marks stand for the event handle, which is closed again before the test
    // could read it. A refused escape and one that cannot be sent end in the same debug line; only
    // the fault record tells them apart.
    const struct {
        const char* name;
        void (*arm)();
        std::vector<Expected> records;
    } cases[] = {
        {"no event",
         [] { Faults::Instance().Arm(FaultPoint::EventCreate, 1); },
         {"fault event_create", // and no escape without the event
          "debug \" MAF_VE_InitEncoder::Failed to open g_hResizerSyncEvent event\\r\\n\""}},
        {"the driver answers 0",
         [] { Display().ArmResult(DisplayDriver::EscapeId::ResizerInit, 0); },
         {"escape 4 DISPLAY_RESIZER_INIT in=d0020000e00100000000000040010000f0000000???????? out=4 "
          "-> 0 ret=-",
          "debug \"MAF_VE_InitEncoder:Resizer Init Failed!\\r\\n\""}},
        {"the escape cannot be sent",
         [] { Faults::Instance().Arm(FaultPoint::Escape, 1); },
         {"fault escape",
          "escape 4 DISPLAY_RESIZER_INIT in=d0020000e00100000000000040010000f0000000???????? out=4 "
          "-> 0 ret=-",
          "debug \"MAF_VE_InitEncoder:Resizer Init Failed!\\r\\n\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t handles = Handles();
        c.arm();
        Mark();
        EXPECT_EQ(MAF_VE_InitEncoder(720, 480, 320, 240), FALSE);
        EXPECT_TRUE(SameRecords(NewRecords(), c.records));
        EXPECT_FALSE(Display().Resizer().open);
        EXPECT_EQ(Handles(), handles); // the event it made is closed again
    }
}

TEST_F(ResizerChannel, FailedDeinitStillClosesTheEventAndAnswersOne) {
    ASSERT_EQ(MAF_VE_InitEncoder(720, 480, 320, 240), TRUE);
    const DisplayDriver::ResizerInfo resizer = Display().Resizer();
    // Armed after the channel is open, so the refusal meets the clean-up's escape.
    Display().ArmResult(DisplayDriver::EscapeId::ResizerDeinit, 0);
    Mark();
    // TRUE comes back although the driver refused, so the result does not tell a caller whether
    // the channel was released; only the debug line does.
    EXPECT_EQ(MAF_VE_Thread_Cleanup(), TRUE);
    const std::string deinit = "escape 6 DISPLAY_RESIZER_DEINIT in=" + WordHex(resizer.handle) +
                               std::string(32, '0') + " out=0 -> 0 ret=-";
    const Expected expected[] = {deinit,
                                 "debug \"MAF_VE_Thread_Cleanup:DeInit resizer Failed!\\r\\n\""};
    EXPECT_TRUE(SameRecords(NewRecords(), expected));
    EXPECT_FALSE(IsOpenEvent(resizer.eventHandle));
}

struct StartCase {
    const char* name;
    void (*arm)();
    BOOL result;
    DWORD elapsedMs; // on the simulated clock, from the call to its return
    // Patterns in which $START and $HANDLE are filled in for each case, because handles and
    // addresses are known only once the channel and overlay exist.
    std::vector<Expected> records;
};

TEST_F(ResizerChannel, EncCapturedVideoWaitsAtMostSixtyMillisecondsWithTheSurfaceLocked) {
    // The delays of 59 and 61 ms sit on either side of the limit. At 61 the call returns at 60, so
    // no done record appears yet. A lock that succeeds is always paired with an unlock, even when
    // it gives no address; a lock that fails has none.
    const StartCase cases[] = {
        {"done after 5 ms",
         [] {},
         TRUE,
         5,
         {"ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=2048",
          "escape 5 DISPLAY_RESIZER_START in=$START out=0 -> 1 ret=-",
          "display resizer $HANDLE done", "ddraw Unlock overlay1 -> 0"}},
        {"done after 59 ms",
         [] { Display().SetResizerDelay(59); },
         TRUE,
         59,
         {"ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=2048",
          "escape 5 DISPLAY_RESIZER_START in=$START out=0 -> 1 ret=-",
          "display resizer $HANDLE done", "ddraw Unlock overlay1 -> 0"}},
        {"not done in 60 ms",
         [] { Display().SetResizerDelay(61); },
         FALSE,
         60,
         {"ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=2048",
          "escape 5 DISPLAY_RESIZER_START in=$START out=0 -> 1 ret=-",
          "debug \"MAF_VE_EncCapturedVideo:Timeout waiting for g_hResizerSyncEvent\\r\\n\"",
          "ddraw Unlock overlay1 -> 0"}},
        {"start refused",
         [] { Display().ArmResult(DisplayDriver::EscapeId::ResizerStart, 0); },
         FALSE,
         0,
         {"ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=2048",
          "escape 5 DISPLAY_RESIZER_START in=$START out=0 -> 0 ret=-",
          "debug \"MAF_VE_EncCapturedVideo:Failed in DISPLAY_RESIZER_START!\\r\\n\"",
          "ddraw Unlock overlay1 -> 0"}},
        {"lock fails",
         [] { Faults::Instance().Arm(FaultPoint::DdrawLock, 1); },
         FALSE,
         0,
         {"fault ddraw_lock", "ddraw Lock overlay1 flags=0x1 -> 0x80004005",
          "debug \"LockOverlay \\r\\n\""}}, // no escape without the memory
        {"lock gives no memory",
         [] { DirectDraw().SetLockGivesNullAddress(true); },
         FALSE,
         0,
         {"ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=2048 address=0",
          "ddraw Unlock overlay1 -> 0"}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        DirectDraw().Reset();
        // A pitch other than the picture's shows that the lock's pitch is what the resizer gets.
        DirectDraw().SetOverlayPitch(2048);
        // A failed assertion from here on ends the whole test, not just this case, and skips the
        // clean-up at the bottom of the loop.
        ASSERT_EQ(DDrawInit(), DD_OK);
        OverlayWindow* overlay = MainVideo(1);
        ASSERT_NE(overlay, nullptr);
        ASSERT_EQ(MAF_VE_InitEncoder(720, 480, 320, 240), TRUE);
        const std::uint32_t handle = Display().Resizer().handle;
        // Taken before the call, as the expected start record needs the address of the overlay's
        // front memory.
        const host::ShownOverlay shown = DirectDraw().ShownOverlays().front();
        // Five words: resizer handle, source address, source pitch (720 x 2 = 1440), destination
        // address and destination pitch.
        const Values values = {
            {"START", WordHex(handle) + WordHex(host::MemoryWindow::AddressOf(source_)) +
                          WordHex(1440) + WordHex(host::MemoryWindow::AddressOf(shown.front)) +
                          WordHex(2048)},
            {"HANDLE", HandleText(handle)}};
        // Faults are armed only once the overlay and the channel exist; earlier, the set-up's own
        // escape or lock could use them up.
        c.arm();
        Mark();
        const DWORD start = Now();
        EXPECT_EQ(MAF_VE_EncCapturedVideo(overlay, source_), c.result);
        // Exact equality works because the clock is simulated.
        EXPECT_EQ(Now() - start, c.elapsedMs);
        EXPECT_TRUE(SameRecords(NewRecords(), c.records, values));
        EXPECT_FALSE(DirectDraw().ShownOverlays().front().locked);
        if (c.result) {
            // The scaled picture is in the overlay's memory at the lock's pitch; not flipped.
            host::UyvyScaler scaler;
            ASSERT_TRUE(scaler.Configure(720, 480, 320, 240));
            // Room for 240 rows at the overlay's pitch, so both pictures have the same row
            // offsets.
            std::vector<std::uint8_t> expected(std::size_t{2048} * 240);
            scaler.Scale(source_, 1440, expected.data(), 2048);
            for (std::size_t row = 0; row < 240; ++row) {
                // 320 pixels fill 640 bytes of a row; the remaining 1408 bytes up to the pitch are
                // not part of the picture and are not compared.
                ASSERT_EQ(std::memcmp(shown.front + row * 2048, expected.data() + row * 2048, 640),
                          0)
                    << "row " << row;
            }
        }
        // Faults are cleared first so that none can strike the clean-up calls that follow.
        Faults::Instance().Clear();
        MAF_VE_Thread_Cleanup();
        // The surface is released before the block is freed, because its pointer is read from that
        // block.
        ReleaseOverlay(overlay->surface);
        HeapFree(GetProcessHeap(), 0, overlay);
        ReleaseAllObjects();
        // Back to the 5 ms the first case counts on; otherwise a delay of 59 or 61 would carry
        // over into the next cases.
        Display().SetResizerDelay(5);
    }
}

} // namespace
} // namespace videotest
