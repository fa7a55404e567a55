/*
 * Serves the heap calls from the C library's allocator: both take just the handle GetProcessHeap
 * gives, and a wrong handle or a failed allocation sets last-error through host::Answer.
 */
#include <cstdlib>

#include "platform/host/faults.h"
#include "platform/host/kernel/kernel_result.h"
#include "platform/kernel.h"

namespace {
// The one process heap; a value no handle of the table will reach.
HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(std::uintptr_t{0xFFFF0000u});

host::KernelResult<LPVOID> Allocate(DWORD flags, SIZE_T bytes) {
    if (host::Faults::Instance().ShouldFail(host::FaultPoint::HeapAlloc)) {
        return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
    }
    // malloc(0) may return null, which the check below would report as out of memory, so a request
    // for 0 bytes gets 1.
    const SIZE_T size = bytes == 0 ? 1 : bytes;
    void* block = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, size) : std::malloc(size);
    if (block == nullptr) {
        return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
    }
    return block;
}

} // namespace

HANDLE GetProcessHeap() {
    return kProcessHeap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != kProcessHeap) {
        return host::Answer(host::KernelFailure(LPVOID{}, ERROR_INVALID_HANDLE));
    }
    return host::Answer(Allocate(flags, bytes));
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (heap != kProcessHeap) {
        return host::Answer(host::KernelFailure(FALSE, ERROR_INVALID_HANDLE));
    }
    // free ignores null, so a null block also gives TRUE.
    std::free(block);
    return TRUE;
}
