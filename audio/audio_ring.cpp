#include "audio/audio_ring.h"

#include <cstring>

// Zeroed at start-up, so lockReady is FALSE and every operation is refused until ringInit
// succeeds.
AudioRing g_audioRing;

namespace {

void EmptyRing() {
    g_audioRing.readPosition = 0;
    g_audioRing.writePosition = 0;
    g_audioRing.freeCount = AUDIO_RING_SIZE;
}

// Copies n bytes between the storage at `position` and `outside`: one copy, or two when the end
// of the storage comes first.
void CopyAround(DWORD position, BYTE* outside, DWORD n, bool intoRing) {
    if (n == 0) {
        return;
    }
    // With position 881,000 and n 8,820, the first copy takes the 1,000 bytes left before the end
    // and the second puts 7,820 at the start.
    const DWORD first = n < AUDIO_RING_SIZE - position ? n : AUDIO_RING_SIZE - position;
    BYTE* ring = g_audioRing.storage;
    if (intoRing) {
        std::memcpy(ring + position, outside, first);
        if (first < n) {
            std::memcpy(ring, outside + first, n - first);
        }
    } else {
        std::memcpy(outside, ring + position, first);
        if (first < n) {
            std::memcpy(outside + first, ring, n - first);
        }
    }
}

// The ring's operations may be asked while no ring exists (a stray call after a stop): they
// then find nothing free and nothing used.
bool Lock() {
    // The flag is tested first because a critical section must not be entered before it is
    // initialised or after it is deleted.
    if (!g_audioRing.lockReady) {
        return false;
    }
    EnterCriticalSection(&g_audioRing.lock);
    return true;
}

void Unlock() {
    LeaveCriticalSection(&g_audioRing.lock);
}

// The position n bytes after `position`: n is at most the ring's size (a block that fits, or that
// is there), so one step back over the end is all the wrap can take.
DWORD Advance(DWORD position, DWORD n) {
    const DWORD next = position + n;
    return next >= AUDIO_RING_SIZE ? next - AUDIO_RING_SIZE : next;
}

} // namespace

bool ringInit() {
    EmptyRing();
    // Storage that already exists is kept, so a repeated call only empties the ring.
    if (g_audioRing.storage == nullptr) {
        g_audioRing.storage = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, AUDIO_RING_SIZE));
    }
    if (g_audioRing.storage == nullptr) {
        return false;
    }
    if (!g_audioRing.lockReady) {
        InitializeCriticalSection(&g_audioRing.lock);
        g_audioRing.lockReady = TRUE;
    }
    return true;
}

void ringDeinit() {
    EmptyRing();
    if (g_audioRing.storage != nullptr) {
        HeapFree(GetProcessHeap(), 0, g_audioRing.storage);
        g_audioRing.storage = nullptr;
    }
    if (g_audioRing.lockReady) {
        DeleteCriticalSection(&g_audioRing.lock);
        g_audioRing.lockReady = FALSE;
    }
}

bool ringWrite(const void* source, DWORD n) {
    if (!Lock()) {
        return false;
    }
    const bool fits = g_audioRing.storage != nullptr && g_audioRing.freeCount >= n;
    if (fits) {
        CopyAround(g_audioRing.writePosition, const_cast<BYTE*>(static_cast<const BYTE*>(source)),
                   n, true);
        g_audioRing.writePosition = Advance(g_audioRing.writePosition, n);
        g_audioRing.freeCount -= n;
    }
    Unlock();
    return fits;
}

bool ringRead(void* destination, DWORD n) {
    if (!Lock()) {
        return false;
    }
    const bool there =
        g_audioRing.storage != nullptr && AUDIO_RING_SIZE - g_audioRing.freeCount >= n;
    if (there) {
        CopyAround(g_audioRing.readPosition, static_cast<BYTE*>(destination), n, false);
        g_audioRing.readPosition = Advance(g_audioRing.readPosition, n);
        g_audioRing.freeCount += n;
    }
    Unlock();
    return there;
}

// The count may be stale once the lock is released, but only the reader raises it, so space seen
// by the single writer is still there when it writes.
DWORD ringFree() {
    if (!Lock()) {
        return 0;
    }
    const DWORD free = g_audioRing.freeCount;
    Unlock();
    return free;
}

DWORD ringUsed() {
    if (!Lock()) {
        return 0;
    }
    const DWORD used = AUDIO_RING_SIZE - g_audioRing.freeCount;
    Unlock();
    return used;
}
