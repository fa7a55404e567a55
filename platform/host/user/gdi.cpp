// Brushes: the stock ones and solid brushes of a colour. Nothing is drawn yet; a brush is the
// colour that a window's background was erased with, kept for the renderer.
//
// Handle values stay below 2^31, because a dialog procedure hands a brush back as its BOOL
// result of WM_CTLCOLORDLG.
#include <map>
#include <mutex>

#include "platform/host/user/gdi.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

constexpr std::uint32_t kStockBase = 0x00F00000;
constexpr std::uint32_t kHandleStep = 4;
constexpr int kStockCount = 6;
// The dialog colour's brush, a stock object of the system's that programs do not name.
constexpr std::uint32_t kSystemDialogBrush = kStockBase + 16 * kHandleStep;
constexpr std::uint32_t kFirstBrush = 0x00800000;

constexpr std::optional<COLORREF> kStockColours[kStockCount] = {
    RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
    RGB(64, 64, 64),    RGB(0, 0, 0),       std::nullopt, // the null brush paints nothing
};

class GdiObjects {
public:
    static GdiObjects& Instance() {
        static GdiObjects* instance = new GdiObjects();
        return *instance;
    }
    void Reset() {
        std::lock_guard guard(lock_);
        brushes_.clear();
        next_ = kFirstBrush;
    }
    std::uint32_t Create(COLORREF colour) {
        std::lock_guard guard(lock_);
        const std::uint32_t handle = next_;
        next_ += kHandleStep;
        brushes_.emplace(handle, colour);
        return handle;
    }
    bool Delete(std::uint32_t handle) {
        std::lock_guard guard(lock_);
        return brushes_.erase(handle) != 0;
    }
    std::size_t Live() {
        std::lock_guard guard(lock_);
        return brushes_.size();
    }
    std::optional<COLORREF> Colour(std::uint32_t handle) {
        std::lock_guard guard(lock_);
        auto it = brushes_.find(handle);
        return it == brushes_.end() ? std::nullopt : std::optional<COLORREF>(it->second);
    }

private:
    std::mutex lock_;
    std::map<std::uint32_t, COLORREF> brushes_;
    std::uint32_t next_ = kFirstBrush;
};

std::uint32_t ValueOf(const void* handle) {
    const auto raw = reinterpret_cast<std::uintptr_t>(handle);
    return raw > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(raw);
}

template <class T>
T HandleOf(std::uint32_t value) {
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
}

bool IsStock(std::uint32_t value) {
    return value == kSystemDialogBrush ||
           (value >= kStockBase && value < kStockBase + kStockCount * kHandleStep &&
            (value - kStockBase) % kHandleStep == 0);
}

} // namespace

void ResetGdiObjects() {
    GdiObjects::Instance().Reset();
}

std::optional<COLORREF> BrushColour(HBRUSH brush) {
    const std::uint32_t value = ValueOf(brush);
    if (value == kSystemDialogBrush) {
        return kDialogColour;
    }
    if (IsStock(value)) {
        return kStockColours[(value - kStockBase) / kHandleStep];
    }
    return GdiObjects::Instance().Colour(value);
}

std::size_t LiveBrushCount() {
    return GdiObjects::Instance().Live();
}

HBRUSH SystemDialogBrush() {
    return HandleOf<HBRUSH>(kSystemDialogBrush);
}

void RecordBackground(HWND window, HBRUSH brush) {
    const auto colour = BrushColour(brush);
    if (!colour) {
        return; // the null brush or a deleted one leaves what was there
    }
    WindowManager::Instance().NoteBackground(window, *colour);
}

namespace {

HGDIOBJ StockObject(int object) {
    if (object < 0 || object >= kStockCount) {
        return nullptr;
    }
    return HandleOf<HGDIOBJ>(kStockBase + static_cast<std::uint32_t>(object) * kHandleStep);
}

WindowResult<BOOL> DeleteGdiObject(HGDIOBJ object) {
    const std::uint32_t value = ValueOf(object);
    // Deleting a stock object is harmless and does nothing.
    if (IsStock(value)) {
        return TRUE;
    }
    if (value == 0 || !GdiObjects::Instance().Delete(value)) {
        return Failure<BOOL>(WindowError::NoSuchObject, FALSE);
    }
    return TRUE;
}

} // namespace

} // namespace host

HGDIOBJ GetStockObject(int object) {
    return host::StockObject(object);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return host::HandleOf<HBRUSH>(host::GdiObjects::Instance().Create(colour & 0x00FFFFFF));
}

BOOL DeleteObject(HGDIOBJ object) {
    return host::Answer(host::DeleteGdiObject(object));
}
