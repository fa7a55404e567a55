// Centring a dialog on the main window, and the check box helpers.
#include <gtest/gtest.h>

#include "platform/user.h"
#include "common/dialog_conventions.h"
#include "tests/support/platform_fixture.h"

namespace {

// Exercises the dialog helpers on windows created on the simulated platform. The fixture registers
// a window class whose procedure leaves all messages to the default handling, and creates one main
// window that the tests use as owner or parent. Dialogs are popups of that window, centred and
// then measured with GetWindowRect; the check box is its child and is reached by control id.
LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class DialogConventions : public test::SimulatedPlatform {
protected:
    // The base set-up comes first because the window calls need the platform. If an assertion here
    // fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        test::SimulatedPlatform::SetUp();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.lpszClassName = L"PLAIN";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        parent_ = CreateWindowExW(0, L"PLAIN", L"main", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    // Runs in the reverse order of SetUp: the window goes while the platform is still there.
    void TearDown() override {
        DestroyWindow(parent_);
        test::SimulatedPlatform::TearDown();
    }
    HWND parent_ = nullptr;
};

// The position is half the difference in size, per axis. A width of 301 gives (800 - 301) / 2 =
// 249.5, cut to 249; a width of 900 gives -50, which becomes 0.
TEST_F(DialogConventions, CentreTruncatesTowardZeroAndClampsAtTheEdges) {
    RECT client;
    ASSERT_TRUE(GetClientRect(parent_, &client));
    // The expected positions in the table hold for an 800 by 480 client area only.
    ASSERT_EQ(client.right - client.left, 800);
    ASSERT_EQ(client.bottom - client.top, 480);
    const struct {
        int width, height;
        LONG x, y;
    } cases[] = {
        {301, 100, 249, 190}, // an odd difference is truncated
        {300, 101, 250, 189}, {800, 480, 0, 0},
        {900, 100, 0, 190}, // wider than the main window: placed at 0 on that axis
        {100, 481, 350, 0}, // taller
        {1000, 600, 0, 0},
    };
    for (const auto& c : cases) {
        // No row expects the starting position 13, 17, so a dialog that was not moved fails.
        HWND dialog = CreateWindowExW(0, L"PLAIN", L"dialog", WS_POPUP | WS_VISIBLE, 13, 17,
                                      c.width, c.height, parent_, nullptr, nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
        CenterDialog(dialog);
        RECT placed;
        ASSERT_TRUE(GetWindowRect(dialog, &placed));
        EXPECT_EQ(placed.left, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(placed.top, c.y) << c.width << "x" << c.height;
        EXPECT_EQ(placed.right - placed.left, c.width) << "the size stays";
        EXPECT_EQ(placed.bottom - placed.top, c.height) << "the size stays";
        DestroyWindow(dialog);
    }
}

TEST_F(DialogConventions, CentringAWindowThatIsGoneLeavesEverythingAlone) {
    HWND dialog = CreateWindowExW(0, L"PLAIN", L"dialog", WS_POPUP, 0, 0, 10, 10, parent_, nullptr,
                                  nullptr, nullptr);
    DestroyWindow(dialog);
    CenterDialog(dialog); // its rectangle cannot be read: nothing happens, nothing crashes
    RECT placed;
    EXPECT_FALSE(GetWindowRect(dialog, &placed));
}

TEST_F(DialogConventions, CheckBoxHelpersReadAndSetTheButtonsState) {
    // For a child window the menu argument carries the control id, here 1014, which the helpers
    // use to find the box.
    HWND box =
        CreateWindowExW(0, L"BUTTON", L"box", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 50, 10,
                        parent_, reinterpret_cast<HMENU>(std::uintptr_t{1014}), nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetCheckBox(parent_, 1014), 0u);
    SetCheckBox(parent_, 1014, 1);
    EXPECT_EQ(GetCheckBox(parent_, 1014), 1u);
    SetCheckBox(parent_, 1014, 0);
    EXPECT_EQ(GetCheckBox(parent_, 1014), 0u);
    // A missing control reads as 0, the same as an unchecked box, so a caller cannot tell the two
    // apart.
    EXPECT_EQ(GetCheckBox(parent_, 999), 0u) << "no such control";
}

} // namespace
