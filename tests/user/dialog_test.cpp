// The dialog manager: modal dialogs from the module's templates run on their own window thread
// while the test plays the user (GuiTest).
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/user/dialog_manager.h"
#include "simulator/key_names.h"
#include "tests/support/platform_fixture.h"
#include "tests/user/user_fixture.h"

namespace {

using test::Expected;
using test::GuiTest;
using test::Seen;
namespace user = host::user;

// What the dialog procedures under test saw, written on the window thread and read by the
// test after the thread has settled.
std::vector<Seen> g_seen;
// The dialog cases hand StartGui a function for the window thread, which creates an owner and then
// blocks inside DialogBoxIndirectParamW, while the test acts on the open dialog through the user::
// calls. RecordingDialog notes what it receives in g_seen and takes its answers from the globals
// here, so a test sets them before the message that reads them. The dialog's result becomes the
// thread function's return value, which GuiResult gives once GuiEnded is true. Two tables run the
// same steps over the ways out and over the template sizes, and the remaining cases cover timers,
// message boxes, quitting and refused calls.
HWND g_initFocusWParam = nullptr;
HWND g_focusAfterInit = nullptr;
// RecordingDialog returns this for WM_INITDIALOG. TRUE lets the dialog manager set the default
// focus, FALSE leaves it alone. The message arrives while the dialog opens, so a change must come
// before OpenDialog.
BOOL g_initAnswer = TRUE;
int g_endOnCommand = -1; // a command that ends the dialog with result 42

// The pointer leads into the module's own resource data, so callers must not free it. A missing
// resource is only noted with EXPECT_NE, because the fatal ASSERT macros need a function that
// returns void.
const DLGTEMPLATE* ModuleTemplate(WORD id) {
    HRSRC resource = FindResourceW(test::kModule, MAKEINTRESOURCEW(id), RT_DIALOG);
    EXPECT_NE(resource, nullptr) << id;
    HGLOBAL loaded = LoadResource(test::kModule, resource);
    return static_cast<const DLGTEMPLATE*>(LockResource(loaded));
}

// A full-screen main window of class "Main" with `procedure`, the owner of the dialogs under test.
HWND CreateOwner(WNDPROC procedure = DefWindowProcW) {
    // The empty braces zero the members that are not set, so the class has no menu, icon or
    // background brush.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = L"Main";
    RegisterClassW(&windowClass);
    // The size tests count on the client area starting at 0, 0, because they compare a dialog's
    // right and bottom edges with its width and height.
    return CreateWindowExW(0, L"Main", L"Quorvix", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, test::kModule, nullptr);
}

// The dialog procedure convention of the program: commands 1 and 2 end the dialog.
BOOL RecordingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_seen.push_back({dialog, message, wParam, lParam});
        // For this message wParam is the control that is about to get the default focus.
        g_initFocusWParam = reinterpret_cast<HWND>(wParam);
        return g_initAnswer;
    case WM_COMMAND:
        g_seen.push_back({dialog, message, wParam, lParam});
        // LOWORD gives 0 to 65535, so the resting value of -1 matches no command. The test stands
        // before the one for OK and Cancel, so a chosen command of 1 or 2 would end the dialog
        // with 42 as well.
        if (static_cast<int>(LOWORD(wParam)) == g_endOnCommand) {
            // EndDialog does not leave the procedure: the dialog goes away after this call has
            // returned to the dialog manager.
            EndDialog(dialog, 42);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The command's number doubles as the result, 1 for OK and 2 for Cancel.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        // A command that ends nothing is still in g_seen; FALSE only tells the dialog manager that
        // it was not handled.
        return FALSE;
    case WM_HSCROLL:
        g_seen.push_back({dialog, message, wParam, lParam});
        return FALSE;
    default:
        return FALSE;
    }
}

class Dialogs : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The globals outlive a test, so without this reset an answer or ending command set by one
        // case would steer the dialogs of the next.
        g_seen.clear();
        g_initFocusWParam = nullptr;
        g_focusAfterInit = nullptr;
        g_initAnswer = TRUE;
        g_endOnCommand = -1;
    }

    // Runs template `id` modally on the window thread, owned by a full-screen main window.
    void OpenDialog(WORD id, DLGPROC procedure = RecordingDialog) {
        // Both values are captured by copy, because the function is still running on the window
        // thread after OpenDialog has returned.
        StartGui([id, procedure] {
            HWND main = CreateOwner();
            // The call returns only when the dialog has ended, and its result goes on to
            // GuiResult. The last argument, 0x55, reaches the procedure as the lParam of
            // WM_INITDIALOG, where a test looks for it.
            return static_cast<std::uint32_t>(
                DialogBoxIndirectParamW(test::kModule, ModuleTemplate(id), main, procedure, 0x55));
        });
    }

    // Keeps the trace records of dialogs and message boxes in the order they were written and
    // drops the rest, so that a test can compare the whole list.
    static std::vector<std::string> DialogRecords() {
        std::vector<std::string> records;
        for (const std::string& body : test::TraceBodies()) {
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a test for a prefix.
            if (body.rfind("dialog ", 0) == 0 || body.rfind("msgbox ", 0) == 0) {
                records.push_back(body);
            }
        }
        return records;
    }
};

// A way out of a dialog the user takes, and what it gives.
struct WayOut {
    const char* name; // also the test's name
    // Runs when the test calls it, with the dialog already open, and not when the table is built.
    // It gives the text of a refusal, or no value when the action was taken.
    std::function<user::ActionResult()> act;
    int result;
};

// GoogleTest finds this by its name and argument type and prints the row's name in place of its
// raw bytes.
void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

// GoogleTest accepts only letters, digits and underscores here, and the names within one suite
// must differ.
std::string NameOf(const ::testing::TestParamInfo<WayOut>& info) {
    return info.param.name;
}

class DialogWaysOut : public Dialogs, public ::testing::WithParamInterface<WayOut> {};

// The key names must be ones that ParseKeyCombo knows, since its result is dereferenced without a
// check.
const WayOut kWaysOut[] = {
    {"Enter", [] { return user::PressKeys(*sim::ParseKeyCombo("enter")); }, IDOK},
    {"Escape", [] { return user::PressKeys(*sim::ParseKeyCombo("escape")); }, IDCANCEL},
    {"CloseBox", [] { return user::PressClose(); }, IDCANCEL},
    {"OkBox", [] { return user::PressOk(); }, IDOK},
};

TEST_P(DialogWaysOut, KeysAndCaptionBoxesGiveCommandsOneAndTwo) {
    const WayOut& c = GetParam();
    // This template has to have the OK box in its caption, or the OkBox row would be refused.
    OpenDialog(103);
    // Shows that the dialog was still waiting, so the result below comes from the way out under
    // test.
    ASSERT_FALSE(GuiEnded());
    Act(c.act());
    ASSERT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), static_cast<std::uint32_t>(c.result));
    ASSERT_FALSE(g_seen.empty());
    // The command that ends the dialog is the last thing the procedure records, so it stands at
    // the back.
    const Seen& command = g_seen.back();
    EXPECT_EQ(command.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(command.wParam), c.result);
    // Comparing the full list also catches a second opening or a doubled end. For the CloseBox row
    // the last record is "dialog end 103 2".
    EXPECT_EQ(DialogRecords(),
              (std::vector<std::string>{"dialog open 103 \"About Quorvix\"",
                                        "dialog end 103 " + std::to_string(c.result)}));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogWaysOut, ::testing::ValuesIn(kWaysOut), NameOf);

TEST_F(Dialogs, OnlyATemplateWithTheCaptionOkStyleHasTheOkBox) {
    OpenDialog(112);
    // A refused action leaves the dialog as it was, so it is still there for PressClose below.
    const auto refused = user::PressOk();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "the dialog in front (\"Brightness\") has no OK box in its caption");
    Act(user::PressClose());
    EXPECT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), static_cast<std::uint32_t>(IDCANCEL));
}

TEST_F(Dialogs, InitDialogGetsTheFirstTabStopControlAndTheFocusWhenItSaysTrue) {
    OpenDialog(114); // "R:" is static text; the red field is the first tab stop
    auto red = user::FindControl(1017);
    ASSERT_TRUE(red);
    // Two separate facts: the control was announced in wParam, and it really got the focus after
    // the procedure answered TRUE.
    EXPECT_EQ(g_initFocusWParam, red->window);
    EXPECT_EQ(GetFocus(), red->window);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(g_seen.front().lParam, 0x55); // the creation parameter
    Act(user::PressClose());
}

TEST_F(Dialogs, InitDialogThatSaysFalseLeavesTheFocusWithTheDialog) {
    g_initAnswer = FALSE; // the procedure places the focus itself: the dialog keeps it
    OpenDialog(114);
    // With TRUE the same template puts the focus on field 1017; here it is on the dialog's own
    // window.
    EXPECT_EQ(GetFocus(), user::FrontDialog()->frame.window);
    Act(user::PressClose());
}

TEST_F(Dialogs, EndDialogGivesItsResultAndTheOwnerBackItsFocus) {
    g_endOnCommand = 1002;
    OpenDialog(107);
    // Read while the dialog is open, because FrontDialog has nothing to give once it has ended.
    const HWND owner = user::FrontDialog()->frame.parent;
    EXPECT_FALSE(user::AllWindows().front().enabled); // the owner is disabled while it runs
    // The click arrives as WM_COMMAND with 1002 in its low word, which matches g_endOnCommand, so
    // the result is 42 and not the command's number.
    Act(user::Click(1002));
    ASSERT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), 42u);
    EXPECT_FALSE(user::FrontDialog());
    EXPECT_EQ(GetFocus(), owner);
    EXPECT_TRUE(user::AllWindows().front().enabled);
}

// A template's size in pixels: its window on the screen, placed at the owner's client origin,
// and its client area.
struct TemplateSize {
    WORD id;
    RECT window;
    RECT client;
};

void PrintTo(const TemplateSize& size, std::ostream* out) {
    *out << "template " << size.id;
}

std::string NameOfTemplate(const ::testing::TestParamInfo<TemplateSize>& info) {
    return "Template" + std::to_string(info.param.id);
}

class DialogSizes : public Dialogs, public ::testing::WithParamInterface<TemplateSize> {};

const TemplateSize kTemplateSizes[] = {
    // "System" 10: 2 pixels a unit; the frame adds 2 a side and the caption 24.
    {112, {0, 0, 187 * 2 + 4, 122 * 2 + 28}, {0, 0, 374, 244}},
    {115, {0, 0, 121 * 2 + 4, 142 * 2 + 28}, {0, 0, 242, 284}},
    // "System" 8: base units 6 x 13, so 125 x 55 units are 188 x 89 pixels (rounded).
    {103, {0, 0, 188 + 4, 89 + 28}, {0, 0, 188, 89}},
};

TEST_P(DialogSizes, DialogUnitsBecomePixelsOfTheTemplatesFont) {
    const TemplateSize& c = GetParam();
    OpenDialog(c.id);
    const auto dialog = user::FrontDialog();
    ASSERT_TRUE(dialog);
    RECT window;
    RECT client;
    // The rectangles start uninitialized, so a failed call has to stop the test before they are
    // compared.
    ASSERT_TRUE(GetWindowRect(dialog->frame.window, &window));
    ASSERT_TRUE(GetClientRect(dialog->frame.window, &client));
    // Right and bottom stand for width and height here: a client rectangle starts at 0, 0 by
    // definition, and the window does because of where its owner lies.
    EXPECT_EQ(window.right, c.window.right);
    EXPECT_EQ(window.bottom, c.window.bottom);
    EXPECT_EQ(client.right, c.client.right);
    EXPECT_EQ(client.bottom, c.client.bottom);
    Act(user::PressClose());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogSizes, ::testing::ValuesIn(kTemplateSizes), NameOfTemplate);

TEST_F(Dialogs, DialogUnitsPlaceAControlAtTheDialogsClientOrigin) {
    // A control of template 112, "Default" at 146, 34, 28, 10 units: its window on the screen
    // starts at the dialog's client origin (2, 26).
    OpenDialog(112);
    const auto button = user::FindControl(1015);
    ASSERT_TRUE(button);
    // At 2 pixels a unit, 146 and 34 become 292 and 68, and 28 x 10 becomes 56 x 20. With the
    // client origin added, the button spans 294, 94 to 350, 114.
    EXPECT_EQ(button->rect.left, 2 + 292);
    EXPECT_EQ(button->rect.top, 26 + 68);
    EXPECT_EQ(button->rect.right, 2 + 292 + 56);
    EXPECT_EQ(button->rect.bottom, 26 + 68 + 20);
    Act(user::PressClose());
}

TEST_F(Dialogs, MulDivRoundsHalvesAwayFromZero) {
    // The exact values are 187.5, 89.375, -187.5 and 0.5, so three of the four rows are halves.
    EXPECT_EQ(host::MulDivRounded(125, 6, 4), 188);
    EXPECT_EQ(host::MulDivRounded(55, 13, 8), 89);
    EXPECT_EQ(host::MulDivRounded(-125, 6, 4), -188);
    EXPECT_EQ(host::MulDivRounded(1, 1, 2), 1);
    // Horizontal units are quarters and vertical units eighths of the base units, so 8 and 16 give
    // the 2 pixels a unit that the size table uses for this font.
    const auto units = host::BaseUnitsOf(host::DialogFont{10, L"System"});
    EXPECT_EQ(units.x, 8);
    EXPECT_EQ(units.y, 16);
}

LRESULT CALLBACK_TimedMain(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        // The tick count is stored in place of the message's own lParam, so the test can read when
        // each timer message was handled.
        g_seen.push_back({window, message, wParam, static_cast<LPARAM>(GetTickCount())});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Dialogs, TheMainWindowsTimerKeepsRunningWhileADialogIsOpen) {
    StartGui([] {
        HWND main = CreateOwner(CALLBACK_TimedMain);
        // The timer has to be set before the next call blocks. This function has no message loop
        // of its own, so the dialog's loop must deliver the owner's WM_TIMER.
        SetTimer(main, 1, 100, nullptr);
        return static_cast<std::uint32_t>(
            DialogBoxIndirectParamW(test::kModule, ModuleTemplate(104), main, RecordingDialog, 0));
    });
    g_seen.clear();
    // A period of 100 fits three times into 350; the fourth message would be due at 400. The exact
    // ticks expected below also require that opening the dialog took no time on this clock.
    host::Scheduler::Instance().AdvanceBy(350);
    std::vector<LPARAM> times;
    for (const Seen& seen : g_seen) {
        if (seen.message == WM_TIMER) {
            times.push_back(seen.lParam);
        }
    }
    EXPECT_EQ(times, (std::vector<LPARAM>{100, 200, 300}));
    EXPECT_TRUE(user::FrontDialog());
    Act(user::PressClose());
    EXPECT_TRUE(GuiEnded());
}

// A suite of its own, because each row given to a suite runs through all of its parameterized
// tests.
class MessageBoxWaysOut : public Dialogs, public ::testing::WithParamInterface<WayOut> {};

// A box with only an OK button has no Cancel to answer with, so Escape and the close box give IDOK
// too.
const WayOut kMessageBoxWaysOut[] = {
    {"Enter", [] { return user::PressKeys(*sim::ParseKeyCombo("enter")); }, IDOK},
    {"Escape", [] { return user::PressKeys(*sim::ParseKeyCombo("escape")); }, IDOK},
    {"CloseBox", [] { return user::PressClose(); }, IDOK},
    {"OkBox", [] { return user::PressOk(); }, IDOK},
    {"OkButton", [] { return user::Click(IDOK); }, IDOK},
};

TEST_P(MessageBoxWaysOut, MessageBoxShowsCaptionAndTextAndAnyWayOutAnswersOk) {
    const WayOut& c = GetParam();
    StartGui(
        [] { return static_cast<std::uint32_t>(MessageBoxW(nullptr, L"DC", L"Power", MB_OK)); });
    const auto box = user::FrontDialog();
    ASSERT_TRUE(box);
    // FrontDialog reports message boxes as well as template dialogs; this flag tells them apart,
    // and the caption and the text come in separate members.
    EXPECT_TRUE(box->messageBox);
    EXPECT_EQ(box->frame.text, L"Power");
    EXPECT_EQ(box->messageText, L"DC");
    Act(c.act());
    ASSERT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), static_cast<std::uint32_t>(c.result));
    // A message box leaves one record and no "end" record, unlike a dialog made from a template.
    EXPECT_EQ(DialogRecords(), (std::vector<std::string>{"msgbox \"Power\" \"DC\""}));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, MessageBoxWaysOut, ::testing::ValuesIn(kMessageBoxWaysOut),
                         NameOf);

TEST_F(Dialogs, TheQuitMessageEndsTheDialogAndReachesTheOuterLoop) {
    StartGui([] {
        HWND main = CreateOwner();
        // The dialog's own result is dropped, because the case is about the loop after it.
        DialogBoxIndirectParamW(test::kModule, ModuleTemplate(103), main, RecordingDialog, 0);
        MSG message;
        // GetMessageW returns 0 for WM_QUIT but still fills in the message, so wParam holds the
        // exit code, 9, after the loop.
        while (GetMessageW(&message, nullptr, 0, 0)) {
            DispatchMessageW(&message);
        }
        return static_cast<std::uint32_t>(message.wParam);
    });
    auto front = user::FrontDialog();
    ASSERT_TRUE(front);
    // Posted to the dialog's window because PostQuitMessage would address the calling thread's own
    // queue, which is not the window thread's.
    PostMessageW(front->frame.window, WM_QUIT, 9, 0);
    Settle();
    ASSERT_TRUE(GuiEnded());
    EXPECT_EQ(GuiResult(), 9u);
}

// What the two refused dialogs answered, written on the window thread before it ends.
struct RefusedDialogs {
    int extendedResult;
    DWORD extendedError;
    int noOwnerResult;
    DWORD noOwnerError;
};
RefusedDialogs g_refused;

TEST_F(Dialogs, BadTemplatesAndOwnersFail) {
    // Each starting value differs from the one expected below, so a call that never ran cannot
    // pass for a refusal.
    g_refused = {0, 0, -1, 0};
    StartGui([] {
        const unsigned char extended[] = {1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
        // Cleared so that the code read after the call cannot be left over from earlier work.
        SetLastError(0);
        g_refused.extendedResult =
            DialogBoxIndirectParamW(test::kModule, reinterpret_cast<const DLGTEMPLATE*>(extended),
                                    nullptr, RecordingDialog, 0);
        g_refused.extendedError = GetLastError();
        // The template is one that opens in other cases, which leaves the owner as the only reason
        // to refuse.
        g_refused.noOwnerResult = DialogBoxIndirectParamW(
            test::kModule, ModuleTemplate(103), reinterpret_cast<HWND>(std::uintptr_t{0x7FFF0}),
            RecordingDialog, 0);
        g_refused.noOwnerError = GetLastError();
        return 0u;
    });
    ASSERT_TRUE(GuiEnded());
    EXPECT_EQ(g_refused.extendedResult, -1) << "an extended template is refused with -1";
    EXPECT_EQ(g_refused.extendedError, static_cast<DWORD>(ERROR_INVALID_PARAMETER))
        << "an extended template sets the invalid-parameter error";
    EXPECT_EQ(g_refused.noOwnerResult, 0) << "an owner that is no window is refused with 0";
    EXPECT_EQ(g_refused.noOwnerError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE))
        << "an owner that is no window sets the invalid-window error";
    // A refusal must come before the dialog is traced as open.
    EXPECT_TRUE(DialogRecords().empty());
}

} // namespace
