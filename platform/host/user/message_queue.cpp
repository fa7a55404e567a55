/*
 * Fills a thread's queue and tells the scheduler when its owner has something to take. The posting
 * and timer calls change the queue under the kernel lock and, where the owner may have to look
 * again, wake it. Its wait then asks IsReadyFor, which tests against the filter that TakeLocked
 * left in waitFilter before the wait.
 */
#include "platform/host/user/message_queue.h"

#include <algorithm>

#include "platform/host/user/window_handle.h"

namespace host {

namespace {

Scheduler& Kernel() {
    return Scheduler::Instance();
}

} // namespace

MSG MessageNow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG out{};
    out.hwnd = window;
    out.message = message;
    out.wParam = wParam;
    out.lParam = lParam;
    out.time = static_cast<DWORD>(Kernel().Now());
    return out;
}

// The tests mirror what TakeLocked hands out. A quit, flagged or posted, passes whatever the
// filter, because TakeLocked returns it to any loop; a state that is ready here but not taken
// there would make the owner spin.
bool MessageQueue::IsReadyFor(const ThreadObject&) const {
    if (rescan_ || quit) {
        return true;
    }
    for (const MSG& message : posted) {
        if (waitFilter.Takes(message) || message.message == WM_QUIT) {
            return true;
        }
    }
    for (std::uint32_t handle : toPaint) {
        if (waitFilter.Matches(ToWindowHandle(handle), WM_PAINT)) {
            return true;
        }
    }
    const std::uint64_t now = Kernel().Now();
    for (const Timer& timer : timers) {
        if (timer.due <= now && waitFilter.Matches(ToWindowHandle(timer.window), WM_TIMER)) {
            return true;
        }
    }
    return false;
}

// The time returned may already have passed; TakeLocked turns that into a wait of 0.
std::optional<std::uint64_t> MessageQueue::NextTimerDue(const Filter& filter) const {
    std::optional<std::uint64_t> next;
    for (const auto& timer : timers) {
        if ((!next || timer.due < *next) &&
            filter.Matches(ToWindowHandle(timer.window), WM_TIMER)) {
            next = timer.due;
        }
    }
    return next;
}

bool PostToQueue(MessageQueue& queue, const MSG& message) {
    auto lock = Kernel().Lock();
    // Checked under the same lock as the push, so the thread cannot be seen alive and end before
    // the message is in.
    if (queue.Thread().State() == ThreadState::Ended) {
        return false;
    }
    queue.posted.push_back(message);
    Kernel().WakeWaiters(queue);
    return true;
}

bool PostAction(MessageQueue& queue, HWND window, std::function<void()> action, ActionKind kind) {
    auto lock = Kernel().Lock();
    if (queue.Thread().State() == ThreadState::Ended) {
        return false;
    }
    // The message carries only this id in wParam; Dispatch looks the closure up by it and removes
    // it, and TakeMessage erases it when the window is gone.
    const std::uint64_t id = queue.nextAction++;
    queue.actions.emplace(id, std::move(action));
    queue.posted.push_back(
        MessageNow(window, kUserActionMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(kind)));
    Kernel().WakeWaiters(queue);
    return true;
}

void PutBack(MessageQueue& queue, const MSG& message) {
    auto lock = Kernel().Lock();
    // Two messages put back one after the other come out in reverse order.
    queue.PostFront(message);
    Kernel().WakeWaiters(queue);
}

void PostQuit(MessageQueue& queue, int exitCode) {
    auto lock = Kernel().Lock();
    // A flag, not a queued message: a second call before it is taken replaces the exit code and
    // still yields one quit.
    queue.quit = true;
    queue.quitCode = exitCode;
    Kernel().WakeWaiters(queue);
}

UINT_PTR SetQueueTimer(MessageQueue& queue, std::uint32_t window, UINT_PTR id, UINT elapse,
                       TIMERPROC procedure) {
    // An elapse of 0 at time 1000 falls due at 1010. TakeLocked adds the period until due is past
    // now, which would never end with a period of 0.
    const UINT period = std::max(elapse, kMinimumTimerPeriod);
    auto lock = Kernel().Lock();
    if (window == 0) {
        const bool known =
            id != 0 && std::any_of(queue.timers.begin(), queue.timers.end(),
                                   [&](auto& t) { return t.window == 0 && t.id == id; });
        if (!known) {
            id = queue.nextThreadTimer++;
        }
    }
    const std::uint64_t due = Kernel().Now() + period;
    auto it = std::find_if(queue.timers.begin(), queue.timers.end(),
                           [&](auto& t) { return t.window == window && t.id == id; });
    if (it != queue.timers.end()) {
        it->period = period;
        it->procedure = procedure;
        it->due = due;
    } else {
        queue.timers.push_back({window, id, period, procedure, due});
    }
    // The owner may be asleep with a deadline worked out before this timer; the flag makes it
    // return and compute a new one. Acquire clears it.
    queue.rescan_ = true;
    Kernel().WakeWaiters(queue);
    return window != 0 && id == 0 ? 1 : id;
}

bool KillQueueTimer(MessageQueue& queue, std::uint32_t window, UINT_PTR id) {
    auto lock = Kernel().Lock();
    auto it = std::find_if(queue.timers.begin(), queue.timers.end(),
                           [&](auto& t) { return t.window == window && t.id == id; });
    if (it == queue.timers.end()) {
        return false;
    }
    // Needs no wake: an owner sleeping until this timer's due time finds nothing then and waits
    // again.
    queue.timers.erase(it);
    return true;
}

} // namespace host
