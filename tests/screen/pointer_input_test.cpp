// The pointer on the phone's screen: what presses, moves and releases at the places the screen
// draws things do to the program - menus, buttons, scroll bars, caption boxes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/screen/osd_renderer.h"
#include "platform/host/screen/pointer_input.h"
#include "platform/host/user/control_layout.h"
#include "platform/host/user/menu_layout.h"
#include "resources/resource_ids.h"
#include "tests/support/test_main_window.h"
#include "tests/user/user_fixture.h"

namespace {

using test::GuiTest;
namespace user = host::user;

std::vector<WPARAM> g_commands; // WM_COMMAND to the main window or the dialog
std::vector<WPARAM> g_scrolls;  // WM_HSCROLL to the dialog
int g_dialogResult = 0;
bool g_pagesMoveTheThumb = false; // the slider dialog moves its thumb ten for a page code

constexpr WORD kHoldCommand = IDM_WAVEIN_RECORD;
constexpr DWORD kHoldMs = 5000;

// Both dialogs note every command and end on OK or Cancel.
void NoteDialogCommand(HWND dialog, WPARAM wParam) {
    g_commands.push_back(wParam);
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
    }
}

BOOL SliderDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND bar = CreateWindowExW(0, L"SCROLLBAR", L"", 0x50000000, 80, 70, 180, 30, dialog,
                                   reinterpret_cast<HMENU>(IDC_BRIGHTNESS_TARGET_SCROLLBAR),
                                   nullptr, nullptr);
        SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
        SetScrollPos(bar, SB_CTL, 37, FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        NoteDialogCommand(dialog, wParam);
        return TRUE;
    case WM_HSCROLL: {
        g_scrolls.push_back(wParam);
        const WORD code = LOWORD(wParam);
        if (g_pagesMoveTheThumb && (code == SB_PAGELEFT || code == SB_PAGERIGHT)) {
            const HWND bar = GetDlgItem(dialog, IDC_BRIGHTNESS_TARGET_SCROLLBAR);
            SetScrollPos(bar, SB_CTL, GetScrollPos(bar, SB_CTL) + (code == SB_PAGERIGHT ? 10 : -10),
                         TRUE);
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// A dialog of the module as its template has it.
BOOL PlainDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        NoteDialogCommand(dialog, wParam);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

// The frame rate dialog's list: "variable rate", then "1 fps" to "30 fps".
BOOL ListDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        for (int rate = 0; rate <= 30; ++rate) {
            const std::wstring entry =
                rate == 0 ? std::wstring(L"variable rate") : std::to_wstring(rate) + L" fps";
            SendDlgItemMessageW(dialog, IDC_FRAME_RATE_LIST, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(entry.c_str()));
        }
        return TRUE;
    case WM_COMMAND:
        NoteDialogCommand(dialog, wParam);
        return TRUE;
    default:
        return FALSE;
    }
}

// The main window's commands go where the dialog's go; "Brightness" opens the exposure
// template with the slider dialog, "Frame rate Control" the frame rate template with its list,
// "About" and "Color Key" their templates as they are.
void OnMainCommand(HWND window, WPARAM wParam) {
    g_commands.push_back(wParam);
    if (LOWORD(wParam) == kHoldCommand) {
        Sleep(kHoldMs); // the window thread held, as "Record Wave" holds it
    }
    const struct {
        WORD command;
        WORD dialog;
        DLGPROC procedure;
    } dialogs[] = {
        {IDM_CAMERA_BRIGHTNESS, IDD_EXPOSURE, SliderDialog},
        {IDM_CAMERA_FRAME_RATE, IDD_FRAME_RATE, ListDialog},
        {IDM_HELP_ABOUT, IDD_ABOUT, PlainDialog},
        {IDM_SHOW_COLOR_KEY, IDD_COLOR_KEY, PlainDialog},
    };
    for (const auto& opened : dialogs) {
        if (LOWORD(wParam) == opened.command) {
            HRSRC resource =
                FindResourceW(test::kModule, MAKEINTRESOURCEW(opened.dialog), RT_DIALOG);
            g_dialogResult = DialogBoxIndirectParamW(test::kModule,
                                                     static_cast<const DLGTEMPLATE*>(LockResource(
                                                         LoadResource(test::kModule, resource))),
                                                     window, opened.procedure, 0);
        }
    }
}

// The program's window and loop, without accelerators.
std::uint32_t MainLoop() {
    return test::RunTestMainWindow(test::kModule, OnMainCommand, false);
}

POINT Centre(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class Pointer : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_commands.clear();
        g_scrolls.clear();
        g_dialogResult = 0;
        g_pagesMoveTheThumb = false;
        std::string error;
        fonts_ = host::Fonts::Load(error);
        ASSERT_TRUE(fonts_) << error;
        input_ = std::make_unique<host::PointerInput>(*fonts_);
        StartGui(MainLoop);
    }
    void Click(POINT at) {
        input_->Press(at.x, at.y);
        Settle();
        input_->Release(at.x, at.y);
        Settle();
        ASSERT_FALSE(input_->LastRefusal()) << *input_->LastRefusal();
    }
    void PressAt(POINT at) {
        input_->Press(at.x, at.y);
        Settle();
    }
    void MoveTo(POINT at) {
        input_->Move(at.x, at.y);
        Settle();
    }
    void ReleaseAt(POINT at) {
        input_->Release(at.x, at.y);
        Settle();
    }
    // The pointer held where it is for `ms` more: a held arrow or trough repeats meanwhile.
    static void HoldFor(std::uint64_t ms) {
        host::Scheduler::Instance().AdvanceBy(ms);
        Settle();
    }
    host::WindowFrame FrontFrame() const {
        const auto dialog = user::FrontDialog();
        return host::FrameLayout(dialog->frame.rect, dialog->frame.style, dialog->frame.exStyle,
                                 dialog->frame.kind);
    }
    host::ListBoxParts FrameRateList() const {
        const auto list = user::FindControl(IDC_FRAME_RATE_LIST);
        return host::ListBoxLayout(list->rect, list->style, static_cast<int>(list->entries.size()),
                                   list->scroll.position);
    }
    host::MenuBarParts Bar() const {
        const auto bar = user::CommandBar();
        return host::MenuBarLayout(*fonts_, bar->bar.rect, *bar->items, bar->closeBox);
    }
    std::vector<host::MenuPanel> Panels() const {
        const auto bar = user::CommandBar();
        return host::MenuPanelsLayout(*fonts_, Bar(), *bar->items, bar->tracking);
    }
    host::ScrollBarParts Slider() const {
        const auto bar = user::FindControl(IDC_BRIGHTNESS_TARGET_SCROLLBAR);
        return host::ScrollBarLayout(bar->rect, false, bar->scroll);
    }

    std::unique_ptr<host::Fonts> fonts_;
    // What the screen shows pushed of a control of the dialog in front.
    static user::PushedPart PushedOf(int id) { return user::FindControl(id)->pushed; }
    // Whether a scroll bar's thumb is dragged, shown where the pointer has it.
    static bool Dragged(int id) { return user::FindControl(id)->trackPosition.has_value(); }
    // Whether any window shows anything pushed.
    static bool AnythingPushed() {
        for (const auto& view : user::AllWindows()) {
            if (view.pushed != user::PushedPart::None || view.trackPosition) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<host::PointerInput> input_;
};

TEST_F(Pointer, ATitleOpensItsMenuAndReleasingOnAnItemChoosesIt) {
    const POINT show = Centre(Bar().titles[5]);
    input_->Press(show.x, show.y);
    Settle();
    EXPECT_EQ(user::CommandBar()->tracking, (host::MenuTracking{{5}, -1}));
    // Over "Blend Ratio" its sub-menu opens; over "Full OSD" the item lights up.
    const POINT blend = Centre(Panels()[0].items[1]);
    input_->Move(blend.x, blend.y);
    Settle();
    ASSERT_EQ(Panels().size(), 2u);
    const POINT fullOsd = Centre(Panels()[1].items[7]);
    input_->Move(fullOsd.x, fullOsd.y);
    Settle();
    EXPECT_EQ(user::CommandBar()->tracking, (host::MenuTracking{{5, 1}, 7}));
    input_->Release(fullOsd.x, fullOsd.y);
    Settle();
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(40054, 0)}));
    EXPECT_TRUE(user::CommandBar()->tracking.open.empty());
}

TEST_F(Pointer, PressesBesideTheMenuOrOnItsTitleCloseItWithoutACommand) {
    const POINT camera = Centre(Bar().titles[4]);
    Click(camera);
    EXPECT_FALSE(user::CommandBar()->tracking.open.empty()); // open after the click
    Click({700, 400});
    EXPECT_TRUE(user::CommandBar()->tracking.open.empty());
    Click(camera);
    Click(camera);
    EXPECT_TRUE(user::CommandBar()->tracking.open.empty());
    // Moving along the bar with a menu open switches menus.
    Click(camera);
    const POINT help = Centre(Bar().titles[9]);
    input_->Move(help.x, help.y);
    Settle();
    EXPECT_EQ(user::CommandBar()->tracking.open, (std::vector<int>{9}));
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(Pointer, ButtonsActWhenReleasedOnThemAndCaptionBoxesEndTheDialog) {
    Act(user::ChooseMenuCommand(IDM_CAMERA_BRIGHTNESS));
    g_commands.clear();
    const auto box = user::FindControl(1014);
    ASSERT_TRUE(box);
    Click(Centre(box->rect));
    EXPECT_EQ(user::FindControl(1014)->check, 1);
    EXPECT_TRUE(user::FindControl(1014)->focused);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(1014, BN_CLICKED)}));
    // Pressed, drawn pushed, and let go elsewhere: nothing.
    const POINT button = Centre(user::FindControl(1015)->rect);
    input_->Press(button.x, button.y);
    Settle();
    EXPECT_EQ(PushedOf(1015), user::PushedPart::Face);
    input_->Move(button.x + 200, button.y);
    Settle();
    EXPECT_EQ(PushedOf(1015), user::PushedPart::None);
    input_->Release(button.x + 200, button.y);
    Settle();
    EXPECT_EQ(g_commands.size(), 1u);
    EXPECT_TRUE(user::FindControl(1015)->focused) << "the press gave it the focus";
    const auto dialog = user::FrontDialog();
    const auto frame = host::FrameLayout(dialog->frame.rect, dialog->frame.style,
                                         dialog->frame.exStyle, dialog->frame.kind);
    ASSERT_TRUE(frame.closeBox);
    const POINT close = Centre(*frame.closeBox);
    input_->Press(close.x, close.y);
    Settle();
    EXPECT_EQ(user::FrontDialog()->frame.pushed, user::PushedPart::CloseBox); // drawn pushed
    input_->Release(close.x, close.y);
    Settle();
    EXPECT_FALSE(AnythingPushed());
    EXPECT_FALSE(user::FrontDialog());
    EXPECT_EQ(g_dialogResult, IDCANCEL);
}

TEST_F(Pointer, ScrollBarArrowsRepeatWhileHeldAndTheThumbIsDragged) {
    Act(user::ChooseMenuCommand(IDM_CAMERA_BRIGHTNESS));
    const POINT right = Centre(Slider().highArrow);
    input_->Press(right.x, right.y);
    Settle();
    auto& scheduler = host::Scheduler::Instance();
    scheduler.AdvanceBy(399); // not yet
    Settle();
    scheduler.AdvanceBy(1);
    Settle();
    scheduler.AdvanceBy(50); // every 100 ms after that
    Settle();
    scheduler.AdvanceBy(50);
    Settle();
    input_->Release(right.x, right.y);
    Settle();
    // The program does not move the thumb here, so every message carries 37.
    EXPECT_EQ(g_scrolls,
              (std::vector<WPARAM>{MAKEWPARAM(SB_LINERIGHT, 37), MAKEWPARAM(SB_LINERIGHT, 37),
                                   MAKEWPARAM(SB_LINERIGHT, 37), MAKEWPARAM(SB_ENDSCROLL, 37)}));

    g_scrolls.clear();
    const auto parts = Slider();
    const POINT thumb = Centre(parts.thumb);
    input_->Press(thumb.x, thumb.y);
    Settle();
    EXPECT_TRUE(Dragged(IDC_BRIGHTNESS_TARGET_SCROLLBAR));
    input_->Move(thumb.x + 9, thumb.y); // 9 more of the 90 pixels of travel: 33 + 9 is 47
    Settle();
    input_->Move(thumb.x + 9, thumb.y + 3); // the same place along the bar: nothing new
    Settle();
    input_->Move(parts.trough.right + 50, thumb.y); // past the end: the maximum
    Settle();
    input_->Release(parts.trough.right + 50, thumb.y);
    Settle();
    EXPECT_FALSE(Dragged(IDC_BRIGHTNESS_TARGET_SCROLLBAR));
    EXPECT_EQ(g_scrolls, (std::vector<WPARAM>{
                             MAKEWPARAM(SB_THUMBTRACK, 47), MAKEWPARAM(SB_THUMBTRACK, 100),
                             MAKEWPARAM(SB_THUMBPOSITION, 100), MAKEWPARAM(SB_ENDSCROLL, 100)}));

    // The trough left of the thumb pages left, and stops once the thumb is under the pointer.
    g_scrolls.clear();
    const POINT trough{parts.trough.left + 2, thumb.y};
    input_->Press(trough.x, trough.y);
    Settle();
    input_->Release(trough.x, trough.y);
    Settle();
    EXPECT_EQ(g_scrolls,
              (std::vector<WPARAM>{MAKEWPARAM(SB_PAGELEFT, 37), MAKEWPARAM(SB_ENDSCROLL, 37)}));
    Act(user::PressClose());
}

TEST_F(Pointer, WhileTheWindowThreadIsHeldNothingShowsPushedOrOpensUntilItTakesTheInput) {
    auto& scheduler = host::Scheduler::Instance();
    // With nothing in front: a click on a title opens its menu only when the thread is free.
    Act(user::SendCommand(kHoldCommand));
    Click(Centre(Bar().titles[4]));
    EXPECT_TRUE(user::CommandBar()->tracking.open.empty());
    scheduler.AdvanceBy(kHoldMs);
    Settle();
    EXPECT_EQ(user::CommandBar()->tracking, (host::MenuTracking{{4}, -1}));
    Click({700, 400});
    EXPECT_TRUE(user::CommandBar()->tracking.open.empty());

    // With a dialog in front: its button is drawn pushed only once the thread takes the press,
    // and the release clicks it after that.
    Act(user::ChooseMenuCommand(IDM_CAMERA_BRIGHTNESS));
    Act(user::SendCommand(kHoldCommand));
    g_commands.clear();
    const POINT button = Centre(user::FindControl(1015)->rect);
    input_->Press(button.x, button.y);
    Settle();
    EXPECT_EQ(PushedOf(1015), user::PushedPart::None);
    scheduler.AdvanceBy(kHoldMs);
    Settle();
    EXPECT_EQ(PushedOf(1015), user::PushedPart::Face);
    input_->Release(button.x, button.y);
    Settle();
    EXPECT_EQ(PushedOf(1015), user::PushedPart::None);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(1015, BN_CLICKED)}));

    // Held again: a press, moves and the release wait in order, and then drag the thumb.
    Act(user::SendCommand(kHoldCommand));
    g_commands.clear();
    g_scrolls.clear();
    const auto parts = Slider();
    const POINT thumb = Centre(parts.thumb);
    input_->Press(thumb.x, thumb.y);
    input_->Move(thumb.x + 9, thumb.y);
    input_->Move(parts.trough.right + 50, thumb.y);
    input_->Release(parts.trough.right + 50, thumb.y);
    Settle();
    EXPECT_FALSE(Dragged(IDC_BRIGHTNESS_TARGET_SCROLLBAR));
    EXPECT_TRUE(g_scrolls.empty());
    scheduler.AdvanceBy(kHoldMs);
    Settle();
    EXPECT_EQ(g_scrolls, (std::vector<WPARAM>{
                             MAKEWPARAM(SB_THUMBTRACK, 47), MAKEWPARAM(SB_THUMBTRACK, 100),
                             MAKEWPARAM(SB_THUMBPOSITION, 100), MAKEWPARAM(SB_ENDSCROLL, 100)}));
    Act(user::PressClose());
}

TEST_F(Pointer, AListShowsAndTakesWholeRowsOnlyAndEndsWithItsLastEntryInAWholeRow) {
    Act(user::ChooseMenuCommand(IDM_CAMERA_FRAME_RATE));
    g_commands.clear();
    host::OsdRenderer renderer(*fonts_);
    auto layout = [] {
        const auto list = user::FindControl(IDC_FRAME_RATE_LIST);
        return host::ListBoxLayout(list->rect, list->style, static_cast<int>(list->entries.size()),
                                   list->scroll.position);
    };
    // Whether any pixel of `rect` is other than the list's white: text, or the selection.
    auto inked = [&](const RECT& rect) {
        renderer.Update();
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                const auto at = static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x);
                if (renderer.Osd().pixels[at] != host::palette::kWhite) {
                    return true;
                }
            }
        }
        return false;
    };
    const auto parts = layout();
    // 103 dialog units are 206 pixels, 204 inside the border: twelve rows of 16 and a strip of
    // 12 pixels below them, where the thirteenth entry would show by half.
    ASSERT_EQ(parts.visibleRows, 12);
    const RECT strip = host::MakeRect(parts.rows.left, parts.inside.top + 12 * 16, parts.rows.right,
                                      parts.inside.bottom);
    ASSERT_EQ(strip.bottom - strip.top, 12);
    const RECT lastRow =
        host::MakeRect(parts.rows.left, strip.top - 16, parts.rows.right, strip.top);
    const POINT inStrip{(strip.left + strip.right) / 2, (strip.top + strip.bottom) / 2};
    const POINT inLastRow{inStrip.x, lastRow.top + 8};

    const struct {
        const char* where;
        int wheel;        // lines the wheel turns first (down is positive)
        int top;          // the entry in the top row then
        int lastRowEntry; // the entry a click in the last whole row selects
    } cases[] = {
        {"at the start", 0, 0, 11},
        {"scrolled to the end", 40, 19, 30},
        {"past the end", 3, 19, 30},
        {"back in the middle", -3, 10, 21},
    };
    for (const auto& c : cases) {
        if (c.wheel != 0) {
            input_->Wheel(inLastRow.x, inLastRow.y, c.wheel);
            Settle();
        }
        EXPECT_EQ(layout().top, c.top) << c.where;
        EXPECT_FALSE(inked(strip)) << c.where << ": half an entry shows below the whole rows";
        EXPECT_TRUE(inked(lastRow)) << c.where << ": the last whole row is empty";
        g_commands.clear();
        Click(inStrip);
        EXPECT_TRUE(g_commands.empty()) << c.where << ": a click below the rows selected";
        Click(inLastRow);
        EXPECT_EQ(user::FindControl(IDC_FRAME_RATE_LIST)->selection, c.lastRowEntry) << c.where;
        EXPECT_EQ(layout().top, c.top) << c.where << ": a whole row needs no scrolling";
    }
    Act(user::PressClose());
}

TEST_F(Pointer, ButtonsAndBoxesActOnlyWhereTheyAreLetGoAndADisabledButtonNotAtAll) {
    Act(user::ChooseMenuCommand(IDM_CAMERA_BRIGHTNESS));
    g_commands.clear();
    // Off the button and back on it before the release: it is clicked.
    const POINT button = Centre(user::FindControl(1015)->rect);
    PressAt(button);
    MoveTo({button.x + 200, button.y});
    MoveTo(button);
    EXPECT_EQ(PushedOf(1015), user::PushedPart::Face) << "pushed again when back on it";
    ReleaseAt(button);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(1015, BN_CLICKED)}));
    // Disabled, it neither shows pushed nor takes the focus nor notifies.
    EnableWindow(user::FindControl(1015)->window, FALSE);
    Act(user::FocusControl(1016));
    g_commands.clear();
    PressAt(button);
    EXPECT_EQ(PushedOf(1015), user::PushedPart::None);
    ReleaseAt(button);
    EXPECT_TRUE(g_commands.empty());
    EXPECT_TRUE(user::FindControl(1016)->focused);
    Act(user::PressClose());

    // The caption's OK box: let go beside it, nothing; on it, IDOK.
    Act(user::ChooseMenuCommand(IDM_HELP_ABOUT));
    g_commands.clear();
    ASSERT_TRUE(FrontFrame().okBox);
    const POINT ok = Centre(*FrontFrame().okBox);
    PressAt(ok);
    EXPECT_EQ(user::FrontDialog()->frame.pushed, user::PushedPart::OkBox);
    ReleaseAt({ok.x - 60, ok.y + 30});
    EXPECT_TRUE(g_commands.empty());
    EXPECT_FALSE(AnythingPushed());
    ASSERT_TRUE(user::FrontDialog());
    Click(ok);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(IDOK, 0)}));
    EXPECT_FALSE(user::FrontDialog());
    EXPECT_EQ(g_dialogResult, IDOK);

    // An edit field takes the focus, and then the typing.
    Act(user::ChooseMenuCommand(IDM_SHOW_COLOR_KEY));
    Click(Centre(user::FindControl(IDC_COLOR_KEY_GREEN)->rect));
    EXPECT_TRUE(user::FindControl(IDC_COLOR_KEY_GREEN)->focused);
    Act(user::PressClose());
}

TEST_F(Pointer, TheBarsCloseBoxClosesTheMainWindowWhenLetGoOnItAlsoWithAMenuOpen) {
    ASSERT_TRUE(Bar().closeBox);
    const POINT close = Centre(*Bar().closeBox);
    PressAt(close);
    EXPECT_EQ(user::CommandBar()->bar.pushed, user::PushedPart::CloseBox);
    ReleaseAt({close.x - 100, close.y + 100});
    EXPECT_FALSE(AnythingPushed());
    ASSERT_FALSE(GuiEnded());
    // With a menu open the press closes it, and the release on the box the window.
    Click(Centre(Bar().titles[4]));
    ASSERT_FALSE(user::CommandBar()->tracking.open.empty());
    PressAt(close);
    EXPECT_TRUE(user::CommandBar()->tracking.open.empty());
    EXPECT_EQ(user::CommandBar()->bar.pushed, user::PushedPart::CloseBox);
    ReleaseAt(close);
    EXPECT_TRUE(GuiEnded());
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(Pointer, ATroughHeldPagesUntilTheThumbHasComeToThePointer) {
    g_pagesMoveTheThumb = true;
    Act(user::ChooseMenuCommand(IDM_CAMERA_BRIGHTNESS));
    // 37 of 0..100 on 90 pixels of travel: the thumb is 33 to 63 pixels into the trough; the
    // pointer 90 pixels in. Each page moves it ten, nine pixels: at 77 it is past the pointer.
    const auto parts = Slider();
    const POINT trough{parts.trough.left + 90, Centre(parts.thumb).y};
    PressAt(trough);
    HoldFor(400);
    HoldFor(100);
    HoldFor(100);
    HoldFor(100); // the thumb is under the pointer: no more pages
    HoldFor(100);
    ReleaseAt(trough);
    EXPECT_EQ(g_scrolls,
              (std::vector<WPARAM>{MAKEWPARAM(SB_PAGERIGHT, 37), MAKEWPARAM(SB_PAGERIGHT, 47),
                                   MAKEWPARAM(SB_PAGERIGHT, 57), MAKEWPARAM(SB_PAGERIGHT, 67),
                                   MAKEWPARAM(SB_ENDSCROLL, 77)}));
    Act(user::PressClose());
}

TEST_F(Pointer, AListsScrollBarScrollsByRowAndByPageWhileHeldAndFollowsItsThumb) {
    Act(user::ChooseMenuCommand(IDM_CAMERA_FRAME_RATE));
    g_commands.clear();
    auto top = [] { return user::FindControl(IDC_FRAME_RATE_LIST)->scroll.position; };
    ASSERT_TRUE(FrameRateList().scrollBar);
    const auto bar = *FrameRateList().scrollBar;
    const POINT down = Centre(bar.highArrow);
    PressAt(down);
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(user::FindControl(IDC_FRAME_RATE_LIST)->pushed, user::PushedPart::HighArrow);
    HoldFor(400);
    EXPECT_EQ(top(), 2);
    HoldFor(100);
    EXPECT_EQ(top(), 3);
    ReleaseAt(down);
    EXPECT_FALSE(AnythingPushed());
    HoldFor(500);
    EXPECT_EQ(top(), 3) << "let go, it stops";
    Click(Centre(FrameRateList().scrollBar->lowArrow));
    EXPECT_EQ(top(), 2);
    // Below the thumb, a page of twelve rows, as far as the end allows.
    const auto paged = *FrameRateList().scrollBar;
    Click({Centre(paged.trough).x, paged.trough.bottom - 2});
    EXPECT_EQ(top(), 14);
    Click({Centre(paged.trough).x, paged.trough.bottom - 2});
    EXPECT_EQ(top(), 19);
    // The thumb dragged past the top of the trough, then back to where it was taken.
    const POINT thumb = Centre(FrameRateList().scrollBar->thumb);
    PressAt(thumb);
    MoveTo({thumb.x, thumb.y - 500});
    EXPECT_EQ(top(), 0);
    MoveTo(thumb);
    EXPECT_EQ(top(), 19);
    ReleaseAt(thumb);
    EXPECT_EQ(top(), 19);
    EXPECT_TRUE(g_commands.empty()) << "scrolling selects nothing";
    Act(user::PressClose());
}

} // namespace
