/*
 * Simulates DirectDraw in memory for a program that draws UYVY video overlays over one primary
 * surface. DirectDrawCreate makes the object, which must be given its cooperative level before it
 * makes surfaces; those are then locked, flipped and shown. The simulated steps first ask the
 * service's ArmedResult whether to fail without acting. ArmedResult takes the service's lock
 * itself, so it is called before the lock is taken for the real work, and the trace record is
 * written after the lock is dropped. A reset forgets the existing objects but leaves them
 * allocated until their last Release, told apart by a generation number.
 */
#include "platform/host/ddraw/direct_draw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/host/drivers/request_bytes.h"
#include "platform/host/faults.h"
#include "platform/host/memory_window.h"
#include "platform/host/trace.h"

namespace host {

namespace {

constexpr std::size_t StepIndex(DirectDrawStep step) {
    return static_cast<std::size_t>(step);
}

// Indexed by StepIndex, so the entries must stand in the order of DirectDrawStep. The assertion
// below catches a missing entry, but not two that are swapped.
constexpr FaultPoint kStepFaults[] = {
    FaultPoint::DdrawCreate,
    FaultPoint::DdrawQueryInterface,
    FaultPoint::DdrawCooperativeLevel,
    FaultPoint::DdrawCreateSurface,
    FaultPoint::DdrawGetCaps,
    FaultPoint::DdrawUpdateOverlay,
    FaultPoint::DdrawLock,
    FaultPoint::DdrawUnlock,
    FaultPoint::DdrawFlip,
    FaultPoint::DdrawRestore,
};
static_assert(std::size(kStepFaults) == StepIndex(DirectDrawStep::kCount));

// Also indexed by StepIndex: AddSettings pairs entry i with step i, so a swapped name would arm
// the wrong step without any error.
constexpr const char* kStepSettingNames[] = {
    "create_result",         "query_interface_result", "cooperative_level_result",
    "create_surface_result", "get_caps_result",        "update_overlay_result",
    "lock_result",           "unlock_result",          "flip_result",
    "restore_result",
};
static_assert(std::size(kStepSettingNames) == StepIndex(DirectDrawStep::kCount));

// Overlays larger than this are no hardware's; it also keeps a pitch times a height in 32 bits.
constexpr std::uint32_t kMaxOverlaySide = 2048;
// Back buffers come on top of the front one, so the longest chain has four buffers.
constexpr std::uint32_t kMaxBackBuffers = 3;
constexpr std::uint32_t kBytesPerPixel = 2; // UYVY
// Black in UYVY, one group of two pixels: grey chroma and the lowest video luma. Zero bytes would
// read as dark green.
constexpr std::uint8_t kBlackGroup[] = {0x80, 0x10, 0x80, 0x10};

// The display controller this simulates: overlays whose sizes it wants even, since UYVY keeps
// two pixels in one four-byte group.
constexpr std::uint32_t kDefaultCaps = DDCAPS_OVERLAY | DDCAPS_ALIGNSIZESRC | DDCAPS_ALIGNSIZEDEST;
constexpr std::uint32_t kDefaultAlignment = 2;

// Success reads "0"; other results are printed as eight hex digits, so E_FAIL becomes "0x80004005"
// and not a negative number.
std::string ResultText(HRESULT result) {
    if (result == 0) {
        return "0";
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(result));
    return text;
}

std::string RectText(const RECT* rect) {
    if (rect == nullptr) {
        return "-";
    }
    return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
           std::to_string(rect->right) + "," + std::to_string(rect->bottom);
}

// The text takes 38 characters, braces and dashes included, and its terminator makes 39, so the 40
// bytes suffice.
std::string GuidText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

// A "ddraw" record; `body` makes its text, only when a trace wants it.
template <class Body>
void Record(Body&& body) {
    // The callers pass lambdas that build strings; testing first means an untraced run doesn't pay
    // for them.
    if (Tracing()) {
        Trace::Instance().Record("ddraw " + body());
    }
}

// Right and bottom are exclusive, so an empty rectangle such as 5,0,5,10 fails just as an inverted
// one does.
bool ValidRect(const RECT& rect) {
    return rect.left < rect.right && rect.top < rect.bottom;
}

// A new overlay buffer shows black until it is written: each row, padding included, repeats the
// black group from its first byte.
void FillBlack(std::uint8_t* buffer, std::uint32_t pitch, std::uint32_t height) {
    // With no rows the buffer has no first row either, and filling one would write outside it.
    if (height == 0) {
        return;
    }
    // The pattern is counted from the start of the row: a pitch of 6 gives 80 10 80 10 80 10, and
    // the next row starts again at 80.
    for (std::uint32_t i = 0; i < pitch; ++i) {
        buffer[i] = kBlackGroup[i % std::size(kBlackGroup)];
    }
    // Every row is the first one.
    for (std::uint32_t row = 1; row < height; ++row) {
        std::memcpy(buffer + std::size_t{row} * pitch, buffer, pitch);
    }
}

} // namespace

// ---- the objects ---------------------------------------------------------------------------

// What every DirectDraw object shares: its name in the trace, its reference count (guarded by
// the service's lock) and the interfaces a query can give. The count starts at 1 for the
// creator; the last Release forgets the object in the service and deletes it.
template <class Interface>
class CountedObject : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) final {
        // Asked before the lock is taken below, because the DirectDraw object's version goes
        // through ArmedResult, which locks. A null `object` overrides even an armed result.
        HRESULT result = ArmedQueryResult();
        if (object == nullptr) {
            result = E_POINTER;
        } else if (result == 0 && !Offers(iid)) {
            result = E_NOINTERFACE;
        }
        if (result == 0) {
            // The pointer handed out carries its own reference, which the caller must give back
            // with Release.
            std::lock_guard guard(service_.lock_);
            ++references_;
            *object = static_cast<Interface*>(this);
        } else if (object != nullptr) {
            *object = nullptr;
        }
        Record([&] {
            return "QueryInterface " + name_ + " " + GuidText(iid) + " -> " + ResultText(result);
        });
        return result;
    }
    ULONG AddRef() final {
        ULONG references = 0;
        {
            std::lock_guard guard(service_.lock_);
            references = ++references_;
        }
        Record([&] { return "AddRef " + name_ + " -> " + std::to_string(references); });
        return references;
    }
    ULONG Release() final {
        ULONG references = 0;
        {
            std::lock_guard guard(service_.lock_);
            // The local copy is what the rest of the method uses, since the member is gone after
            // the delete.
            references = --references_;
            if (references == 0) {
                // Done in the same hold of the lock that saw the count reach 0, so nobody walking
                // the service's lists can find an object that is about to be deleted.
                Forget();
            }
        }
        // Must come before the delete, as the record reads name_.
        Record([&] { return "Release " + name_ + " -> " + std::to_string(references); });
        if (references == 0) {
            // Runs after the lock is dropped. By now the service no longer lists the object, so
            // freeing a surface's buffers can't pull memory from under a visitor of the shown
            // overlays.
            delete this;
        }
        return references;
    }

    const std::string& Name() const { return name_; }

protected:
    CountedObject(DirectDrawService& service, std::string name)
        : service_(service), name_(std::move(name)) {}
    virtual ~CountedObject() = default;

    // What a query answers before it looks at the interface: the armed result, or 0.
    virtual HRESULT ArmedQueryResult() { return 0; }
    virtual bool Offers(REFIID iid) const = 0;
    // Under the service's lock, when the last reference goes.
    virtual void Forget() = 0;

    DirectDrawService& service_;
    const std::string name_;

private:
    ULONG references_ = 1;
};

// The service lists these objects without owning them; their life ends with the last Release. A
// reset takes them off the list and sets their generation to 0, after which calls such as GetCaps
// and CreateSurface answer DDERR_INVALIDOBJECT.
class DirectDrawObject final : public CountedObject<IDirectDraw> {
public:
    DirectDrawObject(DirectDrawService& service, std::uint32_t number, std::uint64_t generation)
        : CountedObject(service, "object" + std::to_string(number)), generation_(generation) {}

    HRESULT CreateSurface(LPDDSURFACEDESC description, LPDIRECTDRAWSURFACE* surface,
                          IUnknown* outer) override;
    HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;

private:
    friend class DirectDrawService;
    friend class SurfaceObject;
    HRESULT ArmedQueryResult() override {
        return service_.ArmedResult(DirectDrawStep::QueryInterface);
    }
    bool Offers(REFIID iid) const override { return iid == IID_IDirectDraw || iid == IID_IUnknown; }
    // After a reset the list no longer holds this object, and the erase then simply finds nothing.
    void Forget() override { std::erase(service_.objects_, this); }
    // Under the service's lock: 0 when `description` asks for a surface this object can make.
    HRESULT CheckSurfaceRequest(const DDSURFACEDESC* description,
                                const LPDIRECTDRAWSURFACE* surface, const IUnknown* outer) const;
    // Under the service's lock, after the check: the surface, or why there is none.
    HRESULT MakeSurface(const DDSURFACEDESC& description, SurfaceObject*& made);

    // The service's generation at creation. Calls compare it with the current one to notice that a
    // reset came in between.
    std::uint64_t generation_; // guarded by the service's lock, like all below
    // Must be true before CreateSurface makes anything; a successful SetCooperativeLevel sets it.
    bool cooperative_ = false;
    // Limits the object to one primary at a time. MakeSurface sets it and the primary's Forget
    // clears it, so a new primary can follow a released one.
    bool hasPrimary_ = false;
};

// One class serves both kinds. A primary has a size but no pitch and no buffers, and serves as the
// destination that UpdateOverlay demands; an overlay owns its pixel buffers and carries the lock,
// lost and shown states.
class SurfaceObject final : public CountedObject<IDirectDrawSurface> {
public:
    enum class Kind { Primary, Overlay };

    SurfaceObject(DirectDrawService& service, Kind kind, std::string name,
                  const DirectDrawObject* owner, std::uint64_t generation)
        : CountedObject(service, std::move(name)), kind_(kind), owner_(owner),
          generation_(generation) {}
    ~SurfaceObject() override {
        // Also runs when MakeSurface gives up halfway through a chain: the list then holds just
        // the buffers that were obtained.
        for (std::uint8_t* buffer : buffers_) {
            MemoryWindow::Instance().Free(buffer);
        }
    }

    HRESULT Flip(LPDIRECTDRAWSURFACE target, DWORD flags) override;
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC description, DWORD flags, HANDLE event) override;
    HRESULT Restore() override;
    HRESULT Unlock(LPRECT rect) override;
    HRESULT UpdateOverlay(LPRECT sourceRect, LPDIRECTDRAWSURFACE destination,
                          LPRECT destinationRect, DWORD flags, LPDDOVERLAYFX effects) override;

private:
    friend class DirectDrawService;
    friend class DirectDrawObject;

    bool Offers(REFIID iid) const override { return iid == IID_IUnknown; }
    void Forget() override {
        // A released overlay leaves the screen at once.
        shown_ = false;
        ++service_.pictureChanges_;
        std::erase(service_.surfaces_, this);
        // A surface from before a reset must not touch the present objects: one of them may have
        // been allocated at the old owner's address and would wrongly lose its hasPrimary_. The
        // owner is looked up in the list because it may have been released before its surface.
        if (kind_ == Kind::Primary && generation_ == service_.generation_) {
            for (DirectDrawObject* object : service_.objects_) {
                if (object == owner_) {
                    object->hasPrimary_ = false;
                }
            }
        }
    }

    const Kind kind_;
    const DirectDrawObject* const owner_; // compared only, never followed: it may be gone
    // Guarded by the service's lock.
    std::uint64_t generation_;
    // Width and height are in pixels.
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    // Bytes from one row to the next, padding included; it stays 0 for a primary.
    std::uint32_t pitch_ = 0;
    std::vector<std::uint8_t*> buffers_; // [0] is the front buffer
    // Set between Lock and Unlock. While it is set, a second Lock and a Flip answer
    // DDERR_SURFACEBUSY.
    bool locked_ = false;
    // Set by a queued DDERR_SURFACELOST or by a reset. Restore clears it, except on a surface that
    // a reset has forgotten.
    bool lost_ = false;
    // Becomes true only in UpdateOverlay, which turns primaries away, so a shown surface has at
    // least one buffer.
    bool shown_ = false;
    std::uint64_t order_ = 0; // 0 until first shown
    // The part of the overlay that is shown, in its own pixels, and below it where that lands on
    // the screen. Both keep their last values while the overlay is hidden.
    RECT source_{};
    RECT destination_{};
};

// ---- the service ---------------------------------------------------------------------------

DirectDrawService& DirectDrawService::Instance() {
    // Allocated and never deleted, so surfaces still released while the process exits find the
    // service and its lock alive.
    static DirectDrawService* instance = new DirectDrawService();
    return *instance;
}

// ResetLocked runs without the lock here: no other thread can reach the instance until Instance()
// has finished making it.
DirectDrawService::DirectDrawService() {
    ResetLocked();
    AddSettings();
}

void DirectDrawService::AddSettings() {
    // Adds a setting for one 32-bit member. The member pointer is captured by value, because the
    // two lambdas are kept after this function has returned.
    auto word = [this](std::string name, std::string help,
                       std::uint32_t DirectDrawService::*field) {
        settings_.Add(
            std::move(name), 0, 0xFFFFFFFF, std::move(help),
            [this, field](std::int64_t value) {
                std::lock_guard guard(lock_);
                this->*field = static_cast<std::uint32_t>(value);
            },
            [this, field] {
                std::lock_guard guard(lock_);
                return std::int64_t{this->*field};
            });
    };
    word("caps", "the capability flags GetCaps reports: 0x800 overlays, 0x10 and 0x4 alignments",
         &DirectDrawService::capsFlags_);
    word("align_size_src", "the source-size alignment GetCaps reports, in pixels",
         &DirectDrawService::alignSizeSource_);
    word("align_size_dest", "the destination-size alignment GetCaps reports, in pixels",
         &DirectDrawService::alignSizeDestination_);
    settings_.Add(
        "overlay_pitch", 0, 65536, "bytes per overlay row; 0 packs the rows",
        [this](std::int64_t value) { SetOverlayPitch(static_cast<std::uint32_t>(value)); },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{overlayPitch_};
        });
    settings_.Add(
        "lock_null_address", 0, 1, "1: a lock succeeds but reports surface address 0",
        [this](std::int64_t value) { SetLockGivesNullAddress(value != 0); },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{lockGivesNullAddress_};
        });
    for (std::size_t i = 0; i < StepIndex(DirectDrawStep::kCount); ++i) {
        // The range takes a result in either spelling: 0x80004005 and -2147467259 become the same
        // HRESULT. Reading the setting back gives the signed one.
        settings_.Add(
            kStepSettingNames[i], INT32_MIN, 0xFFFFFFFF,
            "what the step answers without acting; 0 lets it act",
            [this, i](std::int64_t value) {
                SetStepResult(static_cast<DirectDrawStep>(i), static_cast<HRESULT>(value));
            },
            [this, i] {
                std::lock_guard guard(lock_);
                return std::int64_t{static_cast<HRESULT>(stepFailures_[i].Armed())};
            });
    }
    // Writing such a setting adds to the queue and does not replace it: 3 written twice leaves 6
    // entries. Reading it counts the entries with this result that are still waiting.
    auto flipQueue = [this](std::string name, HRESULT result) {
        settings_.Add(
            std::move(name), 0, 1000,
            "queues that many flips answering " + ResultText(result) + "; 0 drops those queued",
            [this, result](std::int64_t count) {
                std::lock_guard guard(lock_);
                // Only entries with this setting's result go; those queued by the other setting
                // keep their order.
                if (count == 0) {
                    std::erase(flipQueue_, result);
                }
                // Both settings feed one queue, so the order of writing is the order of the
                // answers: flip_lost=2 and then flip_still_drawing=1 gives lost, lost, still
                // drawing. A count of 0 inserts nothing.
                flipQueue_.insert(flipQueue_.end(), static_cast<std::size_t>(count), result);
            },
            [this, result] {
                std::lock_guard guard(lock_);
                return static_cast<std::int64_t>(
                    std::count(flipQueue_.begin(), flipQueue_.end(), result));
            });
    };
    flipQueue("flip_lost", DDERR_SURFACELOST);
    flipQueue("flip_still_drawing", DDERR_WASSTILLDRAWING);
}

void DirectDrawService::Reset() {
    std::lock_guard guard(lock_);
    ResetLocked();
}

// Returns the service to its starting state; the caller holds the lock, except in the constructor.
// The program may still hold pointers to old objects, so these are marked and dropped from the
// lists, not deleted.
void DirectDrawService::ResetLocked() {
    capsFlags_ = kDefaultCaps;
    alignSizeSource_ = kDefaultAlignment;
    alignSizeDestination_ = kDefaultAlignment;
    overlayPitch_ = 0;
    lockGivesNullAddress_ = false;
    for (auto& failure : stepFailures_) {
        failure.Disarm();
    }
    flipQueue_.clear();
    // Moves on with each reset, so that objects made before it can be told from those made after.
    ++generation_;
    // The surfaces must be marked before the list is cleared, as it is the only way to reach them.
    // Being lost makes Lock refuse them, and generation 0 keeps Restore from bringing them back.
    for (SurfaceObject* surface : surfaces_) {
        surface->generation_ = 0;
        surface->shown_ = false;
        surface->lost_ = true;
    }
    for (DirectDrawObject* object : objects_) {
        object->generation_ = 0;
    }
    surfaces_.clear();
    objects_.clear();
    // Names start again at object1, primary1 and overlay1, so a record from after the reset can
    // repeat a name used before it.
    nextObject_ = 1;
    nextPrimary_ = 1;
    nextOverlay_ = 1;
    nextOrder_ = 1;
    flips_ = 0;
    // Counted on, not set to 0 like flips_, so a watcher that compares with its last value sees
    // that the picture changed.
    ++pictureChanges_;
}

void DirectDrawService::SetCapabilities(std::uint32_t flags, std::uint32_t alignSizeSource,
                                        std::uint32_t alignSizeDestination) {
    std::lock_guard guard(lock_);
    capsFlags_ = flags;
    alignSizeSource_ = alignSizeSource;
    alignSizeDestination_ = alignSizeDestination;
}

// An overlay keeps the pitch it was made with; a change here applies to those created later.
void DirectDrawService::SetOverlayPitch(std::uint32_t pitch) {
    std::lock_guard guard(lock_);
    overlayPitch_ = pitch;
}

void DirectDrawService::SetStepResult(DirectDrawStep step, HRESULT result) {
    std::lock_guard guard(lock_);
    stepFailures_[StepIndex(step)].Arm(static_cast<std::uint32_t>(result));
}

// A 0 in the list stands for a flip that goes through, so {0, DDERR_SURFACELOST} loses the surface
// on the second flip.
void DirectDrawService::QueueFlipResults(std::span<const HRESULT> results) {
    std::lock_guard guard(lock_);
    flipQueue_.insert(flipQueue_.end(), results.begin(), results.end());
}

void DirectDrawService::SetLockGivesNullAddress(bool on) {
    std::lock_guard guard(lock_);
    lockGivesNullAddress_ = on;
}

// The result a step must answer without acting, or 0 when it may act. It takes the lock itself, so
// callers must not hold it.
HRESULT DirectDrawService::ArmedResult(DirectDrawStep step) {
    // A failure planned in Faults wins and answers E_FAIL; the step's own armed result is then not
    // asked.
    if (Faults::Instance().ShouldFail(kStepFaults[StepIndex(step)])) {
        return E_FAIL;
    }
    std::lock_guard guard(lock_);
    FaultCount<FaultRule::UntilReset>& failure = stepFailures_[StepIndex(step)];
    return failure.Fires() ? static_cast<HRESULT>(failure.Armed()) : 0;
}

// The caller holds the lock and passes an overlay: a primary has no buffers, so front() would have
// nothing to return.
ShownOverlay DirectDrawService::Describe(const SurfaceObject& surface) const {
    return ShownOverlay{surface.name_,        surface.buffers_.front(), surface.width_,
                        surface.height_,      surface.pitch_,           surface.source_,
                        surface.destination_, surface.order_,           surface.locked_};
}

std::vector<const SurfaceObject*> DirectDrawService::ShownLocked() const {
    std::vector<const SurfaceObject*> shown;
    for (const SurfaceObject* surface : surfaces_) {
        if (surface->shown_) {
            shown.push_back(surface);
        }
    }
    // Ascending by first showing, so the overlay shown latest for the first time comes last.
    std::sort(shown.begin(), shown.end(),
              [](const SurfaceObject* a, const SurfaceObject* b) { return a->order_ < b->order_; });
    return shown;
}

// The lock is held while `visit` runs, so no flip, release or reset can change the buffers under
// it. For that reason `visit` must not call back into methods that take the lock.
void DirectDrawService::VisitShownOverlays(
    const std::function<void(std::span<const ShownOverlay>)>& visit) const {
    std::lock_guard guard(lock_);
    std::vector<ShownOverlay> shown;
    for (const SurfaceObject* surface : ShownLocked()) {
        shown.push_back(Describe(*surface));
    }
    visit(shown);
}

// The lock is released before the list is returned, so a buffer named in it may since have been
// flipped away or freed. Code that reads pixels belongs inside VisitShownOverlays.
std::vector<ShownOverlay> DirectDrawService::ShownOverlays() const {
    std::vector<ShownOverlay> shown;
    VisitShownOverlays([&](std::span<const ShownOverlay> overlays) {
        shown.assign(overlays.begin(), overlays.end());
    });
    return shown;
}

std::size_t DirectDrawService::LiveObjects() const {
    std::lock_guard guard(lock_);
    return objects_.size();
}

std::size_t DirectDrawService::LiveSurfaces() const {
    std::lock_guard guard(lock_);
    return surfaces_.size();
}

// Rises on events that may alter the picture, such as locks, unlocks, flips and overlay updates.
// Two equal readings mean that none of them happened in between.
std::uint64_t DirectDrawService::PictureChanges() const {
    std::lock_guard guard(lock_);
    return pictureChanges_;
}

std::uint64_t DirectDrawService::Flips() const {
    std::lock_guard guard(lock_);
    return flips_;
}

// ---- DirectDraw object -----------------------------------------------------------------------

HRESULT DirectDrawObject::SetCooperativeLevel(HWND window, DWORD flags) {
    HRESULT result = service_.ArmedResult(DirectDrawStep::CooperativeLevel);
    if (result == 0) {
        std::lock_guard guard(service_.lock_);
        if (generation_ != service_.generation_) {
            result = DDERR_INVALIDOBJECT;
        } else if (flags != DDSCL_NORMAL) {
            // Only the normal level: the program shares the screen with the window system.
            result = DDERR_INVALIDPARAMS;
        } else {
            cooperative_ = true;
        }
    }
    Record([&] {
        return "SetCooperativeLevel " + name_ +
               " hwnd=" + Hex(reinterpret_cast<std::uintptr_t>(window)) + " flags=" + Hex(flags) +
               " -> " + ResultText(result);
    });
    return result;
}

HRESULT DirectDrawObject::GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) {
    HRESULT result = service_.ArmedResult(DirectDrawStep::GetCaps);
    // Either block may be left out, but not both, and one that is given must have its dwSize
    // filled in by the caller.
    if (result == 0 && ((driverCaps == nullptr && emulationCaps == nullptr) ||
                        (driverCaps != nullptr && driverCaps->dwSize != sizeof(DDCAPS)) ||
                        (emulationCaps != nullptr && emulationCaps->dwSize != sizeof(DDCAPS)))) {
        result = DDERR_INVALIDPARAMS;
    }
    if (result == 0) {
        std::lock_guard guard(service_.lock_);
        if (generation_ != service_.generation_) {
            result = DDERR_INVALIDOBJECT;
        } else {
            if (driverCaps != nullptr) {
                // Clearing the block wipes the dwSize just checked, so it is written again on the
                // next line.
                std::memset(driverCaps, 0, sizeof(DDCAPS));
                driverCaps->dwSize = sizeof(DDCAPS);
                driverCaps->dwCaps = service_.capsFlags_;
                driverCaps->dwAlignSizeSrc = service_.alignSizeSource_;
                driverCaps->dwAlignSizeDest = service_.alignSizeDestination_;
                driverCaps->dwVidMemTotal =
                    static_cast<DWORD>(MemoryWindow::Instance().TotalBytes());
                driverCaps->dwVidMemFree = static_cast<DWORD>(MemoryWindow::Instance().FreeBytes());
                // ShownLocked expects the lock to be held, as it is here; ShownOverlays would try
                // to take it a second time.
                driverCaps->dwCurrVisibleOverlays =
                    static_cast<DWORD>(service_.ShownLocked().size());
                driverCaps->dwNumFourCCCodes = 1;
            }
            // Nothing is emulated: the emulation block reads all zeros.
            if (emulationCaps != nullptr) {
                std::memset(emulationCaps, 0, sizeof(DDCAPS));
                emulationCaps->dwSize = sizeof(DDCAPS);
            }
        }
    }
    Record([&] { return "GetCaps " + name_ + " -> " + ResultText(result); });
    return result;
}

namespace {

// What CreateSurface was asked for, as its record shows it: "primary", "overlay 720x480 uyvy
// back=1", "caps=0x..." for anything else, "?" without a readable description.
std::string SurfaceRequestText(const DDSURFACEDESC* description) {
    // A failed CreateSurface is recorded too, so the description may be null or of the wrong size
    // and must be tested before its fields are read.
    if (description == nullptr || description->dwSize != sizeof(DDSURFACEDESC)) {
        return "?";
    }
    const DWORD caps = description->ddsCaps.dwCaps;
    if ((caps & DDSCAPS_PRIMARYSURFACE) != 0) {
        return "primary";
    }
    if ((caps & DDSCAPS_OVERLAY) != 0) {
        const bool uyvy = description->ddpfPixelFormat.dwFourCC == kFourCcUyvy;
        return "overlay " + std::to_string(description->dwWidth) + "x" +
               std::to_string(description->dwHeight) + (uyvy ? " uyvy" : " format=?") +
               " back=" + std::to_string(description->dwBackBufferCount);
    }
    return "caps=" + Hex(caps);
}

} // namespace

// The order of the checks decides which error a request with several faults gets: arguments first,
// then a reset object, then the cooperative level, then the surface itself. Nothing is changed
// here, so a refused request leaves no trace in the object.
HRESULT DirectDrawObject::CheckSurfaceRequest(const DDSURFACEDESC* description,
                                              const LPDIRECTDRAWSURFACE* surface,
                                              const IUnknown* outer) const {
    if (description == nullptr || surface == nullptr || outer != nullptr ||
        description->dwSize != sizeof(DDSURFACEDESC)) {
        return DDERR_INVALIDPARAMS;
    }
    if (generation_ != service_.generation_) {
        return DDERR_INVALIDOBJECT;
    }
    if (!cooperative_) {
        return DDERR_NOCOOPERATIVELEVELSET;
    }
    const DWORD flags = description->dwFlags;
    const DWORD caps = description->ddsCaps.dwCaps;
    if ((flags & DDSD_CAPS) == 0) {
        return DDERR_INVALIDPARAMS;
    }
    if ((caps & DDSCAPS_PRIMARYSURFACE) != 0) {
        // A flipping primary is not part of this display: the OSD is one buffer.
        if ((caps & (DDSCAPS_OVERLAY | DDSCAPS_FLIP)) != 0 || (flags & DDSD_BACKBUFFERCOUNT) != 0) {
            return DDERR_INVALIDPARAMS;
        }
        // The size of a primary is not looked at; MakeSurface gives it the screen's.
        return hasPrimary_ ? DDERR_PRIMARYSURFACEALREADYEXISTS : 0;
    }
    if ((caps & DDSCAPS_OVERLAY) == 0) {
        return DDERR_INVALIDPARAMS;
    }
    const DDPIXELFORMAT& format = description->ddpfPixelFormat;
    const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    const bool chain = (flags & DDSD_BACKBUFFERCOUNT) != 0;
    const std::uint32_t backBuffers = chain ? description->dwBackBufferCount : 0;
    const std::uint32_t width = description->dwWidth;
    const std::uint32_t height = description->dwHeight;
    // Tests the flags GetCaps reports, so clearing the overlay flag in the caps setting also makes
    // overlay creation fail.
    if ((service_.capsFlags_ & DDCAPS_OVERLAY) == 0) {
        return DDERR_NOOVERLAYHW;
    }
    // The dimensions count only if their flags are set. An odd width would cut a four-byte UYVY
    // group in half, whereas the height may be odd.
    if ((flags & needed) != needed || width == 0 || height == 0 || width > kMaxOverlaySide ||
        height > kMaxOverlaySide || width % 2 != 0) {
        return DDERR_INVALIDPARAMS;
    }
    if (format.dwSize != sizeof(DDPIXELFORMAT) || (format.dwFlags & DDPF_FOURCC) == 0 ||
        format.dwFourCC != kFourCcUyvy) {
        return DDERR_INVALIDPIXELFORMAT;
    }
    // The back buffer count and the flip capability must come together: neither gives a
    // single-buffer overlay, both ask for a chain, and one alone is refused. A chain must also be
    // marked complex and have 1 to 3 back buffers.
    if (chain != ((caps & DDSCAPS_FLIP) != 0) ||
        (chain &&
         ((caps & DDSCAPS_COMPLEX) == 0 || backBuffers == 0 || backBuffers > kMaxBackBuffers))) {
        return DDERR_INVALIDPARAMS;
    }
    return 0;
}

// Expects a description that CheckSurfaceRequest accepted under the same hold of the lock. `made`
// is set only on success; the new surface starts with one reference, which belongs to the program.
HRESULT DirectDrawObject::MakeSurface(const DDSURFACEDESC& description, SurfaceObject*& made) {
    if ((description.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0) {
        made = new SurfaceObject(service_, SurfaceObject::Kind::Primary,
                                 "primary" + std::to_string(service_.nextPrimary_++), this,
                                 service_.generation_);
        made->width_ = kScreenWidth;
        made->height_ = kScreenHeight;
        hasPrimary_ = true;
        service_.surfaces_.push_back(made);
        return 0;
    }
    const std::uint32_t backBuffers =
        (description.dwFlags & DDSD_BACKBUFFERCOUNT) != 0 ? description.dwBackBufferCount : 0;
    const std::uint32_t width = description.dwWidth;
    const std::uint32_t height = description.dwHeight;
    // A configured pitch can only widen the rows. An overlay 720 pixels wide needs 1440 bytes: a
    // setting of 1000 leaves 1440, and one of 2048 gives 2048.
    const std::uint32_t pitch = std::max(service_.overlayPitch_, width * kBytesPerPixel);
    // Held by a unique_ptr until all buffers exist, so the early return below destroys it. It
    // isn't in the service's list yet and needs no Forget.
    auto overlay = std::make_unique<SurfaceObject>(
        service_, SurfaceObject::Kind::Overlay, "overlay" + std::to_string(service_.nextOverlay_),
        this, service_.generation_);
    overlay->width_ = width;
    overlay->height_ = height;
    overlay->pitch_ = pitch;
    // Runs once more than there are back buffers, for the front one.
    for (std::uint32_t i = 0; i <= backBuffers; ++i) {
        void* memory = MemoryWindow::Instance().Allocate(std::size_t{pitch} * height);
        if (memory == nullptr) {
            return DDERR_OUTOFVIDEOMEMORY; // the buffers so far go with the surface
        }
        overlay->buffers_.push_back(static_cast<std::uint8_t*>(memory));
        FillBlack(overlay->buffers_.back(), pitch, height);
    }
    // Reached only when all allocations succeeded, so after a failure the next overlay takes the
    // same number.
    ++service_.nextOverlay_;
    made = overlay.release();
    service_.surfaces_.push_back(made);
    return 0;
}

HRESULT DirectDrawObject::CreateSurface(LPDDSURFACEDESC description, LPDIRECTDRAWSURFACE* surface,
                                        IUnknown* outer) {
    // Cleared before anything can fail, so the caller finds null after an error, an armed one
    // included.
    if (surface != nullptr) {
        *surface = nullptr;
    }
    HRESULT result = service_.ArmedResult(DirectDrawStep::CreateSurface);
    std::string created;
    {
        // The check and the making share one hold of the lock. Otherwise two threads could both
        // find hasPrimary_ false, or a reset could slip in between.
        std::lock_guard guard(service_.lock_);
        if (result == 0) {
            result = CheckSurfaceRequest(description, surface, outer);
        }
        SurfaceObject* made = nullptr;
        if (result == 0) {
            result = MakeSurface(*description, made);
        }
        if (made != nullptr) {
            *surface = made;
            created = " " + made->name_;
        }
    }
    Record([&] {
        return "CreateSurface " + name_ + " " + SurfaceRequestText(description) + " -> " +
               ResultText(result) + created;
    });
    return result;
}

// ---- surfaces --------------------------------------------------------------------------------

HRESULT SurfaceObject::Lock(LPRECT rect, LPDDSURFACEDESC description, DWORD flags, HANDLE event) {
    // A nonzero armed result skips everything below, so the description stays untouched and the
    // surface is not locked.
    HRESULT result = service_.ArmedResult(DirectDrawStep::Lock);
    std::string filled;
    if (result == 0 && (description == nullptr || description->dwSize != sizeof(DDSURFACEDESC) ||
                        event != nullptr)) {
        result = DDERR_INVALIDPARAMS;
    }
    {
        std::lock_guard guard(service_.lock_);
        if (result == 0) {
            // A primary has no buffers, so there is no address to give.
            if (kind_ == Kind::Primary) {
                result = DDERR_UNSUPPORTED;
            } else if (lost_) {
                result = DDERR_SURFACELOST;
            } else if (locked_) {
                // One thread draws into a surface; a second lock could only wait for ever.
                result = DDERR_SURFACEBUSY;
            } else if (rect != nullptr && (!ValidRect(*rect) || rect->left < 0 || rect->top < 0 ||
                                           static_cast<std::uint32_t>(rect->right) > width_ ||
                                           static_cast<std::uint32_t>(rect->bottom) > height_)) {
                result = DDERR_INVALIDRECT;
            }
        }
        // By now a given rectangle lies inside the surface. Left and top are not negative and
        // right and bottom are larger, so the unsigned conversions above and below keep their
        // values.
        if (result == 0) {
            locked_ = true;
            // Counted here as well as in Unlock, because the program can write pixels at any
            // moment between the two.
            ++service_.pictureChanges_;
            // Lock gives out the front buffer, which is also the one Describe reports for a shown
            // overlay.
            std::uint8_t* memory = buffers_.front();
            std::uint32_t rows = height_;
            std::uint32_t columns = width_;
            if (rect != nullptr) {
                // With a pitch of 1440, a rectangle starting at left 16, top 10 begins 10 * 1440 +
                // 16 * 2 = 14432 bytes into the buffer.
                memory += static_cast<std::size_t>(rect->top) * pitch_ +
                          static_cast<std::size_t>(rect->left) * kBytesPerPixel;
                rows = static_cast<std::uint32_t>(rect->bottom - rect->top);
                columns = static_cast<std::uint32_t>(rect->right - rect->left);
            }
            description->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH |
                                   DDSD_LPSURFACE | DDSD_PIXELFORMAT;
            description->dwHeight = rows;
            description->dwWidth = columns;
            // The pitch stays that of the whole surface, even when only a rectangle is locked, so
            // that adding it leads to the next row.
            description->lPitch = static_cast<LONG>(pitch_);
            description->dwBackBufferCount = static_cast<DWORD>(buffers_.size() - 1);
            // With the null address switched on the surface still counts as locked, so the program
            // must unlock it as usual.
            description->lpSurface =
                service_.lockGivesNullAddress_ ? 0 : MemoryWindow::AddressOf(memory);
            description->ddpfPixelFormat =
                DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_FOURCC, kFourCcUyvy, 16, 0, 0, 0, 0};
            description->ddsCaps = DDSCAPS2{DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY |
                                                (buffers_.size() > 1 ? DDSCAPS_FLIP : 0u),
                                            0, 0, 0};
            if (Tracing()) {
                filled = " height=" + std::to_string(rows) + " pitch=" + std::to_string(pitch_) +
                         (description->lpSurface == 0 ? " address=0" : "");
            }
        }
    }
    Record([&] {
        return "Lock " + name_ + " flags=" + Hex(flags) + " -> " + ResultText(result) + filled;
    });
    return result;
}

// The rectangle is ignored, since only one lock can be open. A lost surface can still be unlocked,
// which lets a program close a lock that a reset has overtaken.
HRESULT SurfaceObject::Unlock(LPRECT) {
    HRESULT result = service_.ArmedResult(DirectDrawStep::Unlock);
    if (result == 0) {
        std::lock_guard guard(service_.lock_);
        if (!locked_) {
            result = DDERR_NOTLOCKED;
        } else {
            locked_ = false;
            ++service_.pictureChanges_;
        }
    }
    Record([&] { return "Unlock " + name_ + " -> " + ResultText(result); });
    return result;
}

HRESULT SurfaceObject::Flip(LPDIRECTDRAWSURFACE target, DWORD flags) {
    HRESULT result = service_.ArmedResult(DirectDrawStep::Flip);
    {
        std::lock_guard guard(service_.lock_);
        if (result == 0) {
            if (target != nullptr || flags != 0) {
                result = DDERR_INVALIDPARAMS; // only the whole chain, in order
            } else if (buffers_.size() < 2) {
                // Covers a primary too, whose buffer list is empty.
                result = DDERR_NOTFLIPPABLE;
            } else if (lost_) {
                result = DDERR_SURFACELOST;
            } else if (locked_) {
                result = DDERR_SURFACEBUSY;
            } else if (!service_.flipQueue_.empty()) {
                // An entry is used up only by a flip that passed the checks above; a refused flip
                // leaves the queue as it was.
                result = service_.flipQueue_.front();
                service_.flipQueue_.pop_front();
                // A lost surface also leaves the screen. Other queued errors, such as
                // DDERR_WASSTILLDRAWING, change nothing, so the program can simply flip again.
                if (result == DDERR_SURFACELOST) {
                    lost_ = true;
                    shown_ = false;
                    ++service_.pictureChanges_;
                }
            }
        }
        if (result == 0) {
            // The first back buffer comes to the front and the old front goes to the end: A B C
            // becomes B C A. No pixels are copied, so a buffer comes round again with its old
            // contents.
            std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
            ++service_.flips_;
            ++service_.pictureChanges_;
        }
    }
    Record([&] { return "Flip " + name_ + " flags=" + Hex(flags) + " -> " + ResultText(result); });
    return result;
}

HRESULT SurfaceObject::Restore() {
    HRESULT result = service_.ArmedResult(DirectDrawStep::Restore);
    if (result == 0) {
        std::lock_guard guard(service_.lock_);
        if (generation_ != service_.generation_) {
            result = DDERR_SURFACELOST; // forgotten by a reset: nothing to come back to
        } else {
            // The overlay does not return to the screen by itself: shown_ stays false until the
            // next UpdateOverlay with DDOVER_SHOW.
            lost_ = false;
            ++service_.pictureChanges_;
        }
    }
    Record([&] { return "Restore " + name_ + " -> " + ResultText(result); });
    return result;
}

HRESULT SurfaceObject::UpdateOverlay(LPRECT sourceRect, LPDIRECTDRAWSURFACE destination,
                                     LPRECT destinationRect, DWORD flags, LPDDOVERLAYFX effects) {
    HRESULT result = service_.ArmedResult(DirectDrawStep::UpdateOverlay);
    const bool show = flags == DDOVER_SHOW;
    const bool hide = flags == DDOVER_HIDE;
    {
        std::lock_guard guard(service_.lock_);
        if (result == 0) {
            // The destination is looked up by address and read only once found in the list, so a
            // null or released pointer is refused without being followed. It must be a primary
            // made by the same object as this overlay.
            auto isOurPrimary = [&] {
                for (const SurfaceObject* surface : service_.surfaces_) {
                    if (surface == destination) {
                        return surface->kind_ == Kind::Primary && surface->owner_ == owner_;
                    }
                }
                return false;
            };
            // Without rectangles the whole overlay is shown over the whole screen.
            RECT source{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
            RECT screen{0, 0, kScreenWidth, kScreenHeight};
            if (sourceRect != nullptr) {
                source = *sourceRect;
            }
            if (destinationRect != nullptr) {
                screen = *destinationRect;
            }
            // The destination is checked before lost_: after a reset the list is empty, so an old
            // overlay gets DDERR_INVALIDPARAMS here, not DDERR_SURFACELOST.
            if (kind_ != Kind::Overlay) {
                result = DDERR_NOTAOVERLAYSURFACE;
            } else if (!(show || hide) || effects != nullptr || !isOurPrimary()) {
                result = DDERR_INVALIDPARAMS;
            } else if (lost_) {
                result = DDERR_SURFACELOST;
            } else if (show && (!ValidRect(source) || source.left < 0 || source.top < 0 ||
                                static_cast<std::uint32_t>(source.right) > width_ ||
                                static_cast<std::uint32_t>(source.bottom) > height_ ||
                                !ValidRect(screen))) {
                result = DDERR_INVALIDRECT;
            } else if (show) {
                // The source had to lie within the overlay, but the destination only had to be
                // non-empty, so it may reach past the screen's edges.
                source_ = source;
                destination_ = screen;
                shown_ = true;
                ++service_.pictureChanges_;
                // The place in the order is given once. If overlay1 gets 1 and overlay2 gets 2,
                // hiding overlay1 and showing it again keeps its 1, so it still sorts before
                // overlay2.
                if (order_ == 0) {
                    order_ = service_.nextOrder_++;
                }
            } else {
                // Hiding ignores the rectangles, even malformed ones, and an overlay that is
                // already hidden may be hidden again.
                shown_ = false;
                ++service_.pictureChanges_;
            }
        }
    }
    const std::string action = show ? "show" : hide ? "hide" : "flags=" + Hex(flags);
    Record([&] {
        return "UpdateOverlay " + name_ + " " + action + " src=" + RectText(sourceRect) +
               " dst=" + RectText(destinationRect) + " -> " + ResultText(result);
    });
    return result;
}

} // namespace host

// Entry point of the simulation. The object it returns starts with one reference, which the caller
// gives back with Release.
HRESULT DirectDrawCreate(LPGUID device, LPDIRECTDRAW* directDraw, IUnknown* outer) {
    auto& service = host::DirectDrawService::Instance();
    // Comes before the argument checks, so an armed failure is what the caller sees even if the
    // arguments are wrong too.
    HRESULT result = service.ArmedResult(host::DirectDrawStep::Create);
    if (directDraw != nullptr) {
        *directDraw = nullptr;
    }
    if (result == 0 && (directDraw == nullptr || outer != nullptr || device != nullptr)) {
        // One display, so no device identifier; objects cannot be aggregated.
        result = DDERR_INVALIDPARAMS;
    }
    std::string created;
    if (result == 0) {
        // Reading the generation and listing the object share one hold of the lock. A reset
        // therefore comes either before, and the object is current, or after, and finds it in the
        // list to mark.
        std::lock_guard guard(service.lock_);
        auto* object =
            new host::DirectDrawObject(service, service.nextObject_++, service.generation_);
        service.objects_.push_back(object);
        created = " " + object->Name();
        *directDraw = object;
    }
    host::Record([&] { return "DirectDrawCreate -> " + host::ResultText(result) + created; });
    return result;
}
