// The display controller's DirectDraw: one primary surface (the OSD, drawn by the window system)
// and hardware overlays in UYVY with a flip chain, placed on the 800 x 480 screen.
//
// The service keeps the hardware's description (capabilities, overlay pitch), the results that
// tests and scripts arm for each step, and which overlays are shown where, for the screen
// compositor. Every DirectDraw call is traced as a "ddraw" record (docs/trace.md).
//
// Behaviour the program can rely on, beyond the results it examines:
// - Locking an overlay surface gives its front buffer's memory, as on the phone: the program
//   writes the buffer that is on screen and the flip then shows the other one. A new overlay's
//   buffers hold UYVY black (0x80 0x10 0x80 0x10), so until two frames are flipped it shows black.
// - A flip that reports lost surface memory marks that overlay lost and hides it; lock, flip and
//   update answer 0x887601C2 until Restore. A re-shown overlay keeps its place in the z-order,
//   which is the order in which overlays were first shown (the later one above).
// - Releasing a shown overlay hides it. The primary surface has no memory of its own here: lock
//   on it answers DDERR_UNSUPPORTED.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/host/drivers/settings.h"
#include "platform/host/fault_count.h"
#include "platform/host/screen_size.h"

namespace host {

// The overlays' one pixel format: UYVY, two bytes a pixel.
inline constexpr DWORD kFourCcUyvy = MAKEFOURCC('U', 'Y', 'V', 'Y');

// The DirectDraw steps whose results can be set.
enum class DirectDrawStep {
    Create,
    QueryInterface,
    CooperativeLevel,
    CreateSurface,
    GetCaps,
    UpdateOverlay,
    Lock,
    Unlock,
    Flip,
    Restore,
    kCount
};

// One overlay on screen, as the compositor needs it.
struct ShownOverlay {
    std::string name;          // as in the trace: "overlay1"
    const std::uint8_t* front; // the front buffer: `height` rows of `pitch` bytes, UYVY
    std::uint32_t width;       // surface size in pixels
    std::uint32_t height;
    std::uint32_t pitch; // bytes from one row to the next
    RECT source;         // part of the surface shown
    RECT destination;    // where on the screen, in screen pixels; not clipped
    std::uint64_t order; // larger is above
    bool locked;         // the program may be writing the front buffer now
};

class SurfaceObject;
class DirectDrawObject;
template <class Interface>
class CountedObject;

class DirectDrawService {
public:
    static DirectDrawService& Instance();

    DirectDrawService(const DirectDrawService&) = delete;
    DirectDrawService& operator=(const DirectDrawService&) = delete;

    // Reachable as "ddraw" by the script's set verb.
    Settings& GetSettings() { return settings_; }
    // Back to the defaults. Surfaces the program still holds stay valid objects but are
    // forgotten: they are no longer shown and their calls answer surface lost.
    void Reset();

    // ---- the hardware, as tests set it ------------------------------------------------------
    void SetCapabilities(std::uint32_t flags, std::uint32_t alignSizeSource,
                         std::uint32_t alignSizeDestination);
    // Bytes per overlay row; 0 or anything below the row's own size gives rows packed.
    void SetOverlayPitch(std::uint32_t pitch);
    // From now on the step answers `result` without acting; 0 gives the normal behaviour back.
    void SetStepResult(DirectDrawStep step, HRESULT result);
    // Appends results that the next flips report, in order, before any normal flip.
    void QueueFlipResults(std::span<const HRESULT> results);
    // A lock that succeeds but reports surface address 0.
    void SetLockGivesNullAddress(bool on);

    // ---- what is shown, for the compositor ----------------------------------------------------
    // Runs `visit` with the shown overlays, lowest first, while no call can change them or free
    // their memory. `visit` must not call DirectDraw.
    void VisitShownOverlays(const std::function<void(std::span<const ShownOverlay>)>& visit) const;
    // A copy of the same; the front pointers are only good while the overlays stay as they are.
    std::vector<ShownOverlay> ShownOverlays() const;

    // ---- bookkeeping --------------------------------------------------------------------------
    std::size_t LiveObjects() const;
    std::size_t LiveSurfaces() const;
    std::uint64_t Flips() const;
    // Counts every call that may have changed what the shown overlays show (lock, unlock, flip,
    // show, hide, restore, release, reset); equal counts mean an unchanged video layer.
    std::uint64_t PictureChanges() const;

private:
    friend class SurfaceObject;
    friend class DirectDrawObject;
    template <class Interface>
    friend class CountedObject;
    friend HRESULT(::DirectDrawCreate)(LPGUID, LPDIRECTDRAW*, IUnknown*);

    DirectDrawService();
    ~DirectDrawService() = delete;

    struct FlipQueueSetting;
    void AddSettings();
    // The armed answer for `step`: the fault point's E_FAIL, then the step's set result, else 0.
    HRESULT ArmedResult(DirectDrawStep step);
    void ResetLocked();
    ShownOverlay Describe(const SurfaceObject& surface) const;
    std::vector<const SurfaceObject*> ShownLocked() const;

    mutable std::mutex lock_; // guards everything below and every object's state
    Settings settings_;
    std::uint32_t capsFlags_;
    std::uint32_t alignSizeSource_;
    std::uint32_t alignSizeDestination_;
    std::uint32_t overlayPitch_;
    bool lockGivesNullAddress_;
    // Each step's standing answer, armed with the HRESULT it gives without acting.
    std::array<FaultCount<FaultRule::UntilReset>, static_cast<std::size_t>(DirectDrawStep::kCount)>
        stepFailures_{};
    std::deque<HRESULT> flipQueue_;
    std::uint64_t generation_ = 1; // objects of an earlier generation were forgotten by Reset
    std::uint32_t nextObject_ = 1;
    std::uint32_t nextPrimary_ = 1;
    std::uint32_t nextOverlay_ = 1;
    std::uint64_t nextOrder_ = 1;
    std::uint64_t flips_ = 0;
    std::uint64_t pictureChanges_ = 0; // never reset
    std::vector<DirectDrawObject*> objects_;
    std::vector<SurfaceObject*> surfaces_;
};

} // namespace host
