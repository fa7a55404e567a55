// The message queue of one platform thread: posted messages (the user's keys and actions among
// them), the quit flag, the windows waiting to be painted and the thread's window timers.
//
// A queue is a Waitable, so GetMessage blocks through the scheduler like any wait, with the next
// timer that its filter takes falling due as its deadline; everything in it is guarded by the
// kernel lock. What GetMessage hands out, in order: posted messages, then the quit message, then
// WM_PAINT for a window that needs painting, then WM_TIMER for the earliest due timer that the
// filter takes - paint and timer messages are made up when the queue is otherwise empty, as on
// the phone.
//
// The calls that take and hand out these messages (GetMessage, DispatchMessage, the timers) are
// in message_loop.cpp, above both the queues and the window manager.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/host/kernel/scheduler.h"
#include "platform/host/user/mouse_messages.h"
#include "platform/user.h"

namespace host {

// A posted message that carries a closure to run on the queue's thread when the program
// dispatches it: how the user's actions reach the thread that owns the window they touch, and
// how a message sent from another thread is run by the owner. Its lParam is the ActionKind.
inline constexpr UINT kUserActionMessage = 0x03FE;

// The pointer's input as it waits in a thread's queue, for no window yet: wParam is the mouse
// message it becomes (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_MOUSEWHEEL), lParam that
// message's first parameter (the keys held, the wheel's turn), pt where on the screen. When the
// thread takes it, it goes to the window that has the capture or else the window under the point
// (mouse_input.h), so that it finds the windows as the input before it left them.
inline constexpr UINT kPointerInputMessage = 0x03FD;

// The keyboard's input as it waits in a thread's queue, for no window yet: a key message
// (WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR) moved by
// kKeyInputFirst - WM_KEYDOWN, with the key message's own parameters. When the thread takes it,
// it goes to the window that has the focus then (key_input.h), so that a key typed after a Tab
// reaches the field the Tab moved the focus to, even when both waited in the queue.
inline constexpr UINT kKeyInputFirst = 0x03F0;
inline constexpr UINT kKeyInputLast = kKeyInputFirst + (WM_SYSCHAR - WM_KEYDOWN);
inline constexpr bool IsKeyInput(UINT message) {
    return message >= kKeyInputFirst && message <= kKeyInputLast;
}
// The key message that key input becomes, and the key input that waits for a key message.
inline constexpr UINT KeyMessageOfInput(UINT input) {
    return input - kKeyInputFirst + WM_KEYDOWN;
}
inline constexpr UINT KeyInputOfMessage(UINT keyMessage) {
    return keyMessage - WM_KEYDOWN + kKeyInputFirst;
}

class MessageQueue;

// The message the user's input waiting with no window becomes when a thread takes it, and the
// queue of the window it is for (another thread's, when that thread owns the window).
struct InputDelivery {
    MSG message{};
    std::shared_ptr<MessageQueue> queue;
};

// What a closure of kUserActionMessage is, for a loop that takes only some of them: the menu
// loop runs messages sent to the thread and the input meant for the menus, and leaves the user's
// input for the windows to the loop outside it.
enum class ActionKind : LPARAM {
    Sent = 0,        // a message sent from another thread
    WindowInput = 1, // the user's input for a window: a click, a scroll, text typed, a close box
    MenuInput = 2,   // the user's input for the menus: the pointer, a menu title or item chosen
};

// Timer periods below this are raised to it, so that a 0 period cannot keep the simulated
// clock standing still.
inline constexpr UINT kMinimumTimerPeriod = 10;

class MessageQueue final : public Waitable {
public:
    explicit MessageQueue(std::shared_ptr<ThreadObject> thread) : thread_(std::move(thread)) {}

    Kind GetKind() const override { return Kind::Other; }
    bool IsReadyFor(const ThreadObject&) const override;
    void Acquire(ThreadObject&) override { rescan_ = false; }

    ThreadObject& Thread() const { return *thread_; }
    const std::shared_ptr<ThreadObject>& ThreadPointer() const { return thread_; }

    // ---- under the kernel lock ---------------------------------------------------------------
    struct Timer {
        std::uint32_t window = 0; // 0: a timer of the thread
        UINT_PTR id = 0;
        UINT period = 0;
        TIMERPROC procedure = nullptr;
        std::uint64_t due = 0;
    };

    std::deque<MSG> posted;
    // Input messages that TranslateMessage makes go before everything already posted.
    void PostFront(const MSG& message) { posted.push_front(message); }
    bool quit = false;
    int quitCode = 0;
    std::set<std::uint32_t> toPaint; // visible windows that need painting, oldest first
    std::vector<Timer> timers;
    std::map<std::uint64_t, std::function<void()>> actions; // of kUserActionMessage
    std::uint64_t nextAction = 1;
    UINT_PTR nextThreadTimer = 0x7F00;
    // Something the waiting thread must look at again (a timer was set from elsewhere).
    bool rescan_ = false;
    // What the owner thread waits for: the filter of its GetMessage, so that messages it does
    // not take do not wake it.
    struct Filter {
        HWND window = nullptr;
        UINT minimum = 0;
        UINT maximum = 0;
        bool Matches(HWND target, UINT message) const {
            if (window != nullptr && target != window) {
                return false;
            }
            return (minimum == 0 && maximum == 0) || (message >= minimum && message <= maximum);
        }
        // A posted message: the pointer's or the keyboard's input, whose window is not known
        // until it is taken, only for a filter of no window that takes the message it becomes.
        bool Takes(const MSG& message) const {
            if (message.message == kPointerInputMessage) {
                return window == nullptr && Matches(nullptr, static_cast<UINT>(message.wParam));
            }
            if (IsKeyInput(message.message)) {
                return window == nullptr && Matches(nullptr, KeyMessageOfInput(message.message));
            }
            return Matches(message.hwnd, message.message);
        }
    };
    Filter waitFilter;

    // The earliest due time of the timers that `filter` takes: what a filtered wait sleeps
    // until, since a timer it leaves out cannot end it.
    std::optional<std::uint64_t> NextTimerDue(const Filter& filter) const;

    // ---- the owner thread only ---------------------------------------------------------------
    // Which keys are down, as the thread has taken the key messages from its queue.
    std::array<bool, 256> keyDown{};

private:
    const std::shared_ptr<ThreadObject> thread_;
};

// A message as a queue holds it, stamped with the clock's time now.
MSG MessageNow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posts under the kernel lock and wakes the queue's thread. False when the thread has ended.
bool PostToQueue(MessageQueue& queue, const MSG& message);
// Posts a closure to run on the queue's thread when it dispatches the action for `window`.
bool PostAction(MessageQueue& queue, HWND window, std::function<void()> action,
                ActionKind kind = ActionKind::Sent);
inline ActionKind ActionKindOf(const MSG& message) {
    return static_cast<ActionKind>(message.lParam);
}
// Puts a message at the front of the queue, before everything waiting: one the thread has taken
// put back for a loop outside the one that took it, or the character TranslateMessage makes.
void PutBack(MessageQueue& queue, const MSG& message);
// The quit message with its exit code, handed out when no posted message is left.
void PostQuit(MessageQueue& queue, int exitCode);

// The timers of a queue. `window` is the window's handle, 0 for a timer of the thread; a thread
// timer named by an id the thread does not own gets a new id. Setting a timer that exists
// starts its period again. The id set (1 for a window timer set with id 0).
UINT_PTR SetQueueTimer(MessageQueue& queue, std::uint32_t window, UINT_PTR id, UINT elapse,
                       TIMERPROC procedure);
// False when the queue has no such timer.
bool KillQueueTimer(MessageQueue& queue, std::uint32_t window, UINT_PTR id);

} // namespace host
