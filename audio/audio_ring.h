// The AudioRing: five seconds of loopback audio between the capture thread, its only writer,
// and the render thread, its only reader. One lock guards the whole of every operation.
//
// The used bytes run from the read position forward to the write position, wrapping at the end
// of the storage; an empty and a full ring have equal positions and differ in the free count.
#pragma once

#include "audio/loopback_format.h"
#include "platform/kernel.h"

struct AudioRing {
    CRITICAL_SECTION lock; // valid while lockReady
    BOOL lockReady;
    BYTE* storage;       // a heap block of AUDIO_RING_SIZE while the loopback is started
    DWORD readPosition;  // 0 to AUDIO_RING_SIZE - 1
    DWORD writePosition; // 0 to AUDIO_RING_SIZE - 1
    DWORD freeCount;     // bytes that may still be written; the rest are used
};
extern AudioRing g_audioRing;

// Empties the ring and allocates its storage; true when the storage exists.
bool ringInit();
// Empties the ring and releases its storage, if any.
void ringDeinit();
// Appends n bytes, wrapping at the end; false, changing nothing, when fewer than n are free.
bool ringWrite(const void* source, DWORD n);
// Takes n bytes, wrapping at the end; false, changing nothing, when fewer than n are used.
bool ringRead(void* destination, DWORD n);
DWORD ringFree();
DWORD ringUsed();
