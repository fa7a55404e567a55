// The standard controls as the user works them, and what they tell their dialog.
#include <functional>
#include <string>
#include <vector>

#include "simulator/key_names.h"
#include "tests/user/user_fixture.h"

namespace {

using test::Expected;
using test::GuiTest;
using test::Seen;
namespace user = host::user;

// The commands and scroll messages the dialog procedure heard, in order. SetUp empties it, and
// tests that check step by step clear it before each action.
std::vector<Seen> g_seen;
// What a test adds to WM_INITDIALOG. Set it after SetUp, which clears it, and before the dialog is
// opened, since it runs while the dialog is being created.
std::function<void(HWND)> g_onInit;
HWND g_dialog = nullptr;

// The pointer leads into the module's own resource data, so the caller has nothing to free.
const DLGTEMPLATE* ModuleTemplate(WORD id) {
    HRSRC resource = FindResourceW(test::kModule, MAKEINTRESOURCEW(id), RT_DIALOG);
    return static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(test::kModule, resource)));
}

// The dialog procedure shared by nearly all tests here. It keeps only WM_COMMAND and the two
// scroll messages, so expected sequences need not list painting or focus traffic.
BOOL Recording(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        g_dialog = dialog;
        // Calling an empty std::function throws, and many tests set no hook.
        if (g_onInit) {
            g_onInit(dialog);
        }
        return TRUE;
    case WM_COMMAND:
        g_seen.push_back({dialog, message, wParam, lParam});
        // The command is recorded before the dialog ends, so closing a dialog also leaves a
        // record. Tests therefore compare g_seen before they press the close box.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        g_seen.push_back({dialog, message, wParam, lParam});
        return FALSE;
    default:
        return FALSE;
    }
}

// BM_SETCHECK sets one button without clearing its neighbours or sending BN_CLICKED, so both
// groups start with a check and g_seen stays empty.
void CheckRadioFirst(HWND dialog) {
    SendDlgItemMessageW(dialog, 11, BM_SETCHECK, BST_CHECKED, 0);
    SendDlgItemMessageW(dialog, 21, BM_SETCHECK, BST_CHECKED, 0);
}

void SetDlgItemTextForTest(HWND dialog, int id, const wchar_t* text) {
    SetWindowTextW(GetDlgItem(dialog, id), text);
}

class Controls : public GuiTest {
protected:
    // Also called by tests that run several dialogs in a loop: each round then starts with no
    // records and no hook from the round before.
    void SetUp() override {
        GuiTest::SetUp();
        g_seen.clear();
        g_onInit = nullptr;
        g_dialog = nullptr;
    }
    // A dialog left open would keep its modal loop running, so it is closed before the base class
    // tears down. The close box works because Recording ends the dialog on IDCANCEL. A test that
    // opened nothing, or whose dialog has ended, skips this.
    void TearDown() override {
        if (gui_ && !GuiEnded() && user::FrontDialog()) {
            Act(user::PressClose());
        }
        GuiTest::TearDown();
    }
    // Only the pointer is captured, so a template built in memory must live until the dialog is
    // created. A failed ASSERT_TRUE leaves this helper, not the test that called it.
    void Open(const DLGTEMPLATE* dialogTemplate) {
        StartGui([dialogTemplate] {
            return static_cast<std::uint32_t>(
                DialogBoxIndirectParamW(test::kModule, dialogTemplate, nullptr, Recording, 0));
        });
        ASSERT_TRUE(user::FrontDialog());
    }
    void Open(WORD id) { Open(ModuleTemplate(id)); }

    // The control must exist in the dialog in front, because the lookup is dereferenced unchecked.
    // The state is read afresh on each call, so it shows the effect of the last action.
    static int Check(int id) { return user::FindControl(id)->check; }
    static HWND Handle(int id) { return user::FindControl(id)->window; }
};

// A template in memory, in the standard layout: header, then the items on 4-byte boundaries.
class TemplateBuilder {
public:
    TemplateBuilder(DWORD style, std::uint16_t cx, std::uint16_t cy, const std::wstring& title) {
        // DS_SETFONT promises a point size and a face name after the title, which is why the
        // constructor ends with 10 and "System". Without them the items would be read from the
        // wrong place.
        Dword(style | DS_SETFONT);
        Dword(0);
        // Remembers where the item count stands, here word 4, after the two double words. Item
        // raises it in place.
        countAt_ = words_.size();
        Word(0);
        Word(0);
        Word(0);
        Word(cx);
        Word(cy);
        Word(0); // no menu
        Word(0); // the dialog class
        Text(title);
        Word(10);
        Text(L"System");
    }
    // Appends one control and returns the builder, so calls can be chained. The order of the calls
    // is the order of the controls, and with it decides which buttons a WS_GROUP start takes in.
    TemplateBuilder& Item(DWORD style, std::uint16_t classOrdinal, const std::wstring& text,
                          std::uint16_t id, std::uint16_t y) {
        // Two words make 4 bytes, so an odd length needs one zero word. With the title "Groups"
        // the header takes 26 words and the first item, "A1", 15 more; the second item is then
        // moved from word 41 to word 42.
        while (words_.size() % 2 != 0) {
            Word(0);
        }
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(7);
        Word(y);
        Word(80);
        Word(12);
        Word(id);
        // In a dialog template this value says that a class ordinal follows instead of a class
        // name.
        Word(0xFFFF);
        Word(classOrdinal);
        Text(text);
        Word(0); // no creation data
        ++words_[countAt_];
        return *this;
    }
    // Points into the vector, so it holds only while the builder lives and no further item is
    // added.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Word(std::uint16_t value) { words_.push_back(value); }
    // Low word first, as a little-endian double word lies in memory: 0x00C80040 is stored as
    // 0x0040, 0x00C8.
    void Dword(DWORD value) {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    // The closing zero is written for an empty text too, since the reader finds the next field by
    // it.
    void Text(const std::wstring& text) {
        for (wchar_t c : text) {
            Word(static_cast<std::uint16_t>(c));
        }
        Word(0);
    }
    std::vector<std::uint16_t> words_;
    std::size_t countAt_ = 0;
};

constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr std::uint16_t kButton = 0x0080;

TEST_F(Controls, AutoRadioButtonChecksItselfAndClearsTheWholeDialogWithoutGroups) {
    // Sets the starting check without a BN_CLICKED, so the click below is the only command in the
    // record.
    g_onInit = [](HWND dialog) { SendDlgItemMessageW(dialog, 1004, BM_SETCHECK, BST_CHECKED, 0); };
    Open(108);
    EXPECT_EQ(Check(1004), 1);
    Act(user::Click(1006));
    for (int id = 1004; id <= 1009; ++id) {
        EXPECT_EQ(Check(id), id == 1006 ? 1 : 0) << id;
    }
    // A control's WM_COMMAND carries its window handle in lParam. The handle is not known at
    // compile time, so the flag has it compared with the one given to SameSequence.
    static constexpr Expected kClicked[] = {{WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0,
                                             test::kCompareWParam | test::kLParamIsSubject}};
    EXPECT_TRUE(test::SameSequence(g_seen, kClicked, Handle(1006)));
}

TEST_F(Controls, RadioGroupsRunBetweenGroupStarts) {
    // A1 A2 A3 | B1 B2 | static: a click in group A leaves group B alone.
    TemplateBuilder dialog(kFrame, 100, 100, L"Groups");
    dialog.Item(WS_GROUP | BS_AUTORADIOBUTTON, kButton, L"A1", 11, 0)
        .Item(BS_AUTORADIOBUTTON, kButton, L"A2", 12, 12)
        .Item(BS_AUTORADIOBUTTON, kButton, L"A3", 13, 24)
        .Item(WS_GROUP | BS_AUTORADIOBUTTON, kButton, L"B1", 21, 36)
        .Item(BS_AUTORADIOBUTTON, kButton, L"B2", 22, 48)
        .Item(WS_GROUP, 0x0082, L"note", 0xFFFF, 60);
    // Starts with A1 and B1 checked, so a click that cleared too much would show in the other
    // group.
    g_onInit = CheckRadioFirst;
    Open(dialog.Get());
    Act(user::Click(13));
    EXPECT_EQ(Check(11), 0);
    EXPECT_EQ(Check(13), 1);
    EXPECT_EQ(Check(21), 1);
    Act(user::Click(22));
    EXPECT_EQ(Check(21), 0);
    EXPECT_EQ(Check(22), 1);
    EXPECT_EQ(Check(13), 1);
}

// One user action on a dialog and where it leaves the focus, the check marks and the commands.
struct RadioStep {
    const char* what;
    int click; // a click on this control, or 0: the key below
    // A key name for sim::ParseKeyCombo; null in the steps that click.
    const char* key;
    int focus;   // the control with the focus afterwards
    int checked; // the one radio button of its group checked afterwards (0: not looked at)
    int command; // the one BN_CLICKED the dialog heard, 0 for none
};

// Needs a dialog in front. Returns -1 when none of its controls has the focus, which matches no id
// used in the steps.
int FocusedControl() {
    const auto dialog = user::FrontDialog();
    for (const auto& control : dialog->controls) {
        if (control.focused) {
            return control.id;
        }
    }
    return -1;
}

TEST_F(Controls, AClickedRadioButtonTakesTheFocusAndTheArrowsCheckTheirWayRoundTheGroup) {
    // The special effect dialog: six auto radio buttons without tab stops or group starts, so
    // the focus starts on the first and the whole dialog is one group.
    g_onInit = [](HWND dialog) { SendDlgItemMessageW(dialog, 1004, BM_SETCHECK, BST_CHECKED, 0); };
    Open(108);
    EXPECT_EQ(FocusedControl(), 1004);
    const RadioStep steps[] = {
        {"a click", 1006, nullptr, 1006, 1006, 1006},
        {"Space clicks the button clicked last", 0, "space", 1006, 1006, 1006},
        {"Down", 0, "down", 1007, 1007, 1007},
        {"Right", 0, "right", 1008, 1008, 1008},
        {"Down", 0, "down", 1009, 1009, 1009},
        {"Down from the last: round to the first", 0, "down", 1004, 1004, 1004},
        {"Up from the first: round to the last", 0, "up", 1009, 1009, 1009},
        {"Left", 0, "left", 1008, 1008, 1008},
        {"Space", 0, "space", 1008, 1008, 1008},
    };
    for (const RadioStep& step : steps) {
        // Emptied before each step, so the one record expected below can only come from this
        // action.
        g_seen.clear();
        // Only the chosen branch is evaluated, so the null key of a click step is never parsed.
        Act(step.click != 0 ? user::Click(step.click)
                            : user::PressKeys(*sim::ParseKeyCombo(step.key)));
        EXPECT_EQ(FocusedControl(), step.focus) << step.what;
        // Looks at all six buttons, so a step fails both when the new button is unchecked and when
        // the old one keeps its mark.
        for (int id = 1004; id <= 1009; ++id) {
            EXPECT_EQ(Check(id), id == step.checked ? 1 : 0) << step.what << ": " << id;
        }
        // Must stop here when the record is empty, because the next lines read its first entry.
        ASSERT_EQ(g_seen.size(), 1u) << step.what;
        EXPECT_EQ(g_seen[0].wParam, MAKEWPARAM(step.command, BN_CLICKED)) << step.what;
        EXPECT_EQ(g_seen[0].lParam, reinterpret_cast<LPARAM>(Handle(step.command))) << step.what;
    }
}

TEST_F(Controls, TheArrowsStayInTheRadioGroupAndPassOverWhatIsDisabled) {
    // A1 A2 (disabled) A3 | B1 B2 | a push button.
    TemplateBuilder dialog(kFrame, 100, 100, L"Groups");
    dialog.Item(WS_GROUP | BS_AUTORADIOBUTTON, kButton, L"A1", 11, 0)
        .Item(WS_DISABLED | BS_AUTORADIOBUTTON, kButton, L"A2", 12, 12)
        .Item(BS_AUTORADIOBUTTON, kButton, L"A3", 13, 24)
        .Item(WS_GROUP | BS_AUTORADIOBUTTON, kButton, L"B1", 21, 36)
        .Item(BS_AUTORADIOBUTTON, kButton, L"B2", 22, 48)
        .Item(WS_GROUP | BS_PUSHBUTTON, kButton, L"Push", 31, 60);
    g_onInit = CheckRadioFirst;
    Open(dialog.Get());
    const RadioStep steps[] = {
        {"Down passes over the disabled A2", 0, "down", 13, 13, 13},
        {"Down from A3: round to A1, not on to B1", 0, "down", 11, 11, 11},
        {"Up from A1: round to A3", 0, "up", 13, 13, 13},
        {"a click in group B", 22, nullptr, 22, 0, 22},
        {"Right from B2: round to B1", 0, "right", 21, 0, 21},
        {"a click on the push button", 31, nullptr, 31, 0, 31},
        {"an arrow on a push button does nothing", 0, "down", 31, 0, 0},
    };
    for (const RadioStep& step : steps) {
        g_seen.clear();
        Act(step.click != 0 ? user::Click(step.click)
                            : user::PressKeys(*sim::ParseKeyCombo(step.key)));
        EXPECT_EQ(FocusedControl(), step.focus) << step.what;
        // Steps in group B and on the push button give 0 here, as A's checks are not their
        // subject; B is looked at once after the loop.
        if (step.checked != 0) {
            for (int id : {11, 12, 13}) {
                EXPECT_EQ(Check(id), id == step.checked ? 1 : 0) << step.what << ": " << id;
            }
        }
        // An arrow on the push button must neither move the focus nor send a command, so even one
        // record is a failure.
        if (step.command == 0) {
            EXPECT_TRUE(g_seen.empty()) << step.what;
        } else {
            ASSERT_EQ(g_seen.size(), 1u) << step.what;
            EXPECT_EQ(g_seen[0].wParam, MAKEWPARAM(step.command, BN_CLICKED)) << step.what;
        }
    }
    // Group B kept its own check through all of group A's, and moved only within itself.
    EXPECT_EQ(Check(21), 1);
    // The click checked B2, then Right from B2, the last of its group, went round to B1 and took
    // the check with it.
    EXPECT_EQ(Check(22), 0);
}

TEST_F(Controls, AutoCheckBoxTogglesAndPushButtonsOnlyNotify) {
    Open(112);
    EXPECT_EQ(Check(1014), 0);
    Act(user::Click(1014));
    EXPECT_EQ(Check(1014), 1);
    Act(user::Click(1014));
    EXPECT_EQ(Check(1014), 0);
    Act(user::Click(1015)); // "Default"
    static constexpr Expected kClicks[] = {
        {WM_COMMAND, MAKEWPARAM(1014, BN_CLICKED)},
        {WM_COMMAND, MAKEWPARAM(1014, BN_CLICKED)},
        {WM_COMMAND, MAKEWPARAM(1015, BN_CLICKED)},
    };
    EXPECT_TRUE(test::SameSequence(g_seen, kClicks));
    // 65535 is the id shared by the dialog's static texts. The refusal names the class of the
    // control found, and comes after the sequence check because it adds no click.
    const auto refused = user::Click(65535);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "control 65535 is a STATIC, not a button");
}

TEST_F(Controls, ListBoxSelectionIsMinusOneUntilSetAndAClickNotifies) {
    std::vector<LRESULT> answers;
    g_onInit = [&answers](HWND dialog) {
        answers.push_back(SendDlgItemMessageW(dialog, 1019, LB_GETCURSEL, 0, 0));
        // Adds 31 entries whose index equals their rate: "variable rate" at 0, "12 fps" at 12, "30
        // fps" at 30.
        for (int rate = 0; rate <= 30; ++rate) {
            const std::wstring entry =
                rate == 0 ? L"variable rate" : std::to_wstring(rate) + L" fps";
            SendDlgItemMessageW(dialog, 1019, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(entry.c_str()));
        }
        answers.push_back(SendDlgItemMessageW(dialog, 1019, LB_GETCOUNT, 0, 0));
        // Entry 45 does not exist, so the answer is LB_ERR and the next LB_GETCURSEL still reports
        // no selection.
        answers.push_back(SendDlgItemMessageW(dialog, 1019, LB_SETCURSEL, 45, 0));
        answers.push_back(SendDlgItemMessageW(dialog, 1019, LB_GETCURSEL, 0, 0));
        answers.push_back(SendDlgItemMessageW(dialog, 1019, LB_SETCURSEL, 12, 0));
        answers.push_back(SendDlgItemMessageW(dialog, 1019, LB_GETCURSEL, 0, 0));
        wchar_t text[32];
        answers.push_back(
            SendDlgItemMessageW(dialog, 1019, LB_GETTEXT, 12, reinterpret_cast<LPARAM>(text)));
        answers.push_back(text == std::wstring(L"12 fps"));
    };
    Open(115);
    // In order: no selection yet, 31 entries, the refused 45, still no selection, 12 set, 12 read
    // back, the 6 characters of "12 fps" without the closing zero, and 1 for the text being equal.
    EXPECT_EQ(answers, (std::vector<LRESULT>{LB_ERR, 31, LB_ERR, LB_ERR, 12, 12, 6, 1}));
    EXPECT_EQ(user::FindControl(1019)->selection, 12);
    Act(user::SelectListEntry(1019, 30));
    EXPECT_EQ(user::FindControl(1019)->selection, 30);
    Act(user::SelectListEntry(1019, 30)); // the same entry again: still a click
    static constexpr Expected kSelections[] = {
        {WM_COMMAND, MAKEWPARAM(1019, LBN_SELCHANGE), 0,
         test::kCompareWParam | test::kLParamIsSubject},
        {WM_COMMAND, MAKEWPARAM(1019, LBN_SELCHANGE), 0,
         test::kCompareWParam | test::kLParamIsSubject},
    };
    // Only the two clicks are in the record: LB_SETCURSEL in the hook changed the selection
    // without a notification.
    EXPECT_TRUE(test::SameSequence(g_seen, kSelections, Handle(1019)));
    // Entries count from 0, so 30 is the last of 31 and 31 is the first index refused.
    const auto refused = user::SelectListEntry(1019, 31);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "list box 1019 has 31 entries; there is no entry 31");
    EXPECT_TRUE(user::SelectListEntry(1, 0).has_value()); // the OK button is no list
}

TEST_F(Controls, EditFieldsReadAsUnsignedNumbersAndLettersReadAsZero) {
    g_onInit = [](HWND dialog) { SetDlgItemInt(dialog, 1017, 86, FALSE); };
    Open(114);
    EXPECT_EQ(user::FindControl(1017)->text, L"86");
    // Typing replaces what the field held: 86 becomes 300, not 86300, and the dialog hears one
    // EN_CHANGE for the whole text.
    Act(user::TypeText(1017, L"300"));
    EXPECT_EQ(user::FindControl(1017)->text, L"300");
    static constexpr Expected kTyped[] = {{WM_COMMAND, MAKEWPARAM(1017, EN_CHANGE)}};
    EXPECT_TRUE(test::SameSequence(g_seen, kTyped));
    Act(user::PressClose());

    // GetDlgItemInt on the window thread, for each text a field can hold.
    const struct {
        const wchar_t* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    } cases[] = {
        {L"300", FALSE, 300, TRUE},       {L"abc", FALSE, 0, FALSE},
        {L"12ab", FALSE, 0, FALSE},       {L"", FALSE, 0, FALSE},
        {L" 42 ", FALSE, 42, TRUE},       {L"4294967295", FALSE, 4294967295u, TRUE},
        {L"4294967296", FALSE, 0, FALSE}, {L"-5", TRUE, static_cast<UINT>(-5), TRUE},
        {L"-5", FALSE, 0, FALSE},         {L"2147483648", TRUE, 0, FALSE},
    };
    for (const auto& c : cases) {
        // Each text gets a fresh round. The hook must be set after this call, which clears it.
        SetUp();
        struct Result {
            UINT value;
            BOOL translated;
        };
        // Static, so that the lambdas reach them without captures. A static is initialised only
        // once, so all three are assigned again in each round.
        static Result result;
        static const wchar_t* text;
        static BOOL isSigned;
        text = c.text;
        isSigned = c.isSigned;
        // Neither value is an expected answer, so a case whose hook never ran, or which left a
        // field unwritten, fails.
        result = {0xBAD, 7};
        g_onInit = [](HWND dialog) {
            SetDlgItemTextForTest(dialog, 1018, text);
            result.value = GetDlgItemInt(dialog, 1018, &result.translated, isSigned);
            // The dialog ends while it is still being initialised. That is why this round calls
            // StartGui itself: Open would fail its check for a dialog in front.
            EndDialog(dialog, 1);
        };
        StartGui([] {
            return static_cast<std::uint32_t>(
                DialogBoxIndirectParamW(test::kModule, ModuleTemplate(114), nullptr, Recording, 0));
        });
        // A narrow stream cannot print wide text, so a failure shows the address of the case's
        // text.
        EXPECT_EQ(result.value, c.value) << static_cast<const void*>(c.text);
        EXPECT_EQ(result.translated, c.translated) << static_cast<const void*>(c.text);
        // The base class's version is enough, as the dialog has already ended and needs no
        // closing.
        GuiTest::TearDown();
    }
}

class ScrollBars : public Controls {
protected:
    // Template 104 with a runtime slider as the program makes it: range 0..100, position 37.
    void OpenSlider(DWORD style = 0x50000000) {
        // The hook has no captures and reads the style from here; the assignment below renews it
        // on each call, which an initialiser would not do.
        static DWORD barStyle;
        barStyle = style;
        g_onInit = [](HWND dialog) {
            HWND bar = CreateWindowExW(0, L"SCROLLBAR", L"", barStyle, 80, 20, 180, 30, dialog,
                                       reinterpret_cast<HMENU>(170), test::kModule, nullptr);
            // The range must come before the position: a new bar's range is 0..0, and position 37
            // would be cut to 0.
            SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
            SetScrollPos(bar, SB_CTL, 37, FALSE);
            ShowWindow(bar, SW_SHOW);
        };
        Open(104);
        // The bar is created during WM_INITDIALOG, so it can be found once Open has returned.
        bar_ = Handle(170);
    }
    HWND bar_ = nullptr;
};

constexpr unsigned kScroll = test::kCompareWParam | test::kLParamIsSubject;

// Each gesture ends with SB_ENDSCROLL, and the position travels in the high word of wParam. Arrows
// and trough clicks carry 37, where the thumb stands; a drag carries the dragged position, held to
// the range, so 150 becomes 100. SendScroll passes on 150 as given, and uses the bar's own
// position when it gets none.
TEST_F(ScrollBars, UserGesturesSendTheirScrollSequencesAndLeaveTheThumbToTheProgram) {
    const struct {
        const char* what;
        std::function<user::ActionResult()> act;
        std::vector<Expected> sequence;
    } cases[] = {
        {"left arrow",
         [] { return user::ClickScrollArrow(170, user::Side::Left); },
         {{WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 37), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 37), 0, kScroll}}},
        {"right arrow",
         [] { return user::ClickScrollArrow(170, user::Side::Right); },
         {{WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 37), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 37), 0, kScroll}}},
        {"trough left",
         [] { return user::ClickScrollTrough(170, user::Side::Left); },
         {{WM_HSCROLL, MAKEWPARAM(SB_PAGELEFT, 37), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 37), 0, kScroll}}},
        {"trough right",
         [] { return user::ClickScrollTrough(170, user::Side::Right); },
         {{WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 37), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 37), 0, kScroll}}},
        {"drag",
         [] {
             return user::DragScrollThumb(170, {50, 80});
         },
         {{WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 50), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 80), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 80), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 80), 0, kScroll}}},
        {"drag past the end stops at it",
         [] { return user::DragScrollThumb(170, {150}); },
         {{WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100), 0, kScroll},
          {WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 100), 0, kScroll}}},
        {"one scroll message of any code and position",
         [] { return user::SendScroll(170, SB_THUMBPOSITION, 150); },
         {{WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 150), 0, kScroll}}},
        {"one scroll message at the bar's position",
         [] { return user::SendScroll(170, SB_ENDSCROLL, std::nullopt); },
         {{WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 37), 0, kScroll}}},
    };
    for (const auto& c : cases) {
        SetUp();
        OpenSlider();
        Act(c.act());
        EXPECT_TRUE(test::SameSequence(g_seen, c.sequence, bar_)) << c.what;
        // Even after a drag to 80 the bar reads 37, because moving the thumb is left to the
        // program's SetScrollPos and Recording never calls it.
        EXPECT_EQ(user::FindControl(170)->scroll.position, 37) << c.what;
        TearDown();
    }
}

TEST_F(ScrollBars, AVerticalBarSendsVerticalScrollMessages) {
    OpenSlider(0x50000000 | SBS_VERT);
    // The same Side::Right serves a vertical bar; only the message changes. The two records are
    // the step and its end.
    Act(user::ClickScrollArrow(170, user::Side::Right));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_VSCROLL));
}

TEST_F(ScrollBars, ScrollCodesOnAnotherKindOfControlAreRefused) {
    Open(112);
    const auto refused = user::ClickScrollArrow(1014, user::Side::Left);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "control 1014 is a BUTTON, not a scroll bar");
    const auto missing = user::SendScroll(999, SB_ENDSCROLL, std::nullopt);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, "the dialog in front (\"Brightness\") has no control 999");
}

TEST_F(ScrollBars, PositionsStayInTheRange) {
    // Static for the hook without captures, and emptied because it outlives a single run of the
    // test.
    static std::vector<int> answers;
    answers.clear();
    g_onInit = [](HWND dialog) {
        HWND bar = CreateWindowExW(0, L"SCROLLBAR", L"", 0x50000000, 80, 20, 180, 30, dialog,
                                   reinterpret_cast<HMENU>(170), test::kModule, nullptr);
        int minimum = -1;
        int maximum = -1;
        GetScrollRange(bar, SB_CTL, &minimum, &maximum);
        answers.push_back(minimum);
        answers.push_back(maximum); // a new bar's range is empty
        SetScrollRange(bar, SB_CTL, 0, 31, FALSE);
        // 150 is cut to the maximum 31, but the answer is the position before the call, 0.
        answers.push_back(SetScrollPos(bar, SB_CTL, 150, TRUE)); // the previous position
        answers.push_back(GetScrollPos(bar, SB_CTL));
        // Narrowing the range moves a position that no longer fits: 31 becomes 10.
        SetScrollRange(bar, SB_CTL, 0, 10, TRUE);
        answers.push_back(GetScrollPos(bar, SB_CTL));
        answers.push_back(SetScrollPos(bar, 0, 5, TRUE)); // the window's own bar: not offered
    };
    Open(104);
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 31, 10, 0}));
}

TEST_F(Controls, TheBrushAnsweredToTheBackgroundRequestPaintsTheDialog) {
    // The dialog procedure is a plain function pointer and cannot capture, so it shares the colour
    // and brush with the test through statics.
    static COLORREF colour;
    static HBRUSH brush;
    colour = RGB(0x2C, 0, 0);
    brush = nullptr;
    StartGui([] {
        return static_cast<std::uint32_t>(DialogBoxIndirectParamW(
            test::kModule, ModuleTemplate(114), nullptr,
            [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
                // The answer to this message is the brush handle itself, not TRUE or FALSE. The
                // brush of the previous request is deleted before the next is made, so repeated
                // painting does not pile them up.
                if (message == WM_CTLCOLORDLG) {
                    if (brush != nullptr) {
                        DeleteObject(brush);
                    }
                    brush = CreateSolidBrush(colour);
                    return static_cast<BOOL>(reinterpret_cast<std::intptr_t>(brush));
                }
                if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
                    colour = RGB(0, 0x80, 0);
                    // Asks for a repaint with the background erased, which sends WM_CTLCOLORDLG
                    // again and so fetches a brush of the new colour. Without it the dialog would
                    // keep the old one.
                    InvalidateRect(dialog, nullptr, TRUE);
                    return FALSE;
                }
                // All else goes to the usual procedure, which also ends the dialog on IDCANCEL
                // when the close box is pressed below.
                return Recording(dialog, message, wParam, lParam);
            },
            0));
    });
    EXPECT_EQ(user::FrontDialog()->frame.background, RGB(0x2C, 0, 0));
    Act(user::Click(IDOK));
    EXPECT_EQ(user::FrontDialog()->frame.background, RGB(0, 0x80, 0));
    Act(user::PressClose());
    ASSERT_TRUE(GuiEnded());

    // Starts a second round in the same test, with Recording alone as the procedure. It answers
    // FALSE to WM_CTLCOLORDLG, so the default colour must appear. TearDown closes this dialog.
    SetUp();
    Open(112); // no brush from the procedure: the dialog colour
    EXPECT_EQ(user::FrontDialog()->frame.background, host::kDialogColour);
}

TEST_F(Controls, StateRecordsShowTheDialogInFrontAndTheMenusMarks) {
    // The scroll bar and the static text are created at run time, so they come after the
    // template's controls in the records.
    g_onInit = [](HWND dialog) {
        SendDlgItemMessageW(dialog, 1014, BM_SETCHECK, BST_CHECKED, 0);
        HWND bar = CreateWindowExW(0, L"SCROLLBAR", L"", 0x50000000, 80, 70, 180, 30, dialog,
                                   reinterpret_cast<HMENU>(165), test::kModule, nullptr);
        SetScrollRange(bar, SB_CTL, 0, 200, FALSE);
        SetScrollPos(bar, SB_CTL, 100, FALSE);
        // This style leaves out the visible bit, so the control is still listed but marked
        // "hidden".
        CreateWindowExW(0, L"STATIC", L"100", 0x40000001, 10, 70, 50, 40, dialog,
                        reinterpret_cast<HMENU>(181), test::kModule, nullptr);
    };
    Open(112);
    // The records name the dialog first, then its controls in order of creation, then the menu.
    // Only a dialog was opened, with no command bar, so the last line is "state menu none".
    const std::vector<std::string> expected = {
        "state dialog 112 \"Brightness\" rect=0,0,378,272 background=0x00c0c0c0",
        "state control 1014 BUTTON \"Enable Auto Exposure\" check=1",
        "state control 65535 STATIC \"Brightness Target:\"",
        "state control 65535 STATIC \"Stability:\"",
        "state control 1015 BUTTON \"Default\"",
        "state control 1016 BUTTON \"Default\"",
        "state control 65535 STATIC \"Notice: Brightness can only be adjusted when auto exposure "
        "is enabled.\"",
        "state control 165 SCROLLBAR range=0..200 pos=100",
        "state control 181 STATIC \"100\" hidden",
        "state menu none",
    };
    EXPECT_EQ(user::StateRecords(), expected);
}

} // namespace
