// What the user's actions answer when what is on the screen does not fit them: nothing at all, a
// dialog in front, a command bar that is hidden or whose window is disabled.
#include <functional>
#include <string>

#include "resources/resource_ids.h"
#include "simulator/key_names.h"
#include "tests/support/test_main_window.h"
#include "tests/user/user_fixture.h"

namespace {

using test::GuiTest;
namespace user = host::user;

// An action, and what it must answer.
struct Refused {
    // Names the case in the failure messages, since one loop checks them all.
    const char* what;
    // Kept as a function and not as a result, so the action runs inside ExpectEach, when the
    // screen is in the state the test has set up.
    std::function<user::ActionResult()> act;
    std::string answer;
};

// Runs the cases in order and compares each refusal word for word. An empty result means that the
// action was handed over, and then there is no text to compare, so ASSERT_TRUE leaves this helper.
// The later cases of that list are skipped, but the calling test goes on.
void ExpectEach(std::initializer_list<Refused> cases) {
    for (const Refused& c : cases) {
        const user::ActionResult result = c.act();
        ASSERT_TRUE(result.has_value()) << c.what << " was handed over";
        EXPECT_EQ(*result, c.answer) << c.what;
    }
}

class ActionRefusals : public GuiTest {};

// No StartGui comes before the table, so there is no window, dialog or menu for an action to find.
TEST_F(ActionRefusals, WithNothingOnTheScreenEachActionSaysWhatIsMissing) {
    const std::string noDialog = "no dialog is open";
    const std::string noMenu = "no menu is on the screen";
    ExpectEach({
        {"a key", [] { return user::PressKeys(*sim::ParseKeyCombo("enter")); },
         "no window takes the keys"},
        {"typing", [] { return user::TypeCharacters(L"a"); }, "no window has the focus"},
        {"the pointer",
         [] {
             return user::PostPointer(WM_LBUTTONDOWN, {0, 0}, MK_LBUTTON);
         },
         "nothing on the screen takes the pointer"},
        {"a command", [] { return user::SendCommand(IDM_HELP_ABOUT); },
         "no window with a command bar is on the screen"},
        {"the close box", [] { return user::PressClose(); }, "nothing in front has a close box"},
        {"a menu title", [] { return user::PullDown(L"File"); }, noMenu},
        {"a menu item", [] { return user::ChooseMenuCommand(IDM_HELP_ABOUT); }, noMenu},
        {"the pointer on the menus", [] { return user::TrackMenu({}); }, noMenu},
        {"a dialog command", [] { return user::SendDialogCommand(IDOK); }, noDialog},
        {"the OK box", [] { return user::PressOk(); }, noDialog},
        {"a focus click", [] { return user::FocusControl(IDOK); }, noDialog},
        {"a button click", [] { return user::Click(IDOK); }, noDialog},
        {"a list scrolled", [] { return user::ScrollListBox(IDOK, 0); }, noDialog},
        {"a list entry", [] { return user::SelectListEntry(IDOK, 0); }, noDialog},
        {"a scroll arrow", [] { return user::ClickScrollArrow(IDOK, user::Side::Left); }, noDialog},
        {"a field typed", [] { return user::TypeText(IDOK, L"1"); }, noDialog},
    });
    // CloseMenus stands outside the table because its result tests false here, while each action
    // above returns a text.
    EXPECT_FALSE(user::CloseMenus());
}

// Ends the dialog with IDCANCEL, which becomes the return value of DialogBoxIndirectParamW and so
// the result the test reads at its end. The TRUE for WM_INITDIALOG leaves the first focus to the
// dialog manager.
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
    // The modal loop must still be running here, or the refusals below would be about an empty
    // screen.
    ASSERT_FALSE(GuiEnded());
    // The two answers about control 9999 differ on purpose: FocusControl says "shows no control",
    // Click says "has no control".
    ExpectEach({
        {"a focus click on no control", [] { return user::FocusControl(9999); },
         "the dialog in front (\"Brightness\") shows no control 9999"},
        {"a click on no control", [] { return user::Click(9999); },
         "the dialog in front (\"Brightness\") has no control 9999"},
        {"a menu title", [] { return user::PullDown(L"File"); },
         "a dialog (\"Brightness\") is in front of the menu"},
    });
    Act(user::PressClose());
    EXPECT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), static_cast<std::uint32_t>(IDCANCEL));
}

// Commands of the test main window that change its command bar.
constexpr WORD kHideBar = 1;
constexpr WORD kShowBarDisableWindow = 2;

// Called by the test main window's procedure for each WM_COMMAND, after the command is recorded.
// Other commands change nothing.
void ChangeTheBar(HWND window, WPARAM wParam) {
    switch (LOWORD(wParam)) {
    case kHideBar:
        CommandBar_Show(test::g_testMainWindow.commandBar, FALSE);
        break;
    case kShowBarDisableWindow:
        // The bar is shown again before the window is disabled, so the hidden bar cannot be the
        // reason for the next refusal.
        CommandBar_Show(test::g_testMainWindow.commandBar, TRUE);
        EnableWindow(window, FALSE);
        break;
    default:
        break;
    }
}

TEST_F(ActionRefusals, TheMenuIsOutOfReachWhileItsBarIsHiddenOrItsWindowDisabled) {
    StartGui([] { return test::RunTestMainWindow(test::kModule, ChangeTheBar); });
    Act(user::SendCommand(kHideBar));
    ExpectEach({
        {"a menu title", [] { return user::PullDown(L"File"); }, "the command bar is hidden"},
        {"a menu item", [] { return user::ChooseMenuCommand(IDM_HELP_ABOUT); },
         "the command bar is hidden"},
        {"the close box", [] { return user::PressClose(); }, "nothing in front has a close box"},
    });
    // SendCommand still reaches the window while its bar is hidden; only the menu actions and the
    // close box are refused.
    Act(user::SendCommand(kShowBarDisableWindow));
    ExpectEach({
        {"a menu title", [] { return user::PullDown(L"File"); }, "the menu's window is disabled"},
    });
}

} // namespace
