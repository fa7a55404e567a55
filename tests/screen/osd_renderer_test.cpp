// The window system's drawing into the OSD: what it redraws when something changes, which
// pixels count as drawn, and the shared geometry of controls and menus.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host/screen/osd_renderer.h"
#include "platform/host/text/wide_format.h"
#include "platform/host/user/control_layout.h"
#include "platform/host/user/menu_layout.h"
#include "simulator/key_names.h"
#include "tests/support/test_main_window.h"
#include "tests/user/user_fixture.h"

namespace {

using test::GuiTest;
namespace user = host::user;

std::unique_ptr<host::Fonts> LoadFonts() {
    std::string error;
    auto fonts = host::Fonts::Load(error);
    EXPECT_TRUE(fonts) << error;
    return fonts;
}

BOOL KeepOpen(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

// The main window with its command bar, and the exposure dialog (112) in front of it; the
// window stays after the dialog.
std::uint32_t MainWithDialog() {
    HWND main = test::CreateTestMainWindow(test::kModule, nullptr,
                                           static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HRSRC resource = FindResourceW(test::kModule, MAKEINTRESOURCEW(112), RT_DIALOG);
    DialogBoxIndirectParamW(
        test::kModule,
        static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(test::kModule, resource))), main,
        KeepOpen, 0);
    test::RunMessageLoop(main);
    DestroyWindow(main);
    return 0;
}

class Drawing : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        fonts_ = LoadFonts();
        ASSERT_TRUE(fonts_);
    }
    std::unique_ptr<host::Fonts> fonts_;
};

TEST_F(Drawing, OnlyWhatChangedIsDrawnAgainAndTheResultIsTheWholeDrawing) {
    StartGui(MainWithDialog);
    host::OsdRenderer renderer(*fonts_);
    const RECT first = renderer.Update();
    EXPECT_TRUE(host::SameRect(first, host::MakeRect(0, 0, 800, 480)));
    EXPECT_TRUE(host::IsEmpty(renderer.Update())) << "nothing changed";

    const auto box = user::FindControl(1014);
    ASSERT_TRUE(box);
    Act(user::Click(1014)); // the check box toggles
    const RECT redrawn = renderer.Update();
    EXPECT_TRUE(host::SameRect(redrawn, box->rect))
        << redrawn.left << "," << redrawn.top << "," << redrawn.right << "," << redrawn.bottom;

    // A menu opens behind the dialog: it cannot show, and nothing else moves but the bar's
    // highlight, which is hidden as well.
    Act(user::PressClose());
    ASSERT_FALSE(user::FrontDialog());
    Act(user::PullDown(L"Camera"));
    const RECT menu = renderer.Update();
    EXPECT_FALSE(host::IsEmpty(menu));
    EXPECT_EQ(menu.top, 0);

    // Whatever the order of the changes, the picture is the one a fresh drawing makes.
    host::OsdRenderer fresh(*fonts_);
    fresh.Update();
    EXPECT_EQ(renderer.Osd().pixels, fresh.Osd().pixels);
    EXPECT_EQ(renderer.Osd().drawn, fresh.Osd().drawn);
    Act(user::PressKeys(*sim::ParseKeyCombo("escape")));
}

TEST_F(Drawing, TheMainWindowsBackgroundIsNotDrawnButBarsMenusAndDialogsAre) {
    StartGui(MainWithDialog);
    host::OsdRenderer renderer(*fonts_);
    renderer.Update();
    const auto& osd = renderer.Osd();
    auto drawnAt = [&](int x, int y) {
        return osd.drawn[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)] != 0;
    };
    auto pixelAt = [&](int x, int y) {
        return osd.pixels[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    };
    const auto dialog = user::FrontDialog();
    ASSERT_TRUE(dialog);
    const RECT& frame = dialog->frame.rect;
    EXPECT_TRUE(drawnAt(10, 10));                             // the command bar
    EXPECT_TRUE(drawnAt(frame.left + 5, frame.top + 5));      // the caption
    EXPECT_TRUE(drawnAt(frame.left + 50, frame.bottom - 10)); // the dialog's background
    EXPECT_EQ(pixelAt(frame.left + 50, frame.bottom - 10), host::PixelOf(host::kDialogColour));
    EXPECT_FALSE(drawnAt(5, 470)); // the main window's background
    EXPECT_EQ(pixelAt(5, 470), 0u);
    Act(user::PressClose());
}

TEST(ScrollBarGeometry, DraggingTheThumbToWhereAPositionShowsGivesAPositionShownThere) {
    const RECT bar = host::MakeRect(80, 70, 260, 100); // the exposure dialog's 180 x 30 slider
    for (const auto& range : {host::ScrollState{0, 200, 0}, host::ScrollState{0, 31, 0},
                              host::ScrollState{0, 35, 0}, host::ScrollState{0, 0, 0}}) {
        int previous = range.minimum;
        for (int position = range.minimum; position <= range.maximum; ++position) {
            host::ScrollState at = range;
            at.position = position;
            const auto parts = host::ScrollBarLayout(bar, false, at);
            EXPECT_GE(parts.thumb.left, parts.trough.left);
            EXPECT_LE(parts.thumb.right, parts.trough.right);
            // A range wider than the thumb's travel shares pixels; the drag lands on a position
            // drawn at that pixel, never before the last one found.
            at.position = host::ScrollPositionAt(parts, at, parts.thumb.left - parts.trough.left);
            EXPECT_TRUE(host::SameRect(host::ScrollBarLayout(bar, false, at).thumb, parts.thumb))
                << position;
            EXPECT_GE(at.position, previous);
            previous = at.position;
        }
        const auto parts = host::ScrollBarLayout(bar, false, range);
        EXPECT_EQ(host::ScrollPositionAt(parts, range, -50), range.minimum);
        EXPECT_EQ(host::ScrollPositionAt(parts, range, 5000), range.maximum);
    }
}

TEST(MenuGeometry, PanelsStayOnTheScreenAndSubMenusOpenBesideTheirItem) {
    auto fonts = LoadFonts();
    ASSERT_TRUE(fonts);
    host::MenuTemplate menu;
    host::MenuItem sub{host::kMenuPopup, 0, L"More", {{0, 1, L"One", {}}, {0, 2, L"Two", {}}}};
    host::MenuItem wide{host::kMenuPopup, 0, std::wstring(40, L'W'), {{0, 3, L"Item", {}}, sub}};
    host::MenuItem far{
        host::kMenuPopup, 0, L"&Far", {{0, 4, L"A rather long item that needs room", {}}, sub}};
    menu.items = {wide, far};
    const RECT barRect = host::MakeRect(0, 0, 800, 26);
    const auto bar = host::MenuBarLayout(*fonts, barRect, menu, true);
    ASSERT_EQ(bar.titles.size(), 2u);
    EXPECT_EQ(bar.titles[1].left, bar.titles[0].right);
    ASSERT_TRUE(bar.closeBox);
    EXPECT_EQ(bar.closeBox->right, 797);

    const auto opened = host::MenuPanelsLayout(*fonts, bar, menu, {{0, 1}, -1});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].panel.left, bar.titles[0].left);
    EXPECT_EQ(opened[0].panel.top, bar.titles[0].bottom + 2);
    EXPECT_GT(opened[1].panel.left, opened[0].panel.left); // to the right, at its item
    EXPECT_EQ(opened[1].items[0].top, opened[0].items[1].top);

    // The title far to the right: its menu is pushed back onto the screen, and its sub-menu
    // opens on the left of it.
    const auto pushed = host::MenuPanelsLayout(*fonts, bar, menu, {{1, 1}, -1});
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_LE(pushed[0].panel.right, 800);
    EXPECT_LT(pushed[1].panel.left, pushed[0].panel.left);
    EXPECT_GE(pushed[1].panel.left, 0);
}

TEST(TextLayout, LinesBreakAtBlanksAndLongWordsWhereTheyMust) {
    auto fonts = LoadFonts();
    ASSERT_TRUE(fonts);
    const int pixels = host::FontPixels(10);
    const int width = fonts->Width(L"Brightness can only", pixels, host::FontWeight::Regular);
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"Brightness can only be adjusted", {L"Brightness can only", L"be adjusted"}},
        {L"short", {L"short"}},
        {L"", {L""}},
        {L"two\nlines", {L"two", L"lines"}},
        {L"one\r\n", {L"one", L""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::WrapText(*fonts, c.text, width, pixels, host::FontWeight::Regular), c.lines)
            << host::ToUtf8(c.text);
    }
    // A word wider than the line is cut into pieces that each fit.
    const auto pieces =
        host::WrapText(*fonts, std::wstring(80, L'm'), width, pixels, host::FontWeight::Regular);
    ASSERT_GT(pieces.size(), 1u);
    std::wstring joined;
    for (const auto& piece : pieces) {
        EXPECT_LE(fonts->Width(piece, pixels, host::FontWeight::Regular), width);
        joined += piece;
    }
    EXPECT_EQ(joined, std::wstring(80, L'm'));
}

} // namespace
