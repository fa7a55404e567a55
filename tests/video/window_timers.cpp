/*
 * Reads a window's timers out of its message queue under the scheduler's lock and returns (id,
 * period) pairs in queue order; a window without a queue yields an empty list.
 */
#include "tests/video/window_timers.h"

#include "platform/host/user/message_queue.h"
#include "platform/host/user/window_manager.h"

namespace videotest {

std::vector<std::pair<UINT_PTR, UINT>> TimersOf(HWND window) {
    std::vector<std::pair<UINT_PTR, UINT>> timers;
    auto queue = host::WindowManager::Instance().QueueOf(window);
    if (!queue) {
        return timers;
    }
    auto lock = host::Scheduler::Instance().Lock();
    for (const auto& timer : queue->timers) {
        // The match by window keeps out timers that other windows have in the same queue.
        if (timer.window == host::FromWindowHandle(window)) {
            timers.emplace_back(timer.id, timer.period);
        }
    }
    return timers;
}

} // namespace videotest
