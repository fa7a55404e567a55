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
namespace screen = host::screen;

std::vector<WPARAM> g_commands; // WM_COMMAND to the main window or the dialog
std::vector<WPARAM> g_scrolls;  // WM_HSCROLL to the dialog
int g_dialogResult = 0;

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
    case WM_HSCROLL:
        g_scrolls.push_back(wParam);
        return FALSE;
    default:
        return FALSE;
    }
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
// template with the slider dialog, "Frame rate Control" the frame rate template with its list.
void OnMainCommand(HWND window, WPARAM wParam) {
    g_commands.push_back(wParam);
    if (LOWORD(wParam) == kHoldCommand) {
        Sleep(kHoldMs); // the window thread held, as "Record Wave" holds it
    }
    const WORD command = LOWORD(wParam);
    if (command == IDM_CAMERA_BRIGHTNESS || command == IDM_CAMERA_FRAME_RATE) {
        const bool list = command == IDM_CAMERA_FRAME_RATE;
        HRSRC resource = FindResourceW(
            test::kModule, MAKEINTRESOURCEW(list ? IDD_FRAME_RATE : IDD_EXPOSURE), RT_DIALOG);
        g_dialogResult = DialogBoxIndirectParamW(
            test::kModule,
            static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(test::kModule, resource))),
            window, list ? ListDialog : SliderDialog, 0);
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
        std::string error;
        fonts_ = host::Fonts::Load(error);
        ASSERT_TRUE(fonts_) << error;
        input_ = std::make_unique<host::PointerInput>(*fonts_);
        StartGui(MainLoop);
    }
    void Click(POINT at) {
        input_->Press(at.x, at.y, now_);
        Settle();
        input_->Release(at.x, at.y);
        Settle();
        ASSERT_FALSE(input_->LastRefusal()) << *input_->LastRefusal();
    }
    host::MenuBarParts Bar() const {
        const auto bar = screen::CommandBar();
        return host::MenuBarLayout(*fonts_, bar->bar.rect, *bar->items, bar->closeBox);
    }
    std::vector<host::MenuPanel> Panels() const {
        const auto bar = screen::CommandBar();
        return host::MenuPanelsLayout(*fonts_, Bar(), *bar->items, bar->tracking);
    }
    host::ScrollBarParts Slider() const {
        const auto bar = screen::FindControl(IDC_BRIGHTNESS_TARGET_SCROLLBAR);
        return host::ScrollBarLayout(bar->rect, false, bar->scroll);
    }

    std::unique_ptr<host::Fonts> fonts_;
    std::unique_ptr<host::PointerInput> input_;
    std::uint64_t now_ = 1000;
};

TEST_F(Pointer, ATitleOpensItsMenuAndReleasingOnAnItemChoosesIt) {
    const POINT show = Centre(Bar().titles[5]);
    input_->Press(show.x, show.y, now_);
    Settle();
    EXPECT_EQ(screen::CommandBar()->tracking, (host::MenuTracking{{5}, -1}));
    // Over "Blend Ratio" its sub-menu opens; over "Full OSD" the item lights up.
    const POINT blend = Centre(Panels()[0].items[1]);
    input_->Move(blend.x, blend.y);
    Settle();
    ASSERT_EQ(Panels().size(), 2u);
    const POINT fullOsd = Centre(Panels()[1].items[7]);
    input_->Move(fullOsd.x, fullOsd.y);
    Settle();
    EXPECT_EQ(screen::CommandBar()->tracking, (host::MenuTracking{{5, 1}, 7}));
    input_->Release(fullOsd.x, fullOsd.y);
    Settle();
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(40054, 0)}));
    EXPECT_TRUE(screen::CommandBar()->tracking.open.empty());
}

TEST_F(Pointer, PressesBesideTheMenuOrOnItsTitleCloseItWithoutACommand) {
    const POINT camera = Centre(Bar().titles[4]);
    Click(camera);
    EXPECT_FALSE(screen::CommandBar()->tracking.open.empty()); // open after the click
    Click({700, 400});
    EXPECT_TRUE(screen::CommandBar()->tracking.open.empty());
    Click(camera);
    Click(camera);
    EXPECT_TRUE(screen::CommandBar()->tracking.open.empty());
    // Moving along the bar with a menu open switches menus.
    Click(camera);
    const POINT help = Centre(Bar().titles[9]);
    input_->Move(help.x, help.y);
    Settle();
    EXPECT_EQ(screen::CommandBar()->tracking.open, (std::vector<int>{9}));
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(Pointer, ButtonsActWhenReleasedOnThemAndCaptionBoxesEndTheDialog) {
    Act(screen::ChooseMenuCommand(IDM_CAMERA_BRIGHTNESS));
    g_commands.clear();
    const auto box = screen::FindControl(1014);
    ASSERT_TRUE(box);
    Click(Centre(box->rect));
    EXPECT_EQ(screen::FindControl(1014)->check, 1);
    EXPECT_TRUE(screen::FindControl(1014)->focused);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(1014, BN_CLICKED)}));
    // Pressed, drawn pushed, and let go elsewhere: nothing.
    const POINT button = Centre(screen::FindControl(1015)->rect);
    input_->Press(button.x, button.y, now_);
    Settle();
    EXPECT_EQ(input_->State().pressed, screen::FindControl(1015)->window);
    input_->Move(button.x + 200, button.y);
    Settle();
    EXPECT_EQ(input_->State().pressed, nullptr);
    input_->Release(button.x + 200, button.y);
    Settle();
    EXPECT_EQ(g_commands.size(), 1u);
    EXPECT_TRUE(screen::FindControl(1015)->focused) << "the press gave it the focus";
    const auto dialog = screen::FrontDialog();
    const auto frame = host::FrameLayout(dialog->frame.rect, dialog->frame.style,
                                         dialog->frame.exStyle, dialog->frame.kind);
    ASSERT_TRUE(frame.closeBox);
    const POINT close = Centre(*frame.closeBox);
    input_->Press(close.x, close.y, now_);
    Settle();
    EXPECT_TRUE(host::SameRect(input_->State().pressedBox, *frame.closeBox)); // drawn pushed
    input_->Release(close.x, close.y);
    Settle();
    EXPECT_TRUE(host::IsEmpty(input_->State().pressedBox));
    EXPECT_FALSE(screen::FrontDialog());
    EXPECT_EQ(g_dialogResult, IDCANCEL);
}

TEST_F(Pointer, ScrollBarArrowsRepeatWhileHeldAndTheThumbIsDragged) {
    Act(screen::ChooseMenuCommand(IDM_CAMERA_BRIGHTNESS));
    const POINT right = Centre(Slider().highArrow);
    input_->Press(right.x, right.y, now_);
    Settle();
    input_->Tick(now_ + 399); // not yet
    Settle();
    input_->Tick(now_ + 400);
    Settle();
    input_->Tick(now_ + 450); // every 100 ms after that
    Settle();
    input_->Tick(now_ + 500);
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
    input_->Press(thumb.x, thumb.y, now_);
    Settle();
    EXPECT_EQ(input_->State().dragged,
              screen::FindControl(IDC_BRIGHTNESS_TARGET_SCROLLBAR)->window);
    input_->Move(thumb.x + 9, thumb.y); // 9 more of the 90 pixels of travel: 33 + 9 is 47
    Settle();
    input_->Move(thumb.x + 9, thumb.y + 3); // the same place along the bar: nothing new
    Settle();
    input_->Move(parts.trough.right + 50, thumb.y); // past the end: the maximum
    Settle();
    input_->Release(parts.trough.right + 50, thumb.y);
    Settle();
    EXPECT_EQ(input_->State().dragged, nullptr);
    EXPECT_EQ(g_scrolls, (std::vector<WPARAM>{
                             MAKEWPARAM(SB_THUMBTRACK, 47), MAKEWPARAM(SB_THUMBTRACK, 100),
                             MAKEWPARAM(SB_THUMBPOSITION, 100), MAKEWPARAM(SB_ENDSCROLL, 100)}));

    // The trough left of the thumb pages left, and stops once the thumb is under the pointer.
    g_scrolls.clear();
    const POINT trough{parts.trough.left + 2, thumb.y};
    input_->Press(trough.x, trough.y, now_);
    Settle();
    input_->Release(trough.x, trough.y);
    Settle();
    EXPECT_EQ(g_scrolls,
              (std::vector<WPARAM>{MAKEWPARAM(SB_PAGELEFT, 37), MAKEWPARAM(SB_ENDSCROLL, 37)}));
    Act(screen::PressClose());
}

TEST_F(Pointer, WhileTheWindowThreadIsHeldNothingShowsPushedOrOpensUntilItTakesTheInput) {
    auto& scheduler = host::Scheduler::Instance();
    // With nothing in front: a click on a title opens its menu only when the thread is free.
    Act(screen::SendCommand(kHoldCommand));
    Click(Centre(Bar().titles[4]));
    EXPECT_TRUE(screen::CommandBar()->tracking.open.empty());
    scheduler.AdvanceBy(kHoldMs);
    Settle();
    EXPECT_EQ(screen::CommandBar()->tracking, (host::MenuTracking{{4}, -1}));
    Click({700, 400});
    EXPECT_TRUE(screen::CommandBar()->tracking.open.empty());

    // With a dialog in front: its button is drawn pushed only once the thread takes the press,
    // and the release clicks it after that.
    Act(screen::ChooseMenuCommand(IDM_CAMERA_BRIGHTNESS));
    Act(screen::SendCommand(kHoldCommand));
    g_commands.clear();
    const POINT button = Centre(screen::FindControl(1015)->rect);
    input_->Press(button.x, button.y, now_);
    Settle();
    EXPECT_EQ(input_->State().pressed, nullptr);
    scheduler.AdvanceBy(kHoldMs);
    Settle();
    EXPECT_EQ(input_->State().pressed, screen::FindControl(1015)->window);
    input_->Release(button.x, button.y);
    Settle();
    EXPECT_EQ(input_->State().pressed, nullptr);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(1015, BN_CLICKED)}));

    // Held again: a press, moves and the release wait in order, and then drag the thumb.
    Act(screen::SendCommand(kHoldCommand));
    g_commands.clear();
    g_scrolls.clear();
    const auto parts = Slider();
    const POINT thumb = Centre(parts.thumb);
    input_->Press(thumb.x, thumb.y, now_);
    input_->Move(thumb.x + 9, thumb.y);
    input_->Move(parts.trough.right + 50, thumb.y);
    input_->Release(parts.trough.right + 50, thumb.y);
    Settle();
    EXPECT_EQ(input_->State().dragged, nullptr);
    EXPECT_TRUE(g_scrolls.empty());
    scheduler.AdvanceBy(kHoldMs);
    Settle();
    EXPECT_EQ(g_scrolls, (std::vector<WPARAM>{
                             MAKEWPARAM(SB_THUMBTRACK, 47), MAKEWPARAM(SB_THUMBTRACK, 100),
                             MAKEWPARAM(SB_THUMBPOSITION, 100), MAKEWPARAM(SB_ENDSCROLL, 100)}));
    Act(screen::PressClose());
}

TEST_F(Pointer, AListShowsAndTakesWholeRowsOnlyAndEndsWithItsLastEntryInAWholeRow) {
    Act(screen::ChooseMenuCommand(IDM_CAMERA_FRAME_RATE));
    g_commands.clear();
    host::OsdRenderer renderer(*fonts_);
    auto layout = [] {
        const auto list = screen::FindControl(IDC_FRAME_RATE_LIST);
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
        EXPECT_EQ(screen::FindControl(IDC_FRAME_RATE_LIST)->selection, c.lastRowEntry) << c.where;
        EXPECT_EQ(layout().top, c.top) << c.where << ": a whole row needs no scrolling";
    }
    Act(screen::PressClose());
}

} // namespace
