// The last-error each failed call of the window system leaves, and the refusals that leave it
// alone: on the window thread, and from a thread outside the platform (the controller).
#include <cstdint>
#include <functional>

#include "resources/resource_ids.h"
#include "tests/user/user_fixture.h"

namespace {

using test::GuiTest;
using test::WindowTest;

// Differs from each error code expected below, so finding it after a call means that the call did
// not set the last-error.
constexpr DWORD kSentinelError = 0xDEADBEEF;
// Asks a plain window to end its thread's message loop. It is distinct from WM_USER, which the
// SendMessage and PostMessage cases use.
constexpr UINT kQuit = WM_USER + 1;

LRESULT CALLBACK_Plain(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kQuit) {
        // PostQuitMessage acts on the calling thread's queue, so it has to run here, in the
        // window's procedure, to stop the window thread's loop when the request comes from
        // elsewhere.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Must succeed before CreatePlainWindow, which refers to the class by name. Returns 0 on failure.
ATOM RegisterPlainClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CALLBACK_Plain;
    windowClass.hInstance = test::kModule;
    windowClass.lpszClassName = L"Plain";
    return RegisterClassW(&windowClass);
}

// Returns null when the window is refused, which the test from outside the platform uses as one of
// its cases.
HWND CreatePlainWindow() {
    return CreateWindowExW(0, L"Plain", L"plain", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                           test::kModule, nullptr);
}

// A call that fails, and the last-error it must leave (the sentinel: none at all).
struct Case {
    const char* what;
    // Makes the call and returns true when it gave its failure result. Some cases also check a
    // side effect, such as a cleared buffer.
    std::function<bool()> failed;
    DWORD error;
};

// Runs the cases in order and sets the sentinel again before each, so one case's error cannot be
// taken for the next one's. A failed expectation does not stop the cases after it, and `what`
// names the one that failed.
void ExpectEach(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SetLastError(kSentinelError);
        EXPECT_TRUE(c.failed()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

// A non-null value that is no window. Null would not do, because several calls give it a meaning
// of its own, such as the thread's messages or timers.
const HWND kBadWindow = reinterpret_cast<HWND>(std::uintptr_t{0x7FFF0});

class LastErrors : public WindowTest {};

TEST_F(LastErrors, FailedCallsOfTheWindowThreadSayWhatWentWrong) {
    ASSERT_NE(RegisterPlainClass(), 0);
    const HWND window = CreatePlainWindow();
    ASSERT_NE(window, nullptr);
    MSG message{};
    // Starts non-empty, so that the empty string expected after looking up a missing id must have
    // been written by a call.
    wchar_t text[16] = L"kept";
    // Has a name but a null procedure, so the missing name cannot be the reason for its refusal.
    WNDCLASSW noProcedure{};
    noProcedure.lpszClassName = L"NoProcedure";
    // The cases share `message`, `text` and `window` and run on the thread that created the
    // window, so ownership is not what makes them fail.
    ExpectEach({
        {"GetMessage without a message", [] { return GetMessageW(nullptr, nullptr, 0, 0) == -1; },
         ERROR_INVALID_PARAMETER},
        {"SendMessage to no window", [] { return SendMessageW(kBadWindow, WM_USER, 0, 0) == 0; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"KillTimer of no window", [] { return KillTimer(kBadWindow, 1) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SetFocus to no window", [] { return SetFocus(kBadWindow) == nullptr; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"DestroyWindow of no window", [] { return DestroyWindow(kBadWindow) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        // The window system shows OK boxes only; 4 asks for Yes and No buttons.
        {"MessageBox with other buttons than OK",
         [] { return MessageBoxW(nullptr, L"", L"", 4) == 0; }, ERROR_NOT_SUPPORTED},
        {"RegisterClass without a class", [] { return RegisterClassW(nullptr) == 0; },
         ERROR_INVALID_PARAMETER},
        {"RegisterClass without a procedure", [&] { return RegisterClassW(&noProcedure) == 0; },
         ERROR_INVALID_PARAMETER},
        {"CreateWindowEx without a class name",
         [] {
             return CreateWindowExW(0, nullptr, L"", 0, 0, 0, 1, 1, nullptr, nullptr, test::kModule,
                                    nullptr) == nullptr;
         },
         ERROR_CANNOT_FIND_WND_CLASS},
        {"CreateWindowEx of an unknown atom",
         [] {
             // MAKEINTRESOURCEW passes a number where a class name pointer is expected, which is
             // how a class is named by its atom.
             return CreateWindowExW(0, MAKEINTRESOURCEW(0x7FFF), L"", 0, 0, 0, 1, 1, nullptr,
                                    nullptr, test::kModule, nullptr) == nullptr;
         },
         ERROR_CANNOT_FIND_WND_CLASS},
        {"DeleteObject of no object",
         [] { return DeleteObject(reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x7FFF0})) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"LoadString without a buffer",
         [] { return LoadStringW(test::kModule, 1, nullptr, 10) == 0; }, ERROR_INVALID_PARAMETER},
        {"LoadString of an id beyond 16 bits",
         [&] { return LoadStringW(test::kModule, 0x10000, text, 16) == 0; },
         ERROR_INVALID_PARAMETER},
        {"LoadString of no such string",
         [&] { return LoadStringW(test::kModule, 0xFFF0, text, 16) == 0 && text[0] == L'\0'; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"LoadString of no module",
         [&] {
             // The string id is not what is tested here: a wrong module reports missing resource
             // data, while a missing string in a valid module reports a missing name.
             return LoadStringW(reinterpret_cast<HINSTANCE>(std::uintptr_t{0x20000}), 1, text,
                                16) == 0;
         },
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"LoadIcon without a name", [] { return LoadIconW(test::kModule, nullptr) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"LoadIcon of no such icon",
         [] { return LoadIconW(test::kModule, MAKEINTRESOURCEW(0xFFF0)) == nullptr; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"LoadAccelerators without a name",
         [] { return LoadAcceleratorsW(test::kModule, nullptr) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"LoadAccelerators of no such table",
         [] { return LoadAcceleratorsW(test::kModule, MAKEINTRESOURCEW(0xFFF0)) == nullptr; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"FindResource without a name",
         [] { return FindResourceW(test::kModule, nullptr, RT_DIALOG) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"LoadResource of no resource",
         [] {
             // A handle that did not come from FindResourceW.
             return LoadResource(test::kModule, reinterpret_cast<HRSRC>(std::uintptr_t{0x7FFF0})) ==
                    nullptr;
         },
         ERROR_INVALID_HANDLE},
        {"SizeofResource of no resource",
         [] {
             return SizeofResource(test::kModule,
                                   reinterpret_cast<HRSRC>(std::uintptr_t{0x7FFF0})) == 0;
         },
         ERROR_INVALID_HANDLE},
        // Refusals that are no failure of the call leave the last-error as it was.
        {"KillTimer of a timer the window does not have",
         [&] { return KillTimer(window, 77) == FALSE; }, kSentinelError},
        {"TranslateMessage without a message", [] { return TranslateMessage(nullptr) == FALSE; },
         kSentinelError},
        {"DispatchMessage without a message", [] { return DispatchMessageW(nullptr) == 0; },
         kSentinelError},
        {"TranslateAccelerator without a message",
         [&] {
             // The table is loaded for real and checked, so the 0 from TranslateAcceleratorW is
             // due to the null message. The sentinel must survive the successful load as well.
             const HACCEL table =
                 LoadAcceleratorsW(test::kModule, MAKEINTRESOURCEW(IDR_ACCELERATORS));
             return table != nullptr && TranslateAcceleratorW(window, table, nullptr) == 0;
         },
         kSentinelError},
        {"GetMessage of a window with no message but the quit message",
         [&] {
             // The quit message belongs to the thread, not to a window, yet GetMessageW returns it
             // even when asked for one window's messages. The result is FALSE with the exit code 3
             // in wParam, not the -1 of a failed call.
             PostQuitMessage(3);
             return GetMessageW(&message, window, 0, 0) == FALSE && message.wParam == 3;
         },
         kSentinelError},
    });
}

// Uses GuiTest because two threads are needed: the window thread started by StartGui, and the
// test's own thread, which stands outside the platform.
class LastErrorsOutside : public GuiTest {};

TEST_F(LastErrorsOutside, ThreadsOutsideThePlatformCannotOwnOrReachWindows) {
    HWND window = nullptr;
    // The handle is captured by reference: the window thread fills it in, and the test reads it
    // once StartGui has returned with the loop waiting for messages.
    StartGui([&window] {
        RegisterPlainClass();
        window = CreatePlainWindow();
        MSG message;
        // Keeps the window alive during the cases below; it ends only when kQuit has made the
        // window's procedure post the quit message.
        while (GetMessageW(&message, nullptr, 0, 0)) {
            DispatchMessageW(&message);
        }
        return 0u;
    });
    ASSERT_NE(window, nullptr);
    MSG message{};
    // These calls run on the test's thread, and the last-error read back is that thread's own. The
    // "Plain" class is already registered by now, so CreateWindowEx is refused because of the
    // calling thread and not for an unknown class.
    ExpectEach({
        {"GetMessage", [&] { return GetMessageW(&message, nullptr, 0, 0) == -1; },
         ERROR_ACCESS_DENIED},
        {"CreateWindowEx", [] { return CreatePlainWindow() == nullptr; }, ERROR_ACCESS_DENIED},
        {"DestroyWindow of the window thread's window",
         [&] { return DestroyWindow(window) == FALSE; }, ERROR_ACCESS_DENIED},
        {"SendMessage to the window thread's window",
         [&] { return SendMessageW(window, WM_USER, 0, 0) == 0; }, ERROR_ACCESS_DENIED},
        {"SetTimer of the window thread's window",
         [&] { return SetTimer(window, 1, 100, nullptr) == 0; }, ERROR_ACCESS_DENIED},
        {"SetTimer of the thread", [] { return SetTimer(nullptr, 1, 100, nullptr) == 0; },
         ERROR_ACCESS_DENIED},
        {"KillTimer of the thread", [] { return KillTimer(nullptr, 1) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"PostMessage to the thread", [] { return PostMessageW(nullptr, WM_USER, 0, 0) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
    });
    // Posting reaches a window of any thread.
    SetLastError(kSentinelError);
    // The window thread dispatches this to CALLBACK_Plain, whose PostQuitMessage ends the loop
    // above. A successful post must leave the sentinel in place.
    EXPECT_TRUE(PostMessageW(window, kQuit, 0, 0));
    EXPECT_EQ(GetLastError(), kSentinelError);
    // Posting does not wait for the message to be handled, so the window thread must settle before
    // the test asks whether it has ended.
    Settle();
    EXPECT_TRUE(GuiEnded());
}

} // namespace
