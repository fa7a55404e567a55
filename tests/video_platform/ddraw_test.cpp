// DirectDraw on the simulated display: each step, what the program reads back, the armed
// results and faults, and which overlays the compositor sees where.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/host/ddraw/direct_draw.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/faults.h"
#include "platform/host/memory_window.h"
#include "tests/support/hex_text.h"
#include "tests/support/platform_fixture.h"

namespace {

using host::DirectDrawService;

// No window stands behind this handle, it is only a number. The step-by-step test expects it in
// the trace as hwnd=0x1a4, so the two must change together.
const HWND kMainWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1a4});

// Only the caps member is flagged as valid, and everything else stays zero. A primary is described
// without a size, a format or back buffers, and its trace record is just the word primary.
DDSURFACEDESC PrimaryDescription() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    return desc;
}

// The program's overlay description: 0x1027 flags, 0x4098 caps, UYVY.
DDSURFACEDESC OverlayDescription(DWORD width, DWORD height, DWORD backBuffers) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    // Each flag announces a member filled in below: 0x1 + 0x2 + 0x4 + 0x20 + 0x1000 = 0x1027.
    // Tests that clear a flag leave the member's value in place, so they check the flag and not
    // the number.
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.dwBackBufferCount = backBuffers;
    desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    // The pixel format is a structure with a size member of its own, set separately from the one
    // of the surrounding description.
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    desc.ddpfPixelFormat.dwFourCC = host::kFourCcUyvy;
    return desc;
}

// A lock fills this in with height, width, pitch and address. The caller supplies only the size,
// which has to be set before the call.
DDSURFACEDESC LockDescription() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    return desc;
}

// The surface address is held as a 32-bit number, not as a pointer. It is widened to pointer size
// first and only then cast, which works because surface memory lies below 4 GiB.
std::uint8_t* Memory(const DDSURFACEDESC& desc) {
    return reinterpret_cast<std::uint8_t*>(static_cast<ULONG_PTR>(desc.lpSurface));
}

// The lookup result is dereferenced at once, so the ddraw device must be registered before a test
// calls this.
host::Settings& DdrawSettings() {
    return *host::DeviceRegistry::Instance().FindSettings("ddraw");
}

// Changes a setting by name, the way a control outside the program would. ASSERT_NE needs a void
// function and leaves only this helper when it fails: the test is marked failed, but its next line
// still runs.
void Set(const char* name, std::int64_t value) {
    const host::Settings::Entry* entry = DdrawSettings().Find(name);
    ASSERT_NE(entry, nullptr) << name;
    entry->set(value);
}

// Holds what the program would hold: one DirectDraw object, one primary and the overlays, with one
// reference to each. A test that releases something itself must also clear the pointer or take it
// off the list, or TearDown releases it a second time.
class DirectDraw : public test::SimulatedPlatform {
protected:
    // Gives back overlays first, then the primary, then the object that made them. The null checks
    // let a test skip Init or release things early.
    void TearDown() override {
        for (LPDIRECTDRAWSURFACE surface : overlays_) {
            surface->Release();
        }
        if (primary_ != nullptr) {
            primary_->Release();
        }
        if (directDraw_ != nullptr) {
            directDraw_->Release();
        }
        // Both counters must be zero while the simulated platform is still up, which is why they
        // are read before the base class's TearDown. A reference that a test forgot shows here.
        EXPECT_EQ(DirectDrawService::Instance().LiveSurfaces(), 0u);
        EXPECT_EQ(DirectDrawService::Instance().LiveObjects(), 0u);
        test::SimulatedPlatform::TearDown();
    }

    // The program's DDrawInit: create, query, release the first, cooperative level, primary.
    void Init() {
        // The count goes 1 after the create, 2 after the query and back to 1 after the release.
        // The query answers with the same object, so directDraw_ owns the one reference left and
        // the trace goes on calling it object1.
        LPDIRECTDRAW first = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
        ASSERT_EQ(first->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&directDraw_)),
                  DD_OK);
        first->Release();
        // This must come before the first CreateSurface, which otherwise answers
        // DDERR_NOCOOPERATIVELEVELSET.
        ASSERT_EQ(directDraw_->SetCooperativeLevel(kMainWindow, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC desc = PrimaryDescription();
        ASSERT_EQ(directDraw_->CreateSurface(&desc, &primary_, nullptr), DD_OK);
    }

    // A 720 x 480 overlay with one back buffer, shown at `destination`.
    LPDIRECTDRAWSURFACE ShowOverlay(RECT destination) {
        // The function returns a value, so it cannot use ASSERT. It records failures with EXPECT
        // and returns null when no overlay was made, and callers assert on that before using the
        // result.
        DDSURFACEDESC desc = OverlayDescription(720, 480, 1);
        LPDIRECTDRAWSURFACE overlay = nullptr;
        EXPECT_EQ(directDraw_->CreateSurface(&desc, &overlay, nullptr), DD_OK);
        if (overlay == nullptr) {
            return nullptr;
        }
        // Listed before it is shown, so that TearDown releases the overlay even if UpdateOverlay
        // fails.
        overlays_.push_back(overlay);
        RECT source{0, 0, 720, 480};
        EXPECT_EQ(overlay->UpdateOverlay(&source, primary_, &destination, DDOVER_SHOW, nullptr),
                  DD_OK);
        return overlay;
    }

    // Takes the overlay off the list as well as releasing it, so that TearDown does not release it
    // again. It drops one reference only: a test that added more must give those back itself.
    void ReleaseOverlay(LPDIRECTDRAWSURFACE overlay) {
        std::erase(overlays_, overlay);
        overlay->Release();
    }

public: // the step table's calls reach them through the fixture
    LPDIRECTDRAW directDraw_ = nullptr;
    LPDIRECTDRAWSURFACE primary_ = nullptr;
    // In order of creation, with one owned reference per entry. The step table works on the front
    // entry, and the full-window test empties the list from the back.
    std::vector<LPDIRECTDRAWSURFACE> overlays_;
};

// The whole trace is compared, so an additional, missing or reordered record fails the test. Names
// are numbered per kind, which gives object1, primary1 and overlay1 side by side.
TEST_F(DirectDraw, TheProgramsSequenceIsTracedStepByStep) {
    Init();
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(directDraw_->GetCaps(&caps, nullptr), DD_OK);
    LPDIRECTDRAWSURFACE overlay = ShowOverlay(RECT{0, 0, 800, 480});
    ASSERT_NE(overlay, nullptr);
    DDSURFACEDESC lock = LockDescription();
    ASSERT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(overlay->Unlock(nullptr), DD_OK);
    ASSERT_EQ(overlay->Flip(nullptr, 0), DD_OK);
    // Hiding takes no rectangles, and the trace writes a dash for each one that is null.
    ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary_, nullptr, DDOVER_HIDE, nullptr), DD_OK);
    ReleaseOverlay(overlay);
    // The last references are given up here and not in TearDown, because their release records
    // belong to the expected list. Clearing the pointers makes TearDown pass over them.
    primary_->Release();
    primary_ = nullptr;
    directDraw_->Release();
    directDraw_ = nullptr;
    // The first five records come from Init. The pitch of 1440 in the lock record is 720 pixels at
    // 2 bytes each, as UYVY needs when no other pitch is set.
    const std::vector<std::string> expected = {
        "ddraw DirectDrawCreate -> 0 object1",
        "ddraw QueryInterface object1 {9C59509A-39BD-11D1-8C4A-00C04FD930C5} -> 0",
        "ddraw Release object1 -> 1",
        "ddraw SetCooperativeLevel object1 hwnd=0x1a4 flags=0x8 -> 0",
        "ddraw CreateSurface object1 primary -> 0 primary1",
        "ddraw GetCaps object1 -> 0",
        "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0 overlay1",
        "ddraw UpdateOverlay overlay1 show src=0,0,720,480 dst=0,0,800,480 -> 0",
        "ddraw Lock overlay1 flags=0x1 -> 0 height=480 pitch=1440",
        "ddraw Unlock overlay1 -> 0",
        "ddraw Flip overlay1 flags=0x0 -> 0",
        "ddraw UpdateOverlay overlay1 hide src=- dst=- -> 0",
        "ddraw Release overlay1 -> 0",
        "ddraw Release primary1 -> 0",
        "ddraw Release object1 -> 0",
    };
    EXPECT_EQ(test::TraceBodies(), expected);
}

TEST_F(DirectDraw, CapabilitiesBlockCarriesTheSetFlagsAndAlignmentsAtTheirOffsets) {
    Init();
    Set("caps", 0x814);
    Set("align_size_src", 32);
    Set("align_size_dest", 16);
    DDCAPS caps{};
    // Filled with a non-zero pattern so that a zero read later proves GetCaps wrote it. The size
    // goes in afterwards, since the fill overwrites it too.
    std::memset(&caps, 0xAB, sizeof caps);
    caps.dwSize = sizeof caps;
    ASSERT_EQ(directDraw_->GetCaps(&caps, nullptr), DD_OK);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&caps);
    // Reads by byte offset and not by member name, so the test pins the layout of the block
    // itself. The copy through memcpy avoids reading bytes through a pointer of another type.
    auto word = [&](std::size_t offset) {
        DWORD value;
        std::memcpy(&value, bytes + offset, 4);
        return value;
    };
    EXPECT_EQ(word(0), 436u);
    EXPECT_EQ(word(4), 0x814u);
    EXPECT_EQ(word(84), 32u);
    EXPECT_EQ(word(92), 16u);
    EXPECT_EQ(word(400), 0u) << "words the program does not read are cleared";

    // The size member is checked against the full 436 bytes, so a block that claims 380 is
    // refused.
    DDCAPS wrongSize{};
    wrongSize.dwSize = 380;
    EXPECT_EQ(directDraw_->GetCaps(&wrongSize, nullptr), DDERR_INVALIDPARAMS);

    // Clears the capability flags and both alignments at once. From here the same zero must show
    // in the caps block and make overlay creation fail with DDERR_NOOVERLAYHW.
    host::DirectDrawService::Instance().SetCapabilities(0, 0, 0);
    caps.dwSize = sizeof caps;
    ASSERT_EQ(directDraw_->GetCaps(&caps, nullptr), DD_OK);
    EXPECT_EQ(caps.dwCaps, 0u);
    DDSURFACEDESC desc = OverlayDescription(720, 480, 1);
    LPDIRECTDRAWSURFACE overlay = nullptr;
    EXPECT_EQ(directDraw_->CreateSurface(&desc, &overlay, nullptr), DDERR_NOOVERLAYHW)
        << "hardware without overlays has none to create either";
    EXPECT_EQ(overlay, nullptr);
}

TEST_F(DirectDraw, LockGivesHeightPitchAndMemoryBelow4GiBForTheWholeSurface) {
    // A setting of 0 gives the natural pitch of 720 x 2 = 1440. A larger one is taken as it is,
    // even 1500, which is no round number. One too small for a row, such as 1000, falls back to
    // 1440.
    const struct {
        std::int64_t pitchSetting;
        LONG pitch;
    } cases[] = {{0, 1440}, {2048, 2048}, {1500, 1500}, {1000, 1440}};
    Init();
    for (const auto& c : cases) {
        // Set before the overlay is created, and every round makes a fresh overlay, so no round
        // depends on the pitch of the one before.
        Set("overlay_pitch", c.pitchSetting);
        LPDIRECTDRAWSURFACE overlay = ShowOverlay(RECT{0, 0, 800, 480});
        ASSERT_NE(overlay, nullptr);
        DDSURFACEDESC lock = LockDescription();
        ASSERT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(lock.dwHeight, 480u);
        EXPECT_EQ(lock.dwWidth, 720u);
        EXPECT_EQ(lock.lPitch, c.pitch) << "setting " << c.pitchSetting;
        EXPECT_NE(lock.lpSurface, 0u);
        // The check covers all rows at full pitch, not just the visible pixels: with a pitch of
        // 2048 that is 2048 x 480 = 983040 bytes, which must lie inside live window memory.
        EXPECT_TRUE(host::MemoryWindow::Instance().ContainsLive(
            lock.lpSurface, static_cast<std::size_t>(lock.lPitch) * lock.dwHeight));
        // The whole pitch of every row is the program's to write.
        std::memset(Memory(lock), 0x80, static_cast<std::size_t>(lock.lPitch) * lock.dwHeight);
        EXPECT_EQ(overlay->Unlock(nullptr), DD_OK);
        ReleaseOverlay(overlay);
    }
}

TEST_F(DirectDraw, FlipSwapsFrontAndBackAndTheCompositorSeesTheFront) {
    Init();
    LPDIRECTDRAWSURFACE overlay = ShowOverlay(RECT{0, 0, 800, 480});
    ASSERT_NE(overlay, nullptr);
    // Locks, looks at the compositor's list while the lock is held, unlocks and returns the
    // address. It always leaves the surface unlocked, because a flip of a locked surface is
    // refused.
    auto lockedAddress = [&] {
        DDSURFACEDESC lock = LockDescription();
        EXPECT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
        const auto shown = DirectDrawService::Instance().ShownOverlays();
        // The size is tested first, so that an empty list fails the check and is not indexed.
        EXPECT_TRUE(shown.size() == 1 && shown[0].locked);
        EXPECT_EQ(overlay->Unlock(nullptr), DD_OK);
        return lock.lpSurface;
    };
    // With one back buffer the chain has two buffers, so the locked address goes first, second,
    // first over two flips. After each step it must match the front buffer the compositor is
    // shown.
    const DWORD first = lockedAddress();
    EXPECT_EQ(host::MemoryWindow::AddressOf(DirectDrawService::Instance().ShownOverlays()[0].front),
              first)
        << "a lock gives the buffer on screen";
    ASSERT_EQ(overlay->Flip(nullptr, 0), DD_OK);
    const DWORD second = lockedAddress();
    EXPECT_NE(second, first);
    EXPECT_EQ(host::MemoryWindow::AddressOf(DirectDrawService::Instance().ShownOverlays()[0].front),
              second);
    ASSERT_EQ(overlay->Flip(nullptr, 0), DD_OK);
    EXPECT_EQ(lockedAddress(), first);
    EXPECT_EQ(DirectDrawService::Instance().Flips(), 2u);
    // A second reference keeps the surface on screen until the last one goes.
    EXPECT_EQ(overlay->AddRef(), 2u);
    // Only the extra reference goes here. The fixture still owns the last one, so the overlay must
    // remain in the compositor's list.
    EXPECT_EQ(overlay->Release(), 1u);
    EXPECT_EQ(DirectDrawService::Instance().ShownOverlays().size(), 1u);
}

TEST_F(DirectDraw, FlipReportsStillDrawingThenLostAsQueuedAndALostOverlayComesBackByRestore) {
    Init();
    LPDIRECTDRAWSURFACE main = ShowOverlay(RECT{0, 0, 800, 480});
    LPDIRECTDRAWSURFACE pip = ShowOverlay(RECT{0, 0, 180, 120});
    ASSERT_TRUE(main != nullptr && pip != nullptr);
    // Both settings count down as flips use them. The three still-drawing answers come first and
    // the single loss after them, whichever was set first.
    Set("flip_still_drawing", 3);
    Set("flip_lost", 1);
    EXPECT_EQ(DdrawSettings().Find("flip_still_drawing")->get(), 3);
    const HRESULT expected[] = {DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING,
                                DDERR_SURFACELOST};
    for (HRESULT result : expected) {
        EXPECT_EQ(main->Flip(nullptr, 0), result);
    }
    EXPECT_EQ(DirectDrawService::Instance().Flips(), 0u) << "no report moved the chain";
    // Lost: hidden, and every drawing step says so until restored.
    auto shown = DirectDrawService::Instance().ShownOverlays();
    // Only the surface whose flip reported the loss is affected. The main overlay was created
    // first as overlay1, so the one still shown is overlay2.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "overlay2");
    DDSURFACEDESC lock = LockDescription();
    EXPECT_EQ(main->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // The queued loss is already used up. This answer comes from the surface's own lost state,
    // which lasts until Restore.
    EXPECT_EQ(main->Flip(nullptr, 0), DDERR_SURFACELOST);
    RECT source{0, 0, 720, 480};
    RECT screen{0, 0, 800, 480};
    EXPECT_EQ(main->UpdateOverlay(&source, primary_, &screen, DDOVER_SHOW, nullptr),
              DDERR_SURFACELOST);
    // The program's RestoreSurfaces: primary, overlay, show again.
    EXPECT_EQ(primary_->Restore(), DD_OK);
    // Restore makes the surface usable but does not show it. The UpdateOverlay that follows is
    // what puts it back on screen.
    EXPECT_EQ(main->Restore(), DD_OK);
    EXPECT_EQ(main->UpdateOverlay(&source, primary_, &screen, DDOVER_SHOW, nullptr), DD_OK);
    shown = DirectDrawService::Instance().ShownOverlays();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, "overlay1") << "shown again below the PIP, where it was";
    EXPECT_EQ(shown[1].name, "overlay2");
    EXPECT_EQ(main->Flip(nullptr, 0), DD_OK);
    // The count reads 0 because the one queued loss was consumed. Otherwise the flip just above
    // would have failed too.
    EXPECT_EQ(DdrawSettings().Find("flip_lost")->get(), 0);
}

TEST_F(DirectDraw, ShownOverlaysKeepTheirRectanglesAndTheLaterShownIsAbove) {
    Init();
    LPDIRECTDRAWSURFACE main = ShowOverlay(RECT{0, 0, 800, 480});
    LPDIRECTDRAWSURFACE pip = ShowOverlay(RECT{0, 0, 192, 120});
    ASSERT_TRUE(main != nullptr && pip != nullptr);
    auto shown = DirectDrawService::Instance().ShownOverlays();
    // The list runs from the bottom overlay to the top one, so index 1 is the overlay shown later,
    // which covers the other where they overlap.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, "overlay1");
    EXPECT_EQ(shown[0].destination.right, 800);
    EXPECT_EQ(shown[1].name, "overlay2");
    EXPECT_EQ(shown[1].destination.right, 192);
    EXPECT_EQ(shown[1].destination.bottom, 120);
    EXPECT_EQ(shown[1].source.right, 720);
    EXPECT_EQ(shown[1].pitch, 1440u);
    EXPECT_GT(shown[1].order, shown[0].order);

    // Moving the PIP keeps it above; hiding it leaves the main overlay alone on screen.
    RECT source{0, 0, 704, 480};
    RECT corner{560, 300, 800, 480};
    // Showing an overlay that is already visible updates its rectangles but not its place in the
    // order, so it is still found at index 1.
    ASSERT_EQ(pip->UpdateOverlay(&source, primary_, &corner, DDOVER_SHOW, nullptr), DD_OK);
    shown = DirectDrawService::Instance().ShownOverlays();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].destination.left, 560);
    EXPECT_EQ(shown[1].source.right, 704);
    ASSERT_EQ(pip->UpdateOverlay(nullptr, primary_, nullptr, DDOVER_HIDE, nullptr), DD_OK);
    shown = DirectDrawService::Instance().ShownOverlays();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "overlay1");

    // A released overlay leaves the screen even when the program did not hide it.
    ReleaseOverlay(main);
    // The second overlay was only hidden and still exists, so the list is empty because one
    // overlay is hidden and the other released. TearDown releases the hidden one.
    EXPECT_TRUE(DirectDrawService::Instance().ShownOverlays().empty());
}

// Each step can be failed on its Nth call by its fault point, or given a result to answer.
TEST_F(DirectDraw, EveryStepAnswersItsFaultAndItsSetResult) {
    // One row per DirectDraw step: the name of its fault point, the name of the setting that fixes
    // its answer, and a call that performs it. The call runs five times per row, so it has to
    // leave the surfaces as it found them.
    struct StepCase {
        const char* fault;
        const char* setting;
        std::function<HRESULT(DirectDraw&)> call;
    };
    auto overlayOf = [](DirectDraw& t) { return t.overlays_.front(); };
    const StepCase cases[] = {
        {"ddraw_create", "create_result",
         [](DirectDraw&) {
             LPDIRECTDRAW object = nullptr;
             const HRESULT result = DirectDrawCreate(nullptr, &object, nullptr);
             // Released whenever one was made, so that repeated calls leave no live object behind
             // for TearDown to find.
             if (object != nullptr) {
                 object->Release();
             }
             return result;
         }},
        {"ddraw_query_interface", "query_interface_result",
         [](DirectDraw& t) {
             LPDIRECTDRAW other = nullptr;
             const HRESULT result =
                 t.directDraw_->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&other));
             if (other != nullptr) {
                 other->Release();
             }
             return result;
         }},
        {"ddraw_cooperative_level", "cooperative_level_result",
         [](DirectDraw& t) {
             return t.directDraw_->SetCooperativeLevel(kMainWindow, DDSCL_NORMAL);
         }},
        {"ddraw_create_surface", "create_surface_result",
         [](DirectDraw& t) {
             DDSURFACEDESC desc = OverlayDescription(720, 480, 1);
             LPDIRECTDRAWSURFACE overlay = nullptr;
             const HRESULT result = t.directDraw_->CreateSurface(&desc, &overlay, nullptr);
             if (overlay != nullptr) {
                 overlay->Release();
             }
             return result;
         }},
        {"ddraw_get_caps", "get_caps_result",
         [](DirectDraw& t) {
             DDCAPS caps{};
             caps.dwSize = sizeof caps;
             return t.directDraw_->GetCaps(&caps, nullptr);
         }},
        {"ddraw_update_overlay", "update_overlay_result",
         [overlayOf](DirectDraw& t) {
             RECT source{0, 0, 720, 480};
             RECT screen{0, 0, 800, 480};
             return overlayOf(t)->UpdateOverlay(&source, t.primary_, &screen, DDOVER_SHOW, nullptr);
         }},
        {"ddraw_lock", "lock_result",
         [overlayOf](DirectDraw& t) {
             DDSURFACEDESC lock = LockDescription();
             const HRESULT result = overlayOf(t)->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr);
             // Undoes a successful lock. Without it the next call in the loop would get
             // DDERR_SURFACEBUSY instead of the answer under test.
             if (result == DD_OK) {
                 overlayOf(t)->Unlock(nullptr);
             }
             return result;
         }},
        {"ddraw_unlock", "unlock_result",
         [overlayOf](DirectDraw& t) {
             DDSURFACEDESC lock = LockDescription();
             EXPECT_EQ(overlayOf(t)->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
             const HRESULT result = overlayOf(t)->Unlock(nullptr);
             if (result != DD_OK) {
                 // An unlock that was made to fail may leave the surface locked, and the next call
                 // starts with a lock. The fixed answer is cleared so that a second unlock can
                 // really act. The loop clears the setting again later, which does no harm.
                 host::DirectDrawService::Instance().SetStepResult(host::DirectDrawStep::Unlock, 0);
                 overlayOf(t)->Unlock(nullptr);
             }
             return result;
         }},
        {"ddraw_flip", "flip_result",
         [overlayOf](DirectDraw& t) { return overlayOf(t)->Flip(nullptr, 0); }},
        {"ddraw_restore", "restore_result",
         [overlayOf](DirectDraw& t) { return overlayOf(t)->Restore(); }},
    };
    Init();
    ASSERT_NE(ShowOverlay(RECT{0, 0, 800, 480}), nullptr);
    // A failure code that is neither DD_OK nor E_FAIL, so it cannot be confused with an armed
    // fault. The setting takes it as a positive 64-bit number, and it must come back as the same
    // 32 bits in a negative HRESULT.
    constexpr HRESULT kOdd = static_cast<HRESULT>(0x88760091u);
    for (const StepCase& c : cases) {
        // Armed for the second call, so three calls give DD_OK, E_FAIL, DD_OK. The name must be a
        // known fault point, because the lookup is dereferenced directly.
        host::Faults::Instance().Arm(*host::Faults::FromName(c.fault), 2);
        EXPECT_EQ(c.call(*this), DD_OK) << c.fault << ": the first call acts";
        EXPECT_EQ(c.call(*this), E_FAIL) << c.fault << ": the second one fails";
        EXPECT_EQ(c.call(*this), DD_OK) << c.fault << ": once only";
        Set(c.setting, 0x88760091);
        EXPECT_EQ(c.call(*this), kOdd) << c.setting;
        Set(c.setting, 0);
        EXPECT_EQ(c.call(*this), DD_OK) << c.setting << " 0 gives the behaviour back";
    }
    // A fault leaves two traces: a record of its own, and the step's usual record carrying E_FAIL,
    // which is 0x80004005.
    const auto bodies = test::TraceBodies();
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "fault ddraw_flip"), bodies.end());
    EXPECT_NE(
        std::find(bodies.begin(), bodies.end(), "ddraw Flip overlay1 flags=0x0 -> 0x80004005"),
        bodies.end());
}

TEST_F(DirectDraw, LockCanSucceedWithAddressZero) {
    Init();
    LPDIRECTDRAWSURFACE overlay = ShowOverlay(RECT{0, 0, 800, 480});
    ASSERT_NE(overlay, nullptr);
    Set("lock_null_address", 1);
    DDSURFACEDESC lock = LockDescription();
    // The lock counts as made although the address is zero: the pitch is still reported and the
    // unlock is accepted. A caller therefore has to test the address as well as the result.
    ASSERT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(lock.lpSurface, 0u);
    EXPECT_EQ(lock.lPitch, 1440);
    EXPECT_EQ(overlay->Unlock(nullptr), DD_OK);
}

TEST_F(DirectDraw, MisuseIsRefusedWithTheMatchingCode) {
    Init();
    LPDIRECTDRAWSURFACE overlay = ShowOverlay(RECT{0, 0, 800, 480});
    ASSERT_NE(overlay, nullptr);
    DDSURFACEDESC lock = LockDescription();
    // The rows run in order on one shared overlay, and some depend on the row before. The
    // second-lock row leaves the surface locked, the flip row needs it locked, and the row after
    // that unlocks it, so these three must stay together.
    const struct {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"a second primary",
         [&] {
             DDSURFACEDESC desc = PrimaryDescription();
             LPDIRECTDRAWSURFACE second = nullptr;
             return directDraw_->CreateSurface(&desc, &second, nullptr);
         },
         DDERR_PRIMARYSURFACEALREADYEXISTS},
        {"an overlay that is not UYVY",
         [&] {
             DDSURFACEDESC desc = OverlayDescription(720, 480, 1);
             desc.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
             LPDIRECTDRAWSURFACE other = nullptr;
             return directDraw_->CreateSurface(&desc, &other, nullptr);
         },
         DDERR_INVALIDPIXELFORMAT},
        {"an odd width",
         [&] {
             // UYVY packs two pixels into four bytes, so a row of 719 pixels would end in the
             // middle of a pair.
             DDSURFACEDESC desc = OverlayDescription(719, 480, 1);
             LPDIRECTDRAWSURFACE other = nullptr;
             return directDraw_->CreateSurface(&desc, &other, nullptr);
         },
         DDERR_INVALIDPARAMS},
        {"a description of the wrong size",
         [&] {
             DDSURFACEDESC desc = OverlayDescription(720, 480, 1);
             desc.dwSize = 108;
             LPDIRECTDRAWSURFACE other = nullptr;
             return directDraw_->CreateSurface(&desc, &other, nullptr);
         },
         DDERR_INVALIDPARAMS},
        {"another interface",
         [&] {
             const IID other = {
                 0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
             // Starts as a non-null value, so that finding null afterwards shows that the refused
             // query cleared it.
             void* object = reinterpret_cast<void*>(1);
             const HRESULT result = directDraw_->QueryInterface(other, &object);
             EXPECT_EQ(object, nullptr);
             return result;
         },
         E_NOINTERFACE},
        {"an exclusive cooperative level",
         [&] { return directDraw_->SetCooperativeLevel(kMainWindow, 0x11); }, DDERR_INVALIDPARAMS},
        {"unlock without lock", [&] { return overlay->Unlock(nullptr); }, DDERR_NOTLOCKED},
        {"a second lock",
         [&] {
             // The first lock must succeed, and it is left in place on purpose for the next two
             // rows.
             EXPECT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
             return overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr);
         },
         DDERR_SURFACEBUSY},
        {"a flip while locked", [&] { return overlay->Flip(nullptr, 0); }, DDERR_SURFACEBUSY},
        {"unlock after the lock", [&] { return overlay->Unlock(nullptr); }, DD_OK},
        {"a lock of the primary",
         [&] { return primary_->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr); }, DDERR_UNSUPPORTED},
        {"a source beyond the surface",
         [&] {
             // The surface is 720 wide, so a source that ends at 736 reaches 16 pixels beyond it.
             RECT source{0, 0, 736, 480};
             RECT screen{0, 0, 800, 480};
             return overlay->UpdateOverlay(&source, primary_, &screen, DDOVER_SHOW, nullptr);
         },
         DDERR_INVALIDRECT},
        {"an update onto the overlay itself",
         [&] { return overlay->UpdateOverlay(nullptr, overlay, nullptr, DDOVER_SHOW, nullptr); },
         DDERR_INVALIDPARAMS},
        {"show and hide at once",
         [&] {
             return overlay->UpdateOverlay(nullptr, primary_, nullptr, DDOVER_SHOW | DDOVER_HIDE,
                                           nullptr);
         },
         DDERR_INVALIDPARAMS},
        {"an update of the primary",
         [&] { return primary_->UpdateOverlay(nullptr, primary_, nullptr, DDOVER_HIDE, nullptr); },
         DDERR_NOTAOVERLAYSURFACE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
    // The two are the primary from Init and the one overlay.
    EXPECT_EQ(DirectDrawService::Instance().LiveSurfaces(), 2u) << "nothing created by refusals";
}

TEST_F(DirectDraw, SurfacesBeforeTheCooperativeLevelAreRefused) {
    // Init is skipped, since it would set the cooperative level. The object goes straight into
    // directDraw_, so TearDown releases it.
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw_, nullptr), DD_OK);
    DDSURFACEDESC desc = PrimaryDescription();
    LPDIRECTDRAWSURFACE surface = nullptr;
    EXPECT_EQ(directDraw_->CreateSurface(&desc, &surface, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    EXPECT_EQ(surface, nullptr);
}

TEST_F(DirectDraw, ResetForgetsSurfacesTheProgramStillHolds) {
    Init();
    LPDIRECTDRAWSURFACE overlay = ShowOverlay(RECT{0, 0, 800, 480});
    ASSERT_NE(overlay, nullptr);
    // Counted while the primary and the overlay are both held, as the base for the two comparisons
    // below.
    const std::size_t blocks = host::MemoryWindow::Instance().LiveBlocks();
    host::DeviceRegistry::Instance().ResetAll();
    EXPECT_TRUE(DirectDrawService::Instance().ShownOverlays().empty());
    // The service stops counting the surfaces at once, although the test still holds references to
    // them.
    EXPECT_EQ(DirectDrawService::Instance().LiveSurfaces(), 0u);
    DDSURFACEDESC lock = LockDescription();
    EXPECT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // Unlike a surface lost by a flip, one forgotten by a reset cannot be brought back. It only
    // remains to release it.
    EXPECT_EQ(overlay->Restore(), DDERR_SURFACELOST);
    // Their memory stays theirs until they are released.
    EXPECT_EQ(host::MemoryWindow::Instance().LiveBlocks(), blocks);
    ReleaseOverlay(overlay);
    // Two blocks go, one for the front buffer and one for the back buffer.
    EXPECT_EQ(host::MemoryWindow::Instance().LiveBlocks(), blocks - 2);
}

} // namespace

namespace {

// Writes a result the way trace records do: a bare 0 for success, otherwise eight hex digits. The
// cast to unsigned keeps the bits of a failure code, which is negative as an HRESULT.
std::string Result(HRESULT result) {
    return result == 0 ? "0" : test::Hex(static_cast<std::uint32_t>(result), 8);
}

// Gives an empty string when nothing has been traced, so a comparison fails cleanly and does not
// read from an empty list.
std::string LastRecord() {
    const auto bodies = test::TraceBodies();
    return bodies.empty() ? "" : bodies.back();
}

// Each request, refused or made, gets its result and exactly one record naming what was asked.
TEST_F(DirectDraw, EveryCreateSurfaceRequestGetsItsResultAndOneRecord) {
    Init();
    // Any non-null pointer will do, as the request is to be refused for having an outer object at
    // all.
    IUnknown* const someOuter = reinterpret_cast<IUnknown*>(directDraw_);
    // Each row starts from the valid 720 x 480 overlay description and spoils one thing through
    // change, which may be empty. The three flags replace an argument of the call itself with a
    // null or an outer object.
    struct Case {
        const char* what;
        std::function<void(DDSURFACEDESC&)> change; // of the overlay description
        bool nullDescription, nullSurface, outer;
        HRESULT result;
        // A question mark stands for a description that is absent or of the wrong size, whose
        // members are not reported. Otherwise the record shows the members as given, even those
        // whose flag was cleared.
        std::string asked; // the record's text between the object and "->"
    };
    const Case cases[] = {
        {"no description", nullptr, true, false, false, DDERR_INVALIDPARAMS, "?"},
        {"a description of another size", [](DDSURFACEDESC& d) { d.dwSize = 4; }, false, false,
         false, DDERR_INVALIDPARAMS, "?"},
        {"no place for the surface", nullptr, false, true, false, DDERR_INVALIDPARAMS,
         "overlay 720x480 uyvy back=1"},
        {"an outer object", nullptr, false, false, true, DDERR_INVALIDPARAMS,
         "overlay 720x480 uyvy back=1"},
        {"no caps flag", [](DDSURFACEDESC& d) { d.dwFlags &= ~DDSD_CAPS; }, false, false, false,
         DDERR_INVALIDPARAMS, "overlay 720x480 uyvy back=1"},
        {"neither primary nor overlay",
         [](DDSURFACEDESC& d) { d.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY; }, false, false, false,
         DDERR_INVALIDPARAMS, "caps=0x4000"},
        {"a second primary", [](DDSURFACEDESC& d) { d = PrimaryDescription(); }, false, false,
         false, DDERR_PRIMARYSURFACEALREADYEXISTS, "primary"},
        {"a flipping primary",
         [](DDSURFACEDESC& d) {
             d = PrimaryDescription();
             // A primary already exists here, yet DDERR_INVALIDPARAMS is expected, so the caps are
             // checked before the search for an existing primary.
             d.ddsCaps.dwCaps |= DDSCAPS_FLIP;
         },
         false, false, false, DDERR_INVALIDPARAMS, "primary"},
        {"an odd width", [](DDSURFACEDESC& d) { d.dwWidth = 721; }, false, false, false,
         DDERR_INVALIDPARAMS, "overlay 721x480 uyvy back=1"},
        {"too tall", [](DDSURFACEDESC& d) { d.dwHeight = 2049; }, false, false, false,
         DDERR_INVALIDPARAMS, "overlay 720x2049 uyvy back=1"},
        {"no size flags", [](DDSURFACEDESC& d) { d.dwFlags &= ~DDSD_WIDTH; }, false, false, false,
         DDERR_INVALIDPARAMS, "overlay 720x480 uyvy back=1"},
        {"another format", [](DDSURFACEDESC& d) { d.ddpfPixelFormat.dwFourCC = 0x32595559; }, false,
         false, false, DDERR_INVALIDPIXELFORMAT, "overlay 720x480 format=? back=1"},
        {"four back buffers", [](DDSURFACEDESC& d) { d.dwBackBufferCount = 4; }, false, false,
         false, DDERR_INVALIDPARAMS, "overlay 720x480 uyvy back=4"},
        {"a chain that is not complex",
         [](DDSURFACEDESC& d) { d.ddsCaps.dwCaps &= ~DDSCAPS_COMPLEX; }, false, false, false,
         DDERR_INVALIDPARAMS, "overlay 720x480 uyvy back=1"},
        {"back buffers without a flip",
         [](DDSURFACEDESC& d) { d.ddsCaps.dwCaps &= ~(DDSCAPS_FLIP | DDSCAPS_COMPLEX); }, false,
         false, false, DDERR_INVALIDPARAMS, "overlay 720x480 uyvy back=1"},
        {"a single buffer",
         [](DDSURFACEDESC& d) {
             // The one row that succeeds. Without a back buffer the flip and complex caps have to
             // go as well, since they describe a chain.
             d.dwFlags &= ~DDSD_BACKBUFFERCOUNT;
             d.dwBackBufferCount = 0;
             d.ddsCaps.dwCaps &= ~(DDSCAPS_FLIP | DDSCAPS_COMPLEX);
         },
         false, false, false, DD_OK, "overlay 720x480 uyvy back=0"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DDSURFACEDESC desc = OverlayDescription(720, 480, 1);
        if (c.change) {
            c.change(desc);
        }
        // Starts as a non-null value that is not a surface, so the check for null after a refusal
        // proves that CreateSurface cleared it.
        LPDIRECTDRAWSURFACE surface = reinterpret_cast<LPDIRECTDRAWSURFACE>(this);
        const std::size_t before = test::TraceBodies().size();
        EXPECT_EQ(directDraw_->CreateSurface(c.nullDescription ? nullptr : &desc,
                                             c.nullSurface ? nullptr : &surface,
                                             c.outer ? someOuter : nullptr),
                  c.result);
        EXPECT_EQ(test::TraceBodies().size(), before + 1);
        std::string expected = "ddraw CreateSurface object1 " + c.asked + " -> " + Result(c.result);
        if (c.result == DD_OK) {
            // Only surfaces really made take a number, so after all the refusals before it the
            // first success must be overlay1.
            expected += " overlay" + std::to_string(++made);
            overlays_.push_back(surface);
        } else if (!c.nullSurface) {
            EXPECT_EQ(surface, nullptr);
        }
        EXPECT_EQ(LastRecord(), expected);
    }
}

TEST_F(DirectDraw, CreateSurfaceAnswersArmedResultsStaleObjectsAndAFullWindowWithOneRecordEach) {
    Init();
    DDSURFACEDESC desc = OverlayDescription(720, 480, 1);
    LPDIRECTDRAWSURFACE surface = nullptr;
    // Fixes the answer directly on the service. The record then ends with the code and names no
    // surface, because none is made.
    DirectDrawService::Instance().SetStepResult(host::DirectDrawStep::CreateSurface, E_FAIL);
    EXPECT_EQ(directDraw_->CreateSurface(&desc, &surface, nullptr), E_FAIL);
    EXPECT_EQ(LastRecord(),
              "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0x80004005");
    DirectDrawService::Instance().SetStepResult(host::DirectDrawStep::CreateSurface, 0);

    // Big overlays until the memory window is full: the one that finds no room is not made and
    // takes no number.
    DDSURFACEDESC big = OverlayDescription(2048, 2048, 3);
    HRESULT result = DD_OK;
    int made = 0;
    // One such overlay needs at least 2048 x 2 x 2048 bytes = 8 MiB per buffer, so 32 MiB for its
    // four buffers. The limit of 10 ends the loop if the window never fills, and the assertion
    // below then fails on DD_OK.
    while (result == DD_OK && made < 10) {
        result = directDraw_->CreateSurface(&big, &surface, nullptr);
        if (result == DD_OK) {
            overlays_.push_back(surface);
            ++made;
        }
    }
    ASSERT_EQ(result, DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(LastRecord(), "ddraw CreateSurface object1 overlay 2048x2048 uyvy back=3 -> " +
                                Result(DDERR_OUTOFVIDEOMEMORY));
    // ReleaseOverlay shortens the list, so the loop asks for the last entry each time and holds no
    // iterator.
    while (!overlays_.empty()) {
        ReleaseOverlay(overlays_.back());
    }
    // Succeeds only if the releases gave the memory back. Numbers are not reused: with three big
    // overlays made, this one is overlay4.
    ASSERT_EQ(directDraw_->CreateSurface(&desc, &surface, nullptr), DD_OK);
    overlays_.push_back(surface);
    EXPECT_EQ(LastRecord(), "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> 0 overlay" +
                                std::to_string(made + 1));

    // After a reset the object is stale.
    ReleaseOverlay(surface);
    // The surfaces go before the reset, so the DirectDraw object is the only thing left to become
    // stale. TearDown still releases it.
    primary_->Release();
    primary_ = nullptr;
    DirectDrawService::Instance().Reset();
    EXPECT_EQ(directDraw_->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDOBJECT);
    EXPECT_EQ(LastRecord(), "ddraw CreateSurface object1 overlay 720x480 uyvy back=1 -> " +
                                Result(DDERR_INVALIDOBJECT));
}

TEST_F(DirectDraw, ObjectsAndSurfacesCountTheirReferencesAndAnswerQueriesAlike) {
    Init();
    DDSURFACEDESC desc = OverlayDescription(720, 480, 1);
    // Kept out of overlays_, because this test counts the references down to zero itself and
    // TearDown must not release it again.
    LPDIRECTDRAWSURFACE overlay = nullptr;
    ASSERT_EQ(directDraw_->CreateSurface(&desc, &overlay, nullptr), DD_OK);
    // Marks where Init's records end, so that only those of the calls below are compared.
    const std::size_t before = test::TraceBodies().size();
    void* got = reinterpret_cast<void*>(this);
    // A successful query adds a reference, and a refused one does not. That is why the later
    // AddRef calls return 3 for both: 1 from creation, 1 from the IUnknown query, 1 from AddRef.
    EXPECT_EQ(directDraw_->QueryInterface(IID_IUnknown, &got), DD_OK);
    EXPECT_EQ(got, directDraw_);
    EXPECT_EQ(directDraw_->QueryInterface(IID_IDirectDraw, nullptr), E_POINTER);
    EXPECT_EQ(overlay->QueryInterface(IID_IDirectDraw, &got), E_NOINTERFACE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(overlay->QueryInterface(IID_IUnknown, &got), DD_OK);
    EXPECT_EQ(got, overlay);
    EXPECT_EQ(overlay->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(overlay->AddRef(), 3u);
    EXPECT_EQ(overlay->Release(), 2u);
    EXPECT_EQ(overlay->Release(), 1u);
    EXPECT_EQ(directDraw_->AddRef(), 3u);
    EXPECT_EQ(directDraw_->Release(), 2u);
    EXPECT_EQ(directDraw_->Release(), 1u);
    // The last reference, so the surface is gone here. The DirectDraw object keeps one, which
    // TearDown releases.
    EXPECT_EQ(overlay->Release(), 0u);
    const auto bodies = test::TraceBodies();
    const std::vector<std::string> records(bodies.begin() + static_cast<std::ptrdiff_t>(before),
                                           bodies.end());
    const std::string unknown = "{00000000-0000-0000-C000-000000000046}";
    char directDrawGuid[40];
    // Builds the identifier's text from the constant, so the expected records follow its
    // definition. The text is 38 characters long with its braces, and with the terminator it fits
    // in 40.
    std::snprintf(directDrawGuid, sizeof directDrawGuid,
                  "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(IID_IDirectDraw.Data1), IID_IDirectDraw.Data2,
                  IID_IDirectDraw.Data3, IID_IDirectDraw.Data4[0], IID_IDirectDraw.Data4[1],
                  IID_IDirectDraw.Data4[2], IID_IDirectDraw.Data4[3], IID_IDirectDraw.Data4[4],
                  IID_IDirectDraw.Data4[5], IID_IDirectDraw.Data4[6], IID_IDirectDraw.Data4[7]);
    // Twelve calls give twelve records. Refused queries are recorded like successful ones, with
    // the identifier asked for and the code.
    EXPECT_EQ(records, (std::vector<std::string>{
                           "ddraw QueryInterface object1 " + unknown + " -> 0",
                           "ddraw QueryInterface object1 " + std::string(directDrawGuid) + " -> " +
                               Result(E_POINTER),
                           "ddraw QueryInterface overlay1 " + std::string(directDrawGuid) + " -> " +
                               Result(E_NOINTERFACE),
                           "ddraw QueryInterface overlay1 " + unknown + " -> 0",
                           "ddraw QueryInterface overlay1 " + unknown + " -> " + Result(E_POINTER),
                           "ddraw AddRef overlay1 -> 3",
                           "ddraw Release overlay1 -> 2",
                           "ddraw Release overlay1 -> 1",
                           "ddraw AddRef object1 -> 3",
                           "ddraw Release object1 -> 2",
                           "ddraw Release object1 -> 1",
                           "ddraw Release overlay1 -> 0",
                       }));
}

} // namespace
