// The simulator ends with _exit, as the phone ends a program by switching off: no destructors
// and no atexit handlers run. In an AddressSanitizer build the leak check, which would run at
// exit, is run here instead before every end, so that each way a run ends is checked for leaks.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUORVIX_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVIX_LEAK_CHECK 1
#endif
#endif

#ifdef QUORVIX_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace sim {

// Reports what has leaked and ends the process with the sanitizer's exit code if anything has
// (when leak detection is on); does nothing in other builds.
inline void CheckForLeaks() {
#ifdef QUORVIX_LEAK_CHECK
    __lsan_do_leak_check();
#endif
}

} // namespace sim
