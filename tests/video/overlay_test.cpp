// The overlay operations called directly, as the video thread calls them: DirectDraw's set-up,
// the overlays' placement and size alignment, moves, the frame copy, the flip's recovery and the
// release steps. CornerVideo and UpdateOverlayPosition have no caller in the program; they are
// reached only here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/faults.h"
#include "tests/support/hex_text.h"
#include "tests/video/platform_calls.h"
#include "tests/video/video_fixture.h"

namespace videotest {
namespace {

using host::DirectDrawStep;
using host::FaultPoint;
using host::Faults;

// One YUV 4:2:2 frame of 720x480 at two bytes a pixel: 1440 bytes a row times 480 rows.
constexpr std::size_t kFrameBytes = 691200;
// What a new overlay buffer holds until it is written: UYVY black, one group of two pixels.
constexpr std::uint8_t kBlackGroup[] = {0x80, 0x10, 0x80, 0x10};

// Edges in the order left, top, right, bottom, as the UpdateOverlay records print them, so the
// same text serves both for expected records and for failure messages.
std::string RectText(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

// RECT is a plain Windows struct without a comparison. The tests use this one inside EXPECT_TRUE,
// because EXPECT_EQ compares within gtest's own namespace and would not find an operator declared
// here.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A camera frame whose every byte says where it is, so that a misplaced row shows.
std::vector<BYTE> NumberedFrame() {
    std::vector<BYTE> frame(kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const std::size_t row = i / 1440;
        const std::size_t column = i % 1440;
        // Row 0 starts with 1 and row 1 with 8. A shift of one row changes each byte by 7 and a
        // shift of one column by 13, modulo 256, so two rows are equal only when they lie 256
        // apart.
        frame[i] = static_cast<BYTE>(row * 7 + column * 13 + 1);
    }
    return frame;
}

// The one shown overlay's description (front buffer, pitch, rectangles).
host::ShownOverlay OnlyShownOverlay() {
    // EXPECT_EQ records a wrong count but lets the function go on, so the empty list has to be
    // handled before front() is called.
    const auto shown = DirectDraw().ShownOverlays();
    EXPECT_EQ(shown.size(), 1u);
    return shown.empty() ? host::ShownOverlay{} : shown.front();
}

// Undoes a successful create. The surface goes first because its pointer is read out of the heap
// block that is freed after it. ReleaseOverlay writes log lines and records of its own, so checks
// on what came before must be made before this call.
void FreeOverlay(OverlayWindow* overlay) {
    if (overlay != nullptr) {
        ReleaseOverlay(overlay->surface);
        HeapFree(GetProcessHeap(), 0, overlay);
    }
}

class Overlays : public Phone {
protected:
    // The records and log lines since the last Mark().
    void Mark() {
        // Both positions are taken together, so the two views start at the same moment. A debug
        // line shows up in both: as raw text in NewLog() and as an escaped `debug "..."` record in
        // NewRecords().
        traceMark_ = TraceSize();
        logMark_ = Log().size();
    }
    Records NewRecords() const { return TraceBodies(traceMark_); }
    std::string NewLog() const { return Log().substr(logMark_); }

private:
    std::size_t traceMark_ = 0;
    std::size_t logMark_ = 0;
};

TEST_F(Overlays, CreateOverlayWithoutDirectDrawReturnsNullAndDoesNothing) {
    Mark();
    const PlatformCalls before = AllCalls();
    EXPECT_EQ(MainVideo(1), nullptr);
    EXPECT_EQ(CornerVideo(1), nullptr);
    ASSERT_EQ(DDrawInit(), DD_OK);
    ReleaseAllObjects(); // both objects empty again
    // Starting and releasing DirectDraw wrote records and lines of their own. Marking again leaves
    // them out, so the empty checks below speak for the two calls that follow, while the heap
    // count still runs from the top of the test.
    Mark();
    EXPECT_EQ(PipVideo(1), nullptr);
    EXPECT_EQ(CreateOverlay(1, 720, 480, 0, 0, 800, 480), nullptr);
    EXPECT_TRUE(NewRecords().empty());
    EXPECT_EQ(NewLog(), "");
    EXPECT_EQ((AllCalls() - before).heapAllocs, 0u);
}

// The number after the arrow is the call's result, and for Release it is the count of references
// left. DirectDrawCreate gives the first reference and QueryInterface adds a second, so giving
// back the first interface leaves 1 and the object lives on.
constexpr Expected kDDrawInitRecords[] = {
    "ddraw DirectDrawCreate -> 0 object1",
    "ddraw QueryInterface object1 {9C59509A-39BD-11D1-8C4A-00C04FD930C5} -> 0",
    "ddraw Release object1 -> 1", // only the queried interface stays
    "ddraw SetCooperativeLevel object1 hwnd=$HWND flags=0x8 -> 0",
    "ddraw CreateSurface object1 primary -> 0 primary1",
};

TEST_F(Overlays, DDrawInitKeepsTheQueriedInterfaceAndThePrimaryForTheMainWindow) {
    Mark();
    EXPECT_EQ(DDrawInit(), DD_OK);
    // The window handle differs from run to run, so the expected text carries $HWND and the
    // handle's hex form is filled in here.
    EXPECT_TRUE(SameRecords(
        NewRecords(), kDDrawInitRecords,
        {{"HWND", test::Hex(reinterpret_cast<std::uintptr_t>(g_shellState.hMainWindow))}}));
    EXPECT_EQ(DirectDraw().LiveObjects(), 1u);
    EXPECT_EQ(DirectDraw().LiveSurfaces(), 1u);
    EXPECT_EQ(NewLog(), "");
    Mark();
    // The primary has to go before the object that made it. Both releases answer 0, which shows
    // that DDrawInit left no extra reference behind.
    ReleaseAllObjects();
    constexpr Expected kReleased[] = {"debug \"+ReleaseAllObjects\\r\\n\"",
                                      "ddraw Release primary1 -> 0", "ddraw Release object1 -> 0",
                                      "debug \"-ReleaseAllObjects\\r\\n\""};
    EXPECT_TRUE(SameRecords(NewRecords(), kReleased));
    EXPECT_EQ(DirectDraw().LiveObjects(), 0u);
}

TEST_F(Overlays, FailedDDrawInitLogsItsStepAnswersGenericFailureAndLeavesNothing) {
    // Each step after the first fails once through its fault point and once with a specific
    // DirectDraw or COM code. The second kind shows that the code of the step is not passed on:
    // E_NOINTERFACE, for example, still comes out of DDrawInit as 0x80004005.
    const struct {
        DirectDrawStep step;
        FaultPoint fault;
        HRESULT stepResult; // 0: the step's fault point fires instead
        const char* line;
    } cases[] = {
        {DirectDrawStep::Create, FaultPoint::DdrawCreate, 0, "maf:DirectDrawCreate FAILED\r\n"},
        {DirectDrawStep::QueryInterface, FaultPoint::DdrawQueryInterface, 0,
         "maf:QueryInterface FAILED\r\n"},
        {DirectDrawStep::QueryInterface, FaultPoint::DdrawQueryInterface, E_NOINTERFACE,
         "maf:QueryInterface FAILED\r\n"},
        {DirectDrawStep::CooperativeLevel, FaultPoint::DdrawCooperativeLevel, 0,
         "maf:SetCooperativeLevel FAILED\r\n"},
        {DirectDrawStep::CooperativeLevel, FaultPoint::DdrawCooperativeLevel,
         DDERR_NOCOOPERATIVELEVELSET, "maf:SetCooperativeLevel FAILED\r\n"},
        {DirectDrawStep::CreateSurface, FaultPoint::DdrawCreateSurface, 0,
         "maf:CreateSurface FAILED\r\n"},
        {DirectDrawStep::CreateSurface, FaultPoint::DdrawCreateSurface,
         DDERR_PRIMARYSURFACEALREADYEXISTS, "maf:CreateSurface FAILED\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.stepResult != 0) {
            DirectDraw().SetStepResult(c.step, c.stepResult);
        } else {
            Faults::Instance().Arm(c.fault, 1);
        }
        Mark();
        // The literal is unsigned while HRESULT is signed, hence the cast; the value is E_FAIL.
        EXPECT_EQ(DDrawInit(), static_cast<HRESULT>(0x80004005));
        EXPECT_EQ(NewLog(), c.line);
        // The later a step fails, the more there is to undo: a failed CreateSurface comes after
        // the object was created, queried and given its cooperative level, and that object must be
        // released as well.
        EXPECT_EQ(DirectDraw().LiveObjects(), 0u);
        EXPECT_EQ(DirectDraw().LiveSurfaces(), 0u);
        EXPECT_EQ(MainVideo(1), nullptr);
        // A forced step result stays until it is set back, whereas an armed fault is used up by
        // the one call it hits. Without this line the next DDrawInit would fail at the same step.
        DirectDraw().SetStepResult(c.step, 0);
        // Nothing half-made is in the way of the next start.
        EXPECT_EQ(DDrawInit(), DD_OK);
        ReleaseAllObjects();
    }
}

// One row of the placement table: what the hardware reports, which function makes the overlay, and
// the rectangles expected after alignment. Only right edges are ever adjusted; left, top and
// bottom stay as the creating function asks.
struct Placement {
    const char* name;
    DWORD caps; // what GetCaps reports at byte 4
    DWORD alignSource;
    DWORD alignDestination;
    OverlayWindow* (*create)(DWORD);
    DWORD backBuffers;
    RECT source;
    RECT destination;
};

TEST_F(Overlays, OverlaysArePlacedWithTheRightEdgesAlignedAsTheHardwareAsks) {
    constexpr DWORD kOverlay = DDCAPS_OVERLAY;
    constexpr DWORD kSource = DDCAPS_OVERLAY | DDCAPS_ALIGNSIZESRC;
    constexpr DWORD kDest = DDCAPS_OVERLAY | DDCAPS_ALIGNSIZEDEST;
    constexpr DWORD kBoth = DDCAPS_OVERLAY | DDCAPS_ALIGNSIZESRC | DDCAPS_ALIGNSIZEDEST;
    // The corner case with 48 tells an aligned edge from an aligned width. The width 800 - 560 =
    // 240 is already 5 * 48 and would leave the edge at 800, but the edge itself goes up to 17 *
    // 48 = 816. The sevens show that multiples need not be powers of two: 180 goes up to 26 * 7 =
    // 182, and 720 goes down to 102 * 7 = 714.
    const Placement cases[] = {
        {"main, no alignment", kOverlay, 0, 0, MainVideo, 1, {0, 0, 720, 480}, {0, 0, 800, 480}},
        {"pip, no alignment", kOverlay, 0, 0, PipVideo, 1, {0, 0, 720, 480}, {0, 0, 180, 120}},
        {"corner, no alignment",
         kOverlay,
         0,
         0,
         CornerVideo,
         1,
         {0, 0, 720, 480},
         {560, 300, 800, 480}},
        // The destination's right edge goes up to the next multiple: 180 -> 192; 800 stays.
        {"pip, destination 16", kDest, 0, 16, PipVideo, 1, {0, 0, 720, 480}, {0, 0, 192, 120}},
        {"main, destination 16", kDest, 0, 16, MainVideo, 1, {0, 0, 720, 480}, {0, 0, 800, 480}},
        {"corner, destination 48",
         kDest,
         0,
         48,
         CornerVideo,
         1,
         {0, 0, 720, 480},
         {560, 300, 816, 480}},
        {"pip, destination 7", kDest, 0, 7, PipVideo, 1, {0, 0, 720, 480}, {0, 0, 182, 120}},
        // The source's right edge goes down to a multiple: 720 -> 704 for 32; 16 divides 720.
        {"main, source 32", kSource, 32, 0, MainVideo, 1, {0, 0, 704, 480}, {0, 0, 800, 480}},
        {"main, source 16", kSource, 16, 0, MainVideo, 1, {0, 0, 720, 480}, {0, 0, 800, 480}},
        {"pip, source 7 and destination 16",
         kBoth,
         7,
         16,
         PipVideo,
         1,
         {0, 0, 714, 480},
         {0, 0, 192, 120}},
        // An alignment applies only with its capability bit, and 0 means none.
        {"pip, alignments without their bits",
         kOverlay,
         32,
         16,
         PipVideo,
         1,
         {0, 0, 720, 480},
         {0, 0, 180, 120}},
        {"pip, bits with alignments 0",
         kBoth,
         0,
         0,
         PipVideo,
         1,
         {0, 0, 720, 480},
         {0, 0, 180, 120}},
        {"main, two back buffers", kBoth, 2, 2, MainVideo, 2, {0, 0, 720, 480}, {0, 0, 800, 480}},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        // The capabilities are read with GetCaps at each creation, so they must be set before the
        // create call below.
        DirectDraw().SetCapabilities(c.caps, c.alignSource, c.alignDestination);
        ASSERT_EQ(DDrawInit(), DD_OK);
        Mark();
        OverlayWindow* overlay = c.create(c.backBuffers);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->caps.dwSize, 436u);
        EXPECT_EQ(overlay->caps.dwCaps, c.caps);
        EXPECT_TRUE(overlay->srcRect == c.source) << RectText(overlay->srcRect);
        EXPECT_TRUE(overlay->dstRect == c.destination) << RectText(overlay->dstRect);
        const std::string create = "ddraw CreateSurface object1 overlay 720x480 uyvy back=" +
                                   std::to_string(c.backBuffers) + " -> 0 overlay1";
        const std::string show = "ddraw UpdateOverlay overlay1 show src=" + RectText(c.source) +
                                 " dst=" + RectText(c.destination) + " -> 0";
        // The order matters: capabilities first, since they decide both whether an overlay is
        // possible and how it is aligned, then the surface, then the show with the aligned
        // rectangles.
        const Expected expected[] = {"ddraw GetCaps object1 -> 0", create, show};
        EXPECT_TRUE(SameRecords(NewRecords(), expected));
        EXPECT_TRUE(OnlyShownOverlay().destination == c.destination);
        EXPECT_EQ(NewLog(), "");
        FreeOverlay(overlay);
        ReleaseAllObjects();
        DirectDraw().Reset();
    }
}

TEST_F(Overlays, UpdateOverlayPositionMovesWithTheRightEdgeAlignedAndKeepsTheNewPlaceOnFailure) {
    // Only the destination is aligned here, to 16, so the source stays the full 720x480 through
    // both moves.
    DirectDraw().SetCapabilities(DDCAPS_OVERLAY | DDCAPS_ALIGNSIZEDEST, 0, 16);
    ASSERT_EQ(DDrawInit(), DD_OK);
    OverlayWindow* overlay = PipVideo(1);
    ASSERT_NE(overlay, nullptr);

    // Right edge 300 becomes 304: the edge is aligned, not the width (which would give 308).
    Mark();
    UpdateOverlayPosition(overlay, 100, 50, 200, 100);
    constexpr Expected kMoved[] = {
        "ddraw UpdateOverlay overlay1 show src=0,0,720,480 dst=100,50,304,150 -> 0"};
    EXPECT_TRUE(SameRecords(NewRecords(), kMoved));
    EXPECT_TRUE(overlay->dstRect == (RECT{100, 50, 304, 150}));
    EXPECT_TRUE(OnlyShownOverlay().destination == (RECT{100, 50, 304, 150}));
    EXPECT_EQ(NewLog(), "");

    Faults::Instance().Arm(FaultPoint::DdrawUpdateOverlay, 1);
    Mark();
    // The arguments are left, top, width and height. The right edge 10 + 30 = 40 goes up to 48;
    // the bottom edge 20 + 40 = 60 is left as it is, though 60 is no multiple of 16.
    UpdateOverlayPosition(overlay, 10, 20, 30, 40);
    EXPECT_EQ(NewLog(), "maf:Unable to update overlay surface!\r\n");
    EXPECT_TRUE(overlay->dstRect == (RECT{10, 20, 48, 60})); // stored either way
    EXPECT_TRUE(OnlyShownOverlay().destination == (RECT{100, 50, 304, 150}));
    FreeOverlay(overlay);
}

// Walks through creation step by step and lets each one fail in turn. The later the step, the
// longer the list of records, and only the last case has a surface to give back.
TEST_F(Overlays, FailedCreateOverlayLogsItsStepAndLeavesNoRecordOrSurface) {
    const struct {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*arm)();
        std::vector<Expected> records;
    } cases[] = {
        {"caps read fails",
         [] { Faults::Instance().Arm(FaultPoint::DdrawGetCaps, 1); },
         {"fault ddraw_get_caps", "ddraw GetCaps object1 -> 0x80004005",
          "debug \"maf:GetCaps FAILED\\r\\n\""}},
        {"no overlay hardware",
         [] { DirectDraw().SetCapabilities(DDCAPS_ALIGNSIZESRC | DDCAPS_ALIGNSIZEDEST, 2, 2); },
         {"ddraw GetCaps object1 -> 0",
          "debug \"maf:Overlays are not supported in hardware!\\r\\n\""}},
        {"surface creation fails",
         [] { Faults::Instance().Arm(FaultPoint::DdrawCreateSurface, 1); },
         {"ddraw GetCaps object1 -> 0", "fault ddraw_create_surface",
          "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0x80004005",
          "debug \"maf:Unable to create overlay surface!\\r\\n\""}},
        {"show fails",
         [] { Faults::Instance().Arm(FaultPoint::DdrawUpdateOverlay, 1); },
         {"ddraw GetCaps object1 -> 0",
          "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0 overlay1",
          "fault ddraw_update_overlay",
          "ddraw UpdateOverlay overlay1 show src=0,0,720,480 dst=0,0,800,480 -> 0x80004005",
          "debug \"maf:Unable to show overlay surface!\\r\\n\"",
          "ddraw Release overlay1 -> 0"}}, // the surface that could not be shown goes too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DDrawInit(), DD_OK);
        // This must come after DDrawInit. The primary is made through CreateSurface too, so a
        // fault armed earlier would hit the primary and the overlay's own creation would never be
        // reached.
        c.arm();
        const PlatformCalls before = AllCalls();
        Mark();
        EXPECT_EQ(MainVideo(1), nullptr);
        EXPECT_TRUE(SameRecords(NewRecords(), c.records));
        // The heap count was taken after the start, so equality means that an overlay record
        // allocated on the way to the failure was freed again.
        EXPECT_EQ(AllCalls().blocksInUse, before.blocksInUse);
        EXPECT_EQ(DirectDraw().LiveSurfaces(), 1u); // the primary alone
        ReleaseAllObjects();
        // The second case takes the overlay capability away. Without the reset, the cases after it
        // would stop at the same check instead of reaching their own step.
        DirectDraw().Reset();
    }
}

// Copies with the flip made to fail, so that the buffer written stays the one shown.
class FrameCopy : public Overlays {
protected:
    OverlayWindow* ShowMain(DWORD pitch) {
        // The pitch is set before the overlay is created. A pitch of 0 leaves the surface at its
        // natural row length, 720 * 2 = 1440 bytes.
        DirectDraw().SetOverlayPitch(pitch);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one. The callers check the pointer instead.
        EXPECT_EQ(DDrawInit(), DD_OK);
        OverlayWindow* overlay = MainVideo(1);
        // FlipOverlay gives up on DDERR_GENERIC after one attempt. DDERR_WASSTILLDRAWING would
        // make it flip again for as long as that is the answer, and a lost surface would start a
        // restore.
        DirectDraw().SetStepResult(DirectDrawStep::Flip, DDERR_GENERIC);
        return overlay;
    }
};

TEST_F(FrameCopy, DisplayFrameCopiesEveryRowIntoTheSurfaceAtItsPitchAndFlipsOnce) {
    const std::vector<BYTE> frame = NumberedFrame();
    for (DWORD pitch : {0u, 1440u, 1600u, 2048u}) {
        SCOPED_TRACE(pitch);
        const DWORD expectedPitch = pitch == 0 ? 1440 : pitch;
        OverlayWindow* overlay = ShowMain(pitch);
        ASSERT_NE(overlay, nullptr);
        Mark();
        // The answer tells whether the frame was copied, not whether it was flipped: it is TRUE
        // although the flip fails here.
        EXPECT_EQ(DisplayFrame(overlay, frame.data()), TRUE);
        const std::string lock =
            "ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=" + std::to_string(expectedPitch);
        const Expected expected[] = {lock, "ddraw Unlock overlay1 -> 0",
                                     "ddraw Flip overlay1 flags=0x0 -> 0x80004005"};
        EXPECT_TRUE(SameRecords(NewRecords(), expected));
        const host::ShownOverlay shown = OnlyShownOverlay();
        ASSERT_EQ(shown.pitch, expectedPitch);
        for (std::size_t row = 0; row < 480; ++row) {
            const BYTE* line = shown.front + row * expectedPitch;
            ASSERT_EQ(std::memcmp(line, frame.data() + row * 1440, 1440), 0) << "row " << row;
            // The bytes between the picture and the next row must keep their black: 160 a row at
            // pitch 1600, 608 at 2048, none at 1440. Indexing with x % 4 works because the pitches
            // are multiples of 4, so each row starts on a new group.
            for (std::size_t x = 1440; x < expectedPitch; ++x) {
                ASSERT_EQ(line[x], kBlackGroup[x % 4])
                    << "row " << row << " byte " << x << " past the picture";
            }
        }
        DirectDraw().SetStepResult(DirectDrawStep::Flip, 0);
        FreeOverlay(overlay);
        ReleaseAllObjects();
        DirectDraw().Reset();
    }
}

TEST_F(FrameCopy, DisplayFrameNeverReadsPastTheFrameNorWritesPastARowOfTheSurface) {
    const std::vector<BYTE> frame = NumberedFrame(); // exactly 480 rows: a read past them shows
    ASSERT_EQ(DDrawInit(), DD_OK);
    DirectDraw().SetStepResult(DirectDrawStep::Flip, DDERR_GENERIC);

    // A surface taller than the frame gets the frame's 480 rows and no more.
    OverlayWindow* tall = CreateOverlay(1, 720, 600, 0, 0, 800, 480);
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(DisplayFrame(tall, frame.data()), TRUE);
    host::ShownOverlay shown = OnlyShownOverlay();
    // One comparison covers the whole picture because this surface's pitch is 1440, the same as a
    // row of the frame.
    EXPECT_EQ(std::memcmp(shown.front, frame.data(), kFrameBytes), 0);
    // Below it, the black a new overlay is made with (0x80 0x10 0x80 0x10) is untouched.
    for (std::size_t i = kFrameBytes; i < std::size_t{1440} * 600; ++i) {
        ASSERT_EQ(shown.front[i], kBlackGroup[i % 4]) << "byte " << i << " below the picture";
    }
    FreeOverlay(tall);

    // A surface narrower than the frame gets the first `pitch` bytes of each row.
    OverlayWindow* narrow = CreateOverlay(1, 640, 480, 0, 0, 800, 480);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(DisplayFrame(narrow, frame.data()), TRUE);
    shown = OnlyShownOverlay();
    ASSERT_EQ(shown.pitch, 1280u);
    for (std::size_t row = 0; row < 480; ++row) {
        ASSERT_EQ(std::memcmp(shown.front + row * 1280, frame.data() + row * 1440, 1280), 0)
            << "row " << row;
    }
    // Nothing spilled from the last row into the chain's other buffer.
    DirectDraw().SetStepResult(DirectDrawStep::Flip, 0);
    FlipOverlay(narrow);
    shown = OnlyShownOverlay();
    // It holds the black it was made with.
    for (std::size_t i = 0; i < std::size_t{1280} * 480; ++i) {
        ASSERT_EQ(shown.front[i], kBlackGroup[i % 4]) << "byte " << i << " of the other buffer";
    }
    FreeOverlay(narrow);
}

TEST_F(Overlays, DisplayFrameDropsTheFrameWhenTheLockFailsOrGivesNoMemory) {
    const std::vector<BYTE> frame = NumberedFrame();
    ASSERT_EQ(DDrawInit(), DD_OK);
    OverlayWindow* overlay = MainVideo(1);
    ASSERT_NE(overlay, nullptr);

    Faults::Instance().Arm(FaultPoint::DdrawLock, 1);
    Mark();
    EXPECT_EQ(DisplayFrame(overlay, frame.data()), FALSE);
    constexpr Expected kLockFailed[] = {"fault ddraw_lock",
                                        "ddraw Lock overlay1 flags=0x1 -> 0x80004005",
                                        "debug \"LockOverlay \\r\\n\""};
    EXPECT_TRUE(SameRecords(NewRecords(), kLockFailed)); // nothing copied, unlocked or flipped

    // Here the lock succeeds but hands out a null address. DisplayFrame must test the pointer as
    // well as the result before it copies.
    DirectDraw().SetLockGivesNullAddress(true);
    Mark();
    EXPECT_EQ(DisplayFrame(overlay, frame.data()), FALSE);
    // A lock that succeeded has to be paired with an unlock even though nothing was written. There
    // is no flip, so the picture on screen stays, and unlike a failed lock this writes no log
    // line.
    constexpr Expected kNoMemory[] = {
        "ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=1440 address=0",
        "ddraw Unlock overlay1 -> 0"};
    EXPECT_TRUE(SameRecords(NewRecords(), kNoMemory));
    EXPECT_EQ(NewLog(), "");
    FreeOverlay(overlay);
}

// The queued results are handed out one per flip, and once they run out the flip succeeds. Three
// results of DDERR_WASSTILLDRAWING therefore give four Flip records, the last with 0. After a loss
// the restore ends the call, so no Flip follows the UpdateOverlay record.
TEST_F(Overlays, FlipRetriesWhileStillDrawingAndRestoresLostMemoryOnceWithoutFlippingAgain) {
    const struct {
        const char* name;
        std::vector<HRESULT> flips;
        std::vector<Expected> records;
    } cases[] = {
        {"flipped", {}, {"ddraw Flip overlay1 flags=0x0 -> 0"}},
        {"still drawing three times",
         {DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING},
         {"ddraw Flip overlay1 flags=0x0 -> 0x8876021c",
          "ddraw Flip overlay1 flags=0x0 -> 0x8876021c",
          "ddraw Flip overlay1 flags=0x0 -> 0x8876021c", "ddraw Flip overlay1 flags=0x0 -> 0"}},
        {"lost",
         {DDERR_SURFACELOST},
         {"ddraw Flip overlay1 flags=0x0 -> 0x887601c2", "ddraw Restore primary1 -> 0",
          "ddraw Restore overlay1 -> 0",
          "ddraw UpdateOverlay overlay1 show src=0,0,704,480 dst=0,0,192,120 -> 0"}},
        {"still drawing, then lost",
         {DDERR_WASSTILLDRAWING, DDERR_SURFACELOST},
         {"ddraw Flip overlay1 flags=0x0 -> 0x8876021c",
          "ddraw Flip overlay1 flags=0x0 -> 0x887601c2", "ddraw Restore primary1 -> 0",
          "ddraw Restore overlay1 -> 0",
          "ddraw UpdateOverlay overlay1 show src=0,0,704,480 dst=0,0,192,120 -> 0"}},
        {"another failure", {DDERR_GENERIC}, {"ddraw Flip overlay1 flags=0x0 -> 0x80004005"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored rectangles that differ from the defaults show which ones are shown again.
        DirectDraw().SetCapabilities(DDCAPS_OVERLAY | DDCAPS_ALIGNSIZESRC | DDCAPS_ALIGNSIZEDEST,
                                     32, 16);
        ASSERT_EQ(DDrawInit(), DD_OK);
        OverlayWindow* overlay = PipVideo(1);
        ASSERT_NE(overlay, nullptr);
        // The general failure comes through the fault point instead of the queue. That adds a
        // "fault ddraw_flip" record, which is taken out below so that the table lists DirectDraw
        // calls alone.
        if (c.flips.size() == 1 && c.flips[0] == DDERR_GENERIC) {
            Faults::Instance().Arm(FaultPoint::DdrawFlip, 1);
        } else {
            DirectDraw().QueueFlipResults(c.flips);
        }
        Mark();
        FlipOverlay(overlay);
        Records records = NewRecords();
        std::erase(records, "fault ddraw_flip");
        EXPECT_TRUE(SameRecords(records, c.records));
        EXPECT_EQ(NewLog(), "");
        EXPECT_EQ(DirectDraw().ShownOverlays().size(), 1u); // on screen again after a loss
        FreeOverlay(overlay);
        ReleaseAllObjects();
        DirectDraw().Reset();
    }
}

TEST_F(Overlays, RestoreSurfacesStopsAtTheFirstFailingStepAndAnswersIt) {
    const struct {
        const char* name;
        FaultPoint fault;
        // Which call of the fault point fails, counted from the moment of arming: 1 is the
        // primary's Restore, 2 the overlay's, and 0 lets them all through.
        std::uint32_t nth;
        HRESULT result;
        std::vector<Expected> records;
    } cases[] = {
        {"all restored",
         FaultPoint::DdrawRestore,
         0,
         DD_OK,
         {"ddraw Restore primary1 -> 0", "ddraw Restore overlay1 -> 0",
          "ddraw UpdateOverlay overlay1 show src=0,0,720,480 dst=0,0,180,120 -> 0"}},
        {"primary fails",
         FaultPoint::DdrawRestore,
         1,
         E_FAIL,
         {"fault ddraw_restore", "ddraw Restore primary1 -> 0x80004005"}},
        {"overlay fails",
         FaultPoint::DdrawRestore,
         2,
         E_FAIL,
         {"ddraw Restore primary1 -> 0", "fault ddraw_restore",
          "ddraw Restore overlay1 -> 0x80004005"}},
        {"show fails",
         FaultPoint::DdrawUpdateOverlay,
         1,
         E_FAIL,
         {"ddraw Restore primary1 -> 0", "ddraw Restore overlay1 -> 0",
          "fault ddraw_update_overlay",
          "ddraw UpdateOverlay overlay1 show src=0,0,720,480 dst=0,0,180,120 -> 0x80004005"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DDrawInit(), DD_OK);
        OverlayWindow* overlay = PipVideo(1);
        ASSERT_NE(overlay, nullptr);
        // Armed only once the overlay exists, because PipVideo shows it through UpdateOverlay as
        // well and would use up the fault meant for the restore.
        Faults::Instance().Arm(c.fault, c.nth);
        Mark();
        EXPECT_EQ(RestoreSurfaces(overlay), c.result);
        EXPECT_TRUE(SameRecords(NewRecords(), c.records));
        // Cleared before the clean-up, since releasing an overlay hides it through UpdateOverlay,
        // which is one of the fault points used here.
        Faults::Instance().Clear();
        FreeOverlay(overlay);
        ReleaseAllObjects();
        DirectDraw().Reset();
    }
}

TEST_F(Overlays, ReleaseStepsOnNothingOnlyWriteTheirLines) {
    Mark();
    // DDrawInit was not called, so there is neither an overlay nor a primary or object to give
    // back. Both functions still write their opening and closing lines, which lets clean-up code
    // call them without checking first.
    ReleaseOverlay(nullptr);
    ReleaseAllObjects();
    constexpr Expected kOnlyLines[] = {
        "debug \"+ReleaseOverlay\\r\\n\"", "debug \"-ReleaseOverlay\\r\\n\"",
        "debug \"+ReleaseAllObjects\\r\\n\"", "debug \"-ReleaseAllObjects\\r\\n\""};
    EXPECT_TRUE(SameRecords(NewRecords(), kOnlyLines));
}

TEST_F(Overlays, ReleaseOverlayHidesThenReleasesTheSurface) {
    ASSERT_EQ(DDrawInit(), DD_OK);
    OverlayWindow* overlay = MainVideo(1);
    ASSERT_NE(overlay, nullptr);
    Mark();
    // The hide is a call on the surface itself, so it must come before the Release that ends it.
    // ReleaseOverlay is given only the surface and cannot free the record around it; that stays
    // with the caller, as the next line shows.
    ReleaseOverlay(overlay->surface);
    HeapFree(GetProcessHeap(), 0, overlay);
    constexpr Expected kReleased[] = {
        "debug \"+ReleaseOverlay\\r\\n\"", "ddraw UpdateOverlay overlay1 hide src=- dst=- -> 0",
        "ddraw Release overlay1 -> 0", "debug \"-ReleaseOverlay\\r\\n\""};
    EXPECT_TRUE(SameRecords(NewRecords(), kReleased));
    EXPECT_TRUE(DirectDraw().ShownOverlays().empty());
}

} // namespace
} // namespace videotest
