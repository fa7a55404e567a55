#include "video/overlay.h"

#include <cstring>

#include "common/shell_state.h"

static LPDIRECTDRAW g_pDD;                // the queried DirectDraw interface
static LPDIRECTDRAWSURFACE g_pDDSPrimary; // the primary surface
// Its address and pitch hold only between a lock and the matching unlock. The resizer channel
// locks through this same record, so each lock overwrites what the one before it reported.
DDSURFACEDESC g_overlayLockDesc;          // what the last lock of an overlay reported

// A failed DDrawInit leaves nothing behind, so the next start begins afresh.
static void DropDirectDraw() {
    g_pDD->Release();
    g_pDD = nullptr;
}

// Needs the main window handle in g_shellState, since the cooperative level is set for that
// window. Each failure returns the same code, so only the debug trace tells which step failed.
HRESULT DDrawInit() {
    LPDIRECTDRAW first = nullptr;
    if (DirectDrawCreate(nullptr, &first, nullptr) != DD_OK) {
        NKDbgPrintfW(L"maf:DirectDrawCreate FAILED\r\n");
        return DDRAW_INIT_FAILED;
    }
    const HRESULT queried =
        first->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&g_pDD));
    // Only the queried interface stays; the first object goes either way.
    first->Release();
    if (queried != DD_OK) {
        // CreateOverlay takes a non-null pointer to mean a usable interface, so a failed query
        // must leave null here.
        g_pDD = nullptr;
        NKDbgPrintfW(L"maf:QueryInterface FAILED\r\n");
        return DDRAW_INIT_FAILED;
    }
    if (g_pDD->SetCooperativeLevel(g_shellState.hMainWindow, DDSCL_NORMAL) != DD_OK) {
        NKDbgPrintfW(L"maf:SetCooperativeLevel FAILED\r\n");
        DropDirectDraw();
        return DDRAW_INIT_FAILED;
    }
    DDSURFACEDESC primary;
    std::memset(&primary, 0, sizeof primary);
    primary.dwSize = SURFACE_DESC_SIZE;
    // Only the caps field is marked valid: a primary surface takes its size and pixel format from
    // the current display mode.
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (g_pDD->CreateSurface(&primary, &g_pDDSPrimary, nullptr) != DD_OK) {
        g_pDDSPrimary = nullptr;
        NKDbgPrintfW(L"maf:CreateSurface FAILED\r\n");
        DropDirectDraw();
        return DDRAW_INIT_FAILED;
    }
    return DD_OK;
}

// The right edge of a destination rounded up to the hardware's size alignment.
static void AlignDestination(const OverlayWindow* overlay, RECT* rect) {
    const DWORD alignment = overlay->caps.dwAlignSizeDest;
    // Adding alignment - 1 before the division rounds up, and an edge already on a multiple stays
    // put. With an alignment of 16 a right edge of 180 becomes 195 / 16 * 16 = 192, while 800
    // stays 800. The zero test keeps a driver that sets the flag without a value from causing a
    // division by zero.
    if ((overlay->caps.dwCaps & DDCAPS_ALIGNSIZEDEST) != 0 && alignment != 0) {
        const DWORD right = static_cast<DWORD>(rect->right);
        rect->right = static_cast<LONG>((right + alignment - 1) / alignment * alignment);
    }
}

static void FreeOverlay(OverlayWindow* overlay) {
    HeapFree(GetProcessHeap(), 0, overlay);
}

OverlayWindow* CreateOverlay(DWORD backBuffers, LONG sourceWidth, LONG sourceHeight, LONG destLeft,
                             LONG destTop, LONG destWidth, LONG destHeight) {
    if (g_pDD == nullptr || g_pDDSPrimary == nullptr) {
        return nullptr;
    }
    auto* overlay = static_cast<OverlayWindow*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(OverlayWindow)));
    if (overlay == nullptr) {
        return nullptr;
    }
    std::memset(&overlay->caps, 0, sizeof overlay->caps);
    overlay->caps.dwSize = OVERLAY_CAPS_SIZE;
    if (g_pDD->GetCaps(&overlay->caps, nullptr) != DD_OK) {
        NKDbgPrintfW(L"maf:GetCaps FAILED\r\n");
        FreeOverlay(overlay);
        return nullptr;
    }
    if ((overlay->caps.dwCaps & DDCAPS_OVERLAY) == 0) {
        NKDbgPrintfW(L"maf:Overlays are not supported in hardware!\r\n");
        FreeOverlay(overlay);
        return nullptr;
    }

    overlay->srcRect = {0, 0, sourceWidth, sourceHeight};
    const DWORD sourceAlignment = overlay->caps.dwAlignSizeSrc;
    if ((overlay->caps.dwCaps & DDCAPS_ALIGNSIZESRC) != 0 && sourceAlignment != 0) {
        const DWORD right = static_cast<DWORD>(overlay->srcRect.right);
        overlay->srcRect.right = static_cast<LONG>(right - right % sourceAlignment);
    }

    DDSURFACEDESC description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = SURFACE_DESC_SIZE;
    description.dwFlags = OVERLAY_DESC_FLAGS;
    description.dwWidth = static_cast<DWORD>(sourceWidth);
    description.dwHeight = static_cast<DWORD>(sourceHeight);
    description.dwBackBufferCount = backBuffers;
    description.ddsCaps.dwCaps = OVERLAY_SURFACE_CAPS;
    description.ddpfPixelFormat.dwSize = PIXEL_FORMAT_SIZE;
    description.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    description.ddpfPixelFormat.dwFourCC = OVERLAY_FOURCC;
    if (g_pDD->CreateSurface(&description, &overlay->surface, nullptr) != DD_OK) {
        NKDbgPrintfW(L"maf:Unable to create overlay surface!\r\n");
        FreeOverlay(overlay);
        return nullptr;
    }

    overlay->dstRect = {destLeft, destTop, destLeft + destWidth, destTop + destHeight};
    AlignDestination(overlay, &overlay->dstRect);
    if (overlay->surface->UpdateOverlay(&overlay->srcRect, g_pDDSPrimary, &overlay->dstRect,
                                        DDOVER_SHOW, nullptr) != DD_OK) {
        NKDbgPrintfW(L"maf:Unable to show overlay surface!\r\n");
        // The surface that could not be shown goes too: nothing is left behind.
        overlay->surface->Release();
        FreeOverlay(overlay);
        return nullptr;
    }
    return overlay;
}

// The hardware stretches the picture from 720 to 800 pixels across; its 480 rows map one to one.
OverlayWindow* MainVideo(DWORD backBuffers) {
    return CreateOverlay(backBuffers, VIDEO_SOURCE_WIDTH, VIDEO_SOURCE_HEIGHT, 0, 0, SCREEN_WIDTH,
                         SCREEN_HEIGHT);
}

// A quarter of the source in both directions: 720 / 4 = 180 and 480 / 4 = 120.
OverlayWindow* PipVideo(DWORD backBuffers) {
    return CreateOverlay(backBuffers, VIDEO_SOURCE_WIDTH, VIDEO_SOURCE_HEIGHT, PIP_LEFT, PIP_TOP,
                         PIP_WIDTH, PIP_HEIGHT);
}

OverlayWindow* CornerVideo(DWORD backBuffers) {
    return CreateOverlay(backBuffers, VIDEO_SOURCE_WIDTH, VIDEO_SOURCE_HEIGHT, CORNER_VIDEO_LEFT,
                         CORNER_VIDEO_TOP, CORNER_VIDEO_WIDTH, CORNER_VIDEO_HEIGHT);
}

// The new rectangle is stored before the hardware is asked, so it stays in the overlay even when
// the call fails, and RestoreSurfaces will use it later. The source rectangle is unchanged; a
// different size only changes the scaling.
void UpdateOverlayPosition(OverlayWindow* overlay, LONG left, LONG top, LONG width, LONG height) {
    overlay->dstRect = {left, top, left + width, top + height};
    AlignDestination(overlay, &overlay->dstRect);
    if (overlay->surface->UpdateOverlay(&overlay->srcRect, g_pDDSPrimary, &overlay->dstRect,
                                        DDOVER_SHOW, nullptr) != DD_OK) {
        NKDbgPrintfW(L"maf:Unable to update overlay surface!\r\n");
    }
}

// The record is cleared and its size set again before every lock, because DirectDraw checks dwSize
// and the previous lock left its own values behind. The null rectangle locks the whole surface,
// and DDLOCK_WAIT retries while the surface is busy. Each successful lock needs one UnlockOverlay.
HRESULT LockOverlay(LPDIRECTDRAWSURFACE surface, DDSURFACEDESC* description) {
    std::memset(description, 0, sizeof *description);
    description->dwSize = SURFACE_DESC_SIZE;
    return surface->Lock(nullptr, description, DDLOCK_WAIT, nullptr);
}

BYTE* LockedSurfaceMemory(const DDSURFACEDESC* description) {
    // The phone's field is a pointer; the platform's record keeps the 32-bit address.
    return reinterpret_cast<BYTE*>(description->lpSurface);
}

void UnlockOverlay(LPDIRECTDRAWSURFACE surface) {
    surface->Unlock(nullptr);
}

BOOL DisplayFrame(OverlayWindow* overlay, const BYTE* frame) {
    if (LockOverlay(overlay->surface, &g_overlayLockDesc) < 0) {
        NKDbgPrintfW(L"LockOverlay \r\n");
        return FALSE;
    }
    BYTE* memory = LockedSurfaceMemory(&g_overlayLockDesc);
    if (memory == nullptr) {
        UnlockOverlay(overlay->surface);
        return FALSE;
    }
    // The copy never reads past the frame's 480 rows nor writes past a row of the surface,
    // whatever height and pitch the lock reports.
    DWORD rows = g_overlayLockDesc.dwHeight;
    if (rows > static_cast<DWORD>(VIDEO_SOURCE_HEIGHT)) {
        rows = VIDEO_SOURCE_HEIGHT;
    }
    const DWORD pitch = static_cast<DWORD>(g_overlayLockDesc.lPitch);
    const DWORD rowBytes = pitch < VIDEO_FRAME_STRIDE ? pitch : VIDEO_FRAME_STRIDE;
    if (pitch == VIDEO_FRAME_STRIDE) {
        // The surface's rows follow one another like the frame's: one copy of them all.
        std::memcpy(memory, frame, rows * VIDEO_FRAME_STRIDE);
    } else {
        for (DWORD row = 0; row < rows; ++row) {
            std::memcpy(memory + row * pitch, frame + row * VIDEO_FRAME_STRIDE, rowBytes);
        }
    }
    UnlockOverlay(overlay->surface);
    FlipOverlay(overlay);
    return TRUE;
}

void FlipOverlay(OverlayWindow* overlay) {
    for (;;) {
        // Without a wait flag the call returns at once while an earlier flip or blit is pending,
        // so the loop keeps asking until the answer is something else.
        const HRESULT result = overlay->surface->Flip(nullptr, 0);
        if (result == DDERR_SURFACELOST) {
            RestoreSurfaces(overlay); // restored once; this frame is not flipped again
            return;
        }
        if (result != DDERR_WASSTILLDRAWING) {
            return; // flipped, or failed
        }
    }
}

// The primary surface comes first because the overlay is shown on it. The first failure ends the
// sequence and is returned. Restoring gives back the memory but not the picture, so the overlay
// shows valid content again only after a later frame is copied.
HRESULT RestoreSurfaces(OverlayWindow* overlay) {
    HRESULT result = g_pDDSPrimary->Restore();
    if (result != DD_OK) {
        return result;
    }
    result = overlay->surface->Restore();
    if (result != DD_OK) {
        return result;
    }
    // The overlay is shown again with its stored rectangles, so it returns to its last position.
    return overlay->surface->UpdateOverlay(&overlay->srcRect, g_pDDSPrimary, &overlay->dstRect,
                                           DDOVER_SHOW, nullptr);
}

// Must run before ReleaseAllObjects, because hiding names the primary surface as the destination.
// A null surface is accepted and only traced.
void ReleaseOverlay(LPDIRECTDRAWSURFACE surface) {
    NKDbgPrintfW(L"+ReleaseOverlay\r\n");
    if (surface != nullptr) {
        surface->UpdateOverlay(nullptr, g_pDDSPrimary, nullptr, DDOVER_HIDE, nullptr);
        surface->Release();
    }
    NKDbgPrintfW(L"-ReleaseOverlay\r\n");
}

// The surface goes before the object that created it. Clearing both pointers makes CreateOverlay
// refuse until DDrawInit has run again, and a second call here finds nothing to release.
void ReleaseAllObjects() {
    NKDbgPrintfW(L"+ReleaseAllObjects\r\n");
    if (g_pDDSPrimary != nullptr) {
        g_pDDSPrimary->Release();
        g_pDDSPrimary = nullptr;
    }
    if (g_pDD != nullptr) {
        g_pDD->Release();
        g_pDD = nullptr;
    }
    NKDbgPrintfW(L"-ReleaseAllObjects\r\n");
}
