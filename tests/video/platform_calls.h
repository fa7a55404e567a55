// The program's calls into the platform's waits, sleeps and heap, counted per platform thread.
//
// The test binary is linked with --wrap for these functions (CMakeLists.txt): every call from the
// program reaches a counter here first and then the platform. A wait counts when it returns.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/kernel.h"

namespace videotest {

struct PlatformCalls {
    std::uint64_t waits = 0;       // WaitForMultipleObjects and WaitForSingleObject, returned
    std::uint64_t timedWaits = 0;  // of those, the ones with a time limit
    std::uint64_t sleeps = 0;      // Sleep, returned
    std::uint64_t heapAllocs = 0;  // HeapAlloc
    std::uint64_t heapFrees = 0;   // HeapFree of a block (not of null)
    std::uint64_t blocksInUse = 0; // HeapAlloc blocks not freed yet, of every thread

    PlatformCalls operator-(const PlatformCalls& earlier) const {
        return {waits - earlier.waits,         timedWaits - earlier.timedWaits,
                sleeps - earlier.sleeps,       heapAllocs - earlier.heapAllocs,
                heapFrees - earlier.heapFrees, blocksInUse};
    }
};

// The calls made so far by the platform thread named by `thread` (a thread handle).
PlatformCalls CallsOf(HANDLE thread);
// The calls of every thread together.
PlatformCalls AllCalls();

// Hooks that take one of the program's steps apart on the simulated clock. Each runs once, on
// the thread making the call, and is then cleared.
//
// Before the program's next InterlockedExchange of `value` into `target`.
void BeforeNextExchange(LONG volatile* target, LONG value, std::function<void()> hook);
// The program's next wait without time limit for one object waits `limitMs` on the clock
// instead; when that runs out, `onTimeout` runs and the wait goes on without limit.
void BoundNextEndlessWait(DWORD limitMs, std::function<void()> onTimeout);
// Whether a platform thread is inside WaitForMultipleObjects now.
bool SomeThreadWaitsForSeveral();

} // namespace videotest
