// What the windows show, for the simulator, the tests and a renderer: copies of every window,
// of the dialog or message box in front and of the command bar with its menu, taken under the
// window system's lock, and the `state` records made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/resources/menu_template.h"
#include "platform/host/user/command_bar.h"
#include "platform/host/user/window_manager.h"

namespace host::user {

// The part of a window drawn pushed because the pointer holds it down: a push button's face,
// a caption's close or OK box, the command bar's close box, a scroll bar's arrow.
enum class PushedPart { None, Face, CloseBox, OkBox, LowArrow, HighArrow };

struct WindowView {
    HWND window = nullptr;
    HWND parent = nullptr; // the owner, for a dialog
    int id = 0;
    WindowKind kind = WindowKind::Program;
    std::wstring className;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::wstring text;
    int fontPoints = 0; // the template's font for a dialog and its controls; 0: the system's
    bool shown = false; // the window and every ancestor visible
    bool enabled = true;
    bool focused = false;
    RECT rect{}; // on the screen
    std::optional<COLORREF> background;
    int check = 0;
    std::vector<std::wstring> entries;
    int selection = -1;
    ScrollState scroll;
    std::optional<std::uint16_t> icon;
    PushedPart pushed = PushedPart::None;
    std::optional<int> trackPosition; // a scroll bar's thumb dragged: where it shows

    bool operator==(const WindowView&) const = default;
};

struct DialogView {
    WindowView frame;
    bool messageBox = false;
    std::optional<std::uint16_t> templateId;
    std::wstring messageText;
    std::vector<WindowView> controls; // in creation order
};

struct CommandBarView {
    WindowView bar;
    bool closeBox = false;
    HMENU menu = nullptr;
    std::optional<MenuTemplate> items; // with their check marks
    MenuTracking tracking;             // the drop-down menus the user has open
};

// The dialog or message box in front (the innermost modal one), if any.
std::optional<DialogView> FrontDialog();
// A control of the dialog in front by id.
std::optional<WindowView> FindControl(int id);
// The first command bar, if any.
std::optional<CommandBarView> CommandBar();
// Every window, in creation order (parents before their children).
std::vector<WindowView> AllWindows();

// A menu text as it shows: each '&' mark dropped ("&&" shows one '&'); `mnemonic` gets the
// index in the shown text of the letter after the mark, -1 for none.
std::wstring MenuTextShown(std::wstring_view text, int* mnemonic = nullptr);

// What the dialog in front shows and the menu's check marks, as trace records (docs/trace.md).
std::vector<std::string> StateRecords();

} // namespace host::user
