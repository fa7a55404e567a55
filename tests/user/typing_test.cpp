// Typing into an edit field as a keyboard does: characters through the window thread's queue
// to the field with the focus, Backspace, the number field's digits, a notification for each.
#include <algorithm>
#include <string>
#include <vector>

#include "simulator/key_names.h"
#include "tests/user/user_fixture.h"

namespace {

using test::GuiTest;
namespace user = host::user;

std::vector<WPARAM> g_notifications;
HWND g_plain = nullptr;
HWND g_number = nullptr;

LRESULT ParentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_notifications.push_back(wParam);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window with two fields, a plain one and a number field; the plain one has the focus.
std::uint32_t TwoFields() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ParentProcedure;
    windowClass.lpszClassName = L"FIELDS";
    RegisterClassW(&windowClass);
    HWND parent = CreateWindowExW(0, L"FIELDS", L"", WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    g_plain = CreateWindowExW(0, L"EDIT", L"x", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 100, 24,
                              parent, reinterpret_cast<HMENU>(1017), nullptr, nullptr);
    g_number = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_NUMBER, 10, 40, 100, 24,
                               parent, reinterpret_cast<HMENU>(1018), nullptr, nullptr);
    SetFocus(g_plain);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

std::wstring TextOf(HWND window) {
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

class Typing : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_notifications.clear();
        StartGui(TwoFields);
    }
};

TEST_F(Typing, CharactersGoToTheFocusedFieldInOrderAndBackspaceTakesTheLastBack) {
    Act(user::TypeCharacters(L"4a5"));
    EXPECT_EQ(TextOf(g_plain), L"x4a5");
    Act(user::PressKeys(*sim::ParseKeyCombo("backspace")));
    Act(user::PressKeys(*sim::ParseKeyCombo("7"))); // a key that types, translated
    EXPECT_EQ(TextOf(g_plain), L"x4a7");
    const WPARAM changed = MAKEWPARAM(1017, EN_CHANGE);
    EXPECT_EQ(g_notifications, (std::vector<WPARAM>(5, changed)));

    // The number field takes only digits; Backspace on an empty field does nothing.
    g_notifications.clear();
    Act(user::PressKeys(*sim::ParseKeyCombo("tab"))); // Tab is not a character for it
    EXPECT_EQ(TextOf(g_plain), L"x4a7");
    PostMessageW(g_number, WM_CHAR, L'\b', 0);
    Settle();
    for (const wchar_t* typed : {L"1", L"z", L"2", L"."}) {
        PostMessageW(g_number, WM_CHAR, typed[0], 0);
    }
    Settle();
    EXPECT_EQ(TextOf(g_number), L"12");
    EXPECT_EQ(g_notifications,
              (std::vector<WPARAM>{MAKEWPARAM(1018, EN_CHANGE), MAKEWPARAM(1018, EN_CHANGE)}));
}

std::vector<WPARAM> g_dialogCommands;

BOOL RecordingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        g_dialogCommands.push_back(wParam);
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

// The colour key dialog: three fields and the OK button, all with tab stops.
std::uint32_t ColourKeyDialog() {
    HRSRC resource = FindResourceW(test::kModule, MAKEINTRESOURCEW(114), RT_DIALOG);
    DialogBoxIndirectParamW(
        test::kModule,
        static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(test::kModule, resource))),
        nullptr, RecordingDialog, 0);
    return 0u;
}

// The control of the dialog in front that has the focus; -1 for none.
int Focused() {
    const auto dialog = user::FrontDialog();
    for (const auto& control : dialog->controls) {
        if (control.focused) {
            return control.id;
        }
    }
    return -1;
}

class DialogKeys : public GuiTest {};

TEST_F(DialogKeys, TabWalksTheTabStopsRoundAndSpaceClicksTheFocusedButton) {
    g_dialogCommands.clear();
    StartGui(ColourKeyDialog);
    EXPECT_EQ(Focused(), 1017);
    const struct {
        const char* key;
        int focus;
    } steps[] = {
        {"tab", 1018}, {"tab", 1019},    {"tab", 1},
        {"tab", 1017}, {"shift+tab", 1}, {"shift+tab", 1019},
    };
    for (const auto& step : steps) {
        Act(user::PressKeys(*sim::ParseKeyCombo(step.key)));
        EXPECT_EQ(Focused(), step.focus) << step.key;
    }
    // Space in a field is a character; on the OK button it clicks it.
    Act(user::PressKeys(*sim::ParseKeyCombo("space")));
    EXPECT_EQ(user::FindControl(1019)->text, L" ");
    Act(user::PressKeys(*sim::ParseKeyCombo("tab")));
    Act(user::PressKeys(*sim::ParseKeyCombo("space")));
    EXPECT_EQ(g_dialogCommands.back(), MAKEWPARAM(IDOK, BN_CLICKED));
    Act(user::PressKeys(*sim::ParseKeyCombo("escape")));
    EXPECT_TRUE(GuiEnded());
}

TEST_F(DialogKeys, KeysTypedAheadGoWhereTheKeysBeforeThemMovedTheFocus) {
    // All of a case's keys wait in the queue before the window thread takes the first: each
    // finds the window that has the focus when it is taken, as the Tab before it left it.
    StartGui(ColourKeyDialog);
    const struct {
        const char* what;
        std::vector<const char*> keys;
        const wchar_t* characters; // typed as text after the keys; null for none
        const wchar_t* red;
        const wchar_t* green;
        const wchar_t* blue;
        int focus;
        bool okClicked;
    } cases[] = {
        {"a colour key typed field by field",
         {"0", "1", "tab", "0", "2", "tab", "0", "3"},
         nullptr,
         L"01",
         L"02",
         L"03",
         1019,
         false},
        {"text typed after a Tab", {"tab"}, L"9", L"", L"9", L"", 1018, false},
        {"Space after the Tab back to the OK button",
         {"shift+tab", "space"},
         nullptr,
         L"",
         L"",
         L"",
         1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int field : {1017, 1018, 1019}) {
            Act(user::TypeText(field, L""));
        }
        Act(user::FocusControl(1017));
        g_dialogCommands.clear();
        for (const char* key : c.keys) {
            ASSERT_FALSE(user::PressKeys(*sim::ParseKeyCombo(key)).has_value()) << key;
        }
        if (c.characters != nullptr) {
            ASSERT_FALSE(user::TypeCharacters(c.characters).has_value());
        }
        Settle();
        EXPECT_EQ(user::FindControl(1017)->text, c.red);
        EXPECT_EQ(user::FindControl(1018)->text, c.green);
        EXPECT_EQ(user::FindControl(1019)->text, c.blue);
        EXPECT_EQ(Focused(), c.focus);
        const bool clicked = std::find(g_dialogCommands.begin(), g_dialogCommands.end(),
                                       MAKEWPARAM(IDOK, BN_CLICKED)) != g_dialogCommands.end();
        EXPECT_EQ(clicked, c.okClicked);
    }
    Act(user::PressKeys(*sim::ParseKeyCombo("escape")));
    EXPECT_TRUE(GuiEnded());
}

} // namespace
