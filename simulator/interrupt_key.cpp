#include "simulator/interrupt_key.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>

namespace sim {

namespace {

// Two presses this close together end the run.
constexpr std::int64_t kTwiceWithinMs = 1000;

static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the interrupt handler uses only lock-free atomics");

std::atomic<std::uint64_t> presses{0};
std::atomic<std::int64_t> lastPressMs{std::numeric_limits<std::int64_t>::min() / 2};
std::atomic<bool> twice{false};
// The pipe that wakes the console's poll: made once, before the handler is installed.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};

void OnInterrupt(int) {
    const int savedErrno = errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t ms = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (ms - lastPressMs.exchange(ms) < kTwiceWithinMs) {
        twice = true;
    }
    presses.fetch_add(1);
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wakeWrite.load(), &byte, 1); // full: awake
    errno = savedErrno;
}

} // namespace

void CatchInterrupts() {
    int wake[2];
    if (wakeRead.load() >= 0 || pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;
    }
    wakeWrite = wake[1];
    wakeRead = wake[0];
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a read of standard input goes on; poll wakes on the pipe
    sigaction(SIGINT, &action, nullptr);
}

std::uint64_t InterruptCount() {
    return presses.load();
}

bool InterruptedTwice() {
    return twice.load();
}

int InterruptDescriptor() {
    return wakeRead.load();
}

void DrainInterrupts() {
    char bytes[64];
    const int descriptor = wakeRead.load();
    while (descriptor >= 0 && read(descriptor, bytes, sizeof bytes) > 0) {
    }
}

} // namespace sim
