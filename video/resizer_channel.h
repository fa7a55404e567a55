// The display driver's hardware resizer: initialise, start and de-initialise.
#pragma once

#include <cstddef>

#include "video/overlay.h"

struct ResizerInitRecord {
    DWORD sourceWidth;
    DWORD sourceHeight;
    DWORD zero; // always 0
    DWORD destWidth;
    DWORD destHeight;
    DWORD hSyncEvent; // handle value of g_hResizerSyncEvent
};
static_assert(sizeof(ResizerInitRecord) == 24);
static_assert(offsetof(ResizerInitRecord, zero) == 8);
static_assert(offsetof(ResizerInitRecord, destWidth) == 12);
static_assert(offsetof(ResizerInitRecord, hSyncEvent) == 20);

struct ResizerStartRecord {
    DWORD hResizer;
    DWORD sourceAddress; // a 720 x 480 UYVY frame
    DWORD sourcePitch;   // 1440
    DWORD destAddress;   // the overlay memory from the lock
    DWORD destPitch;     // the overlay pitch from the lock
};
static_assert(sizeof(ResizerStartRecord) == 20);
static_assert(offsetof(ResizerStartRecord, sourceAddress) == 4);
static_assert(offsetof(ResizerStartRecord, destPitch) == 16);

struct ResizerDeinitRecord {
    DWORD hResizer;
    DWORD zero[4];
};
static_assert(sizeof(ResizerDeinitRecord) == 20);

// The size the video thread opens the channel with: 720 x 480 frames scaled to 320 x 240.
inline constexpr DWORD RESIZER_DEST_WIDTH = 320;
inline constexpr DWORD RESIZER_DEST_HEIGHT = 240;

// How long a start waits for the resizer to finish.
inline constexpr DWORD RESIZER_TIMEOUT_MS = 60;

// 1 when the channel is open.
BOOL MAF_VE_InitEncoder(DWORD sourceWidth, DWORD sourceHeight, DWORD destWidth, DWORD destHeight);
// Scales one frame into the overlay's memory; 1 when the resizer reported completion.
BOOL MAF_VE_EncCapturedVideo(OverlayWindow* overlay, const BYTE* frame);
// Closes the channel; always 1.
BOOL MAF_VE_Thread_Cleanup();
