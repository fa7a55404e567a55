/*
 * Serves the phone's process heap from the C library's allocator, behind a fixed handle value that
 * both calls check.
 */
#include <cstdlib>

#include "platform/host/faults.h"
#include "platform/kernel.h"

namespace {
// The one process heap; a value no handle of the table will reach.
HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(std::uintptr_t{0xFFFF0000u});
} // namespace

HANDLE GetProcessHeap() {
    return kProcessHeap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != kProcessHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (host::Faults::Instance().ShouldFail(host::FaultPoint::HeapAlloc)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // malloc(0) may return null, which the caller would take for a lack of memory, so an empty
    // request gets one byte.
    const SIZE_T size = bytes == 0 ? 1 : bytes;
    void* block = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, size) : std::malloc(size);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return block;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (heap != kProcessHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A null block is accepted, since free ignores it.
    std::free(block);
    return TRUE;
}
