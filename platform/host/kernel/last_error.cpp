/*
 * Keeps the last error per thread, starting at ERROR_SUCCESS.
 */
#include "platform/kernel.h"

namespace {
thread_local DWORD tlsLastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return tlsLastError;
}
void SetLastError(DWORD error) {
    tlsLastError = error;
}
