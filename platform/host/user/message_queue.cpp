#include "platform/host/user/message_queue.h"

#include <algorithm>

#include "platform/host/user/window_handle.h"

namespace host {

namespace {

Scheduler& Kernel() {
    return Scheduler::Instance();
}

void Fill(MSG& out, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    out = MSG{};
    out.hwnd = window;
    out.message = message;
    out.wParam = wParam;
    out.lParam = lParam;
    out.time = static_cast<DWORD>(Kernel().Now());
}

} // namespace

bool MessageQueue::IsReadyFor(const ThreadObject&) const {
    if (rescan_ || quit) {
        return true;
    }
    for (const MSG& message : posted) {
        if (waitFilter.Matches(message.hwnd, message.message) || message.message == WM_QUIT) {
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

std::optional<std::uint64_t> MessageQueue::NextTimerDue() const {
    std::optional<std::uint64_t> next;
    for (const auto& timer : timers) {
        if (!next || timer.due < *next) {
            next = timer.due;
        }
    }
    return next;
}

bool PostToQueue(MessageQueue& queue, const MSG& message) {
    auto lock = Kernel().Lock();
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
    const std::uint64_t id = queue.nextAction++;
    queue.actions.emplace(id, std::move(action));
    MSG message;
    Fill(message, window, kUserActionMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(kind));
    queue.posted.push_back(message);
    Kernel().WakeWaiters(queue);
    return true;
}

void PutBack(MessageQueue& queue, const MSG& message) {
    auto lock = Kernel().Lock();
    queue.PostFront(message);
    Kernel().WakeWaiters(queue);
}

} // namespace host
