// What the user's actions answer when what is on the screen does not fit them: nothing at all, a
// dialog in front, a command bar that is hidden or whose window is disabled.
#include <functional>
#include <string>

#include "resources/resource_ids.h"
#include "tests/support/test_main_window.h"
#include "tests/user/user_fixture.h"

namespace {

using test::GuiTest;
namespace screen = host::screen;

// An action, and what it must answer.
struct Refused {
    const char* what;
    std::function<screen::ActionResult()> act;
    std::string answer;
};

void ExpectEach(std::initializer_list<Refused> cases) {
    for (const Refused& c : cases) {
        const screen::ActionResult result = c.act();
        ASSERT_TRUE(result.has_value()) << c.what << " was handed over";
        EXPECT_EQ(*result, c.answer) << c.what;
    }
}

class ActionRefusals : public GuiTest {};

TEST_F(ActionRefusals, WithNothingOnTheScreenEachActionSaysWhatIsMissing) {
    const std::string noDialog = "no dialog is open";
    const std::string noMenu = "no menu is on the screen";
    ExpectEach({
        {"a key", [] { return screen::PressKeys(*screen::ParseKeyCombo("enter")); },
         "no window takes the keys"},
        {"typing", [] { return screen::TypeCharacters(L"a"); }, "no window has the focus"},
        {"the pointer",
         [] {
             return screen::PostPointer(WM_LBUTTONDOWN, {0, 0}, MK_LBUTTON);
         },
         "nothing on the screen takes the pointer"},
        {"a command", [] { return screen::SendCommand(IDM_HELP_ABOUT); },
         "no window with a command bar is on the screen"},
        {"the close box", [] { return screen::PressClose(); }, "nothing in front has a close box"},
        {"a menu title", [] { return screen::PullDown(L"File"); }, noMenu},
        {"a menu item", [] { return screen::ChooseMenuCommand(IDM_HELP_ABOUT); }, noMenu},
        {"the pointer on the menus", [] { return screen::TrackMenu({}); }, noMenu},
        {"a dialog command", [] { return screen::SendDialogCommand(IDOK); }, noDialog},
        {"the OK box", [] { return screen::PressOk(); }, noDialog},
        {"a focus click", [] { return screen::FocusControl(IDOK); }, noDialog},
        {"a button click", [] { return screen::Click(IDOK); }, noDialog},
        {"a list scrolled", [] { return screen::ScrollListBox(IDOK, 0); }, noDialog},
        {"a list entry", [] { return screen::SelectListEntry(IDOK, 0); }, noDialog},
        {"a scroll arrow", [] { return screen::ClickScrollArrow(IDOK, screen::Side::Left); },
         noDialog},
        {"a field typed", [] { return screen::TypeText(IDOK, L"1"); }, noDialog},
    });
    EXPECT_FALSE(screen::CloseMenus());
}

BOOL CloseOnCancel(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(ActionRefusals, ADialogInFrontHasOnlyItsOwnControls) {
    StartGui([] {
        HRSRC resource = FindResourceW(test::kModule, MAKEINTRESOURCEW(IDD_EXPOSURE), RT_DIALOG);
        const auto* dialog =
            static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(test::kModule, resource)));
        return static_cast<std::uint32_t>(
            DialogBoxIndirectParamW(test::kModule, dialog, nullptr, CloseOnCancel, 0));
    });
    ASSERT_FALSE(GuiEnded());
    ExpectEach({
        {"a focus click on no control", [] { return screen::FocusControl(9999); },
         "the dialog in front (\"Brightness\") shows no control 9999"},
        {"a click on no control", [] { return screen::Click(9999); },
         "the dialog in front (\"Brightness\") has no control 9999"},
        {"a menu title", [] { return screen::PullDown(L"File"); },
         "a dialog (\"Brightness\") is in front of the menu"},
    });
    Act(screen::PressClose());
    EXPECT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), static_cast<std::uint32_t>(IDCANCEL));
}

// Commands of the test main window that change its command bar.
constexpr WORD kHideBar = 1;
constexpr WORD kShowBarDisableWindow = 2;

void ChangeTheBar(HWND window, WPARAM wParam) {
    switch (LOWORD(wParam)) {
    case kHideBar:
        CommandBar_Show(test::g_testMainWindow.commandBar, FALSE);
        break;
    case kShowBarDisableWindow:
        CommandBar_Show(test::g_testMainWindow.commandBar, TRUE);
        EnableWindow(window, FALSE);
        break;
    default:
        break;
    }
}

TEST_F(ActionRefusals, TheMenuIsOutOfReachWhileItsBarIsHiddenOrItsWindowDisabled) {
    StartGui([] { return test::RunTestMainWindow(test::kModule, ChangeTheBar); });
    Act(screen::SendCommand(kHideBar));
    ExpectEach({
        {"a menu title", [] { return screen::PullDown(L"File"); }, "the command bar is hidden"},
        {"a menu item", [] { return screen::ChooseMenuCommand(IDM_HELP_ABOUT); },
         "the command bar is hidden"},
        {"the close box", [] { return screen::PressClose(); }, "nothing in front has a close box"},
    });
    Act(screen::SendCommand(kShowBarDisableWindow));
    ExpectEach({
        {"a menu title", [] { return screen::PullDown(L"File"); }, "the menu's window is disabled"},
    });
}

} // namespace
