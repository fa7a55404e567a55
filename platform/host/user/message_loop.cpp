// The message loop's calls of platform/user.h: GetMessage, DispatchMessage, PostMessage,
// SendMessage, PostQuitMessage and the window timers, on the queues of message_queue.h and the
// windows of the window manager.
#include <algorithm>

#include "platform/host/user/message_queue.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

Scheduler& Kernel() {
    return Scheduler::Instance();
}

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    return MessageQueue::Filter{window, filterMin, filterMax}.Matches(message.hwnd,
                                                                      message.message);
}

void Fill(MSG& out, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    out = MSG{};
    out.hwnd = window;
    out.message = message;
    out.wParam = wParam;
    out.lParam = lParam;
    out.time = static_cast<DWORD>(Kernel().Now());
}

// The thread's key state follows the key messages as the thread takes them.
void TrackKeys(MessageQueue& queue, const MSG& message) {
    const auto key = static_cast<std::size_t>(message.wParam & 0xFF);
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        queue.keyDown[key] = true;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        queue.keyDown[key] = false;
        break;
    default:
        break;
    }
}

// Takes the next message for the caller, or tells how long it may wait for one.
enum class Take { Message, Quit, Wait };

Take TakeLocked(MessageQueue& queue, MSG& out, HWND window, UINT filterMin, UINT filterMax,
                std::optional<std::uint32_t>& timeout) {
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        // A posted quit message ends any loop, whatever it filters.
        if (Matches(*it, window, filterMin, filterMax) || it->message == WM_QUIT) {
            out = *it;
            queue.posted.erase(it);
            return out.message == WM_QUIT ? Take::Quit : Take::Message;
        }
    }
    if (queue.quit) {
        queue.quit = false;
        Fill(out, nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
        return Take::Quit;
    }
    for (std::uint32_t handle : queue.toPaint) {
        const HWND target = ToWindowHandle(handle);
        if (window == nullptr || window == target) {
            Fill(out, target, WM_PAINT, 0, 0);
            if (Matches(out, window, filterMin, filterMax)) {
                return Take::Message;
            }
        }
    }
    const std::uint64_t now = Kernel().Now();
    MessageQueue::Timer* due = nullptr;
    for (auto& timer : queue.timers) {
        if (timer.due <= now && (due == nullptr || timer.due < due->due)) {
            due = &timer;
        }
    }
    if (due != nullptr) {
        Fill(out, ToWindowHandle(due->window), WM_TIMER, due->id,
             reinterpret_cast<LPARAM>(due->procedure));
        if (Matches(out, window, filterMin, filterMax)) {
            // The next period counts from when this one fell due; periods the thread was too
            // busy to see are not made up for.
            while (due->due <= now) {
                due->due += due->period;
            }
            return Take::Message;
        }
    }
    timeout.reset();
    queue.waitFilter = {window, filterMin, filterMax};
    if (const auto next = queue.NextTimerDue()) {
        timeout = static_cast<std::uint32_t>(*next > now ? *next - now : 0);
    }
    return Take::Wait;
}

} // namespace

// Returns -1 for a thread outside the platform, which has no queue to wait on.
static BOOL GetMessageFor(MSG& out, HWND window, UINT filterMin, UINT filterMax) {
    auto queue = CurrentQueue();
    if (!queue) {
        host::SetLastErrorFor(host::WindowError::WrongThread);
        return -1;
    }
    auto& windows = WindowManager::Instance();
    for (;;) {
        std::optional<std::uint32_t> timeout;
        Take taken;
        {
            auto lock = Kernel().Lock();
            taken = TakeLocked(*queue, out, window, filterMin, filterMax, timeout);
        }
        if (taken == Take::Quit) {
            return FALSE;
        }
        if (taken == Take::Message) {
            TrackKeys(*queue, out);
            // Messages for a window destroyed since they were posted are dropped: nobody could
            // dispatch them, and an action closure must not outlive its window's queue entry.
            if (out.hwnd != nullptr && !windows.IsWindow(out.hwnd)) {
                if (out.message == kUserActionMessage) {
                    auto lock = Kernel().Lock();
                    queue->actions.erase(static_cast<std::uint64_t>(out.wParam));
                }
                continue;
            }
            return TRUE;
        }
        Waitable* self = queue.get();
        Kernel().WaitAny(std::span<Waitable* const>(&self, 1), timeout);
    }
}

} // namespace host

using host::Kernel;
using host::WindowManager;

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        host::SetLastErrorFor(host::WindowError::BadArgument);
        return -1;
    }
    return host::GetMessageFor(*message, window, filterMin, filterMax);
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr) {
        return 0;
    }
    if (message->message == host::kUserActionMessage) {
        auto queue = host::CurrentQueue();
        if (!queue) {
            return 0;
        }
        std::function<void()> action;
        {
            auto lock = Kernel().Lock();
            auto it = queue->actions.find(static_cast<std::uint64_t>(message->wParam));
            if (it == queue->actions.end()) {
                return 0;
            }
            action = std::move(it->second);
            queue->actions.erase(it);
        }
        action();
        return 0;
    }
    if (message->message == WM_TIMER && message->lParam != 0) {
        auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
        procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
        return 0;
    }
    if (message->hwnd == nullptr) {
        return 0;
    }
    auto& windows = WindowManager::Instance();
    const LRESULT result =
        windows.CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
    if (message->message == WM_PAINT) {
        // A procedure that never began painting would get WM_PAINT for ever; the phone
        // validates such a window after the dispatch.
        host::WindowAccess access(windows);
        if (host::Window* target = access.Find(message->hwnd); target && target->needsPaint) {
            target->needsPaint = false;
            target->needsErase = false;
            access.RefreshPaintLocked(*target);
        }
    }
    return result;
}

void PostQuitMessage(int exitCode) {
    auto queue = host::CurrentQueue();
    if (!queue) {
        return;
    }
    auto lock = Kernel().Lock();
    queue->quit = true;
    queue->quitCode = exitCode;
    Kernel().WakeWaiters(*queue);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowManager::Instance().Post(window, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowManager::Instance().Send(window, message, wParam, lParam);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
    auto& windows = WindowManager::Instance();
    std::shared_ptr<host::MessageQueue> queue;
    if (window == nullptr) {
        queue = host::CurrentQueue();
    } else {
        queue = windows.QueueOf(window);
        if (!queue) {
            host::SetLastErrorFor(host::WindowError::NoSuchWindow);
            return 0;
        }
        // A window's timers run on its own thread; another thread may not set them.
        if (&queue->Thread() != host::Scheduler::Current()) {
            host::SetLastErrorFor(host::WindowError::WrongThread);
            return 0;
        }
    }
    if (!queue) {
        host::SetLastErrorFor(host::WindowError::WrongThread);
        return 0;
    }
    const UINT period = std::max(elapse, host::kMinimumTimerPeriod);
    const std::uint32_t handle = host::FromWindowHandle(window);
    auto lock = Kernel().Lock();
    if (window == nullptr) {
        // A thread timer named by an id the thread does not own gets a new one.
        const bool known =
            id != 0 && std::any_of(queue->timers.begin(), queue->timers.end(),
                                   [&](auto& t) { return t.window == 0 && t.id == id; });
        if (!known) {
            id = queue->nextThreadTimer++;
        }
    }
    const std::uint64_t due = Kernel().Now() + period;
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](auto& t) { return t.window == handle && t.id == id; });
    if (it != queue->timers.end()) {
        it->period = period;
        it->procedure = timerProc;
        it->due = due;
    } else {
        queue->timers.push_back({handle, id, period, timerProc, due});
    }
    queue->rescan_ = true;
    Kernel().WakeWaiters(*queue);
    return window != nullptr && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    std::shared_ptr<host::MessageQueue> queue =
        window == nullptr ? host::CurrentQueue() : WindowManager::Instance().QueueOf(window);
    if (!queue) {
        host::SetLastErrorFor(host::WindowError::NoSuchWindow);
        return FALSE;
    }
    const std::uint32_t handle = host::FromWindowHandle(window);
    auto lock = Kernel().Lock();
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](auto& t) { return t.window == handle && t.id == id; });
    if (it == queue->timers.end()) {
        return FALSE;
    }
    queue->timers.erase(it);
    return TRUE;
}
