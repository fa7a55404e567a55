// DirectDraw as far as the program uses it: the DirectDraw object, the primary surface and the
// overlay surfaces with their flip chain. Written for this project from the phone's documented
// values; the interfaces keep the phone's method names and their relative order.
//
// Records are the phone's 32-bit layouts: the surface address in a surface description is a
// 4-byte field. The platform hands out surface memory below 4 GiB, so the program turns the
// field into a pointer as it does on the phone:
//     auto* memory = reinterpret_cast<BYTE*>(static_cast<ULONG_PTR>(desc.lpSurface));
#pragma once

#include <cstddef>

#include "platform/user.h"

// ---- identifiers -----------------------------------------------------------------------------
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using REFIID = const IID&;
using LPGUID = GUID*;

inline constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

// {9C59509A-39BD-11D1-8C4A-00C04FD930C5}: the DirectDraw interface the program works with.
inline constexpr IID IID_IDirectDraw = {
    0x9C59509A, 0x39BD, 0x11D1, {0x8C, 0x4A, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---- result codes ----------------------------------------------------------------------------
inline constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}
inline constexpr bool FAILED(HRESULT result) {
    return result < 0;
}
// DirectDraw's own codes: facility 0x876 with the error bit, and a number.
inline constexpr HRESULT MAKE_DDHRESULT(DWORD code) {
    return static_cast<HRESULT>(0x88760000u + code);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_INVALIDOBJECT = MAKE_DDHRESULT(130);
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MAKE_DDHRESULT(145);
inline constexpr HRESULT DDERR_INVALIDRECT = MAKE_DDHRESULT(150);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MAKE_DDHRESULT(212);
inline constexpr HRESULT DDERR_NOOVERLAYHW = MAKE_DDHRESULT(260);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MAKE_DDHRESULT(380);
inline constexpr HRESULT DDERR_SURFACEBUSY = MAKE_DDHRESULT(430);
inline constexpr HRESULT DDERR_SURFACELOST = MAKE_DDHRESULT(450);     // 0x887601C2
inline constexpr HRESULT DDERR_WASSTILLDRAWING = MAKE_DDHRESULT(540); // 0x8876021C
inline constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MAKE_DDHRESULT(564);
inline constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = MAKE_DDHRESULT(580);
inline constexpr HRESULT DDERR_NOTFLIPPABLE = MAKE_DDHRESULT(582);
inline constexpr HRESULT DDERR_NOTLOCKED = MAKE_DDHRESULT(584);
static_assert(DDERR_SURFACELOST == static_cast<HRESULT>(0x887601C2u));
static_assert(DDERR_WASSTILLDRAWING == static_cast<HRESULT>(0x8876021Cu));

// ---- flags -----------------------------------------------------------------------------------
// Cooperative level.
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;

// Which fields of a surface description are valid.
inline constexpr DWORD DDSD_CAPS = 0x00000001;
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
inline constexpr DWORD DDSD_PITCH = 0x00000008;
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
inline constexpr DWORD DDSD_LPSURFACE = 0x00000800;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;

// Surface capabilities.
inline constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
inline constexpr DWORD DDSCAPS_FLIP = 0x00000010;
inline constexpr DWORD DDSCAPS_OVERLAY = 0x00000080;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;

// Pixel format.
inline constexpr DWORD DDPF_FOURCC = 0x00000004;
inline constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// Hardware capability flags (word at byte 4 of the capabilities block).
inline constexpr DWORD DDCAPS_ALIGNSIZEDEST = 0x00000004;
inline constexpr DWORD DDCAPS_ALIGNSIZESRC = 0x00000010;
inline constexpr DWORD DDCAPS_OVERLAY = 0x00000800;

// Update overlay.
inline constexpr DWORD DDOVER_HIDE = 0x00000200;
inline constexpr DWORD DDOVER_SHOW = 0x00004000;

// Lock.
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;

// ---- records ---------------------------------------------------------------------------------
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};
static_assert(sizeof(DDCOLORKEY) == 8);

// The 32-byte pixel format.
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);
static_assert(offsetof(DDPIXELFORMAT, dwSize) == 0);
static_assert(offsetof(DDPIXELFORMAT, dwFlags) == 4);
static_assert(offsetof(DDPIXELFORMAT, dwFourCC) == 8);

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};
static_assert(sizeof(DDSCAPS2) == 16);

// The 124-byte surface description, used to create surfaces and filled by a lock.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    DWORD lpSurface; // address of the surface memory, below 4 GiB
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
using LPDDSURFACEDESC = DDSURFACEDESC*;
static_assert(sizeof(DDSURFACEDESC) == 124);
static_assert(offsetof(DDSURFACEDESC, dwSize) == 0);
static_assert(offsetof(DDSURFACEDESC, dwFlags) == 4);
static_assert(offsetof(DDSURFACEDESC, dwHeight) == 8);
static_assert(offsetof(DDSURFACEDESC, dwWidth) == 12);
static_assert(offsetof(DDSURFACEDESC, lPitch) == 16);
static_assert(offsetof(DDSURFACEDESC, dwBackBufferCount) == 20);
static_assert(offsetof(DDSURFACEDESC, lpSurface) == 36);
static_assert(offsetof(DDSURFACEDESC, ddpfPixelFormat) == 72);
static_assert(offsetof(DDSURFACEDESC, ddsCaps) == 104);
static_assert(offsetof(DDSURFACEDESC, dwTextureStage) == 120);

// The 436-byte hardware capabilities block. Its leading size field must be 436 before a read.
struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps; // DDCAPS_* flags
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc; // pixels; applies with DDCAPS_ALIGNSIZESRC, 0 = none
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest; // pixels; applies with DDCAPS_ALIGNSIZEDEST, 0 = none
    DWORD dwAlignStrideAlign;
    DWORD dwRest[84]; // the words the program does not read
};
using LPDDCAPS = DDCAPS*;
static_assert(sizeof(DDCAPS) == 436);
static_assert(offsetof(DDCAPS, dwSize) == 0);
static_assert(offsetof(DDCAPS, dwCaps) == 4);
static_assert(offsetof(DDCAPS, dwVidMemTotal) == 60);
static_assert(offsetof(DDCAPS, dwMaxVisibleOverlays) == 68);
static_assert(offsetof(DDCAPS, dwCurrVisibleOverlays) == 72);
static_assert(offsetof(DDCAPS, dwAlignSizeSrc) == 84);
static_assert(offsetof(DDCAPS, dwAlignSizeDest) == 92);

static_assert(sizeof(RECT) == 16);
static_assert(offsetof(RECT, left) == 0);
static_assert(offsetof(RECT, top) == 4);
static_assert(offsetof(RECT, right) == 8);
static_assert(offsetof(RECT, bottom) == 12);

// Effects of an overlay update; the program passes none.
struct DDOVERLAYFX;
using LPDDOVERLAYFX = DDOVERLAYFX*;

// ---- interfaces ------------------------------------------------------------------------------
// Reference-counted objects: the last Release destroys. The destructors are protected because
// only Release may end an object.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

struct IDirectDrawSurface;
using LPDIRECTDRAWSURFACE = IDirectDrawSurface*;

struct IDirectDraw : IUnknown {
    virtual HRESULT CreateSurface(LPDDSURFACEDESC description, LPDIRECTDRAWSURFACE* surface,
                                  IUnknown* outer) = 0;
    virtual HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;

protected:
    ~IDirectDraw() = default;
};
using LPDIRECTDRAW = IDirectDraw*;

struct IDirectDrawSurface : IUnknown {
    virtual HRESULT Flip(LPDIRECTDRAWSURFACE target, DWORD flags) = 0;
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC description, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT Unlock(LPRECT rect) = 0;
    virtual HRESULT UpdateOverlay(LPRECT sourceRect, LPDIRECTDRAWSURFACE destination,
                                  LPRECT destinationRect, DWORD flags, LPDDOVERLAYFX effects) = 0;

protected:
    ~IDirectDrawSurface() = default;
};

// Creates a DirectDraw object for the display (no device identifier, no outer object).
HRESULT DirectDrawCreate(LPGUID device, LPDIRECTDRAW* directDraw, IUnknown* outer);
