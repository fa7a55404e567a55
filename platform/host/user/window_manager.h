// The window manager: classes, the tree of windows, what each window shows, focus, painting
// bookkeeping and the modal windows in front. One lock guards all of it; it is never held while
// a window procedure runs, and the kernel lock (message queues) is only ever taken inside it.
// Outside the manager a window is reached by its handle only through the manager: its
// operations, each of which takes the lock itself, and Read, ReadWindow, ReadKind and EditKind,
// which run a small function on the windows (or on one window's kind state) under the lock.
//
// Supported subset, as the program uses it:
// - CreateWindowExW sends WM_CREATE (a CREATESTRUCTW); -1 from it fails the creation. A window
//   created visible starts invalid with erase. CW_USEDEFAULT places a top-level window on the
//   whole 800 x 480 screen (a child at 0).
// - DestroyWindow destroys owned windows first, then sends WM_DESTROY to the window while its
//   children still exist, then destroys each child the same way; handles die children first.
// - DefWindowProcW: WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; Alt+F4
//   (WM_SYSKEYDOWN) sends SC_CLOSE to the top-level window; text messages; WM_PAINT validates;
//   WM_ERASEBKGND fills with the class brush; WM_CTLCOLOR* give the dialog colour.
// - ShowWindow sends WM_SHOWWINDOW when visibility changes; SetWindowPos moves (and sizes
//   without SWP_NOSIZE) and sends WM_MOVE / WM_SIZE; z-order is not kept.
// - A window with WS_CAPTION has a 24-pixel caption; a modal frame (DS_MODALFRAME or
//   WS_DLGFRAME) is 2 pixels wide, a plain WS_BORDER 1 pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/host/screen_size.h"
#include "platform/host/user/message_queue.h"
#include "platform/host/user/rects.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_handle.h"
#include "platform/user.h"

namespace host {

inline constexpr int kCaptionHeight = 24;
inline constexpr int kModalFrameWidth = 2;
inline constexpr int kBorderWidth = 1;
// The dialog background when a dialog's procedure gives no brush (the phone's button face).
inline constexpr COLORREF kDialogColour = 0x00C0C0C0;

enum class WindowKind { Program, Dialog, CommandBar, Button, Static, Edit, ListBox, ScrollBar };

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
    WindowKind kind = WindowKind::Program;
};

// Of a scroll-bar control; a list box keeps the entry shown in its top row as `position`.
struct ScrollState {
    int minimum = 0; // a scroll-bar control starts with the empty range 0..0
    int maximum = 0;
    int position = 0;

    bool operator==(const ScrollState&) const = default;
};

// A box of a caption, as the pointer holds it down.
enum class CaptionBox { None, Close, Ok };

struct DialogState {
    DLGPROC procedure = nullptr;
    bool inModalLoop = false;
    bool ended = false;
    int result = 0;
    std::optional<std::uint16_t> templateId; // when the template came from the module
    bool messageBox = false;
    std::wstring messageText;
    CaptionBox heldBox = CaptionBox::None; // the caption box the pointer holds down
};

// A button's check state (check boxes and radio buttons), and whether it shows pushed: the
// pointer holds it down and is on it.
struct ButtonState {
    int check = 0;
    bool pushed = false;
};
// A static control's icon resource, for an icon control.
struct StaticState {
    std::optional<std::uint16_t> icon;
};
// What the pointer holds down of a scroll bar - a scroll-bar control, or a list box's own - and
// how: an arrow or the trough beside the thumb repeats while held, the thumb is dragged.
enum class ScrollBarPart { None, LowArrow, HighArrow, LowTrough, HighTrough, Thumb };
struct ScrollBarHold {
    ScrollBarPart part = ScrollBarPart::None;
    int grab = 0;         // where in the thumb the pointer took it, in pixels
    int pointerAlong = 0; // where the pointer is along the bar while it holds the trough
};

// A list box's entries, its selection and, as `scroll.position`, the entry in its top row; what
// the pointer holds of its scroll bar.
struct ListBoxState {
    std::vector<std::wstring> entries;
    int selection = -1;
    ScrollState scroll;
    ScrollBarHold hold;
};
// A scroll-bar control's range and position; what the pointer holds of it, and while it drags
// the thumb, the position the thumb shows at (the bar's position moves only when the program
// sets it).
struct ScrollBarState {
    ScrollState scroll;
    ScrollBarHold hold;
    std::optional<int> trackPosition;
};
// The command bar's menu, whether it has its close box, and whether the pointer holds that down.
struct CommandBarState {
    HMENU menu = nullptr;
    bool closeBox = false;
    bool closeBoxHeld = false;
};

struct Window {
    std::uint32_t handle = 0;
    std::shared_ptr<const WindowClass> windowClass;
    std::shared_ptr<MessageQueue> queue; // of the thread that created it
    std::uint32_t parent = 0;            // child windows
    std::uint32_t owner = 0;             // owned top-level windows (dialogs)
    std::vector<std::uint32_t> children; // in creation order, which is also tab and group order
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    std::wstring text;
    int fontPoints = 0; // the dialog template's font size for it and its controls; 0: the system's
    HINSTANCE instance = nullptr;
    RECT rect{}; // relative to the parent's client area (children) or to the screen
    WNDPROC procedure = nullptr;
    bool destroying = false;
    std::uint64_t paintCount = 0; // WM_PAINTs handled, for a renderer that wants to know

    // Painting.
    bool needsPaint = false;
    bool needsErase = false;
    RECT update{};                      // client coordinates
    std::optional<COLORREF> background; // the colour the background was last erased with

    // What the window's kind keeps, made with the window: a button's check, a static's icon,
    // a list box's entries, a scroll bar's range, a dialog's loop, a command bar's menu.
    std::variant<std::monostate, ButtonState, StaticState, ListBoxState, ScrollBarState,
                 DialogState, CommandBarState>
        state;
    template <class KindState>
    KindState* StateOf() {
        return std::get_if<KindState>(&state);
    }
    template <class KindState>
    const KindState* StateOf() const {
        return std::get_if<KindState>(&state);
    }

    WindowKind Kind() const { return windowClass->kind; }
};

// The text of a window-name argument: null is the empty text.
inline std::wstring TextOf(LPCWSTR text) {
    return text == nullptr ? std::wstring() : std::wstring(text);
}

// The queue of the calling platform thread, made on first use; null for other threads.
std::shared_ptr<MessageQueue> CurrentQueue();

struct CreateRequest {
    DWORD exStyle = 0;
    std::wstring className; // or
    ATOM atom = 0;
    std::wstring text;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    int id = 0;
    HINSTANCE instance = nullptr;
    LPVOID parameter = nullptr;
    std::optional<std::uint16_t> icon; // a static icon control's icon resource
    int fontPoints = 0;
    std::unique_ptr<DialogState> dialog;
};

class WindowManager {
public:
    static WindowManager& Instance();

    // Forgets every window, class, queue and modal window (ResetWindowSystem then registers the
    // system classes again). No platform thread may be alive.
    void Reset();

    // ---- classes and windows ----------------------------------------------------------------
    WindowResult<ATOM> RegisterClass(const WNDCLASSW& windowClass, WindowKind kind);
    WindowResult<HWND> CreateWindow(CreateRequest request);
    // The same with the last-error set on failure, for the host's own makers of windows (the
    // dialogs, their controls, the command bar).
    HWND Create(CreateRequest request) { return Answer(CreateWindow(std::move(request))); }
    WindowResult<BOOL> Destroy(HWND window);
    bool IsWindow(HWND window);

    // ---- messages ---------------------------------------------------------------------------
    // Calls the window's procedure on this thread; 0 for a dead window.
    LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Same thread: a direct call. Another platform thread: the message is handed to the owner,
    // which runs it when it next takes a message, while the sender waits for the result (0 if
    // the owner ends first). A sender that waits does not take messages of its own meanwhile,
    // so two threads sending to each other at once would wait for ever; the program has one
    // window thread. Threads outside the platform (the controller) cannot send: 0.
    WindowResult<LRESULT> Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A null window posts to the calling thread's queue.
    WindowResult<BOOL> Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The owner's queue; null for a dead window.
    std::shared_ptr<MessageQueue> QueueOf(HWND window);
    // The thread's queue, made on first use.
    std::shared_ptr<MessageQueue> QueueForThread(ThreadObject& thread);

    // Geometry that needs no other window.
    static RECT ClientRect(const Window& window);
    static int FrameWidth(const Window& window) {
        return FrameWidthFor(window.style, window.Kind());
    }
    static int CaptionHeight(const Window& window) { return CaptionHeightFor(window.style); }
    static int FrameWidthFor(DWORD style, WindowKind kind);
    static int CaptionHeightFor(DWORD style);

    // ---- the window calls of user.h, each answered with its value or what went wrong -------
    WindowResult<BOOL> ShowWindow(HWND window, int showCommand);
    WindowResult<BOOL> UpdateWindow(HWND window);
    WindowResult<BOOL> InvalidateRect(HWND window, const RECT* rect, BOOL erase);
    WindowResult<HDC> BeginPaint(HWND window, PAINTSTRUCT* paint);
    WindowResult<BOOL> GetWindowRect(HWND window, LPRECT rect);
    WindowResult<BOOL> GetClientRect(HWND window, LPRECT rect);
    WindowResult<HWND> GetParent(HWND window);
    WindowResult<BOOL> SetWindowPos(HWND window, HWND after, int x, int y, int width, int height,
                                    UINT flags);
    WindowResult<int> GetWindowText(HWND window, LPWSTR text, int maxCount);
    WindowResult<BOOL> EnableWindow(HWND window, BOOL enable);

    WindowResult<BOOL> SetWindowText(HWND window, LPCWSTR text);

    // ---- for the parts built on the manager: DefWindowProc, the message loop and the brushes.
    // Each takes the lock itself and never holds it while a window procedure runs. -----------
    // The top-level window the window belongs to (itself for a top-level window).
    HWND TopLevelOf(HWND window);
    // The text of WM_SETTEXT: a visible window is redrawn. False for a dead window.
    bool ReplaceText(HWND window, std::wstring text);
    // At most capacity - 1 characters of the window's text and a null after them, as WM_GETTEXT
    // copies them; the count copied, 0 for a dead window, no buffer or no room.
    std::size_t CopyText(HWND window, LPWSTR buffer, std::size_t capacity);
    std::size_t TextLength(HWND window);
    // The brush of the window's class that WM_ERASEBKGND fills with; null for none.
    HBRUSH ClassBackground(HWND window);
    // The colour the window's background was erased with, for the renderer.
    void NoteBackground(HWND window, COLORREF colour);
    // After WM_PAINT was dispatched: a window whose procedure never began painting is validated,
    // as the phone does, so that it does not get WM_PAINT for ever.
    void ValidateUnpainted(HWND window);

    // ---- focus and the modal windows in front -----------------------------------------------
    // The window that had the focus.
    WindowResult<HWND> SetFocus(HWND window);
    HWND Focus();
    void PushModal(std::uint32_t window);
    void PopModal(std::uint32_t window);

    // ---- the mouse's capture ----------------------------------------------------------------
    // One window at a time has it, a window of the thread that sets it; the window that loses
    // it gets WM_CAPTURECHANGED (lParam: the one that takes it, or null). A window destroyed
    // with the capture takes it along. SetCapture answers the window that had it.
    WindowResult<HWND> SetCapture(HWND window);
    // Only a capture of the calling thread's is released.
    WindowResult<BOOL> ReleaseCapture();
    // The capture window when it belongs to the calling thread, else null.
    HWND Capture();

    // ==== the way in for the controls, the dialogs, the command bar and the views ============
    // Each takes the lock, finds what `f` needs, runs `f` and lets the lock go before it
    // returns. `f` runs under the lock: it reads and changes only what it is given and calls
    // nothing of the window system (no procedure, no message, no exported call); what is to be
    // done after, the caller does with what `f` gives back.
    //
    // Read answers what `f` answers. The others answer a WindowResult: `f`'s value, true when
    // `f` answers nothing, or `f`'s own WindowResult. A handle that names no live window
    // answers NoSuchWindow, a live window that keeps no KindState answers `wrongKind`
    // (NoSuchWindow unless given); a failure's value is the value-initialised one (0, FALSE,
    // null, empty).

    // f(const WindowsInSight&): any of the windows, to read.
    template <class F>
    auto Read(F f);
    // f(const Window&): one live window, to read.
    template <class F>
    auto ReadWindow(HWND window, F f);
    // f(const Window&, const KindState&): one window of the kind that keeps KindState, to read.
    template <class KindState, class F>
    auto ReadKind(HWND window, F f);
    template <class KindState, class F>
    auto ReadKind(HWND window, WindowError wrongKind, F f);
    // f(KindInHand<KindState>&): the kind's state to change, and a repaint to ask for.
    template <class KindState, class F>
    auto EditKind(HWND window, F f);
    template <class KindState, class F>
    auto EditKind(HWND window, WindowError wrongKind, F f);

    // The child of `parent` with that id, the first in creation order: NoSuchWindow for a dead
    // parent, NoSuchControl when it has none.
    WindowResult<HWND> ChildWithId(HWND parent, int id);

private:
    friend class WindowAccess; // the manager's own guard of its lock (window_manager.cpp)
    friend class WindowsInSight;
    template <class KindState>
    friend class KindInHand;
    WindowManager() = default;

    // ---- under the lock (WindowAccess) --------------------------------------------------------
    Window* Find(std::uint32_t handle);
    Window* Find(HWND window) { return Find(FromWindowHandle(window)); }
    // Origin of the client area and window rectangle on the screen.
    POINT ClientOriginOnScreen(const Window& window);
    RECT ScreenRect(const Window& window);
    // The window and all its ancestors are visible.
    bool IsShown(const Window& window);
    // Marks the window (and its children) invalid and tells its queue.
    void InvalidateLocked(Window& window, const RECT* rect, bool erase);
    // Brings the window's entry among its queue's windows to paint in line with its state,
    // for the window and its descendants.
    void RefreshPaintLocked(Window& window);
    std::uint32_t TopLevelOf(std::uint32_t handle);
    bool IsDescendantOf(std::uint32_t handle, std::uint32_t ancestor);

    // The dialog or message box in front, 0 when none.
    std::uint32_t FrontModalLocked() const { return modal_.empty() ? 0 : modal_.back(); }
    std::uint32_t FocusLocked() const { return focus_; }
    std::uint32_t CaptureLocked() const { return capture_; }
    // Every live window, in creation order.
    std::vector<std::uint32_t> AllWindowsLocked() const;

    std::shared_ptr<const WindowClass> FindClass(const CreateRequest& request) const;
    void DestroyTree(std::uint32_t handle);
    void ForgetLocked(Window& window);

    std::mutex lock_;
    std::map<std::uint32_t, std::shared_ptr<Window>> windows_;
    std::vector<std::shared_ptr<const WindowClass>> classes_;
    std::map<std::uint32_t, std::shared_ptr<MessageQueue>> queues_; // by thread id
    std::uint32_t focus_ = 0;
    std::uint32_t capture_ = 0;
    std::vector<std::uint32_t> modal_;
    std::uint32_t nextHandle_ = kFirstWindowHandle;
    ATOM nextAtom_ = 0xC000;

    // Window handles are 32-bit, never reused within a run, and far from the kernel's handles.
    static constexpr std::uint32_t kFirstWindowHandle = 0x00100000;
    static constexpr std::uint32_t kWindowHandleStep = 4;
};

// ==== the way in for the controls, the dialogs, the command bar and the views ================

// The windows as they stand, to read while WindowManager::Read holds the lock.
class WindowsInSight {
public:
    WindowsInSight(const WindowsInSight&) = delete;
    WindowsInSight& operator=(const WindowsInSight&) = delete;

    const Window* Find(std::uint32_t handle) const { return windows_.Find(handle); }
    const Window* Find(HWND window) const { return windows_.Find(window); }
    // Origin of the client area and window rectangle on the screen.
    POINT ClientOriginOnScreen(const Window& window) const {
        return windows_.ClientOriginOnScreen(window);
    }
    RECT ScreenRect(const Window& window) const { return windows_.ScreenRect(window); }
    // The window and all its ancestors are visible.
    bool IsShown(const Window& window) const { return windows_.IsShown(window); }
    bool IsDescendantOf(std::uint32_t handle, std::uint32_t ancestor) const {
        return windows_.IsDescendantOf(handle, ancestor);
    }
    // The dialog or message box in front, 0 when none.
    std::uint32_t FrontModal() const { return windows_.FrontModalLocked(); }
    std::uint32_t Focus() const { return windows_.FocusLocked(); }
    // The window that has the mouse's capture, whichever thread owns it; 0 when none.
    std::uint32_t Capture() const { return windows_.CaptureLocked(); }
    // Every live window, in creation order.
    std::vector<std::uint32_t> AllWindows() const { return windows_.AllWindowsLocked(); }
    // The first command bar that is not being destroyed, in creation order; null for none.
    const Window* FirstCommandBar() const;

private:
    friend class WindowManager;
    explicit WindowsInSight(WindowManager& windows) : windows_(windows) {}
    WindowManager& windows_;
};

// One window of the kind that keeps KindState, in hand while WindowManager::EditKind holds the
// lock: its fields to read, its kind's state to change and a repaint to ask for.
template <class KindState>
class KindInHand {
public:
    KindInHand(const KindInHand&) = delete;
    KindInHand& operator=(const KindInHand&) = delete;

    const Window& window;
    KindState& state;
    // The window (and its children) to be painted again, its background erased or not.
    void Invalidate(bool erase) const { windows_.InvalidateLocked(edited_, nullptr, erase); }

private:
    friend class WindowManager;
    KindInHand(WindowManager& windows, Window& edited, KindState& kindState)
        : window(edited), state(kindState), windows_(windows), edited_(edited) {}
    WindowManager& windows_;
    Window& edited_;
};

namespace window_access {

// The WindowResult that answers what `f` gives: its own, or its value (true for nothing).
template <class Given>
struct ResultOf {
    using Value = Given;
    template <class F, class... Arguments>
    static WindowResult<Value> Run(F& f, Arguments&... arguments) {
        return WindowResult<Value>(f(arguments...));
    }
};
template <>
struct ResultOf<void> {
    using Value = bool;
    template <class F, class... Arguments>
    static WindowResult<Value> Run(F& f, Arguments&... arguments) {
        f(arguments...);
        return WindowResult<Value>(true);
    }
};
template <class T>
struct ResultOf<WindowResult<T>> {
    using Value = T;
    template <class F, class... Arguments>
    static WindowResult<Value> Run(F& f, Arguments&... arguments) {
        return f(arguments...);
    }
};

template <class Result>
auto Failed(WindowError error) {
    return WindowResult<typename Result::Value>(error, typename Result::Value{});
}

} // namespace window_access

template <class F>
auto WindowManager::Read(F f) {
    std::lock_guard guard(lock_);
    const WindowsInSight windows(*this);
    return f(windows);
}

template <class F>
auto WindowManager::ReadWindow(HWND window, F f) {
    using Result = window_access::ResultOf<std::invoke_result_t<F&, const Window&>>;
    std::lock_guard guard(lock_);
    const Window* found = Find(window);
    if (found == nullptr) {
        return window_access::Failed<Result>(WindowError::NoSuchWindow);
    }
    return Result::Run(f, *found);
}

template <class KindState, class F>
auto WindowManager::ReadKind(HWND window, F f) {
    return ReadKind<KindState>(window, WindowError::NoSuchWindow, std::move(f));
}

template <class KindState, class F>
auto WindowManager::ReadKind(HWND window, WindowError wrongKind, F f) {
    using Result =
        window_access::ResultOf<std::invoke_result_t<F&, const Window&, const KindState&>>;
    std::lock_guard guard(lock_);
    const Window* found = Find(window);
    if (found == nullptr) {
        return window_access::Failed<Result>(WindowError::NoSuchWindow);
    }
    const KindState* state = found->StateOf<KindState>();
    if (state == nullptr) {
        return window_access::Failed<Result>(wrongKind);
    }
    return Result::Run(f, *found, *state);
}

template <class KindState, class F>
auto WindowManager::EditKind(HWND window, F f) {
    return EditKind<KindState>(window, WindowError::NoSuchWindow, std::move(f));
}

template <class KindState, class F>
auto WindowManager::EditKind(HWND window, WindowError wrongKind, F f) {
    using Result = window_access::ResultOf<std::invoke_result_t<F&, KindInHand<KindState>&>>;
    std::lock_guard guard(lock_);
    Window* found = Find(window);
    if (found == nullptr) {
        return window_access::Failed<Result>(WindowError::NoSuchWindow);
    }
    KindState* state = found->StateOf<KindState>();
    if (state == nullptr) {
        return window_access::Failed<Result>(wrongKind);
    }
    KindInHand<KindState> inHand(*this, *found, *state);
    return Result::Run(f, inHand);
}

} // namespace host
