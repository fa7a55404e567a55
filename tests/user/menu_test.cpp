// The command bar with menu 102, its check marks, accelerator table 3 and the module's
// resources, as the program's start-up uses them.
#include <string>
#include <vector>

#include "platform/host/user/command_bar.h"
#include "platform/host/user/menu_text.h"
#include "simulator/key_names.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/test_main_window.h"
#include "tests/user/user_fixture.h"

namespace {

using test::GuiTest;
using test::WindowTest;
namespace user = host::user;

// Checks menus, accelerators and module resources from two sides. The Menus cases call the Win32
// functions on the test's own thread, with a message loop only where keys have to be taken, while
// the MainWindow cases run a window on a thread started by StartGui and act on it through the
// user:: calls. Both read the commands that arrived from the shared test::g_testMainWindow. This
// value is put in the last error before calls meant to fail, so that the code read afterwards must
// have been set by the call. Matching of menu text is tested without a window.
constexpr DWORD kSentinelError = 0xDEADBEEF;

class Menus : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The record is global and outlives a test, so commands from an earlier case would
        // otherwise show up in the comparisons.
        test::g_testMainWindow.commands.clear();
    }
};

TEST_F(Menus, CheckMenuItemGivesThePreviousStateAndTracesEveryMark) {
    test::CreateTestMainWindow(test::kModule);
    // The handle is taken from the command bar that CreateTestMainWindow has just stored in the
    // shared record, so the window has to be created first.
    HMENU menu = CommandBar_GetMenu(test::g_testMainWindow.commandBar, 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CommandBar_Height(test::g_testMainWindow.commandBar), 26);
    // The order of the rows matters, since each result is the state the row before it left: 40044
    // goes from unchecked to checked, is checked again, and is then unchecked. MF_BYCOMMAND is
    // zero, so the rows that omit it search by command too.
    const struct {
        UINT id;
        UINT check;
        DWORD result;
    } cases[] = {
        {40044, MF_BYCOMMAND | MF_CHECKED, MF_UNCHECKED},
        {40044, MF_BYCOMMAND | MF_CHECKED, MF_CHECKED},
        {40044, MF_BYCOMMAND | MF_UNCHECKED, MF_CHECKED},
        {40051, MF_CHECKED, MF_UNCHECKED},      // inside the "Blend Ratio" pop-up
        {40004, MF_CHECKED, MENU_CHECK_FAILED}, // no such item
        {0, MF_CHECKED, MENU_CHECK_FAILED},     // pop-ups have no command
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckMenuItem(menu, c.id, c.check), c.result) << c.id;
    }
    SetLastError(kSentinelError);
    // A handle that is no menu gives the same result as a missing item, so the last error is
    // checked as well.
    EXPECT_EQ(CheckMenuItem(reinterpret_cast<HMENU>(std::uintptr_t{0x7FFF0}), 40044, MF_CHECKED),
              MENU_CHECK_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    // Four of the seven calls leave a record. Checking an item that is already checked is traced
    // again, while the calls that fail leave nothing.
    EXPECT_EQ(test::TraceBodies(),
              (std::vector<std::string>{"menu check 40044 1", "menu check 40044 1",
                                        "menu check 40044 0", "menu check 40051 1"}));
    const auto bar = user::CommandBar();
    ASSERT_TRUE(bar && bar->items);
    // Item 40044 ended unchecked, so only 40051 is listed as checked.
    EXPECT_EQ(user::StateRecords().back(), "state menu checked 40051");
}

TEST_F(Menus, AcceleratorTableThreeTurnsAltSlashAndAltF4IntoCommands) {
    // In the wParam of WM_COMMAND the low word is the command and the high word is 1 when it came
    // from an accelerator. An empty list means that the keys must produce no command at all.
    const struct {
        const char* keys;
        std::vector<WPARAM> commands;
    } cases[] = {
        {"alt+/", {MAKEWPARAM(40003, 1)}},
        {"alt+f4", {MAKEWPARAM(40002, 1)}},
        {"/", {}},
        {"f4", {}},
        // Not the accelerator's modifiers: no command (the default procedure then closes the
        // window, as Alt+F4 does without accelerators).
        {"alt+shift+f4", {}},
        {"ctrl+alt+f4", {}},
        {"alt+a", {}},
        {"enter", {}},
    };
    HACCEL accelerators = LoadAcceleratorsW(test::kModule, MAKEINTRESOURCEW(3));
    ASSERT_NE(accelerators, nullptr);
    for (const auto& c : cases) {
        test::g_testMainWindow.commands.clear();
        // Each case gets a fresh window, because some key combinations close the one they are sent
        // to.
        HWND main = test::CreateTestMainWindow(test::kModule);
        const auto combo = sim::ParseKeyCombo(c.keys);
        ASSERT_TRUE(combo) << c.keys;
        ASSERT_FALSE(user::PressKeys(*combo).has_value()) << c.keys;
        // Posted after the keys and to no window, so it is taken behind them and marks the point
        // where this case's input has been handled.
        PostMessageW(nullptr, WM_USER, 0, 0); // the end of this case's messages
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) && message.message != WM_USER) {
            // A message that became a command must go no further. If Alt+F4 were dispatched as
            // well, the window's procedure would also see the key.
            if (!TranslateAcceleratorW(main, accelerators, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        EXPECT_EQ(test::g_testMainWindow.commands, c.commands) << c.keys;
        // The window may already be gone, as after "alt+shift+f4", and must then not be destroyed
        // a second time.
        if (IsWindow(main)) {
            DestroyWindow(main);
        }
    }
}

TEST_F(Menus, TranslateAcceleratorMatchesOnlyKeyAndCharacterMessages) {
    HWND main = test::CreateTestMainWindow(test::kModule);
    HACCEL accelerators = LoadAcceleratorsW(test::kModule, MAKEINTRESOURCEW(3));
    // Bit 29 of lParam says that Alt was held. The slash entry matches the character with Alt, and
    // the plain WM_CHAR below gives no command.
    MSG message{main, WM_SYSCHAR, L'/', LPARAM{1} << 29, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(main, accelerators, &message), 1);
    message.message = WM_CHAR; // the same character without Alt
    message.lParam = 0;
    EXPECT_EQ(TranslateAcceleratorW(main, accelerators, &message), 0);
    // Letting the key go must not match, or one press of Alt+F4 would give its command twice.
    message = {main, WM_SYSKEYUP, VK_F4, LPARAM{1} << 29, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(main, accelerators, &message), 0);
    // Of the three messages tried, only the first one left a command.
    EXPECT_EQ(test::g_testMainWindow.commands, (std::vector<WPARAM>{MAKEWPARAM(40003, 1)}));
    SetLastError(kSentinelError);
    EXPECT_EQ(
        TranslateAcceleratorW(main, reinterpret_cast<HACCEL>(std::uintptr_t{0x7FFF0}), &message),
        0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ACCEL_HANDLE);
}

TEST_F(Menus, ModuleResourcesAreFoundLoadedAndSized) {
    HRSRC dialog = FindResourceW(test::kModule, MAKEINTRESOURCEW(112), RT_DIALOG);
    ASSERT_NE(dialog, nullptr);
    // A name made of "#" and decimal digits means the same resource as the number.
    EXPECT_EQ(FindResourceW(test::kModule, L"#112", RT_DIALOG), dialog);
    // A null module stands for the program's own module.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(112), RT_DIALOG), dialog);
    HGLOBAL loaded = LoadResource(test::kModule, dialog);
    ASSERT_NE(loaded, nullptr);
    // The loaded handle is already the address of the data, so locking it changes nothing.
    // FindModuleResourceAt relies on this when it leads from the address back to the resource's id
    // and bytes.
    EXPECT_EQ(LockResource(loaded), loaded);
    const auto found = host::FindModuleResourceAt(loaded);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 112);
    EXPECT_EQ(SizeofResource(test::kModule, dialog), found->bytes.size());

    // A missing name and a missing type set different errors, so a caller can tell which of the
    // two was wrong.
    const struct {
        const char* what;
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    } missing[] = {
        {"no such dialog", MAKEINTRESOURCEW(116), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no such type", MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(2), ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const auto& c : missing) {
        SetLastError(kSentinelError);
        EXPECT_EQ(FindResourceW(test::kModule, c.name, c.type), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    SetLastError(kSentinelError);
    // The handle belongs to no module, so the search fails with a third error although the name
    // and type do exist.
    EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(std::uintptr_t{0x20000}),
                            MAKEINTRESOURCEW(112), RT_DIALOG),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

TEST_F(Menus, StringsAndIconsComeFromTheModule) {
    wchar_t text[100];
    // The result counts the characters copied without the terminator, 7 for "Quorvix".
    EXPECT_EQ(LoadStringW(test::kModule, 1, text, 100), 7);
    EXPECT_STREQ(text, L"Quorvix");
    EXPECT_EQ(LoadStringW(test::kModule, 3, text, 100), 7);
    EXPECT_STREQ(text, L"QUORVIX");
    EXPECT_EQ(LoadStringW(test::kModule, 1, text, 4), 3); // cut to the buffer, terminated
    EXPECT_STREQ(text, L"Quo");
    // A string that is not there gives 0; the buffer is not looked at afterwards.
    EXPECT_EQ(LoadStringW(test::kModule, 2, text, 100), 0);
    HICON icon = LoadIconW(test::kModule, MAKEINTRESOURCEW(101));
    ASSERT_NE(icon, nullptr);
    // Loading the same icon again gives the same handle and not a second copy.
    EXPECT_EQ(LoadIconW(test::kModule, MAKEINTRESOURCEW(101)), icon);
    EXPECT_EQ(host::IconResourceId(icon), 101);
    EXPECT_EQ(LoadIconW(test::kModule, MAKEINTRESOURCEW(5)), nullptr);
}

class MainWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Needed here too, because this fixture does not derive from Menus but reads the same
        // global record.
        test::g_testMainWindow.commands.clear();
    }
};

TEST_F(MainWindow, MenuChoicesSendCommandsWithHighWordZero) {
    StartGui([] { return test::RunTestMainWindow(test::kModule); });
    Act(user::ChooseMenuCommand(40043));
    // The high word is 0 for a choice from the menu and 1 for an accelerator, which is how the
    // same command's source can be told.
    EXPECT_EQ(test::g_testMainWindow.commands, (std::vector<WPARAM>{MAKEWPARAM(40043, 0)}));
    // An item that is not in the menu is refused with a text, and nothing is sent to the window.
    const auto unknown = user::ChooseMenuCommand(40004);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, "the menu has no item 40004");
    // The key reaches the window as command 40002 from the accelerator table and not as a request
    // to close, so the window is still there for PressClose below.
    Act(user::PressKeys(*sim::ParseKeyCombo("alt+f4")));
    ASSERT_FALSE(GuiEnded()); // this window's procedure keeps Exit for itself
    EXPECT_EQ(test::g_testMainWindow.commands.back(), MAKEWPARAM(40002, 1));
    Act(user::PressClose());
    EXPECT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), 0u);
}

TEST_F(MainWindow, TheCommandBarsCloseBoxClosesTheMainWindow) {
    StartGui([] { return test::RunTestMainWindow(test::kModule); });
    ASSERT_TRUE(user::CommandBar());
    // PressClose works through this box, so its presence is checked first.
    EXPECT_TRUE(user::CommandBar()->closeBox);
    Act(user::PressClose());
    EXPECT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), 0u);
    EXPECT_FALSE(user::CommandBar()); // destroyed with its window
}

TEST_F(MainWindow, TheMenuCannotBeReachedWhileADialogIsInFront) {
    StartGui([] {
        HWND main = test::CreateTestMainWindow(test::kModule);
        HRSRC resource = FindResourceW(test::kModule, MAKEINTRESOURCEW(103), RT_DIALOG);
        DialogBoxIndirectParamW(
            test::kModule,
            static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(test::kModule, resource))),
            main,
            [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
                // Whatever command arrives ends the dialog with its number, so PressOk below is
                // enough to let the thread go on.
                if (message == WM_COMMAND) {
                    EndDialog(dialog, LOWORD(wParam));
                }
                // TRUE for WM_INITDIALOG asks for the default focus.
                return message == WM_INITDIALOG;
            },
            0);
        // Reached only after the dialog has ended. No message loop is needed for the main window,
        // because the dialog runs its own while it is open.
        DestroyWindow(main);
        return 0u;
    });
    // The refusal names the dialog by its caption and leaves it open, so the test still has to
    // close it.
    const auto refused = user::ChooseMenuCommand(40003);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "a dialog (\"About Quorvix\") is in front of the menu");
    Act(user::PressOk());
    EXPECT_TRUE(GuiEnded());
}

TEST(MenuText, NamesMatchTheTextHeldOrShownWithoutCaseAndLettersTheMnemonic) {
    // A doubled ampersand stands for one that is shown, so "Save && Quit" matches both "save &
    // quit" and "save && quit". The whole name has to match: "Cam" is not enough for "&Camera",
    // and an empty name matches nothing.
    const struct {
        const wchar_t* item;
        const wchar_t* name;
        bool same;
    } names[] = {
        {L"&Camera", L"Camera", true},
        {L"&Camera", L"camera", true},
        {L"&Camera", L"&camera", true},
        {L"&Camera", L"CAMERA", true},
        {L"&Camera", L"Cam", false},
        {L"Save && Quit", L"save & quit", true},
        {L"Save && Quit", L"save && quit", true},
        {L"&Camera", L"", false},
    };
    for (const auto& c : names) {
        EXPECT_EQ(host::SameMenuText(c.item, c.name), c.same) << c.item << " / " << c.name;
    }
    // The mnemonic is the letter after a single ampersand. In "A && B" the pair is a literal
    // character, so B is none, but in "A && &B" it is. A lone ampersand at the end marks nothing.
    const struct {
        const wchar_t* item;
        wchar_t letter;
        bool mnemonic;
    } letters[] = {
        {L"&Video", L'v', true},  {L"&Video", L'V', true}, {L"&Video", L'i', false},
        {L"Vi&deo", L'd', true},  {L"Video", L'v', false}, {L"A && B", L'b', false},
        {L"A && &B", L'b', true}, {L"&", L'&', false},
    };
    for (const auto& c : letters) {
        // The cast makes a failure print the letter instead of its number.
        EXPECT_EQ(host::IsMenuMnemonic(c.item, c.letter), c.mnemonic)
            << c.item << " / " << static_cast<char>(c.letter);
    }
    // Both forms come back in lower case, so a name needs folding only once before it is compared
    // with either.
    const auto forms = host::FoldedMenuNames(L"&Image Controls");
    EXPECT_EQ(forms[0], L"image controls") << "as shown first";
    EXPECT_EQ(forms[1], L"&image controls") << "then as held";
}

} // namespace
