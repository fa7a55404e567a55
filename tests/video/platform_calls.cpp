/*
 * Stands between the program and six platform functions, passing each call on and, except for the
 * exchange, tallying it under the calling thread's id. Tests read the tallies as copies and can
 * arm two one-shot hooks, which a later matching exchange or endless wait takes out and runs on
 * its own thread. Tallies, hooks and shared counts are guarded by one mutex, which is released
 * before a real function or a hook runs, so a blocked thread does not hold up the others.
 */
#include "tests/video/platform_calls.h"

#include <map>
#include <mutex>

#include "platform/host/kernel/handles.h"

namespace {

std::mutex& CountsLock() {
    static std::mutex lock;
    return lock;
}

// By the calling platform thread's id; 0 for threads that are none.
std::map<std::uint32_t, videotest::PlatformCalls>& Counts() {
    // Entries are not erased when a thread ends, so its calls still count in AllCalls.
    static std::map<std::uint32_t, videotest::PlatformCalls> counts;
    return counts;
}

// One count for the whole process, because a block may be freed by another thread than the one
// that allocated it.
std::uint64_t blocksInUse = 0; // guarded by CountsLock

// The armed hooks, guarded by CountsLock.
struct ExchangeHook {
    LONG volatile* target = nullptr;
    LONG value = 0;
    std::function<void()> hook;
};
ExchangeHook exchangeHook;
struct EndlessWaitBound {
    DWORD limitMs = 0;
    std::function<void()> onTimeout;
};
EndlessWaitBound endlessWaitBound;
int threadsInMultipleWait = 0;

// Runs `change` on the calling thread's entry, made with zeros at its first call. The lock is held
// meanwhile, so `change` may also alter blocksInUse but must not take the lock again: std::mutex
// is not recursive.
template <class Change>
void Count(Change&& change) {
    const host::ThreadObject* me = host::Scheduler::Current();
    std::lock_guard guard(CountsLock());
    change(Counts()[me != nullptr ? me->Id() : 0]);
}

} // namespace

namespace videotest {

PlatformCalls CallsOf(HANDLE thread) {
    auto object = host::FindObjectAs<host::ThreadObject>(thread, host::KernelObject::Kind::Thread);
    std::lock_guard guard(CountsLock());
    PlatformCalls calls = object ? Counts()[object->Id()] : PlatformCalls{};
    // Set on the copy, since the per-thread entries leave this field at zero.
    calls.blocksInUse = blocksInUse;
    return calls;
}

PlatformCalls AllCalls() {
    std::lock_guard guard(CountsLock());
    PlatformCalls all;
    for (const auto& [id, calls] : Counts()) {
        all.waits += calls.waits;
        all.timedWaits += calls.timedWaits;
        all.sleeps += calls.sleeps;
        all.heapAllocs += calls.heapAllocs;
        all.heapFrees += calls.heapFrees;
    }
    all.blocksInUse = blocksInUse;
    return all;
}

// Arming again replaces a hook that has not run yet. Exchanges with another target or value leave
// it armed.
void BeforeNextExchange(LONG volatile* target, LONG value, std::function<void()> hook) {
    std::lock_guard guard(CountsLock());
    exchangeHook = {target, value, std::move(hook)};
}

void BoundNextEndlessWait(DWORD limitMs, std::function<void()> onTimeout) {
    std::lock_guard guard(CountsLock());
    endlessWaitBound = {limitMs, std::move(onTimeout)};
}

bool SomeThreadWaitsForSeveral() {
    std::lock_guard guard(CountsLock());
    return threadsInMultipleWait > 0;
}

} // namespace videotest

// The linker sends the program's calls here (--wrap); "__real_" names the platform's function.
extern "C" {

// The mangled C++ names are written out under extern "C" so that they match the linker's symbols;
// a changed parameter type would change the name.
DWORD __real__Z22WaitForMultipleObjectsjPKPvij(DWORD, const HANDLE*, BOOL, DWORD);
LONG __real__Z19InterlockedExchangePVii(LONG volatile*, LONG);
DWORD __real__Z19WaitForSingleObjectPvj(HANDLE, DWORD);
void __real__Z5Sleepj(DWORD);
LPVOID __real__Z9HeapAllocPvjm(HANDLE, DWORD, SIZE_T);
BOOL __real__Z8HeapFreePvjS_(HANDLE, DWORD, LPVOID);

DWORD __wrap__Z22WaitForMultipleObjectsjPKPvij(DWORD count, const HANDLE* objects, BOOL waitAll,
                                               DWORD milliseconds) {
    {
        // Raised before the real wait begins, so a test can see the thread counted a moment before
        // it blocks.
        std::lock_guard guard(CountsLock());
        ++threadsInMultipleWait;
    }
    const DWORD result =
        __real__Z22WaitForMultipleObjectsjPKPvij(count, objects, waitAll, milliseconds);
    {
        std::lock_guard guard(CountsLock());
        --threadsInMultipleWait;
    }
    Count([&](videotest::PlatformCalls& calls) {
        ++calls.waits;
        calls.timedWaits += milliseconds != INFINITE ? 1 : 0;
    });
    return result;
}

DWORD __wrap__Z19WaitForSingleObjectPvj(HANDLE object, DWORD milliseconds) {
    EndlessWaitBound bound;
    if (milliseconds == INFINITE) {
        std::lock_guard guard(CountsLock());
        // Swapping with an empty bound takes and disarms it in one step, so one wait alone gets
        // it.
        std::swap(bound, endlessWaitBound);
    }
    DWORD result = 0;
    if (bound.onTimeout) {
        result = __real__Z19WaitForSingleObjectPvj(object, bound.limitMs);
        if (result == WAIT_TIMEOUT) {
            bound.onTimeout();
            result = __real__Z19WaitForSingleObjectPvj(object, INFINITE);
        }
    } else {
        result = __real__Z19WaitForSingleObjectPvj(object, milliseconds);
    }
    // A bounded wait counts once although it may call the platform twice, and as endless, since
    // the caller's own limit decides: waits +1, timedWaits +0.
    Count([&](videotest::PlatformCalls& calls) {
        ++calls.waits;
        calls.timedWaits += milliseconds != INFINITE ? 1 : 0;
    });
    return result;
}

LONG __wrap__Z19InterlockedExchangePVii(LONG volatile* target, LONG value) {
    std::function<void()> hook;
    {
        std::lock_guard guard(CountsLock());
        if (exchangeHook.hook && exchangeHook.target == target && exchangeHook.value == value) {
            // Taken out under the lock and run after it is released, so the hook may itself
            // exchange the same value or read the tallies without deadlock or running again.
            hook = std::move(exchangeHook.hook);
            exchangeHook = {};
        }
    }
    if (hook) {
        hook();
    }
    return __real__Z19InterlockedExchangePVii(target, value);
}

void __wrap__Z5Sleepj(DWORD milliseconds) {
    __real__Z5Sleepj(milliseconds);
    Count([](videotest::PlatformCalls& calls) { ++calls.sleeps; });
}

LPVOID __wrap__Z9HeapAllocPvjm(HANDLE heap, DWORD flags, SIZE_T bytes) {
    LPVOID block = __real__Z9HeapAllocPvjm(heap, flags, bytes);
    Count([&](videotest::PlatformCalls& calls) {
        ++calls.heapAllocs;
        // A failed allocation counts as a call but adds no block.
        blocksInUse += block != nullptr ? 1 : 0;
    });
    return block;
}

BOOL __wrap__Z8HeapFreePvjS_(HANDLE heap, DWORD flags, LPVOID block) {
    const BOOL freed = __real__Z8HeapFreePvjS_(heap, flags, block);
    if (block != nullptr && freed) {
        Count([](videotest::PlatformCalls& calls) {
            ++calls.heapFrees;
            --blocksInUse;
        });
    }
    return freed;
}

} // extern "C"
