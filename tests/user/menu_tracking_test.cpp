// The command bar's drop-down menus as the user opens and walks them, and the list box's top
// row, which the screen shows and the pointer scrolls.
#include <string>
#include <vector>

#include "platform/host/text/wide_format.h"
#include "platform/host/user/controls.h"
#include "simulator/key_names.h"
#include "tests/support/test_main_window.h"
#include "tests/user/user_fixture.h"

namespace {

using test::GuiTest;
using test::WindowTest;
namespace user = host::user;

class DropDownMenus : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        StartGui([] { return test::RunTestMainWindow(test::kModule); });
    }
    static host::MenuTracking Tracking() { return user::CommandBar()->tracking; }
    static void Keys(const std::vector<const char*>& keys) {
        for (const char* key : keys) {
            const auto combo = sim::ParseKeyCombo(key);
            ASSERT_TRUE(combo) << key;
            Act(user::PressKeys(*combo));
        }
    }
};

TEST_F(DropDownMenus, TitlesAndSubMenusOpenAndEscapeClosesOneLevelAtATime) {
    Act(user::PullDown(L"Show"));
    EXPECT_EQ(Tracking(), (host::MenuTracking{{5}, -1}));
    EXPECT_EQ(user::StateRecords().back(), "state menu open \"Show\"");
    Act(user::PullDown(L"blend ratio")); // case does not matter
    EXPECT_EQ(Tracking(), (host::MenuTracking{{5, 1}, -1}));
    EXPECT_EQ(user::StateRecords().back(), "state menu open \"Show\" \"Blend Ratio\"");
    Keys({"escape"});
    EXPECT_EQ(Tracking(), (host::MenuTracking{{5}, 1})); // the sub-menu's item stays highlighted
    Keys({"escape"});
    EXPECT_TRUE(Tracking().open.empty());
    EXPECT_EQ(user::StateRecords().back(), "state menu checked -");
    // The title as the menu holds it, '&' included, names it too; another title switches.
    Act(user::PullDown(L"&File"));
    Act(user::PullDown(L"Help"));
    EXPECT_EQ(Tracking(), (host::MenuTracking{{9}, -1}));
    EXPECT_TRUE(test::g_testMainWindow.commands.empty());
}

TEST_F(DropDownMenus, KeysInAnOpenMenuMoveChooseOrPassOn) {
    const struct {
        const char* title;
        std::vector<const char*> keys;
        std::vector<WPARAM> commands;
        host::MenuTracking after;
    } cases[] = {
        {"Camera", {"s"}, {MAKEWPARAM(40005, 0)}, {}}, // "&Start"
        {"Camera", {"T"}, {MAKEWPARAM(40006, 0)}, {}}, // "S&top", either case
        {"Camera", {"down", "down", "enter"}, {MAKEWPARAM(40006, 0)}, {}},
        {"Camera", {"up"}, {}, {{4}, 12}},                    // up from nothing: the last item
        {"Camera", {"q"}, {}, {{4}, -1}},                     // no item has that letter
        {"File", {"x"}, {MAKEWPARAM(40002, 0)}, {}},          // "E&xit"
        {"Show", {"down", "down", "right"}, {}, {{5, 1}, 0}}, // into "Blend Ratio"
        {"Show", {"down", "down", "right", "down", "space"}, {MAKEWPARAM(40048, 0)}, {}},
        {"Show", {"right"}, {}, {{6}, 0}},  // no pop-up highlighted: next menu
        {"&Help", {"right"}, {}, {{0}, 0}}, // round to the first
        {"File", {"left"}, {}, {{9}, 0}},
        // Any other key closes the menus and goes to the program: Alt+"/" is its accelerator.
        {"Camera", {"alt+/"}, {MAKEWPARAM(40003, 1)}, {}},
    };
    for (const auto& c : cases) {
        test::g_testMainWindow.commands.clear();
        Act(user::PullDown(
            std::wstring(c.title, c.title + std::char_traits<char>::length(c.title))));
        Keys(c.keys);
        EXPECT_EQ(test::g_testMainWindow.commands, c.commands) << c.title << " " << c.keys.size();
        EXPECT_EQ(Tracking(), c.after) << c.title << " " << c.keys.size();
        user::CloseMenus();
    }
}

TEST_F(DropDownMenus, AltWithATitlesUnderlinedLetterOpensItsMenuAfterTheAccelerators) {
    const struct {
        const char* what;
        const char* open; // a title pulled down first, or null
        std::vector<const char*> keys;
        std::vector<WPARAM> commands;
        host::MenuTracking after;
    } cases[] = {
        {"Alt+F: \"&File\", its first item highlighted", nullptr, {"alt+f"}, {}, {{0}, 0}},
        {"either case", nullptr, {"alt+shift+h"}, {}, {{9}, 0}},
        {"then Enter chooses the item", nullptr, {"alt+f", "enter"}, {MAKEWPARAM(40002, 0)}, {}},
        {"then the item's letter", nullptr, {"alt+h", "a"}, {MAKEWPARAM(40003, 0)}, {}},
        {"no title has Q", nullptr, {"alt+q"}, {}, {}},
        {"\"Camera\" has no underlined letter", nullptr, {"alt+c"}, {}, {}},
        {"with a menu open, another title's letter switches", "Camera", {"alt+h"}, {}, {{9}, 0}},
        // Accelerators see the keys first: Alt+"/" is About and Alt+F4 Exit, high word 1.
        {"Alt+/ stays About", nullptr, {"alt+/"}, {MAKEWPARAM(40003, 1)}, {}},
        {"Alt+F4 stays Exit", nullptr, {"alt+f4"}, {MAKEWPARAM(40002, 1)}, {}},
        {"an F without Alt opens nothing", nullptr, {"f"}, {}, {}},
    };
    for (const auto& c : cases) {
        test::g_testMainWindow.commands.clear();
        if (c.open != nullptr) {
            Act(user::PullDown(
                std::wstring(c.open, c.open + std::char_traits<char>::length(c.open))));
        }
        Keys(c.keys);
        EXPECT_EQ(test::g_testMainWindow.commands, c.commands) << c.what;
        EXPECT_EQ(Tracking(), c.after) << c.what;
        user::CloseMenus();
    }
}

TEST_F(DropDownMenus, ChoosingACommandClosesTheMenus) {
    Act(user::PullDown(L"Show"));
    Act(user::PullDown(L"Blend Ratio"));
    Act(user::ChooseMenuCommand(40054));
    EXPECT_EQ(test::g_testMainWindow.commands, (std::vector<WPARAM>{MAKEWPARAM(40054, 0)}));
    EXPECT_TRUE(Tracking().open.empty());
    EXPECT_FALSE(user::CloseMenus()); // nothing left open
}

TEST_F(DropDownMenus, WhatDoesNotFitTheMenuIsRefused) {
    const auto noTitle = user::PullDown(L"Tools");
    ASSERT_TRUE(noTitle);
    EXPECT_EQ(*noTitle, "the menu has no title \"Tools\"; its titles are File, WaveIn, WaveOut, "
                        "Audio, Camera, Show, VPSS, Backlight, PM, Help");
    // "Exit" is an item, not a pop-up: it opens nothing.
    Act(user::PullDown(L"File"));
    EXPECT_TRUE(user::PullDown(L"Exit"));
    const struct {
        host::MenuTracking tracking;
        const char* error;
    } bad[] = {
        {{{10}, -1}, "the menu has no such pop-up"},
        {{{0, 0}, -1}, "the menu has no such pop-up"}, // "E&xit" has no items
        {{{4}, 13}, "the open menu has no such item"},
    };
    for (const auto& c : bad) {
        const auto refused = user::TrackMenu(c.tracking);
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, c.error);
    }
    Act(user::TrackMenu({{5, 1}, 7}));
    EXPECT_EQ(Tracking(), (host::MenuTracking{{5, 1}, 7}));
}

TEST_F(DropDownMenus, TheMenuLoopRunsTheThreadsMessagesAndHandsWindowInputOn) {
    Act(user::PullDown(L"Camera"));
    // A command posted by another sender than the menu runs while the menu stays open.
    Act(user::SendCommand(IDM_BACKLIGHT_OFF));
    EXPECT_EQ(test::g_testMainWindow.commands,
              (std::vector<WPARAM>{MAKEWPARAM(IDM_BACKLIGHT_OFF, 0)}));
    EXPECT_EQ(Tracking(), (host::MenuTracking{{4}, -1}));
    // The bar's close box is input for a window: the menus close and the main window gets it.
    Act(user::PressClose());
    EXPECT_TRUE(GuiEnded());
    EXPECT_EQ(test::g_testMainWindow.commands.size(), 1u);
}

TEST(MenuText, MarksAreDroppedAndTheMnemonicFound) {
    const struct {
        const wchar_t* text;
        const wchar_t* shown;
        int mnemonic;
    } cases[] = {
        {L"&File", L"File", 0}, {L"S&top", L"Stop", 1}, {L"Full OSD", L"Full OSD", -1},
        {L"A&&B", L"A&B", -1},  {L"&&&x", L"&x", 1},    {L"end&", L"end&", -1},
    };
    for (const auto& c : cases) {
        int mnemonic = -2;
        EXPECT_EQ(user::MenuTextShown(c.text, &mnemonic), c.shown);
        EXPECT_EQ(mnemonic, c.mnemonic) << host::ToUtf8(c.text);
    }
}

class ListBoxRows : public WindowTest {};

TEST_F(ListBoxRows, TheSelectionScrollsIntoViewAndScrollingStaysWithinTheEntries) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    // 100 pixels with a border: 98 inside, six whole rows of 16.
    HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 100,
                                100, parent, reinterpret_cast<HMENU>(1019), nullptr, nullptr);
    for (int i = 0; i < 31; ++i) {
        const std::wstring entry = std::to_wstring(i) + L" fps";
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    auto top = [&] { return user::AllWindows().back().scroll.position; };
    const struct {
        const char* what;
        int select; // -1: scroll instead
        int scrollTo;
        int top;
    } steps[] = {
        {"a row in view stays", 3, 0, 0},
        {"below the view: it comes into the last row", 29, 0, 24},
        {"above the view: into the first row", 2, 0, 2},
        {"scrolled past the end: the last six", -1, 100, 25},
        {"scrolled before the start: the first", -1, -3, 0},
        {"no selection: the view stays", -1, 7, 7},
    };
    for (const auto& step : steps) {
        if (step.select >= 0) {
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(step.select), 0);
        } else {
            host::UserScrollList(list, step.scrollTo);
        }
        EXPECT_EQ(top(), step.top) << step.what;
    }
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(top(), 0);
    DestroyWindow(parent);
}

} // namespace
