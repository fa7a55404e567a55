// Real time: the window thread, threads that post and send to it, a timer and the controller
// reading the screen, all at once. Races show here (under ThreadSanitizer), not on the simulated
// clock, which runs one thread at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/test_main_window.h"
#include "tests/user/user_fixture.h"

namespace {

// Three threads post numbered messages to one window and now and then send it a question, while
// the window's thread counts what arrives and the test's thread keeps reading the screen. They
// share one `Shared` object through `g_shared`: fields used by several threads at once are atomic,
// the others belong to the window thread until it has ended. The window destroys itself after the
// last numbered message and at least one timer tick, which ends the loop.
constexpr int kSenders = 3;
constexpr int kMessagesEach = 200;
constexpr UINT kNumbered = WM_USER + 1;
constexpr UINT kAsk = WM_USER + 2;

struct Shared {
    std::atomic<HWND> window{nullptr};
    std::vector<int> next = std::vector<int>(kSenders, 0); // the window thread only
    bool inOrder = true;                                   // the window thread only
    int received = 0;                                      // the window thread only
    int timers = 0;                                        // the window thread only
    std::atomic<int> answers{0};
};
// Set before the window thread starts and cleared after it has ended, because the object lives on
// the test's stack.
Shared* g_shared = nullptr;

LRESULT CALLBACK_Counting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Shared& shared = *g_shared;
    switch (message) {
    case kNumbered:
        // Order is checked per sender; how the senders interleave is left open.
        shared.inOrder = shared.inOrder && shared.next[wParam] == static_cast<int>(lParam);
        ++shared.next[wParam];
        // Either the 600th message (3 * 200) or the first tick may come last, so both branches
        // test for the end. With one test alone, the other order would never close the window.
        if (++shared.received == kSenders * kMessagesEach && shared.timers > 0) {
            DestroyWindow(window);
        }
        return 0;
    case kAsk:
        return static_cast<LRESULT>(wParam) * 2;
    case WM_TIMER:
        if (++shared.timers == 1 && shared.received == kSenders * kMessagesEach) {
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD Sender(LPVOID parameter) {
    const auto sender = static_cast<WPARAM>(reinterpret_cast<std::uintptr_t>(parameter));
    HWND window = g_shared->window.load();
    for (int i = 0; i < kMessagesEach; ++i) {
        PostMessageW(window, kNumbered, sender, i);
        // True for i = 0, 50, 100 and 150, so four sends per thread and 12 answers. The last send
        // precedes posts the window still waits for, so the window outlives it.
        if (i % 50 == 0 && SendMessageW(window, kAsk, 21, 0) == 42) {
            g_shared->answers.fetch_add(1);
        }
    }
    return 0;
}

class RealTime : public test::GuiTest {
protected:
    RealTime() : GuiTest(host::ClockMode::Real) {}
};

TEST_F(RealTime, PostsAndSendsFromOtherThreadsArriveInOrderWhileTheScreenIsRead) {
    Shared shared;
    g_shared = &shared;
    auto gui = host::Scheduler::Instance().StartThread("main", [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = CALLBACK_Counting;
        windowClass.lpszClassName = L"Counting";
        RegisterClassW(&windowClass);
        HWND window =
            CreateWindowExW(0, L"Counting", L"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, test::kModule, nullptr);
        // Stored before the senders are created, since each loads it once at its start.
        g_shared->window.store(window);
        SetTimer(window, 1, 5, nullptr);
        std::vector<HANDLE> senders;
        for (int i = 0; i < kSenders; ++i) {
            senders.push_back(CreateThread(
                nullptr, 0, Sender, reinterpret_cast<LPVOID>(std::uintptr_t(i)), 0, nullptr));
        }
        const std::uint32_t result = test::RunMessageLoop(window);
        for (HANDLE sender : senders) {
            WaitForSingleObject(sender, INFINITE);
            CloseHandle(sender);
        }
        return result;
    });
    ASSERT_TRUE(gui);
    // The controller reads the screen while all that runs; bounded, it ends with the program.
    for (int i = 0; i < 100000 && !host::Scheduler::Instance().HasEnded(*gui); ++i) {
        (void)host::user::AllWindows();
        (void)host::user::StateRecords();
        std::this_thread::yield();
    }
    host::Scheduler::Instance().RunUntilEnded(*gui);
    EXPECT_EQ(gui->ExitCode(), 0u);
    // The plain fields may be read here because the window thread has ended.
    EXPECT_EQ(shared.received, kSenders * kMessagesEach);
    EXPECT_TRUE(shared.inOrder);
    EXPECT_GE(shared.timers, 1);
    EXPECT_EQ(shared.answers.load(), kSenders * (kMessagesEach / 50));
    g_shared = nullptr;
}

} // namespace
