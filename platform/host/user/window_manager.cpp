/*
 * Holds the shared table of window classes, windows, per-thread queues, focus, capture and modal
 * windows, and carries out the window calls on it. A call reads or changes that state under lock_,
 * lets the lock go, runs the window procedures the change calls for, and looks its handle up again
 * if it goes on, because a procedure may have destroyed the window. A window's own thread gets its
 * messages by a direct call through CallProcedure; Send hands them to another thread and waits for
 * the answer. Painting is kept as flags on each window, mirrored into a set on its queue whenever
 * visibility or the flags change. The exported functions at the end turn their arguments into
 * manager calls and pass failures on as the last error.
 */
#include "platform/host/user/window_manager.h"

#include <algorithm>
#include <cwctype>

#include "platform/display_escape.h"
#include "platform/host/user/window_error.h"

namespace host {

// The manager's own way to its windows: read and changed under its lock for as long as this
// lives. Never keep one while a window procedure runs, or while sending a message.
class WindowAccess {
public:
    // The guard is taken here and held until the object dies. The mutex is not recursive, so a
    // manager method that locks for itself, such as Focus, SetFocus or CallProcedure, would
    // deadlock if called while this lives; hence the inner blocks around it in the methods below.
    explicit WindowAccess(WindowManager& windows) : windows_(windows), guard_(windows.lock_) {}
    WindowAccess(const WindowAccess&) = delete;
    WindowAccess& operator=(const WindowAccess&) = delete;

    // The pointer is good only as long as this object: once the lock is free, the owner thread may
    // erase the window. Keep the handle across a gap and look it up again.
    Window* Find(std::uint32_t handle) const { return windows_.Find(handle); }
    Window* Find(HWND window) const { return windows_.Find(FromWindowHandle(window)); }
    // Origin of the client area and window rectangle on the screen.
    POINT ClientOriginOnScreen(const Window& window) const {
        return windows_.ClientOriginOnScreen(window);
    }
    RECT ScreenRect(const Window& window) const { return windows_.ScreenRect(window); }
    // The window and all its ancestors are visible.
    bool IsShown(const Window& window) const { return windows_.IsShown(window); }
    // Marks the window (and its children) invalid and tells its queue.
    void InvalidateLocked(Window& window, const RECT* rect, bool erase) const {
        windows_.InvalidateLocked(window, rect, erase);
    }
    // Brings the window's entry among its queue's windows to paint in line with its state.
    void RefreshPaintLocked(Window& window) const { windows_.RefreshPaintLocked(window); }
    std::uint32_t TopLevelOf(std::uint32_t handle) const { return windows_.TopLevelOf(handle); }
    bool IsDescendantOf(std::uint32_t handle, std::uint32_t ancestor) const {
        return windows_.IsDescendantOf(handle, ancestor);
    }
    // The dialog or message box in front, 0 when none.
    std::uint32_t FrontModalLocked() const { return windows_.FrontModalLocked(); }
    std::uint32_t FocusLocked() const { return windows_.FocusLocked(); }
    // Every live window, in creation order.
    std::vector<std::uint32_t> AllWindowsLocked() const { return windows_.AllWindowsLocked(); }

private:
    WindowManager& windows_;
    std::lock_guard<std::mutex> guard_;
};

namespace {

Scheduler& Kernel() {
    return Scheduler::Instance();
}

// Upper-cases both sides character by character, so "Edit" and "EDIT" are one class. The form of
// std::equal with both ends makes names of different length unequal instead of reading past the
// shorter one.
bool SameClassName(const std::wstring& a, const std::wstring& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
    });
}

// An empty rectangle counts as nothing, not as a point: {0,0,0,0} with {10,10,20,20} gives
// {10,10,20,20}, where plain minimum and maximum would stretch it to {0,0,20,20}. InvalidateLocked
// relies on this, since an update area starts out empty.
RECT Union(const RECT& a, const RECT& b) {
    if (a.right <= a.left || a.bottom <= a.top) {
        return b;
    }
    if (b.right <= b.left || b.bottom <= b.top) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// At most capacity - 1 characters of `text` and a null after them; the count copied, 0 with no
// buffer or no room.
std::size_t CopyOut(const std::wstring& text, LPWSTR buffer, std::size_t capacity) {
    // Zero capacity has to leave here, or capacity - 1 below would wrap round to a huge count.
    // With room for 4, "Hello" is copied as "Hel" and a null, and the answer is 3.
    if (buffer == nullptr || capacity == 0) {
        return 0;
    }
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = L'\0';
    return count;
}

// Completion of a message sent to another thread's window.
class SendCompletion final : public Waitable {
public:
    Kind GetKind() const override { return Kind::Other; }
    // Acquire changes nothing, so a finished completion stays ready however often it is looked at.
    bool IsReadyFor(const ThreadObject&) const override { return done; }
    void Acquire(ThreadObject&) override {}
    bool done = false; // guarded by the kernel lock
    // Has a meaning only once `done` is true; both are set under one hold of the kernel lock.
    LRESULT result = 0;
};

} // namespace

WindowManager& WindowManager::Instance() {
    // Made on first use and never deleted, so threads still running while the process shuts down
    // do not meet a destroyed manager.
    static WindowManager* instance = new WindowManager();
    return *instance;
}

// Drops everything at once, without WM_DESTROY or any other message. The numbering starts over
// too, so a handle kept from before may name a different window afterwards.
void WindowManager::Reset() {
    std::lock_guard guard(lock_);
    windows_.clear();
    classes_.clear();
    queues_.clear();
    focus_ = 0;
    capture_ = 0;
    modal_.clear();
    nextHandle_ = kFirstWindowHandle;
    nextAtom_ = 0xC000;
}

// ---- classes ---------------------------------------------------------------------------------

WindowResult<ATOM> WindowManager::RegisterClass(const WNDCLASSW& windowClass, WindowKind kind) {
    // A class needs a name in text, so a small integer in the name's place is refused. The
    // procedure must be there because each window copies it and CallProcedure calls it without a
    // check.
    if (windowClass.lpszClassName == nullptr || IS_INTRESOURCE(windowClass.lpszClassName) ||
        windowClass.lpfnWndProc == nullptr) {
        return Failure<ATOM>(WindowError::BadArgument, 0);
    }
    std::wstring name = windowClass.lpszClassName;
    std::lock_guard guard(lock_);
    // The search and the insertion further down share one hold of the lock, so two threads cannot
    // both register the same name. A refused registration uses up no atom.
    for (const auto& known : classes_) {
        if (SameClassName(known->name, name)) {
            return Failure<ATOM>(WindowError::ClassTaken, 0);
        }
    }
    auto registered = std::make_shared<WindowClass>();
    registered->name = std::move(name);
    registered->atom = nextAtom_++;
    registered->style = windowClass.style;
    registered->procedure = windowClass.lpfnWndProc;
    registered->instance = windowClass.hInstance;
    registered->icon = windowClass.hIcon;
    registered->background = windowClass.hbrBackground;
    registered->kind = kind;
    classes_.push_back(registered);
    return registered->atom;
}

// The caller holds lock_. An atom that is not 0 decides alone, and the name is then not looked at.
// The shared pointer lets a window keep its class.
std::shared_ptr<const WindowClass> WindowManager::FindClass(const CreateRequest& request) const {
    for (const auto& known : classes_) {
        if (request.atom != 0 ? known->atom == request.atom
                              : SameClassName(known->name, request.className)) {
            return known;
        }
    }
    return nullptr;
}

// ---- windows ---------------------------------------------------------------------------------

std::shared_ptr<MessageQueue> WindowManager::QueueForThread(ThreadObject& thread) {
    std::lock_guard guard(lock_);
    // The queue is made when a thread first asks for it. An entry under the same id that belongs
    // to a different thread object is replaced, so a new thread does not inherit an older one's
    // messages; windows made with the older queue keep their own pointer to it.
    auto& queue = queues_[thread.Id()];
    if (!queue || &queue->Thread() != &thread) {
        queue = std::make_shared<MessageQueue>(
            std::static_pointer_cast<ThreadObject>(thread.shared_from_this()));
    }
    return queue;
}

// Gives a shared pointer so that the caller can go on using the queue after the lock is free, even
// if the window dies in the meantime.
std::shared_ptr<MessageQueue> WindowManager::QueueOf(HWND window) {
    std::lock_guard guard(lock_);
    Window* found = Find(window);
    return found == nullptr ? nullptr : found->queue;
}

// The caller holds lock_. A window that is being destroyed is still found until ForgetLocked
// erases it, so callers to whom that matters check `destroying` themselves.
Window* WindowManager::Find(std::uint32_t handle) {
    auto it = windows_.find(handle);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool WindowManager::IsWindow(HWND window) {
    std::lock_guard guard(lock_);
    return Find(window) != nullptr;
}

std::vector<std::uint32_t> WindowManager::AllWindowsLocked() const {
    std::vector<std::uint32_t> handles;
    for (const auto& [handle, window] : windows_) {
        handles.push_back(handle);
    }
    return handles;
}

WindowResult<HWND> WindowManager::CreateWindow(CreateRequest request) {
    ThreadObject* thread = Scheduler::Current();
    if (thread == nullptr) {
        return Failure<HWND>(WindowError::WrongThread,
                             nullptr); // windows belong to platform threads
    }
    // Fetched before the block below because QueueForThread takes lock_ itself.
    auto queue = QueueForThread(*thread);
    CREATESTRUCTW creation{};
    std::wstring className;
    std::uint32_t handle = 0;
    bool topLevel = false;
    WindowKind kind = WindowKind::Program;
    {
        std::lock_guard guard(lock_);
        auto windowClass = FindClass(request);
        if (!windowClass) {
            return Failure<HWND>(WindowError::NoSuchClass, nullptr);
        }
        Window* parent = nullptr;
        // A parent that is named but not alive fails the call for any style; a parent left out
        // fails it only for a WS_CHILD window, which has no place without one.
        if (request.parent != nullptr && (parent = Find(request.parent)) == nullptr) {
            return Failure<HWND>(WindowError::NoSuchWindow, nullptr);
        }
        const bool child = (request.style & WS_CHILD) != 0;
        if (child && parent == nullptr) {
            return Failure<HWND>(WindowError::NoSuchWindow, nullptr);
        }
        auto window = std::make_shared<Window>();
        window->windowClass = windowClass;
        window->queue = queue;
        window->style = request.style;
        window->exStyle = request.exStyle;
        // Only a child has an id to be found by. The creation data below carries the request's
        // value in hMenu for either sort of window.
        window->id = child ? request.id : 0;
        window->text = request.text;
        window->instance = request.instance;
        // Copied from the class into the window, where CallProcedure reads it.
        window->procedure = windowClass->procedure;
        window->fontPoints = request.fontPoints;
        switch (windowClass->kind) {
        case WindowKind::Button:
            window->state = ButtonState{};
            break;
        case WindowKind::Static:
            window->state = StaticState{request.icon};
            break;
        case WindowKind::ListBox:
            window->state = ListBoxState{};
            break;
        case WindowKind::ScrollBar:
            window->state = ScrollBarState{};
            break;
        case WindowKind::CommandBar:
            window->state = CommandBarState{};
            break;
        case WindowKind::Dialog:
            if (request.dialog) {
                window->state = std::move(*request.dialog);
            }
            break;
        default:
            break;
        }
        int x = request.x;
        int y = request.y;
        int width = request.width;
        int height = request.height;
        // A default x decides y as well: whatever y was given, the window starts at 0, 0.
        if (x == CW_USEDEFAULT) {
            x = 0;
            y = 0;
        }
        // A default width brings a default height with it. A top-level window at 10, 20 then gets
        // kScreenWidth - 10 by kScreenHeight - 20 and so ends at the screen's far edges; a child
        // gets 0 by 0. The position must be settled first, since the size is worked out from it.
        if (width == CW_USEDEFAULT) {
            width = child ? 0 : kScreenWidth - x;
            height = child ? 0 : kScreenHeight - y;
        }
        if (y == CW_USEDEFAULT) {
            y = 0;
        }
        if (height == CW_USEDEFAULT) {
            height = child ? 0 : kScreenHeight - y;
        }
        window->rect = {x, y, x + width, y + height};
        handle = nextHandle_;
        nextHandle_ += kWindowHandleStep;
        window->handle = handle;
        // A child is linked both ways, by its parent handle and in the parent's list, and its
        // rectangle counts from the parent's client area. A window without WS_CHILD is only owned,
        // and by the top-level window above the one named: given a button as parent, a dialog is
        // owned by the window the button sits in. Destroy follows both links, the drawing and
        // visibility code only the first.
        if (child) {
            window->parent = parent->handle;
            parent->children.push_back(handle);
        } else if (parent != nullptr) {
            window->owner = TopLevelOf(parent->handle);
        }
        topLevel = !child;
        kind = windowClass->kind;
        className = windowClass->name;
        // The window has to be in the table before WM_CREATE goes out, because CallProcedure looks
        // it up by handle and the procedure may already use that handle in other calls.
        windows_.emplace(handle, window);
        if (window->style & WS_VISIBLE) {
            InvalidateLocked(*window, nullptr, true);
        }
        creation.hInstance = request.instance;
        creation.hMenu = reinterpret_cast<HMENU>(static_cast<std::intptr_t>(request.id));
        creation.hwndParent = request.parent;
        creation.x = x;
        creation.y = y;
        creation.cx = width;
        creation.cy = height;
        creation.style = static_cast<LONG>(request.style);
        creation.dwExStyle = request.exStyle;
    }
    creation.lpCreateParams = request.parameter;
    // These pointers lead into locals of this call, and `creation` is a local too. They hold while
    // WM_CREATE runs; a procedure that wants the text later has to copy it.
    creation.lpszName = request.text.c_str();
    creation.lpszClass = className.c_str();
    const HWND window = ToWindowHandle(handle);
    // An answer of -1 refuses the window: it is destroyed and the caller gets null. An error goes
    // with the null only if Destroy itself fails, for example because the procedure had already
    // destroyed the window.
    if (CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)) == -1) {
        return Carrying(Destroy(window), HWND{nullptr});
    }
    // With no focus anywhere, a new visible top-level window takes it. This is asked after
    // WM_CREATE because the procedure may have set the focus, hidden the window or destroyed it;
    // hence the fresh lookup. Dialogs are left out here.
    if (topLevel && kind != WindowKind::Dialog && Focus() == nullptr) {
        std::unique_lock guard(lock_);
        Window* created = Find(handle);
        const bool shown = created != nullptr && (created->style & WS_VISIBLE);
        // Unlocked by hand because SetFocus takes the same mutex.
        guard.unlock();
        if (shown) {
            return Carrying(SetFocus(window), window);
        }
    }
    return window;
}

WindowResult<BOOL> WindowManager::Destroy(HWND window) {
    const std::uint32_t handle = FromWindowHandle(window);
    std::vector<std::uint32_t> owned;
    {
        std::lock_guard guard(lock_);
        Window* found = Find(handle);
        if (found == nullptr) {
            return Failure<BOOL>(WindowError::NoSuchWindow, FALSE);
        }
        if (&found->queue->Thread() != Scheduler::Current()) {
            // Only the owner thread destroys its windows.
            return Failure<BOOL>(WindowError::WrongThread, FALSE);
        }
        // A procedure that calls DestroyWindow on its own window from WM_DESTROY ends up here: it
        // gets TRUE and the destruction under way simply goes on.
        if (found->destroying) {
            return TRUE;
        }
        // Handles are collected first and destroyed after the lock is free, because each Destroy
        // runs procedures and erases entries from the map being walked. Owned windows go before
        // their owner, and those they own in turn go before them.
        for (const auto& [other, candidate] : windows_) {
            if (candidate->owner == handle) {
                owned.push_back(other);
            }
        }
    }
    // An owned window that cannot go leaves its failure as the last error at once, before the
    // procedures of this window run; this window is destroyed all the same.
    for (std::uint32_t other : owned) {
        Answer(Destroy(ToWindowHandle(other)));
    }
    DestroyTree(handle);
    return TRUE;
}

void WindowManager::DestroyTree(std::uint32_t handle) {
    {
        std::lock_guard guard(lock_);
        Window* window = Find(handle);
        if (window == nullptr || window->destroying) {
            return;
        }
        // Set before any message goes out, so that a second call for this window stops at the
        // check above. From here on IsShown is false for the window and everything inside it, and
        // the refresh below takes them out of their queues' sets to paint.
        window->destroying = true;
        window->style &= ~WS_VISIBLE;
        RefreshPaintLocked(*window);
        // The focus is dropped without WM_KILLFOCUS, and the capture below without
        // WM_CAPTURECHANGED, when either lies in the tree that is going.
        if (focus_ != 0 && IsDescendantOf(focus_, handle)) {
            focus_ = 0;
        }
        if (capture_ != 0 && IsDescendantOf(capture_, handle)) {
            capture_ = 0;
        }
    }
    // The parent hears WM_DESTROY before its children do, while they still exist, so its procedure
    // can read from its controls one last time.
    CallProcedure(ToWindowHandle(handle), WM_DESTROY, 0, 0);
    std::vector<std::uint32_t> children;
    {
        std::lock_guard guard(lock_);
        if (Window* window = Find(handle)) {
            // Read after WM_DESTROY, so children the procedure added or destroyed in it are
            // counted rightly. It is a copy because each child, on going, removes itself from the
            // parent's own list.
            children = window->children;
        }
    }
    for (std::uint32_t child : children) {
        DestroyTree(child);
    }
    std::lock_guard guard(lock_);
    // Looked up again, since the procedures of this window and its children have run in between.
    if (Window* window = Find(handle)) {
        ForgetLocked(*window);
    }
}

// The caller holds lock_. Takes the handle out of each place that could still lead to the window:
// the parent's list, the queue's timers and windows to paint, the modal list, the focus and the
// capture.
void WindowManager::ForgetLocked(Window& window) {
    const std::uint32_t handle = window.handle;
    if (Window* parent = Find(window.parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
    }
    {
        // Timers and the set to paint are guarded by the kernel lock. Where both locks are needed
        // it is taken inside lock_, here and in RefreshPaintLocked; taking them the other way
        // round somewhere could deadlock.
        auto lock = Kernel().Lock();
        auto& timers = window.queue->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [&](auto& timer) { return timer.window == handle; }),
                     timers.end());
        window.queue->toPaint.erase(handle);
    }
    modal_.erase(std::remove(modal_.begin(), modal_.end(), handle), modal_.end());
    // DestroyTree cleared this already, but SetFocus accepts a window that is being destroyed, so
    // a procedure may have given the focus back during WM_DESTROY.
    if (focus_ == handle) {
        focus_ = 0;
    }
    if (capture_ == handle) {
        capture_ = 0;
    }
    windows_.erase(handle); // last: `window` dies here
}

// Climbs by parent, not by owner, so an owned dialog is its own top-level window. A handle that
// names no window comes back unchanged. The caller holds lock_.
std::uint32_t WindowManager::TopLevelOf(std::uint32_t handle) {
    Window* window = Find(handle);
    while (window != nullptr && window->parent != 0) {
        handle = window->parent;
        window = Find(handle);
    }
    return handle;
}

// A window counts as its own descendant, which lets one test cover "this window or anything in
// it". Owners are not followed, so a dialog is not inside the window that owns it.
bool WindowManager::IsDescendantOf(std::uint32_t handle, std::uint32_t ancestor) {
    while (handle != 0) {
        if (handle == ancestor) {
            return true;
        }
        Window* window = Find(handle);
        handle = window == nullptr ? 0 : window->parent;
    }
    return false;
}

// ---- messages --------------------------------------------------------------------------------

LRESULT WindowManager::CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Runs the procedure on the calling thread, whichever thread owns the window. Only the pointer
    // is fetched under the lock, since procedures call back into the manager and would block on
    // its mutex. A window that is gone gives 0, which cannot be told from a procedure's own 0.
    WNDPROC procedure = nullptr;
    {
        std::lock_guard guard(lock_);
        Window* found = Find(window);
        if (found == nullptr) {
            return 0;
        }
        procedure = found->procedure;
    }
    return procedure(window, message, wParam, lParam);
}

WindowResult<LRESULT> WindowManager::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = QueueOf(window);
    if (!queue) {
        return Failure<LRESULT>(WindowError::NoSuchWindow, 0);
    }
    ThreadObject* me = Scheduler::Current();
    // Checked before the test for a null caller: the owner needs no queue and no wait, and waiting
    // for itself would never end.
    if (&queue->Thread() == me) {
        return CallProcedure(window, message, wParam, lParam);
    }
    // A thread the scheduler does not know may not wait in it, so it cannot send across threads.
    if (me == nullptr) {
        return Failure<LRESULT>(WindowError::WrongThread, 0);
    }
    // Shared between this call and the queued action. If the owner ends first and this call
    // returns, an action still in the queue holds a completion that exists. The sender stays here
    // while the procedure runs, so a pointer to its own data in lParam stays good meanwhile.
    auto completion = std::make_shared<SendCompletion>();
    // A thread message, so that it is not dropped when the window dies before it runs; the
    // call then finds no window and gives 0.
    const bool handed = PostAction(*queue, nullptr, [=] {
        const LRESULT result =
            WindowManager::Instance().CallProcedure(window, message, wParam, lParam);
        // Taken only after the procedure has returned, which may run for long or send messages
        // itself. The result goes in before the waiters are woken, under the same lock they read
        // it with.
        auto lock = Kernel().Lock();
        completion->result = result;
        completion->done = true;
        Kernel().WakeWaiters(*completion);
    });
    // A queue that does not take the action gives 0 with no error, just as when the owner ends
    // during the wait.
    if (!handed) {
        return LRESULT{0};
    }
    // Waiting for the owner thread as well keeps the sender from hanging when that thread ends
    // with the message unread. Index 0 is the completion; any other answer means there is no
    // result to read.
    Waitable* targets[] = {completion.get(), queue->ThreadPointer().get()};
    if (Kernel().WaitAny(targets, std::nullopt) != 0) {
        return LRESULT{0}; // the owner ended first
    }
    auto lock = Kernel().Lock();
    return completion->result;
}

WindowResult<BOOL> WindowManager::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a window the message goes to the calling thread's own queue. A thread unknown to the
    // scheduler has none, and that case, like a queue that refuses the message, is reported as
    // NoSuchWindow.
    auto queue = window == nullptr ? CurrentQueue() : QueueOf(window);
    if (!queue || !PostToQueue(*queue, MessageNow(window, message, wParam, lParam))) {
        return Failure<BOOL>(WindowError::NoSuchWindow, FALSE);
    }
    return TRUE;
}

// ---- geometry and painting -------------------------------------------------------------------

int WindowManager::FrameWidthFor(DWORD style, WindowKind kind) {
    // The low half of the style belongs to the class: DS_MODALFRAME only means a frame for a
    // dialog (for an edit field the same bit is ES_AUTOHSCROLL).
    if ((style & WS_DLGFRAME) || (kind == WindowKind::Dialog && (style & DS_MODALFRAME))) {
        return kModalFrameWidth;
    }
    // The dialog frame wins when both styles are set, so a window with a full WS_CAPTION, which
    // contains WS_BORDER and WS_DLGFRAME, gets kModalFrameWidth and not the two widths added.
    return (style & WS_BORDER) ? kBorderWidth : 0;
}

int WindowManager::CaptionHeightFor(DWORD style) {
    // WS_CAPTION is two bits, so the whole value is compared: a plain test for non-zero would give
    // a caption to a window that has just WS_BORDER.
    return (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
}

// The frame is taken off both sides, the caption once. With a frame of 3 and a caption of 20, say,
// a window of 100 by 60 has a client area of 94 by 34. A window smaller than its decorations gets
// 0, not a negative size.
RECT WindowManager::ClientRect(const Window& window) {
    const int frame = FrameWidth(window);
    const LONG width = window.rect.right - window.rect.left - 2 * frame;
    const LONG height = window.rect.bottom - window.rect.top - 2 * frame - CaptionHeight(window);
    return {0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

// Works together with ClientOriginOnScreen, each calling the other one level up until a window
// without a parent is reached. A top-level window at 10, 20 with a frame of 1 and no caption has
// its client origin at 11, 21, so its child at 5, 5 lies at 16, 26. The caller holds lock_.
RECT WindowManager::ScreenRect(const Window& window) {
    RECT rect = window.rect;
    if (Window* parent = Find(window.parent)) {
        const POINT origin = ClientOriginOnScreen(*parent);
        rect.left += origin.x;
        rect.right += origin.x;
        rect.top += origin.y;
        rect.bottom += origin.y;
    }
    return rect;
}

POINT WindowManager::ClientOriginOnScreen(const Window& window) {
    const RECT rect = ScreenRect(window);
    const int frame = FrameWidth(window);
    return {rect.left + frame, rect.top + frame + CaptionHeight(window)};
}

// One hidden or dying ancestor is enough to hide the window. Its owner is not asked, so an owned
// dialog can show while the owner is hidden.
bool WindowManager::IsShown(const Window& window) {
    const Window* current = &window;
    while (current != nullptr) {
        if (!(current->style & WS_VISIBLE) || current->destroying) {
            return false;
        }
        current = Find(current->parent);
    }
    return true;
}

void WindowManager::InvalidateLocked(Window& window, const RECT* rect, bool erase) {
    // Set for a hidden window too: the mark waits on the window, and RefreshPaintLocked lists it
    // for painting once it shows. An erase asked for once stays asked for until the window is
    // painted or validated, even if later calls do not want it.
    window.needsPaint = true;
    window.needsErase = window.needsErase || erase;
    // One rectangle stands for all pending areas: {0,0,10,10} and then {20,20,30,30} leave
    // {0,0,30,30}, including the parts between them. Without a rectangle the whole client area is
    // meant.
    window.update = Union(window.update, rect != nullptr ? *rect : ClientRect(window));
    // Without WS_CLIPCHILDREN (which no window here has) the children are invalid too.
    for (std::uint32_t child : window.children) {
        // A child is marked whole, even when the parent's rectangle touches only a part of it or
        // none.
        if (Window* found = Find(child)) {
            InvalidateLocked(*found, nullptr, erase);
        }
    }
    RefreshPaintLocked(window);
}

void WindowManager::RefreshPaintLocked(Window& window) {
    // Keeps one rule: a window is in its queue's set exactly when it needs painting and shows.
    // Call this after each change to needsPaint, to WS_VISIBLE or to `destroying`, or the queue
    // will offer paints for hidden windows or miss those due.
    const bool paint = window.needsPaint && IsShown(window);
    {
        auto lock = Kernel().Lock();
        auto& toPaint = window.queue->toPaint;
        if (paint) {
            // The thread is woken only when the window is new in the set; further invalidations
            // before it paints cause no more wake-ups.
            if (toPaint.insert(window.handle).second) {
                Kernel().WakeWaiters(*window.queue);
            }
        } else {
            toPaint.erase(window.handle);
        }
    }
    // The children are gone through because showing or hiding a parent changes whether they show.
    // The kernel lock is released first, as each child takes it again for its own queue.
    for (std::uint32_t child : window.children) {
        if (Window* found = Find(child)) {
            RefreshPaintLocked(*found);
        }
    }
}

// ---- focus and modal windows -----------------------------------------------------------------

WindowResult<HWND> WindowManager::SetFocus(HWND window) {
    const std::uint32_t target = FromWindowHandle(window);
    std::uint32_t previous = 0;
    {
        std::lock_guard guard(lock_);
        if (target != 0 && Find(target) == nullptr) {
            return Failure<HWND>(WindowError::NoSuchWindow, nullptr);
        }
        previous = focus_;
        // The window that already has the focus gets no messages. Passing null while nothing has
        // the focus ends here too.
        if (previous == target) {
            return window;
        }
        // Changed before either message goes out, so a procedure that asks for the focus during
        // WM_KILLFOCUS already sees the new window. Each message names the other window: the loser
        // is told who gains, the gainer who lost.
        focus_ = target;
    }
    if (previous != 0) {
        CallProcedure(ToWindowHandle(previous), WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    if (target != 0) {
        CallProcedure(window, WM_SETFOCUS, static_cast<WPARAM>(previous), 0);
    }
    return ToWindowHandle(previous);
}

// There is one focus for all threads, and any thread may read it; compare Capture, which answers
// by thread.
HWND WindowManager::Focus() {
    std::lock_guard guard(lock_);
    return ToWindowHandle(focus_);
}

void WindowManager::PushModal(std::uint32_t window) {
    std::lock_guard guard(lock_);
    modal_.push_back(window);
}

void WindowManager::PopModal(std::uint32_t window) {
    std::lock_guard guard(lock_);
    // Removed by value and not from the end, so modal windows may finish in any order, and taking
    // out one that is no longer listed does nothing.
    modal_.erase(std::remove(modal_.begin(), modal_.end(), window), modal_.end());
}

// ---- the mouse's capture ---------------------------------------------------------------------

WindowResult<HWND> WindowManager::SetCapture(HWND window) {
    const std::uint32_t target = FromWindowHandle(window);
    std::uint32_t previous = 0;
    {
        std::lock_guard guard(lock_);
        // Null finds no window and fails, so the capture is given up through ReleaseCapture, not
        // by passing null here.
        const Window* found = Find(target);
        if (found == nullptr || found->destroying) {
            return Failure<HWND>(WindowError::NoSuchWindow, nullptr);
        }
        if (&found->queue->Thread() != Scheduler::Current()) {
            return Failure<HWND>(WindowError::WrongThread, nullptr);
        }
        previous = capture_;
        capture_ = target;
    }
    // The window losing the capture may belong to another thread, so this is a Send and may wait
    // for that thread; the lock has to be free by now. Taking the capture again with the same
    // window sends nothing.
    if (previous != 0 && previous != target) {
        Send(ToWindowHandle(previous), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
    return ToWindowHandle(previous);
}

WindowResult<BOOL> WindowManager::ReleaseCapture() {
    std::uint32_t released = 0;
    {
        std::lock_guard guard(lock_);
        const Window* found = Find(capture_);
        // A thread can let go only of a capture held by its own window; otherwise nothing changes,
        // and the answer is TRUE all the same. Since the window is this thread's own, the message
        // below can be a direct call.
        if (found != nullptr && &found->queue->Thread() == Scheduler::Current()) {
            released = capture_;
            capture_ = 0;
        }
    }
    if (released != 0) {
        CallProcedure(ToWindowHandle(released), WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

// Gives null while another thread's window holds the capture, so null does not mean that the
// capture is free.
HWND WindowManager::Capture() {
    std::lock_guard guard(lock_);
    const Window* found = Find(capture_);
    return found != nullptr && &found->queue->Thread() == Scheduler::Current()
               ? ToWindowHandle(capture_)
               : nullptr;
}

// Makes the queue if the thread has none yet. Null means that the caller is not one of the
// scheduler's threads.
std::shared_ptr<MessageQueue> CurrentQueue() {
    ThreadObject* thread = Scheduler::Current();
    if (thread == nullptr) {
        return nullptr;
    }
    return WindowManager::Instance().QueueForThread(*thread);
}

// ---- for the parts built on the manager -----------------------------------------------------

HWND WindowManager::TopLevelOf(HWND window) {
    std::lock_guard guard(lock_);
    return ToWindowHandle(TopLevelOf(FromWindowHandle(window)));
}

// Changes the stored text directly and sends no message, unlike SetWindowText, which goes through
// WM_SETTEXT.
bool WindowManager::ReplaceText(HWND window, std::wstring text) {
    std::lock_guard guard(lock_);
    Window* found = Find(window);
    if (found == nullptr) {
        return false;
    }
    found->text = std::move(text);
    // A hidden window needs no mark here, because ShowWindow invalidates all of it when it is
    // shown.
    if (found->style & WS_VISIBLE) {
        InvalidateLocked(*found, nullptr, true);
    }
    return true;
}

std::size_t WindowManager::CopyText(HWND window, LPWSTR buffer, std::size_t capacity) {
    std::lock_guard guard(lock_);
    const Window* found = Find(window);
    return found == nullptr ? 0 : CopyOut(found->text, buffer, capacity);
}

// Counts no closing null, so a buffer for CopyText needs one character more.
std::size_t WindowManager::TextLength(HWND window) {
    std::lock_guard guard(lock_);
    const Window* found = Find(window);
    return found == nullptr ? 0 : found->text.size();
}

HBRUSH WindowManager::ClassBackground(HWND window) {
    std::lock_guard guard(lock_);
    const Window* found = Find(window);
    return found == nullptr ? nullptr : found->windowClass->background;
}

void WindowManager::NoteBackground(HWND window, COLORREF colour) {
    std::lock_guard guard(lock_);
    if (Window* found = Find(window)) {
        found->background = colour;
    }
}

// Calls off a pending paint without drawing, so the window leaves its queue's set and is not
// offered for painting again at once. Children keep their own marks and still paint.
void WindowManager::ValidateUnpainted(HWND window) {
    std::lock_guard guard(lock_);
    if (Window* found = Find(window); found != nullptr && found->needsPaint) {
        found->needsPaint = false;
        found->needsErase = false;
        RefreshPaintLocked(*found);
    }
}

// ---- the window calls of user.h -------------------------------------------------------------

WindowResult<BOOL> WindowManager::ShowWindow(HWND window, int showCommand) {
    // Each command other than SW_HIDE simply shows the window. The answer is whether it was
    // visible before, not whether the call worked.
    const bool show = showCommand != SW_HIDE;
    bool wasVisible = false;
    bool topLevel = false;
    bool dialog = false;
    {
        WindowAccess access(*this);
        Window* found = access.Find(window);
        if (found == nullptr) {
            return Failure<BOOL>(host::WindowError::NoSuchWindow, FALSE);
        }
        wasVisible = (found->style & WS_VISIBLE) != 0;
        topLevel = found->parent == 0;
        dialog = found->Kind() == host::WindowKind::Dialog;
    }
    if (show == wasVisible) {
        return wasVisible ? TRUE : FALSE;
    }
    // Sent before the style changes, so the procedure still finds the window in its old state. It
    // may also destroy the window, hence the second lookup.
    CallProcedure(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    bool loseFocus = false;
    {
        WindowAccess access(*this);
        Window* found = access.Find(window);
        if (found == nullptr) {
            return wasVisible ? TRUE : FALSE;
        }
        if (show) {
            found->style |= WS_VISIBLE;
            access.InvalidateLocked(*found, nullptr, true);
        } else {
            found->style &= ~WS_VISIBLE;
            access.RefreshPaintLocked(*found);
            // The focus may sit in a control deep inside the window being hidden; a window that
            // cannot be seen should not go on taking the keys. It is only noted here and dropped
            // below, since SetFocus locks and runs procedures.
            loseFocus = access.FocusLocked() != 0 &&
                        access.IsDescendantOf(access.FocusLocked(), found->handle);
        }
    }
    if (loseFocus) {
        SetFocus(nullptr);
    }
    // The same rule as in CreateWindow: a top-level window that is no dialog takes the focus if
    // nothing has it.
    if (show && topLevel && !dialog && Focus() == nullptr) {
        return Carrying(SetFocus(window), wasVisible ? TRUE : FALSE);
    }
    return wasVisible ? TRUE : FALSE;
}

WindowResult<BOOL> WindowManager::UpdateWindow(HWND window) {
    bool paint = false;
    {
        WindowAccess access(*this);
        Window* found = access.Find(window);
        if (found == nullptr) {
            return Failure<BOOL>(host::WindowError::NoSuchWindow, FALSE);
        }
        // With nothing to paint, or with the window or an ancestor hidden, no message is made and
        // the call still succeeds. Otherwise WM_PAINT is dispatched right here instead of waiting
        // for its turn in the queue.
        paint = found->needsPaint && access.IsShown(*found);
    }
    if (paint) {
        MSG message{};
        message.hwnd = window;
        message.message = WM_PAINT;
        DispatchMessageW(&message);
    }
    return TRUE;
}

WindowResult<BOOL> WindowManager::InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    WindowAccess access(*this);
    if (window == nullptr) {
        // Every window of the screen.
        for (std::uint32_t handle : access.AllWindowsLocked()) {
            // Top-level windows are enough, as InvalidateLocked goes down to the children. The
            // caller's rectangle is not used for this form.
            if (Window* found = access.Find(handle); found && found->parent == 0) {
                access.InvalidateLocked(*found, nullptr, erase != FALSE);
            }
        }
        return TRUE;
    }
    Window* found = access.Find(window);
    if (found == nullptr) {
        return Failure<BOOL>(host::WindowError::NoSuchWindow, FALSE);
    }
    access.InvalidateLocked(*found, rect, erase != FALSE);
    return TRUE;
}

WindowResult<HDC> WindowManager::BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (paint == nullptr) {
        return Failure<HDC>(host::WindowError::BadArgument, nullptr);
    }
    bool erase = false;
    RECT update{};
    {
        WindowAccess access(*this);
        Window* found = access.Find(window);
        if (found == nullptr) {
            return Failure<HDC>(host::WindowError::NoSuchWindow, nullptr);
        }
        // The pending state is taken and cleared before any drawing, so whatever is invalidated
        // while the procedure paints stays due for another WM_PAINT. A window with nothing pending
        // gets an empty rectangle but still a device context.
        erase = found->needsErase;
        update = found->needsPaint ? found->update : RECT{};
        found->needsPaint = false;
        found->needsErase = false;
        found->update = RECT{};
        ++found->paintCount;
        access.RefreshPaintLocked(*found);
    }
    *paint = PAINTSTRUCT{};
    // The device context comes before the erase message, which carries it, and both happen with
    // the lock free.
    paint->hdc = GetDC(window);
    paint->rcPaint = update;
    if (erase) {
        // An answer of 0 to WM_ERASEBKGND means that the background was not erased; fErase then
        // tells the caller to do it.
        paint->fErase =
            SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
    }
    return paint->hdc;
}

WindowResult<BOOL> WindowManager::GetWindowRect(HWND window, LPRECT rect) {
    WindowAccess access(*this);
    Window* found = access.Find(window);
    // When both are wrong, the missing window is the error reported. Nothing is written to `rect`
    // on failure.
    if (found == nullptr || rect == nullptr) {
        return Failure<BOOL>(found == nullptr ? host::WindowError::NoSuchWindow
                                              : host::WindowError::BadArgument,
                             FALSE);
    }
    *rect = access.ScreenRect(*found);
    return TRUE;
}

WindowResult<BOOL> WindowManager::GetClientRect(HWND window, LPRECT rect) {
    WindowAccess access(*this);
    Window* found = access.Find(window);
    if (found == nullptr || rect == nullptr) {
        return Failure<BOOL>(found == nullptr ? host::WindowError::NoSuchWindow
                                              : host::WindowError::BadArgument,
                             FALSE);
    }
    *rect = ClientRect(*found);
    return TRUE;
}

WindowResult<HWND> WindowManager::GetParent(HWND window) {
    WindowAccess access(*this);
    Window* found = access.Find(window);
    if (found == nullptr) {
        // Null comes with an error only here; a top-level window without an owner also answers
        // null, but with no error.
        return Failure<HWND>(host::WindowError::NoSuchWindow, nullptr);
    }
    // A dialog's parent is the window that owns it.
    return host::ToWindowHandle(found->parent != 0 ? found->parent : found->owner);
}

WindowResult<BOOL> WindowManager::SetWindowPos(HWND window, HWND /*after: z-order is not kept*/,
                                               int x, int y, int width, int height, UINT flags) {
    bool moved = false;
    bool sized = false;
    RECT client{};
    POINT origin{};
    {
        WindowAccess access(*this);
        Window* found = access.Find(window);
        if (found == nullptr) {
            return Failure<BOOL>(host::WindowError::NoSuchWindow, FALSE);
        }
        RECT rect = found->rect;
        // Moving shifts all four edges, so the size stays as it was; the sizing step then counts
        // from the moved corner. {10,10,60,40} moved to 20, 15 is {20,15,70,45}, and sized to 30
        // by 30 it is {20,15,50,45}.
        if (!(flags & SWP_NOMOVE)) {
            const LONG dx = x - rect.left;
            const LONG dy = y - rect.top;
            moved = dx != 0 || dy != 0;
            rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
        }
        if (!(flags & SWP_NOSIZE)) {
            sized = width != rect.right - rect.left || height != rect.bottom - rect.top;
            rect.right = rect.left + width;
            rect.bottom = rect.top + height;
        }
        found->rect = rect;
        if (sized && (found->style & WS_VISIBLE)) {
            access.InvalidateLocked(*found, nullptr, true);
        }
        // Both values are taken while the lock is held, so the messages below describe this change
        // even if the WM_MOVE procedure places the window anew.
        client = ClientRect(*found);
        const int frame = FrameWidth(*found);
        // WM_MOVE reports the corner of the client area, not of the window: on the screen for a
        // top-level window, in the parent's client area for a child.
        origin = {rect.left + frame, rect.top + frame + CaptionHeight(*found)};
    }
    if (moved) {
        // Each coordinate is cut to 16 bits: -5 travels as 0xFFFB, so a receiver has to read it as
        // signed.
        CallProcedure(window, WM_MOVE, 0,
                      MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    }
    if (sized) {
        CallProcedure(
            window, WM_SIZE, 0,
            MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    }
    return TRUE;
}

WindowResult<int> WindowManager::GetWindowText(HWND window, LPWSTR text, int maxCount) {
    WindowAccess access(*this);
    Window* found = access.Find(window);
    if (found == nullptr) {
        return Failure<int>(host::WindowError::NoSuchWindow, 0);
    }
    // Must come before the cast: -1 as an unsigned size would pass for a huge buffer. The count
    // includes the closing null, so 1 gives an empty string.
    if (maxCount <= 0) {
        return 0;
    }
    return static_cast<int>(CopyOut(found->text, text, static_cast<std::size_t>(maxCount)));
}

WindowResult<BOOL> WindowManager::SetWindowText(HWND window, LPCWSTR text) {
    if (!IsWindow(window)) {
        return Failure<BOOL>(WindowError::NoSuchWindow, FALSE);
    }
    // Sent as a message so that the window's own procedure decides what its text is and what has
    // to be redrawn. If it answers 0 the caller gets FALSE with no error set.
    const auto sent = Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return Carrying(sent, sent.value != 0 ? TRUE : FALSE);
}

WindowResult<BOOL> WindowManager::EnableWindow(HWND window, BOOL enable) {
    bool wasDisabled = false;
    {
        WindowAccess access(*this);
        Window* found = access.Find(window);
        if (found == nullptr) {
            return Failure<BOOL>(host::WindowError::NoSuchWindow, FALSE);
        }
        wasDisabled = (found->style & WS_DISABLED) != 0;
        if (enable) {
            found->style &= ~WS_DISABLED;
        } else {
            found->style |= WS_DISABLED;
        }
    }
    // True exactly when the state changes, that is, when a disabled window is enabled or an
    // enabled one disabled; a repeated call sends no WM_ENABLE.
    if (wasDisabled == (enable != FALSE)) {
        CallProcedure(window, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
    }
    // The earlier state, not success: enabling a disabled window gives TRUE, disabling an enabled
    // one FALSE.
    return wasDisabled ? TRUE : FALSE;
}

// ==== the way in for the controls, the dialogs, the command bar and the views ================

const Window* WindowsInSight::FirstCommandBar() const {
    for (std::uint32_t handle : AllWindows()) {
        const Window* window = Find(handle);
        // A bar in the middle of its destruction is still in the table, so it is passed over by
        // its mark.
        if (window != nullptr && window->Kind() == WindowKind::CommandBar && !window->destroying) {
            return window;
        }
    }
    return nullptr;
}

WindowResult<HWND> WindowManager::ChildWithId(HWND parent, int id) {
    std::lock_guard guard(lock_);
    const Window* found = Find(parent);
    if (found == nullptr) {
        return Failure<HWND>(WindowError::NoSuchWindow, nullptr);
    }
    // Looks at direct children only, in the order they were created, so the earliest wins if two
    // share an id. A missing parent and a missing control are told apart by their errors.
    for (std::uint32_t child : found->children) {
        if (const Window* control = Find(child); control && control->id == id) {
            return ToWindowHandle(child);
        }
    }
    return Failure<HWND>(WindowError::NoSuchControl, nullptr);
}

} // namespace host

// ---- the calls of the program ----------------------------------------------------------------

using host::Window;
using host::WindowManager;

namespace {

WindowManager& Windows() {
    return WindowManager::Instance();
}

} // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr) {
        return host::Answer(host::Failure<ATOM>(host::WindowError::BadArgument, 0));
    }
    return host::Answer(Windows().RegisterClass(*windowClass, host::WindowKind::Program));
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
    // Has to come first: null would also pass the IS_INTRESOURCE test below and give atom 0, which
    // FindClass takes to mean a search by name.
    if (className == nullptr) {
        return host::Answer(host::Failure<HWND>(host::WindowError::NoSuchClass, nullptr));
    }
    host::CreateRequest request;
    request.exStyle = exStyle;
    // A class can be named by the atom RegisterClassW returned, put in the pointer's place; such a
    // small value must not be read as text.
    if (IS_INTRESOURCE(className)) {
        request.atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(className));
    } else {
        request.className = className;
    }
    request.text = host::TextOf(windowName);
    request.style = style;
    request.x = x;
    request.y = y;
    request.width = width;
    request.height = height;
    request.parent = parent;
    // A child's "menu" is its id.
    request.id = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
    request.instance = instance;
    request.parameter = parameter;
    return host::Answer(Windows().CreateWindow(std::move(request)));
}

BOOL DestroyWindow(HWND window) {
    return host::Answer(Windows().Destroy(window));
}

BOOL IsWindow(HWND window) {
    return Windows().IsWindow(window) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int showCommand) {
    return host::Answer(Windows().ShowWindow(window, showCommand));
}

BOOL UpdateWindow(HWND window) {
    return host::Answer(Windows().UpdateWindow(window));
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    return host::Answer(Windows().InvalidateRect(window, rect, erase));
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    return host::Answer(Windows().BeginPaint(window, paint));
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    // Just the device context is left to give back, since BeginPaint has already cleared the
    // pending paint.
    if (paint != nullptr && paint->hdc != nullptr) {
        ReleaseDC(window, paint->hdc);
    }
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    return host::Answer(Windows().GetWindowRect(window, rect));
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    return host::Answer(Windows().GetClientRect(window, rect));
}

HWND GetParent(HWND window) {
    return host::Answer(Windows().GetParent(window));
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags) {
    return host::Answer(Windows().SetWindowPos(window, after, x, y, width, height, flags));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    return host::Answer(Windows().SetWindowText(window, text));
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
    return host::Answer(Windows().GetWindowText(window, text, maxCount));
}

HWND SetFocus(HWND window) {
    return host::Answer(Windows().SetFocus(window));
}

// Null is an ordinary answer here, as in GetCapture, so neither touches the last error.
HWND GetFocus() {
    return Windows().Focus();
}

BOOL EnableWindow(HWND window, BOOL enable) {
    return host::Answer(Windows().EnableWindow(window, enable));
}

HWND SetCapture(HWND window) {
    return host::Answer(Windows().SetCapture(window));
}

BOOL ReleaseCapture() {
    return host::Answer(Windows().ReleaseCapture());
}

HWND GetCapture() {
    return Windows().Capture();
}
