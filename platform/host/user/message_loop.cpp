// The message loop's calls of platform/user.h: GetMessage, DispatchMessage, PostMessage,
// SendMessage, PostQuitMessage and the window timers, on the queues of message_queue.h and the
// windows of the window manager. Each exported call checks its arguments, makes one call here or
// of the manager and answers its WindowResult.
#include <algorithm>

#include "platform/host/user/key_input.h"
#include "platform/host/user/message_loop.h"
#include "platform/host/user/message_queue.h"
#include "platform/host/user/mouse_input.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

Scheduler& Kernel() {
    return Scheduler::Instance();
}

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    return MessageQueue::Filter{window, filterMin, filterMax}.Takes(message);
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
        out = MessageNow(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
        return Take::Quit;
    }
    for (std::uint32_t handle : queue.toPaint) {
        const HWND target = ToWindowHandle(handle);
        if (window == nullptr || window == target) {
            out = MessageNow(target, WM_PAINT, 0, 0);
            if (Matches(out, window, filterMin, filterMax)) {
                return Take::Message;
            }
        }
    }
    // The earliest due timer that the filter takes: one it leaves out, however early, is not
    // handed out and must not hide the others.
    const MessageQueue::Filter filter{window, filterMin, filterMax};
    const std::uint64_t now = Kernel().Now();
    MessageQueue::Timer* due = nullptr;
    for (auto& timer : queue.timers) {
        if (timer.due <= now && (due == nullptr || timer.due < due->due) &&
            filter.Matches(ToWindowHandle(timer.window), WM_TIMER)) {
            due = &timer;
        }
    }
    if (due != nullptr) {
        out = MessageNow(ToWindowHandle(due->window), WM_TIMER, due->id,
                         reinterpret_cast<LPARAM>(due->procedure));
        // The next period counts from when this one fell due; periods the thread was too
        // busy to see are not made up for.
        while (due->due <= now) {
            due->due += due->period;
        }
        return Take::Message;
    }
    timeout.reset();
    queue.waitFilter = filter;
    if (const auto next = queue.NextTimerDue(filter)) {
        timeout = static_cast<std::uint32_t>(*next > now ? *next - now : 0);
    }
    return Take::Wait;
}

// Returns -1 for a thread outside the platform, which has no queue to wait on.
WindowResult<BOOL> TakeMessage(MSG& out, HWND window, UINT filterMin, UINT filterMax) {
    auto queue = CurrentQueue();
    if (!queue) {
        return Failure<BOOL>(WindowError::WrongThread, -1);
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
        if (taken == Take::Message &&
            (out.message == kPointerInputMessage || IsKeyInput(out.message))) {
            // The user's input finds its window now: the pointer's the window under the point
            // (or with the capture), the keyboard's the window with the focus. One of another
            // thread's gets it there.
            auto delivery = out.message == kPointerInputMessage ? DeliverPointerInput(out)
                                                                : DeliverKeyInput(out);
            if (!delivery) {
                continue;
            }
            if (delivery->queue != queue) {
                PostToQueue(*delivery->queue, delivery->message);
                continue;
            }
            out = delivery->message;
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

LRESULT Dispatch(const MSG& message) {
    if (message.message == kUserActionMessage) {
        auto queue = CurrentQueue();
        if (!queue) {
            return 0;
        }
        std::function<void()> action;
        {
            auto lock = Kernel().Lock();
            auto it = queue->actions.find(static_cast<std::uint64_t>(message.wParam));
            if (it == queue->actions.end()) {
                return 0;
            }
            action = std::move(it->second);
            queue->actions.erase(it);
        }
        action();
        return 0;
    }
    if (message.message == WM_TIMER && message.lParam != 0) {
        auto procedure = reinterpret_cast<TIMERPROC>(message.lParam);
        procedure(message.hwnd, WM_TIMER, message.wParam, GetTickCount());
        return 0;
    }
    if (message.hwnd == nullptr) {
        return 0;
    }
    auto& windows = WindowManager::Instance();
    const LRESULT result =
        windows.CallProcedure(message.hwnd, message.message, message.wParam, message.lParam);
    if (message.message == WM_PAINT) {
        windows.ValidateUnpainted(message.hwnd);
    }
    return result;
}

// The queue that holds a timer of `window` (the calling thread's for a null window). A window's
// timers run on its own thread; another thread may not set them.
WindowResult<std::shared_ptr<MessageQueue>> TimerQueue(HWND window, bool setting) {
    using Queue = std::shared_ptr<MessageQueue>;
    if (window == nullptr) {
        auto queue = CurrentQueue();
        if (!queue) {
            return Failure<Queue>(setting ? WindowError::WrongThread : WindowError::NoSuchWindow,
                                  nullptr);
        }
        return queue;
    }
    auto queue = WindowManager::Instance().QueueOf(window);
    if (!queue) {
        return Failure<Queue>(WindowError::NoSuchWindow, nullptr);
    }
    if (setting && &queue->Thread() != Scheduler::Current()) {
        return Failure<Queue>(WindowError::WrongThread, nullptr);
    }
    return queue;
}

WindowResult<UINT_PTR> SetTimerOf(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    const auto queue = TimerQueue(window, true);
    if (queue.error) {
        return Failure<UINT_PTR>(*queue.error, 0);
    }
    return SetQueueTimer(*queue.value, FromWindowHandle(window), id, elapse, procedure);
}

WindowResult<BOOL> KillTimerOf(HWND window, UINT_PTR id) {
    const auto queue = TimerQueue(window, false);
    if (queue.error) {
        return Failure<BOOL>(*queue.error, FALSE);
    }
    return KillQueueTimer(*queue.value, FromWindowHandle(window), id) ? TRUE : FALSE;
}

} // namespace

bool TakeModalMessage(MSG& message) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == FALSE) {
        PostQuitMessage(static_cast<int>(message.wParam));
    }
    return got != FALSE && got != -1;
}

} // namespace host

using host::WindowManager;

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        return host::Answer(host::Failure<BOOL>(host::WindowError::BadArgument, -1));
    }
    return host::Answer(host::TakeMessage(*message, window, filterMin, filterMax));
}

LRESULT DispatchMessageW(const MSG* message) {
    return message == nullptr ? 0 : host::Dispatch(*message);
}

void PostQuitMessage(int exitCode) {
    if (const auto queue = host::CurrentQueue()) {
        host::PostQuit(*queue, exitCode);
    }
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return host::Answer(WindowManager::Instance().Post(window, message, wParam, lParam));
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return host::Answer(WindowManager::Instance().Send(window, message, wParam, lParam));
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
    return host::Answer(host::SetTimerOf(window, id, elapse, timerProc));
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    return host::Answer(host::KillTimerOf(window, id));
}
