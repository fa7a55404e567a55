// Everything the program does with DirectDraw: the DirectDraw object and primary surface, and
// the hardware overlays that show 720 x 480 UYVY frames on the 800 x 480 screen.
#pragma once

#include "platform/ddraw.h"

// The capabilities block is read into a record of the platform's size.
inline constexpr DWORD OVERLAY_CAPS_SIZE = sizeof(DDCAPS);        // 436
inline constexpr DWORD SURFACE_DESC_SIZE = sizeof(DDSURFACEDESC); // 124
inline constexpr DWORD PIXEL_FORMAT_SIZE = sizeof(DDPIXELFORMAT); // 32

// Camera frames: 480 rows of 720 UYVY pixels, 2 bytes a pixel, one row after another.
inline constexpr LONG VIDEO_SOURCE_WIDTH = 720;
inline constexpr LONG VIDEO_SOURCE_HEIGHT = 480;
inline constexpr DWORD UYVY_BYTES_PER_PIXEL = 2;
inline constexpr DWORD VIDEO_FRAME_STRIDE = VIDEO_SOURCE_WIDTH * UYVY_BYTES_PER_PIXEL;
static_assert(VIDEO_FRAME_STRIDE == 1440);

// The phone's screen, which the main video fills.
inline constexpr LONG SCREEN_WIDTH = 800;
inline constexpr LONG SCREEN_HEIGHT = 480;
// The PIP in the upper-left corner of the screen.
inline constexpr LONG PIP_LEFT = 0;
inline constexpr LONG PIP_TOP = 0;
inline constexpr LONG PIP_WIDTH = 180;
inline constexpr LONG PIP_HEIGHT = 120;
// The corner video in the lower-right corner of the screen.
inline constexpr LONG CORNER_VIDEO_WIDTH = 240;
inline constexpr LONG CORNER_VIDEO_HEIGHT = 180;
inline constexpr LONG CORNER_VIDEO_LEFT = SCREEN_WIDTH - CORNER_VIDEO_WIDTH;
inline constexpr LONG CORNER_VIDEO_TOP = SCREEN_HEIGHT - CORNER_VIDEO_HEIGHT;
static_assert(CORNER_VIDEO_LEFT == 560 && CORNER_VIDEO_TOP == 300);

// The overlay surface description: caps, height, width, back-buffer count and pixel format are
// valid (0x1027); an overlay that flips, complex, in video memory (0x4098).
inline constexpr DWORD OVERLAY_DESC_FLAGS =
    DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
inline constexpr DWORD OVERLAY_SURFACE_CAPS =
    DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
static_assert(OVERLAY_DESC_FLAGS == 0x1027 && OVERLAY_SURFACE_CAPS == 0x4098);
// The overlays' pixel format: UYVY, two bytes a pixel.
inline constexpr DWORD OVERLAY_FOURCC = MAKEFOURCC('U', 'Y', 'V', 'Y');

// DDrawInit's result on any failure.
inline constexpr HRESULT DDRAW_INIT_FAILED = E_FAIL;

// One shown hardware overlay, on the heap; its owner frees it after ReleaseOverlay.
struct OverlayWindow {
    LPDIRECTDRAWSURFACE surface; // front surface of the flip chain
    DDCAPS caps;                 // the hardware's capabilities, read at creation
    RECT srcRect;                // the part of the surface that is shown
    RECT dstRect;                // where on the screen, in screen pixels
};

HRESULT DDrawInit();
OverlayWindow* CreateOverlay(DWORD backBuffers, LONG sourceWidth, LONG sourceHeight, LONG destLeft,
                             LONG destTop, LONG destWidth, LONG destHeight);
OverlayWindow* MainVideo(DWORD backBuffers);   // the whole screen
OverlayWindow* PipVideo(DWORD backBuffers);    // 180 x 120 in the upper-left corner
OverlayWindow* CornerVideo(DWORD backBuffers); // 240 x 180 in the lower-right corner
void UpdateOverlayPosition(OverlayWindow* overlay, LONG left, LONG top, LONG width, LONG height);
HRESULT LockOverlay(LPDIRECTDRAWSURFACE surface, DDSURFACEDESC* description);
// The surface memory that a successful lock reported, or null.
BYTE* LockedSurfaceMemory(const DDSURFACEDESC* description);
void UnlockOverlay(LPDIRECTDRAWSURFACE surface);
// 1 when the frame was copied and flipped, 0 when not.
BOOL DisplayFrame(OverlayWindow* overlay, const BYTE* frame);
void FlipOverlay(OverlayWindow* overlay);
HRESULT RestoreSurfaces(OverlayWindow* overlay);
void ReleaseOverlay(LPDIRECTDRAWSURFACE surface);
void ReleaseAllObjects();

// The one lock description; every lock happens on the video thread.
extern DDSURFACEDESC g_overlayLockDesc;
