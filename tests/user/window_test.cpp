// Windows, the message loop, the default procedure, timers and painting: one group per call or
// behaviour, results and last-errors as the phone gives them.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/user/gdi.h"
#include "tests/user/user_fixture.h"

namespace {

using test::Expected;
using test::Seen;
using test::WindowTest;

// Put in the last error just before a call that must fail. It equals none of the codes the tables
// expect, so a call that fails without setting its error is caught too.
constexpr DWORD kSentinelError = 0xDEADBEEF;
// The offset keeps it apart from WM_USER and WM_USER + 1, which the tests send as ordinary
// payload. Its wParam becomes the quit code.
constexpr UINT kDone = WM_USER + 99; // ends the test loops

// Messages seen by the windows of class "Recorder"; paint, erase and the creation ones
// interest some tests and not others, so each keeps what it compares.
std::vector<Seen> g_seen;
// The tick count at each WM_TIMER handled. The timer tests also use its size as their loop
// condition, since they post no quit message.
std::vector<DWORD> g_timerTimes;
// A copy of what the latest WM_CREATE pointed to, as the structure itself is only good while that
// message is handled. The copy is shallow, so the name is kept apart as a string of its own.
CREATESTRUCTW g_creation;
std::wstring g_creationName;
// Written when a window other than g_child gets WM_DESTROY while g_child is set: whether the child
// was still a window at that moment.
bool g_childAliveInParentDestroy = false;
HWND g_child = nullptr;
// Milliseconds the procedure sleeps in the first WM_TIMER of a test, to play a busy thread; 0 for
// no sleep.
int g_sleepInFirstTimer = 0;

// The procedure behind most test windows: it records each message, then acts on the few the tests
// steer by. The rest, WM_PAINT and WM_CLOSE among them, go to the default procedure, whose
// behaviour is part of what is tested.
LRESULT CALLBACK_Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recording comes before handling, so a message sent from within another one stands after its
    // cause: WM_CLOSE before the WM_DESTROY it leads to, WM_PAINT before its WM_ERASEBKGND.
    g_seen.push_back({window, message, wParam, lParam});
    switch (message) {
    case WM_CREATE:
        g_creation = *reinterpret_cast<CREATESTRUCTW*>(lParam);
        // Assigning a null pointer to a std::wstring is undefined, so windows using this procedure
        // must be created with a name, L"" at the least.
        g_creationName = g_creation.lpszName;
        return 0;
    case WM_DESTROY:
        // The child's own WM_DESTROY must not overwrite the answer taken in the parent's, hence
        // the second condition.
        if (g_child != nullptr && window != g_child) {
            g_childAliveInParentDestroy = IsWindow(g_child) != FALSE;
        }
        return 0;
    case WM_TIMER:
        g_timerTimes.push_back(GetTickCount());
        // The time is already stored here, so a size of 1 means this is the first timer message,
        // and its entry shows when handling began, not when the sleep ended.
        if (g_timerTimes.size() == 1 && g_sleepInFirstTimer > 0) {
            Sleep(static_cast<DWORD>(g_sleepInFirstTimer));
        }
        return 0;
    case kDone:
        PostQuitMessage(static_cast<int>(wParam));
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The test body is itself the window thread, so creating, posting and running the loop all happen
// on one thread. The procedure is a plain function and cannot reach the fixture, which is why the
// results pass through globals.
class Windows : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The globals outlive a test, so what the previous one left must go before any window is
        // created.
        g_seen.clear();
        g_timerTimes.clear();
        g_child = nullptr;
        g_childAliveInParentDestroy = false;
        g_sleepInFirstTimer = 0;
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = CALLBACK_Recorder;
        windowClass.hInstance = test::kModule;
        // The paint test reads this black back as the window's background.
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = L"Recorder";
        // RegisterClassW gives 0 on failure, also for a name already taken, so this class must not
        // survive from one test to the next.
        ASSERT_NE(RegisterClassW(&windowClass), 0);
    }

    // Pass 0 as the style for a hidden window. The 0x1234 is only a mark, to be found again in the
    // creation structure's lpCreateParams.
    static HWND CreateMain(DWORD style = WS_VISIBLE) {
        return CreateWindowExW(0, L"Recorder", L"Quorvix", style, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, test::kModule,
                               reinterpret_cast<LPVOID>(std::uintptr_t{0x1234}));
    }

    // The program's loop: returns the quit code.
    static int RunLoop() {
        MSG message;
        // GetMessageW returns 0 when it takes WM_QUIT, but still fills in the message; that is why
        // the quit code can be read from wParam after the loop.
        while (GetMessageW(&message, nullptr, 0, 0)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return static_cast<int>(message.wParam);
    }

    // The messages of one kind seen so far.
    static std::vector<Seen> Only(std::initializer_list<UINT> kinds) {
        // The order of arrival is kept, so the result can be held against a table of expected
        // messages.
        std::vector<Seen> kept;
        for (const Seen& seen : g_seen) {
            if (std::find(kinds.begin(), kinds.end(), seen.message) != kinds.end()) {
                kept.push_back(seen);
            }
        }
        return kept;
    }
};

TEST_F(Windows, DefaultPositionGivesTheWholeScreenAndCreateSeesItsArguments) {
    HWND main = CreateMain();
    ASSERT_NE(main, nullptr);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(main, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, 480);
    ASSERT_TRUE(GetClientRect(main, &rect));
    EXPECT_EQ(rect.right, 800); // no caption, no border
    EXPECT_EQ(rect.bottom, 480);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().message, WM_CREATE);
    EXPECT_EQ(g_creation.lpCreateParams, reinterpret_cast<LPVOID>(std::uintptr_t{0x1234}));
    // WM_CREATE sees the size already worked out, 800 by 480, and not the CW_USEDEFAULT that was
    // passed in.
    EXPECT_EQ(g_creation.cx, 800);
    EXPECT_EQ(g_creation.cy, 480);
    EXPECT_EQ(g_creationName, L"Quorvix");
    EXPECT_EQ(GetParent(main), nullptr);
    EXPECT_EQ(GetFocus(), main); // a top-level window shown takes the focus
}

TEST_F(Windows, ChildRectanglesAreRelativeToTheParentsClientArea) {
    HWND main = CreateMain();
    HWND child =
        CreateWindowExW(0, L"STATIC", L"label", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20, 50, 40,
                        main, reinterpret_cast<HMENU>(181), test::kModule, nullptr);
    ASSERT_NE(child, nullptr);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(child, &rect));
    // The parent sits at 0,0 without a border, so screen and client coordinates agree here: left
    // 10 plus width 50 gives right 60, top 20 plus height 40 gives bottom 60.
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 60);
    EXPECT_EQ(rect.bottom, 60);
    ASSERT_TRUE(GetClientRect(child, &rect));
    EXPECT_EQ(rect.right, 48); // a one-pixel border each side
    EXPECT_EQ(rect.bottom, 38);
    EXPECT_EQ(GetParent(child), main);
    EXPECT_EQ(GetDlgCtrlID(child), 181);
    EXPECT_EQ(GetDlgItem(main, 181), child);
    wchar_t text[16];
    // The count leaves out the terminating null: five characters for "label".
    EXPECT_EQ(GetWindowTextW(child, text, 16), 5);
    EXPECT_STREQ(text, L"label");
    ASSERT_TRUE(SetWindowTextW(child, L"37"));
    EXPECT_EQ(GetWindowTextW(child, text, 2), 1); // truncated to the buffer, terminated
    EXPECT_STREQ(text, L"3");
}

TEST_F(Windows, MessageLoopEndsWithThePostQuitMessageCode) {
    HWND main = CreateMain();
    ASSERT_TRUE(PostMessageW(main, WM_USER, 1, 2));
    ASSERT_TRUE(PostMessageW(main, kDone, 7, 0));
    ASSERT_TRUE(PostMessageW(main, WM_USER, 3, 4)); // before the quit message: still handled
    // PostQuitMessage is called only while kDone is handled. By then the second WM_USER is already
    // in the queue, so the loop gives it out first and ends with 7, the wParam of kDone.
    EXPECT_EQ(RunLoop(), 7);
    static constexpr Expected kPosted[] = {
        {WM_USER, 1, 2, test::kCompareWParam | test::kCompareLParam},
        {kDone, 7},
        {WM_USER, 3, 4, test::kCompareWParam | test::kCompareLParam},
    };
    EXPECT_TRUE(test::SameSequence(Only({WM_USER, kDone}), kPosted));
}

TEST_F(Windows, CloseDestroysTheWindowWhichHearsDestroyBeforeItsChildren) {
    HWND main = CreateMain();
    // The child has the recording class too, so that its WM_DESTROY lands in the same list as its
    // parent's.
    g_child = CreateWindowExW(0, L"Recorder", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main,
                              reinterpret_cast<HMENU>(1), test::kModule, nullptr);
    ASSERT_NE(g_child, nullptr);
    g_seen.clear();
    EXPECT_EQ(SendMessageW(main, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(g_child));
    EXPECT_TRUE(g_childAliveInParentDestroy);
    const auto seen = Only({WM_CLOSE, WM_DESTROY});
    // One WM_CLOSE and two WM_DESTROY: the child is destroyed along with its parent and is never
    // asked to close.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].window, main);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(seen[1].window, main);
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(seen[2].window, g_child);
    EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_DESTROY));
}

TEST_F(Windows, AltF4AndTheSystemCloseCommandReachCloseThroughTheDefaultProcedure) {
    for (const bool key : {true, false}) {
        // Each round needs a new window, because the one before it has been destroyed.
        HWND main = CreateMain();
        g_seen.clear();
        if (key) {
            // Bit 29 of lParam says that Alt was held down. The default procedure turns Alt+F4
            // into a close only when it is set.
            SendMessageW(main, WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29);
        } else {
            SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        EXPECT_FALSE(IsWindow(main)) << (key ? "Alt+F4" : "SC_CLOSE");
        EXPECT_FALSE(Only({WM_CLOSE}).empty());
    }
    HWND main = CreateMain();
    SendMessageW(main, WM_SYSKEYDOWN, VK_F4, 0); // F4 without Alt does nothing
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(Windows, BadHandlesAndClassesFailWithTheirLastErrors) {
    // Two kinds of bad handle are tried: this one named a real window until it was destroyed, the
    // next one is a number that must belong to no window.
    HWND gone = CreateMain();
    DestroyWindow(gone);
    const HWND bad = reinterpret_cast<HWND>(std::uintptr_t{0x7FFF0});
    RECT rect;
    // Each call turns its own failure value, FALSE, 0 or null, into false, so that one loop can
    // check them all. The lambdas capture by reference and run while these locals are alive.
    const struct {
        const char* what;
        std::function<bool()> call;
        DWORD error;
    } cases[] = {
        {"GetWindowRect", [&] { return GetWindowRect(bad, &rect) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"GetClientRect of a destroyed window", [&] { return GetClientRect(gone, &rect) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"ShowWindow", [&] { return ShowWindow(bad, SW_SHOW) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SetWindowText", [&] { return SetWindowTextW(gone, L"x") != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"DestroyWindow twice", [&] { return DestroyWindow(gone) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"PostMessage", [&] { return PostMessageW(bad, WM_USER, 0, 0) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"InvalidateRect", [&] { return InvalidateRect(bad, nullptr, TRUE) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SetTimer", [&] { return SetTimer(bad, 1, 100, nullptr) != 0; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"unknown class",
         [&] {
             return CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr,
                                    test::kModule, nullptr) != nullptr;
         },
         ERROR_CANNOT_FIND_WND_CLASS},
        {"child without parent",
         [&] {
             // STATIC is a class the system provides, so the creation gets past the class lookup
             // and fails on the missing parent.
             return CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                                    test::kModule, nullptr) != nullptr;
         },
         ERROR_INVALID_WINDOW_HANDLE},
        {"class registered twice",
         [&] {
             WNDCLASSW again{};
             again.lpfnWndProc = CALLBACK_Recorder;
             again.lpszClassName = L"recorder"; // names compare without case
             return RegisterClassW(&again) != 0;
         },
         ERROR_CLASS_ALREADY_EXISTS},
        {"GetDlgItem of no control", [&] { return GetDlgItem(CreateMain(), 5) != nullptr; },
         ERROR_CONTROL_ID_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Set again for each case, so that the error left by one case cannot pass for that of the
        // next.
        SetLastError(kSentinelError);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

// The calls of the controls, the command bar and the dialog items: a dead handle is no window;
// a live window of the wrong kind is no window for the command bar and the dialog calls, and a
// bad argument for the scroll-bar calls, as is a window's own bar.
TEST_F(Windows, ControlAndCommandBarCallsFailWithTheLastErrorOfWhatIsWrong) {
    HWND main = CreateMain();
    HWND gone = CreateMain();
    DestroyWindow(gone);
    // A live scroll bar serves both ways: as the right window for the scroll calls with wrong
    // arguments, and as the wrong window for a command bar call.
    HWND bar = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 10, main,
                               reinterpret_cast<HMENU>(std::intptr_t{7}), test::kModule, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(SetScrollRange(bar, SB_CTL, 0, 10, FALSE));
    // SetScrollPos returns the former position, 0 here. The new one is not 0 on purpose: a
    // GetScrollPos that overlooked the wrong bar kind would return 5 and fail its case.
    ASSERT_EQ(SetScrollPos(bar, SB_CTL, 5, FALSE), 0);
    HWND commandBar = CommandBar_Create(test::kModule, main, 1);
    ASSERT_NE(commandBar, nullptr);
    constexpr int kWindowsOwnBar = 0; // the horizontal bar of the window itself, not offered
    int minimum = -1;
    int maximum = -1;
    // Starts as TRUE because GetDlgItemInt returns 0 both for a failure and for a field holding 0.
    // The case passes only if the call also sets this to FALSE.
    BOOL translated = TRUE;
    // The value that means failure differs from call to call: 0, FALSE or null for most, -1 for
    // DialogBoxIndirectParamW.
    const struct {
        const char* what;
        std::function<bool()> call; // true: it did what was asked
        DWORD error;
    } cases[] = {
        {"SetScrollPos of no window", [&] { return SetScrollPos(gone, SB_CTL, 1, FALSE) != 0; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SetScrollPos of a window that is no scroll bar",
         [&] { return SetScrollPos(main, SB_CTL, 1, FALSE) != 0; }, ERROR_INVALID_PARAMETER},
        {"GetScrollPos of a window's own bar",
         [&] { return GetScrollPos(bar, kWindowsOwnBar) != 0; }, ERROR_INVALID_PARAMETER},
        {"GetScrollPos of no window", [&] { return GetScrollPos(gone, kWindowsOwnBar) != 0; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SetScrollRange of a command bar",
         [&] { return SetScrollRange(commandBar, SB_CTL, 0, 5, TRUE) != FALSE; },
         ERROR_INVALID_PARAMETER},
        {"GetScrollRange without a place for the minimum",
         [&] { return GetScrollRange(bar, SB_CTL, nullptr, &maximum) != FALSE; },
         ERROR_INVALID_PARAMETER},
        {"GetScrollRange of no window",
         [&] { return GetScrollRange(gone, SB_CTL, &minimum, &maximum) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"CommandBar_Create on no window",
         [&] { return CommandBar_Create(test::kModule, gone, 2) != nullptr; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"CommandBar_InsertMenubar on a window that is no command bar",
         [&] { return CommandBar_InsertMenubar(main, test::kModule, 102, 0) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"CommandBar_AddAdornments on a scroll bar",
         [&] { return CommandBar_AddAdornments(bar, 0, 0) != FALSE; }, ERROR_INVALID_WINDOW_HANDLE},
        {"CommandBar_Show on no window", [&] { return CommandBar_Show(gone, TRUE) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"CommandBar_GetMenu of a window that is no command bar",
         [&] { return CommandBar_GetMenu(main, 0) != nullptr; }, ERROR_INVALID_WINDOW_HANDLE},
        {"CommandBar_Height of no window", [&] { return CommandBar_Height(gone) != 0; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"EndDialog of a window that is no dialog", [&] { return EndDialog(main, 1) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"DialogBoxIndirectParam without a template",
         [&] { return DialogBoxIndirectParamW(test::kModule, nullptr, main, nullptr, 0) != -1; },
         ERROR_INVALID_PARAMETER},
        {"GetDlgItemInt of no control",
         [&] { return GetDlgItemInt(main, 5, &translated, FALSE) != 0 || translated; },
         ERROR_CONTROL_ID_NOT_FOUND},
        {"SetDlgItemInt in no window", [&] { return SetDlgItemInt(gone, 7, 3, FALSE) != FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SendDlgItemMessage to no control",
         [&] { return SendDlgItemMessageW(main, 5, WM_USER, 0, 0) != 0; },
         ERROR_CONTROL_ID_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SetLastError(kSentinelError);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // What failed changed nothing.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 5);
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &minimum, &maximum));
    EXPECT_EQ(std::make_pair(minimum, maximum), std::make_pair(0, 10));
    // The only menu insertion above was aimed at the main window and failed, so this live command
    // bar still has no menu to give.
    EXPECT_EQ(CommandBar_GetMenu(commandBar, 0), nullptr);
}

TEST_F(Windows, CreationFailsWhenCreateAnswersMinusOne) {
    WNDCLASSW refusing{};
    // A lambda without captures converts to the plain function pointer the class needs. Only
    // WM_CREATE is refused; the other messages get the default treatment.
    refusing.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return message == WM_CREATE ? -1 : DefWindowProcW(window, message, wParam, lParam);
    };
    refusing.lpszClassName = L"Refusing";
    ASSERT_NE(RegisterClassW(&refusing), 0);
    EXPECT_EQ(CreateWindowExW(0, L"Refusing", L"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                              test::kModule, nullptr),
              nullptr);
}

TEST_F(Windows, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
    HWND main = CreateMain(); // created visible: it needs painting
    ASSERT_NE(SetTimer(main, 1, 50, nullptr), 0u);
    // With a period of 50, sleeping 60 makes the timer due before anything is fetched. The post
    // comes last, so order of arrival cannot explain why it is taken first.
    Sleep(60); // the timer is due now as well
    PostMessageW(main, WM_USER, 0, 0);
    g_seen.clear();
    MSG message;
    std::vector<UINT> order;
    // The count bounds the loop, as no quit message is posted.
    for (int i = 0; i < 3 && GetMessageW(&message, nullptr, 0, 0); ++i) {
        order.push_back(message.message);
        // Dispatching matters for the order: WM_PAINT stays pending until the window has been
        // painted, and would be given out again in place of the timer.
        DispatchMessageW(&message);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
}

TEST_F(Windows, AFilteredWaitIsNotWokenByMessagesItDoesNotTake) {
    HWND first = CreateMain();
    HWND second = CreateMain();
    // Both windows are painted now, so that no pending WM_PAINT ends the wait below before the
    // timer does.
    UpdateWindow(first);
    UpdateWindow(second);
    PostMessageW(second, WM_USER, 0, 0);
    SetTimer(first, 1, 100, nullptr);
    MSG message;
    ASSERT_TRUE(GetMessageW(&message, first, 0, 0));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER));
    // The post to the second window was waiting from time 0, yet the wait filtered to the first
    // window lasted until its timer at 100.
    EXPECT_EQ(GetTickCount(), 100u);
    // The message passed over was left in the queue and comes out once the filter admits it.
    ASSERT_TRUE(GetMessageW(&message, nullptr, WM_USER, WM_USER));
    EXPECT_EQ(message.hwnd, second);
}

// Ends the test binary with a message if the calling thread has not finished its scenario after
// a long real-time while: a filtered wait that spins holds the simulated clock's turn for ever,
// so without this guard such a fault would hang the suite instead of failing it.
class SpinGuard {
public:
    // Starts the watcher at once. The text is kept as a pointer only, so it must outlive the
    // guard; the caller passes a string literal.
    explicit SpinGuard(const char* what)
        : watcher_([this, what] {
              std::unique_lock lock(mutex_);
              // The predicate covers a scenario that finishes before the watcher begins to wait,
              // as well as spurious wake-ups. The result is false only if the flag is still unset
              // after 60 real seconds.
              if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; })) {
                  std::fprintf(stderr, "%s: the wait spun and never returned\n", what);
                  // Ends the process without running destructors or exit handlers: the spinning
                  // thread cannot be unwound, and an orderly exit could wait on it.
                  std::_Exit(1);
              }
          }) {}
    ~SpinGuard() {
        {
            // The flag is changed under the mutex so that the watcher cannot miss it between
            // testing it and going to sleep. The block ends before the notification, so the woken
            // watcher finds the mutex free.
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        // The watcher uses the members, so it must have ended before they are destroyed.
        watcher_.join();
    }
    // The watcher holds the address of this object, so a copy would have no watcher of its own to
    // stop.
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last because members are built in this order: the thread starts running when it is
    // built and needs the mutex, the condition and the flag to exist already.
    std::thread watcher_;
};

// Handed to the posting thread by address, so it must stay alive until that thread has ended.
struct DelayedPost {
    HWND window;
    DWORD delay;
};

DWORD PostAfterADelay(LPVOID parameter) {
    const auto* post = static_cast<const DelayedPost*>(parameter);
    Sleep(post->delay);
    PostMessageW(post->window, WM_USER, 0, 0);
    return 0;
}

// A timer the filter leaves out, due before the one it takes (or alone), must neither be handed
// out nor time the wait: the wait takes the earliest due timer that passes its filter, and
// sleeps until a timer that passes it falls due.
TEST_F(Windows, AFilteredWaitTakesTheEarliestTimerItFiltersForAndIsNotTimedByOthers) {
    struct Case {
        const char* what;
        UINT otherPeriod;   // the timer of the window the filter leaves out
        UINT takenPeriod;   // the timer of the window it takes; 0: none
        DWORD busyFirst;    // the thread sleeps this long before it asks, so both may be due
        bool byRange;       // filter WM_USER alone instead of the taken window
        UINT expected;      // the message the wait gives
        DWORD expectedTime; // and when
    };
    // In the first case the excluded timer falls due at 50 and the wait still lasts until 100. In
    // the second both are overdue at 100, and the one due at 60 is given at once although the
    // other was due at 50. In the third only the post at 200 passes the filter.
    const Case cases[] = {
        {"the excluded timer falls due first", 50, 100, 0, false, WM_TIMER, 100},
        {"both are due, the excluded one earlier", 50, 60, 100, false, WM_TIMER, 100},
        {"only excluded timers: a posted message ends the wait", 50, 0, 0, true, WM_USER, 200},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        HWND other = CreateMain();
        HWND taken = CreateMain();
        UpdateWindow(other);
        UpdateWindow(taken);
        // The clock runs on from one case to the next, so the times are measured from here.
        const DWORD start = GetTickCount();
        SetTimer(other, 1, test.otherPeriod, nullptr);
        if (test.takenPeriod != 0) {
            SetTimer(taken, 2, test.takenPeriod, nullptr);
        }
        DelayedPost post{taken, 200};
        HANDLE poster =
            test.byRange ? CreateThread(nullptr, 0, PostAfterADelay, &post, 0, nullptr) : nullptr;
        Sleep(test.busyFirst);
        MSG message{};
        {
            // The guard covers the wait alone; leaving the block stops its watcher.
            SpinGuard guard(test.what);
            EXPECT_TRUE(test.byRange ? GetMessageW(&message, nullptr, WM_USER, WM_USER)
                                     : GetMessageW(&message, taken, 0, 0));
        }
        EXPECT_EQ(message.message, test.expected);
        EXPECT_EQ(message.hwnd, taken);
        EXPECT_EQ(GetTickCount() - start, test.expectedTime);
        if (poster != nullptr) {
            // The thread reads the local post structure, so this round may not end before the
            // thread does.
            WaitForSingleObject(poster, INFINITE);
            CloseHandle(poster);
        }
        // Both windows go, so that their timers and messages do not reach into the next case.
        DestroyWindow(other);
        DestroyWindow(taken);
    }
}

TEST_F(Windows, TimersFallDueOnTheSimulatedClockUntilKilled) {
    HWND main = CreateMain();
    UpdateWindow(main);
    ASSERT_EQ(SetTimer(main, 1, 100, nullptr), 1u);
    MSG message;
    // The size is tested first, so that the thread does not wait for another message once it has
    // three.
    while (g_timerTimes.size() < 3 && GetMessageW(&message, nullptr, 0, 0)) {
        DispatchMessageW(&message);
    }
    EXPECT_TRUE(KillTimer(main, 1));
    // The first call removed the timer, so there is nothing left to kill.
    EXPECT_FALSE(KillTimer(main, 1));
    SetTimer(main, 2, 250, nullptr);
    while (g_timerTimes.size() < 4 && GetMessageW(&message, nullptr, 0, 0)) {
        EXPECT_EQ(message.wParam, 2u) << "timer 1 came after KillTimer";
        DispatchMessageW(&message);
    }
    // Timer 1 fires at 100, 200 and 300. Timer 2 is set at 300 with a period of 250 and so fires
    // at 550.
    EXPECT_EQ(g_timerTimes, (std::vector<DWORD>{100, 200, 300, 550}));
}

TEST_F(Windows, PeriodsThatFallDueWhileTheThreadIsBusyGiveOneTimerMessage) {
    HWND main = CreateMain();
    UpdateWindow(main);
    // The first message is taken at 100 and its handler sleeps until 350, past the periods that
    // end at 200 and 300.
    g_sleepInFirstTimer = 250;
    SetTimer(main, 1, 100, nullptr);
    MSG message;
    while (g_timerTimes.size() < 3 && GetMessageW(&message, nullptr, 0, 0)) {
        DispatchMessageW(&message);
    }
    // 200 and 300 passed while the first message was handled: one message when the thread
    // asks again, and the next period keeps to the timer's own beat.
    EXPECT_EQ(g_timerTimes, (std::vector<DWORD>{100, 350, 400}));
}

TEST_F(Windows, SettingATimerAgainRestartsItsPeriod) {
    HWND main = CreateMain();
    UpdateWindow(main);
    SetTimer(main, 1, 100, nullptr);
    Sleep(70);
    SetTimer(main, 1, 100, nullptr);
    MSG message;
    while (g_timerTimes.empty() && GetMessageW(&message, nullptr, 0, 0)) {
        DispatchMessageW(&message);
    }
    // The second SetTimer came at 70 and counts its 100 from there; had the first period gone on,
    // the message would have come at 100.
    EXPECT_EQ(g_timerTimes, (std::vector<DWORD>{170}));
}

TEST_F(Windows, UpdateWindowPaintsAtOnceAndEraseComesFromBeginPaint) {
    HWND main = CreateMain();
    g_seen.clear();
    // UpdateWindow calls the window procedure directly, so WM_PAINT is recorded although no
    // message loop runs here.
    ASSERT_TRUE(UpdateWindow(main));
    // The last 0 switches off every comparison but the message number for the erase, whose wParam
    // is a device context the test cannot know beforehand.
    static constexpr Expected kFirstPaint[] = {{WM_PAINT, 0}, {WM_ERASEBKGND, 0, 0, 0}};
    EXPECT_TRUE(test::SameSequence(Only({WM_PAINT, WM_ERASEBKGND}), kFirstPaint));
    g_seen.clear();
    UpdateWindow(main); // valid now: nothing to paint
    EXPECT_TRUE(Only({WM_PAINT}).empty());
    // FALSE asks for painting without erasing, so no WM_ERASEBKGND may follow this time.
    InvalidateRect(main, nullptr, FALSE);
    UpdateWindow(main);
    static constexpr Expected kWithoutErase[] = {{WM_PAINT, 0}};
    EXPECT_TRUE(test::SameSequence(Only({WM_PAINT, WM_ERASEBKGND}), kWithoutErase));
    const auto views = host::user::AllWindows();
    ASSERT_FALSE(views.empty());
    ASSERT_TRUE(views.front().background.has_value());
    EXPECT_EQ(*views.front().background, RGB(0, 0, 0)); // the class's stock black brush
}

TEST_F(Windows, HiddenWindowsAreNotPaintedUntilShown) {
    HWND main = CreateMain(0);
    PostMessageW(main, kDone, 0, 0);
    g_seen.clear();
    RunLoop();
    EXPECT_TRUE(Only({WM_PAINT}).empty());
    EXPECT_EQ(ShowWindow(main, SW_SHOW), FALSE); // it was hidden
    EXPECT_EQ(ShowWindow(main, SW_SHOW), TRUE);
    MSG message;
    ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
    DispatchMessageW(&message);
    // WM_SHOWWINDOW was sent during the first ShowWindow, and WM_PAINT came from the loop
    // afterwards. There is just one WM_SHOWWINDOW, because showing a visible window again sends
    // none.
    static constexpr Expected kShown[] = {{WM_SHOWWINDOW, TRUE}, {WM_PAINT, 0}};
    EXPECT_TRUE(test::SameSequence(Only({WM_SHOWWINDOW, WM_PAINT}), kShown));
}

TEST_F(Windows, TranslateMessagePutsTheCharacterBeforeWhatIsWaiting) {
    HWND main = CreateMain();
    UpdateWindow(main);
    PostMessageW(main, WM_KEYDOWN, 'A', 1);
    // Bits 30 and 31 mark a key that was down and is now released, as a real key-up message has
    // them.
    PostMessageW(main, WM_KEYUP, 'A', 1 | (LPARAM{3} << 30));
    PostMessageW(main, kDone, 0, 0);
    g_seen.clear();
    RunLoop();
    // All three posts are queued before the loop starts, yet WM_CHAR comes ahead of the key-up.
    // The letter is a small one, as Shift is not down.
    static constexpr Expected kTyped[] = {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}};
    EXPECT_TRUE(test::SameSequence(Only({WM_KEYDOWN, WM_CHAR, WM_KEYUP}), kTyped));
}

// Shared by the two threads without a lock: the sender writes ownerSeen before it posts kDone, and
// the owner reads it only after kDone has ended its loop.
struct CrossThread {
    HWND window;
    DWORD ownerSeen = 0;
};

LRESULT CALLBACK_Owner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1) {
        // Answers with the id of the thread this procedure is running on, plus wParam, so that the
        // sender can tell who handled the message and that its argument arrived.
        return static_cast<LRESULT>(GetCurrentThreadId()) + static_cast<LRESULT>(wParam);
    }
    return CALLBACK_Recorder(window, message, wParam, lParam);
}

DWORD SendFromAnotherThread(LPVOID parameter) {
    auto* shared = static_cast<CrossThread*>(parameter);
    // SendMessageW returns only when the owner has handled the message, so kDone cannot end the
    // owner's loop before the answer is given.
    shared->ownerSeen = static_cast<DWORD>(SendMessageW(shared->window, WM_USER + 1, 5, 0));
    PostMessageW(shared->window, kDone, 3, 0);
    return 0;
}

TEST_F(Windows, MessagesFromAnotherThreadRunOnTheOwnersThread) {
    WNDCLASSW owner{};
    owner.lpfnWndProc = CALLBACK_Owner;
    owner.lpszClassName = L"Owner";
    RegisterClassW(&owner);
    CrossThread shared{
        CreateWindowExW(0, L"Owner", L"", 0, 0, 0, 1, 1, nullptr, nullptr, test::kModule, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, SendFromAnotherThread, &shared, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The owner has to be fetching messages for the send to be answered, so the loop runs before
    // the thread is waited for.
    EXPECT_EQ(RunLoop(), 3);
    // The 5 is the wParam that was sent. Had the procedure run on the sending thread, that
    // thread's id would have come back instead.
    EXPECT_EQ(shared.ownerSeen, GetCurrentThreadId() + 5);
    // The thread works on a local of this test, which must not go out of scope before it ends.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST_F(Windows, ShowAndMoveKeepWhatTheWindowShows) {
    HWND main = CreateMain();
    HWND child = CreateWindowExW(0, L"Recorder", L"", WS_CHILD, 0, 0, 100, 50, main,
                                 reinterpret_cast<HMENU>(2), test::kModule, nullptr);
    g_seen.clear();
    // SWP_NOSIZE makes the call ignore the two zeros given as width and height, so the window
    // stays 100 by 50.
    ASSERT_TRUE(SetWindowPos(child, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    RECT rect;
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.right, 130); // the size is kept
    EXPECT_EQ(rect.bottom, 90);
    static constexpr Expected kMoved[] = {{WM_MOVE, 0, MAKELPARAM(30, 40), test::kCompareLParam}};
    // WM_SIZE is let through the filter although none is expected: one sent for a mere move would
    // make the sequences differ.
    EXPECT_TRUE(test::SameSequence(Only({WM_MOVE, WM_SIZE}), kMoved));
    // The child was created without WS_VISIBLE and is the last window in the list.
    EXPECT_EQ(host::user::AllWindows().back().shown, false);
    ShowWindow(child, SW_SHOW);
    EXPECT_EQ(host::user::AllWindows().back().shown, true);
    ShowWindow(main, SW_HIDE);
    // A view's shown state takes the parents into account; the child itself has not been hidden.
    EXPECT_EQ(host::user::AllWindows().back().shown, false); // its parent is hidden
}

TEST_F(Windows, BrushesAreMadeDeletedAndStockOnesStay) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_NE(brush, nullptr);
    // BOOL is a signed 32-bit type. With bit 31 clear, a handle returned through it stays the same
    // when widened to pointer size again.
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(brush), 0x80000000u); // fits a BOOL result
    EXPECT_EQ(host::BrushColour(brush), RGB(1, 2, 3));
    EXPECT_TRUE(DeleteObject(brush));
    SetLastError(kSentinelError);
    // The handle died with the first deletion, so a second one has to fail with an error of its
    // own.
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(host::BrushColour(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))),
              RGB(255, 255, 255));
    // Deleting a stock object reports success but has no effect: the brush still has its colour on
    // the next line.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(host::BrushColour(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), RGB(0, 0, 0));
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST_F(Windows, SynthesisedKeysAreWrittenToTheTrace) {
    keybd_event(VK_OFF, 0, KEYEVENTF_SILENT, 0);
    keybd_event(VK_OFF, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    // The flags are written as a number: 4 is KEYEVENTF_SILENT alone, and 6 is that together with
    // KEYEVENTF_KEYUP, which is 2.
    EXPECT_EQ(host::Trace::Instance().Text(), "0 key 0xdf down flags=4\n0 key 0xdf up flags=6\n");
}

} // namespace
