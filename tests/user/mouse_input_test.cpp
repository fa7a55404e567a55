// The pointer's input as the windows get it: the window under the point or the capture window,
// the client or non-client message with its coordinates, and the capture calls.
#include <functional>
#include <vector>

#include "platform/host/user/mouse_input.h"
#include "platform/host/user/mouse_messages.h"
#include "platform/host/user/window_manager.h"
#include "tests/user/user_fixture.h"

namespace {

using test::Seen;
using test::WindowTest;

// One window procedure serves a small tree of test windows and notes the mouse and capture
// messages that reach them in a global list, which the cases compare with their expectations.
// `Deliver` clears that list, posts one pointer input and then a private end message, and pumps
// the queue until the end message stops the loop. The table case checks where a point lands, and
// the two capture cases do the same with a window holding the mouse. The last case skips `Deliver`
// and reads the queue itself, with filters.
constexpr UINT kDone = WM_USER + 99; // ends the loop of a case

// Entries stand in order of arrival. The list is global because a window procedure has no fixture
// at hand, so it outlives a test and `SetUp` has to empty it.
std::vector<Seen> g_seen; // the mouse and capture messages the windows got

// Creation, sizing and activation messages are left out, so a case can insist on exactly one entry
// per input. `WM_CAPTURECHANGED` is kept because the capture cases compare it through the same
// list.
bool IsNoted(UINT message) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_CAPTURECHANGED:
        return true;
    default:
        return false;
    }
}

// The message is noted before anything handles it, so the entry holds the parameters as they
// arrived. Noted messages still go on to `DefWindowProcW`.
LRESULT CALLBACK_Noter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsNoted(message)) {
        g_seen.push_back({window, message, wParam, lParam});
    }
    // The quit message this posts makes `GetMessageW` return zero, which is what ends the loop in
    // `Deliver`.
    if (message == kDone) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The casts keep the low 16 bits of each coordinate, the form in which a mouse message carries
// them: -8 would be packed as 0xFFF8, and `GET_X_LPARAM` reads that back as -8.
LPARAM At(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// A screen of windows: the main window over the whole screen with children; a captioned window
// above it; a disabled window above that.
class MouseInput : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_seen.clear();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = CALLBACK_Noter;
        windowClass.lpszClassName = L"Noter";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        // The order of creation is the stacking order the cases rely on. The point (60, 40) lies
        // in `first_` (10 to 100 by 10 to 50) and in `over_` (50 to 150 by 30 to 80), and is
        // expected at `over_` because it is made later.
        main_ = Make(0, WS_VISIBLE, 0, 0, 800, 480, nullptr);
        first_ = Make(0, WS_CHILD | WS_VISIBLE, 10, 10, 90, 40, main_);
        over_ = Make(0, WS_CHILD | WS_VISIBLE, 50, 30, 100, 50, main_); // over `first_`
        disabled_ = Make(0, WS_CHILD | WS_VISIBLE | WS_DISABLED, 200, 10, 100, 50, main_);
        hidden_ = Make(0, WS_CHILD, 200, 100, 100, 50, main_);
        box_ = Make(0, WS_CHILD | WS_VISIBLE, 400, 100, 100, 100, main_);
        // Its place is relative to `box_`, so on the screen it starts at (450, 150) and would
        // reach x = 550, while `box_` ends at 500. The point (520, 160) is in that cut-off part.
        inner_ = Make(0, WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, box_); // past `box_`'s edge
        captioned_ =
            Make(0, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 300, 200, 200, 150, nullptr); // on top
        // No member keeps this handle, since the cases need only its place on the screen. `main_`
        // lies beneath it at (650, 350), so an empty result there also shows that the input does
        // not fall through to the window below.
        Make(0, WS_VISIBLE | WS_DISABLED, 600, 300, 100, 100, nullptr);
    }

    // The check is an `EXPECT`, as the `ASSERT` macros return without a value and so cannot stand
    // in a function that returns a handle.
    HWND Make(DWORD exStyle, DWORD style, int x, int y, int width, int height, HWND parent) {
        HWND window = CreateWindowExW(exStyle, L"Noter", L"", style, x, y, width, height, parent,
                                      nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }

    // The pointer's input taken and dispatched as the program's loop does; the messages it made.
    std::vector<Seen> Deliver(UINT mouse, POINT at, WPARAM keys = 0) {
        g_seen.clear();
        EXPECT_TRUE(
            host::PostToQueue(*host::CurrentQueue(), host::PointerInputMessage(mouse, at, keys)));
        // Posted after the pointer input, so the input has been taken by the time the loop ends.
        // It also ends the loop when no window takes the input, where `GetMessageW` would
        // otherwise wait for good.
        PostMessageW(main_, kDone, 0, 0);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0)) {
            DispatchMessageW(&message);
        }
        return g_seen;
    }

public: // named by the cases' tables
    // Each case is a class derived from this one, and C++ lets a derived class form
    // `&MouseInput::first_` only for a public member. Made protected, these would no longer
    // compile in the tables.
    HWND main_ = nullptr;
    HWND first_ = nullptr;
    HWND over_ = nullptr;
    HWND disabled_ = nullptr;
    HWND hidden_ = nullptr;
    HWND box_ = nullptr;
    HWND inner_ = nullptr;
    HWND captioned_ = nullptr;
};

// Client messages are expected at the point minus the origin of the window's client area: (20, 15)
// on `first_` at (10, 10) gives (10, 5), and (400, 300) on `captioned_` gives (98, 74). Non-client
// and wheel messages keep the screen's coordinates.
TEST_F(MouseInput, TheWindowUnderThePointTakesItInItsOwnCoordinates) {
    const struct {
        const char* what;
        UINT mouse;
        POINT at;
        WPARAM keys;
        HWND MouseInput::*window; // null member: no window takes it
        // The message may differ from the input. A press on the close box arrives as
        // `WM_NCLBUTTONDOWN`, and `wParam` then holds the hit-test code instead of the keys.
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {"a child",
         WM_LBUTTONDOWN,
         {20, 15},
         MK_LBUTTON,
         &MouseInput::first_,
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         At(10, 5)},
        {"the child created last where two overlap",
         WM_LBUTTONDOWN,
         {60, 40},
         MK_LBUTTON,
         &MouseInput::over_,
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         At(10, 10)},
        {"a move with the button held",
         WM_MOUSEMOVE,
         {60, 40},
         MK_LBUTTON,
         &MouseInput::over_,
         WM_MOUSEMOVE,
         MK_LBUTTON,
         At(10, 10)},
        {"a release", WM_LBUTTONUP, {12, 12}, 0, &MouseInput::first_, WM_LBUTTONUP, 0, At(2, 2)},
        {"a disabled child leaves it to its parent",
         WM_LBUTTONDOWN,
         {210, 20},
         MK_LBUTTON,
         &MouseInput::main_,
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         At(210, 20)},
        {"a hidden child is not there",
         WM_LBUTTONDOWN,
         {210, 110},
         MK_LBUTTON,
         &MouseInput::main_,
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         At(210, 110)},
        {"a grandchild",
         WM_LBUTTONDOWN,
         {460, 160},
         MK_LBUTTON,
         &MouseInput::inner_,
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         At(10, 10)},
        {"a grandchild is cut off at its parent's edge",
         WM_LBUTTONDOWN,
         {520, 160},
         MK_LBUTTON,
         &MouseInput::main_,
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         At(520, 160)},
        // The captioned window's frame is 2 pixels, its caption 24: its client area starts at
        // (302, 226), its close box is (474, 205) to (495, 223).
        {"a top-level window's client area",
         WM_LBUTTONDOWN,
         {400, 300},
         MK_LBUTTON,
         &MouseInput::captioned_,
         WM_LBUTTONDOWN,
         MK_LBUTTON,
         At(98, 74)},
        {"the close box",
         WM_LBUTTONDOWN,
         {484, 214},
         MK_LBUTTON,
         &MouseInput::captioned_,
         WM_NCLBUTTONDOWN,
         HTCLOSE,
         At(484, 214)},
        {"the caption",
         WM_LBUTTONUP,
         {320, 210},
         0,
         &MouseInput::captioned_,
         WM_NCLBUTTONUP,
         HTCAPTION,
         At(320, 210)},
        {"the frame",
         WM_MOUSEMOVE,
         {301, 300},
         0,
         &MouseInput::captioned_,
         WM_NCMOUSEMOVE,
         HTBORDER,
         At(301, 300)},
        {"the wheel, at the screen's coordinates",
         WM_MOUSEWHEEL,
         {60, 40},
         MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
         &MouseInput::over_,
         WM_MOUSEWHEEL,
         MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
         At(60, 40)},
        {"a disabled top-level window takes nothing",
         WM_LBUTTONDOWN,
         {650, 350},
         MK_LBUTTON,
         nullptr,
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        const auto seen = Deliver(c.mouse, c.at, c.keys);
        // This has to come before the checks below: there is no entry to read, and applying a null
        // member pointer is undefined.
        if (c.window == nullptr) {
            EXPECT_TRUE(seen.empty()) << c.what;
            continue;
        }
        // An `ASSERT`, because the lines after it index the first entry.
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].window, this->*c.window) << c.what;
        EXPECT_EQ(seen[0].message, c.message) << c.what;
        EXPECT_EQ(seen[0].wParam, c.wParam) << c.what;
        EXPECT_EQ(seen[0].lParam, c.lParam) << c.what;
    }
}

TEST_F(MouseInput, TheCaptureWindowTakesThePointerWhereverItIsButNotTheWheel) {
    // `SetCapture` returns the previous holder, which is null for the first call.
    EXPECT_EQ(SetCapture(first_), nullptr);
    EXPECT_EQ(GetCapture(), first_);
    // Far outside it, over another window's caption: still its client message.
    auto seen = Deliver(WM_LBUTTONUP, {320, 210});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, first_);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_LBUTTONUP));
    // The position is relative to `first_` although the point is outside it: 320 - 10 = 310, and
    // 210 - 10 = 200 below.
    EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), 310);
    EXPECT_EQ(GET_Y_LPARAM(seen[0].lParam), 200);
    seen = Deliver(WM_MOUSEMOVE, {2, 3});
    ASSERT_EQ(seen.size(), 1u);
    // 2 - 10 = -8. The macro extends the sign; `LOWORD` would give 65528 here.
    EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), -8) << "left of it: negative";
    EXPECT_EQ(GET_Y_LPARAM(seen[0].lParam), -7);
    seen = Deliver(WM_MOUSEWHEEL, {60, 40}, MAKEWPARAM(0, WHEEL_DELTA));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, over_) << "the wheel goes under the point";
    // The release is itself told to `first_` as a capture change. `Deliver` clears the list before
    // its input, so that entry does not disturb the count of one below.
    EXPECT_TRUE(ReleaseCapture());
    seen = Deliver(WM_LBUTTONDOWN, {60, 40}, MK_LBUTTON);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, over_);
}

// The steps build on each other: each starts with the capture as the step before left it, so they
// cannot be reordered or run singly.
TEST_F(MouseInput, TheWindowThatLosesTheCaptureIsToldAndADestroyedOneTakesItAlong) {
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<test::Expected> told; // WM_CAPTURECHANGED, lParam the window that takes it
        HWND MouseInput::*window;         // the one told
        HWND MouseInput::*capture;        // GetCapture after it
    } steps[] = {
        {"the first capture",
         [this] { EXPECT_EQ(SetCapture(first_), nullptr); },
         {},
         nullptr,
         &MouseInput::first_},
        {"set again",
         [this] { EXPECT_EQ(SetCapture(first_), first_); },
         {},
         nullptr,
         &MouseInput::first_},
        {"taken over",
         [this] { EXPECT_EQ(SetCapture(over_), first_); },
         {{WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(over_),
           test::kCompareWParam | test::kCompareLParam}},
         &MouseInput::first_,
         &MouseInput::over_},
        {"released",
         [] { EXPECT_TRUE(ReleaseCapture()); },
         {{WM_CAPTURECHANGED, 0, 0, test::kCompareWParam | test::kCompareLParam}},
         &MouseInput::over_,
         nullptr},
        {"released with none", [] { EXPECT_TRUE(ReleaseCapture()); }, {}, nullptr, nullptr},
        {"a window destroyed with its child holding it",
         [this] {
             // `inner_` is a child of `box_` and is destroyed with it. The capture ends up empty,
             // and no `WM_CAPTURECHANGED` is expected on this path, unlike a release or a
             // takeover.
             SetCapture(inner_);
             DestroyWindow(box_);
         },
         {},
         nullptr,
         nullptr},
    };
    for (const auto& step : steps) {
        g_seen.clear();
        step.act();
        EXPECT_TRUE(test::SameSequence(g_seen, step.told)) << step.what;
        // A failed `EXPECT` above does not stop the step, so the list may be empty here even
        // though a message was expected.
        if (step.window != nullptr && !g_seen.empty()) {
            EXPECT_EQ(g_seen[0].window, this->*step.window) << step.what;
        }
        EXPECT_EQ(GetCapture(), step.capture == nullptr ? nullptr : this->*step.capture)
            << step.what;
    }
    // With the capture gone the point decides again.
    const auto seen = Deliver(WM_LBUTTONDOWN, {20, 15}, MK_LBUTTON);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, first_);

    // Cleared so that the code read below can only come from the `SetCapture` call. `box_` still
    // holds the handle of the window destroyed in the last step.
    SetLastError(0);
    EXPECT_EQ(SetCapture(box_), nullptr) << "a dead window cannot take it";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MouseInput, AWaitForOneWindowLeavesThePointersInputForTheLoopThatTakesAll) {
    ASSERT_TRUE(host::PostToQueue(*host::CurrentQueue(),
                                  host::PointerInputMessage(WM_LBUTTONDOWN, {20, 15}, MK_LBUTTON)));
    // It is queued behind the pointer input, so receiving it first shows that the filter passed
    // over an earlier entry and left it in the queue.
    PostMessageW(first_, WM_USER, 0, 0);
    MSG message;
    ASSERT_TRUE(GetMessageW(&message, first_, 0, 0));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER)) << "its window is not known yet";
    // With no window filter and a range of one message, the waiting input is taken now. Only here
    // does it get its window, and `pt` keeps the screen point.
    ASSERT_TRUE(GetMessageW(&message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN));
    EXPECT_EQ(message.hwnd, first_);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(message.pt.x, 20);
    EXPECT_EQ(message.pt.y, 15);
}

} // namespace
