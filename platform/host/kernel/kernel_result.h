// What an operation of the kernel gives: its value, and the last-error code the call leaves.
// The kernel's failures are the phone's own codes (ERROR_INVALID_HANDLE, or a host error turned
// into one by the file calls), so a result carries the code itself. Every exported call of the
// kernel is a shim that checks its arguments, makes one call of an operation of its part and
// answers the KernelResult through Answer, the one place where the kernel sets last-error.
#pragma once

#include <optional>

#include "platform/kernel.h"

namespace host {

template <class T>
struct KernelResult {
    // `answer`, leaving the last-error as it was: what most successes do.
    KernelResult(T answer) : value(answer) {}
    // `answer` with the last-error set to `code`: every failure, and the few successes that say
    // something (a file that existed, a seek whose answer could be mistaken for a failure).
    KernelResult(T answer, DWORD code) : value(answer), lastError(code) {}

    T value;
    std::optional<DWORD> lastError;
};

// `answer` failing with `code`: for a shim that refuses its arguments before any operation.
template <class T>
KernelResult<T> KernelFailure(T answer, DWORD code) {
    return KernelResult<T>(answer, code);
}

// The exported calls' one way out: the value, with the last-error set when the result says so.
template <class T>
T Answer(const KernelResult<T>& result) {
    if (result.lastError) {
        SetLastError(*result.lastError);
    }
    return result.value;
}

} // namespace host
