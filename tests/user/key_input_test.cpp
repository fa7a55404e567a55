// The keyboard's input as the windows get it: it waits in the queue for no window and goes to
// the window that has the focus when the thread takes it, or with none to the command bar's
// window; a window of another thread gets it through that thread's queue.
#include <vector>

#include "platform/host/user/key_input.h"
#include "tests/user/user_fixture.h"

namespace {

using test::Seen;
using test::WindowTest;

constexpr UINT kDone = WM_USER + 99; // ends the loop of a case

std::vector<Seen> g_seen; // the key messages the windows got, on any thread

bool IsKeyMessage(UINT message) {
    return message >= WM_KEYDOWN && message <= WM_SYSCHAR;
}

LRESULT CALLBACK_KeyNoter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsKeyMessage(message)) {
        g_seen.push_back({window, message, wParam, lParam});
    }
    if (message == kDone) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeNoter(DWORD style, HWND parent) {
    HWND window = CreateWindowExW(0, L"KeyNoter", L"", style, 0, 0, 100, 30, parent, nullptr,
                                  nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
}

// Takes and dispatches everything waiting, as the program's loop does, up to kDone.
void RunUntilDone(HWND window) {
    PostMessageW(window, kDone, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        DispatchMessageW(&message);
    }
}

// The main window with a command bar and two fields in it, all of this thread.
class KeyInput : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_seen.clear();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = CALLBACK_KeyNoter;
        windowClass.lpszClassName = L"KeyNoter";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        main_ = MakeNoter(WS_VISIBLE, nullptr);
        bar_ = CommandBar_Create(test::kModule, main_, 1);
        ASSERT_NE(bar_, nullptr);
        first_ = MakeNoter(WS_CHILD | WS_VISIBLE, main_);
        second_ = MakeNoter(WS_CHILD | WS_VISIBLE, main_);
    }

    static void Post(UINT keyMessage, WPARAM key, LPARAM flags) {
        ASSERT_TRUE(host::PostToQueue(*host::CurrentQueue(),
                                      host::KeyInputMessage(keyMessage, key, flags)));
    }

public: // named by the cases' tables
    HWND main_ = nullptr;
    HWND bar_ = nullptr;
    HWND first_ = nullptr;
    HWND second_ = nullptr;
};

TEST_F(KeyInput, TheWindowWithTheFocusWhenTakenTakesTheKeyMessageItBecomes) {
    const struct {
        const char* what;
        UINT keyMessage;
        WPARAM key;
        LPARAM flags;
        HWND KeyInput::*focusWhenPosted; // null member: no window has the focus
        HWND KeyInput::*focusWhenTaken;
        HWND KeyInput::*taker;
    } cases[] = {
        {"a key pressed", WM_KEYDOWN, 'A', 1, &KeyInput::first_, &KeyInput::second_,
         &KeyInput::second_},
        {"a key let go", WM_KEYUP, 'A', 1 | (LPARAM{3} << 30), &KeyInput::first_,
         &KeyInput::second_, &KeyInput::second_},
        {"a character typed", WM_CHAR, L'9', 1, &KeyInput::second_, &KeyInput::first_,
         &KeyInput::first_},
        {"a key with Alt", WM_SYSKEYDOWN, 'F', 1 | (LPARAM{1} << 29), nullptr, &KeyInput::first_,
         &KeyInput::first_},
        {"a key let go with Alt", WM_SYSKEYUP, 'F', 1 | (LPARAM{0xD} << 28), nullptr,
         &KeyInput::second_, &KeyInput::second_},
        {"a character with Alt", WM_SYSCHAR, L'/', 1 | (LPARAM{1} << 29), &KeyInput::first_,
         &KeyInput::first_, &KeyInput::first_},
        {"with nothing focused the command bar's window", WM_KEYDOWN, VK_RETURN, 1,
         &KeyInput::first_, nullptr, &KeyInput::main_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        SetFocus(c.focusWhenPosted == nullptr ? nullptr : this->*c.focusWhenPosted);
        Post(c.keyMessage, c.key, c.flags);
        SetFocus(c.focusWhenTaken == nullptr ? nullptr : this->*c.focusWhenTaken);
        RunUntilDone(main_);
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].window, this->*c.taker);
        EXPECT_EQ(g_seen[0].message, c.keyMessage);
        EXPECT_EQ(g_seen[0].wParam, c.key);
        EXPECT_EQ(g_seen[0].lParam, c.flags);
    }
}

TEST_F(KeyInput, AWaitForOneWindowOrOtherMessagesLeavesTheKeysForTheLoopThatTakesThem) {
    SetFocus(first_);
    Post(WM_KEYDOWN, VK_TAB, 1);
    PostMessageW(first_, WM_USER, 0, 0);
    PostMessageW(second_, WM_CHAR, L'x', 0);
    MSG message;
    ASSERT_TRUE(GetMessageW(&message, first_, 0, 0));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER)) << "its window is not known yet";
    ASSERT_TRUE(GetMessageW(&message, nullptr, WM_CHAR, WM_CHAR));
    EXPECT_EQ(message.hwnd, second_) << "a filter of characters took the key pressed";
    ASSERT_TRUE(GetMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN));
    EXPECT_EQ(message.hwnd, first_);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_TAB));
}

TEST_F(KeyInput, AFocusOnAnotherThreadsWindowGetsTheKeyThroughThatThreadsQueue) {
    // Another thread's window takes the focus; the key posted to this thread's queue reaches it.
    HWND other = nullptr;
    auto thread = host::Scheduler::Instance().StartThread("other", [&other] {
        other = MakeNoter(WS_VISIBLE, nullptr);
        SetFocus(other);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0)) {
            DispatchMessageW(&message);
        }
        return 0u;
    });
    ASSERT_TRUE(thread);
    Sleep(10); // the other thread makes its window and waits
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(GetFocus(), other);
    Post(WM_KEYDOWN, 'Q', 1);
    RunUntilDone(main_);
    EXPECT_TRUE(g_seen.empty()) << "this thread's windows got the key";
    PostMessageW(other, kDone, 0, 0);
    host::Waitable* ended[] = {thread.get()};
    ASSERT_EQ(host::Scheduler::Instance().WaitAny(ended, std::nullopt), 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].window, other);
    EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(g_seen[0].wParam, static_cast<WPARAM>('Q'));
}

} // namespace
