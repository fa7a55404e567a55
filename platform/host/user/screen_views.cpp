/*
 * Copies the state of the windows and menus into plain view records, and writes those records out
 * as lines of text. ViewOf and FrontDialogOf work on live windows and so run inside a
 * WindowManager read; what they return is used after the read has ended. FrontDialog, CommandBar
 * and AllWindows each make a read of their own, and StateRecords builds on the first two, so its
 * dialog lines and its menu lines may come from slightly different moments.
 */
#include "platform/host/user/screen_views.h"

#include <cstdio>
#include <functional>

#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/command_bar.h"

namespace host::user {

namespace {

WindowManager& Windows() {
    return WindowManager::Instance();
}

// Only the arrows have a pushed look; a hold on any other part, such as the trough or the thumb,
// shows as None.
PushedPart ArrowPushed(const ScrollBarHold& hold) {
    switch (hold.part) {
    case ScrollBarPart::LowArrow:
        return PushedPart::LowArrow;
    case ScrollBarPart::HighArrow:
        return PushedPart::HighArrow;
    default:
        return PushedPart::None;
    }
}

PushedPart BoxPushed(CaptionBox box) {
    switch (box) {
    case CaptionBox::Close:
        return PushedPart::CloseBox;
    case CaptionBox::Ok:
        return PushedPart::OkBox;
    case CaptionBox::None:
        break;
    }
    return PushedPart::None;
}

// Fills the fields common to all windows first, then those of the window's kind. StateOf gives
// null for a window of another kind, so the fields that do not apply keep their defaults.
WindowView ViewOf(const WindowsInSight& windows, const Window& window) {
    WindowView view;
    view.window = ToWindowHandle(window.handle);
    // A window without a parent reports its owner here, so a top-level window can still show a
    // non-null parent in its view.
    view.parent = ToWindowHandle(window.parent != 0 ? window.parent : window.owner);
    view.id = window.id;
    view.kind = window.Kind();
    view.className = window.windowClass->name;
    view.style = window.style;
    view.exStyle = window.exStyle;
    view.text = window.text;
    view.fontPoints = window.fontPoints;
    view.shown = windows.IsShown(window);
    view.enabled = !(window.style & WS_DISABLED);
    view.focused = windows.Focus() == window.handle;
    view.rect = windows.ScreenRect(window);
    view.background = window.background;
    if (const auto* button = window.StateOf<ButtonState>()) {
        view.check = button->check;
        view.pushed = button->pushed ? PushedPart::Face : PushedPart::None;
    }
    if (const auto* list = window.StateOf<ListBoxState>()) {
        view.entries = list->entries;
        view.selection = list->selection;
        view.scroll = list->scroll;
        view.pushed = ArrowPushed(list->hold);
    }
    if (const auto* bar = window.StateOf<ScrollBarState>()) {
        view.scroll = bar->scroll;
        view.pushed = ArrowPushed(bar->hold);
        view.trackPosition = bar->trackPosition;
    }
    if (const auto* dialog = window.StateOf<DialogState>()) {
        view.pushed = BoxPushed(dialog->heldBox);
    }
    if (const auto* bar = window.StateOf<CommandBarState>()) {
        view.pushed = bar->closeBoxHeld ? PushedPart::CloseBox : PushedPart::None;
    }
    if (const auto* control = window.StateOf<StaticState>()) {
        view.icon = control->icon;
    }
    return view;
}

// The controls are the direct children only, in the order of the children list; FindControl and
// the state lines rely on that order.
std::optional<DialogView> FrontDialogOf(const WindowsInSight& windows) {
    const Window* front = windows.Find(windows.FrontModal());
    if (front == nullptr) {
        return std::nullopt;
    }
    DialogView view;
    view.frame = ViewOf(windows, *front);
    if (const auto* dialog = front->StateOf<DialogState>()) {
        view.messageBox = dialog->messageBox;
        view.templateId = dialog->templateId;
        view.messageText = dialog->messageText;
    }
    for (std::uint32_t child : front->children) {
        if (const Window* control = windows.Find(child)) {
            view.controls.push_back(ViewOf(windows, *control));
        }
    }
    return view;
}

std::string Number(long long value) {
    return std::to_string(value);
}

// A state record grows by appending, one blank before each word (" WORD") or field
// (" NAME=VALUE").
void AddWord(std::string& record, std::string_view word) {
    record.append(" ").append(word);
}
void AddField(std::string& record, std::string_view name, std::string_view value) {
    record.append(" ").append(name).append("=").append(value);
}

} // namespace

// Drops the ampersands that mark mnemonics and gives the index, in the shown text, of the first
// marked character, or -1 for none. "Save && E&xit" becomes "Save & Exit" with index 8, the x: the
// doubled ampersand yields one literal character and marks nothing.
std::wstring MenuTextShown(std::wstring_view text, int* mnemonic) {
    std::wstring shown;
    if (mnemonic != nullptr) {
        *mnemonic = -1;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ampersand at the very end has nothing to mark, so it fails this test and is shown as
        // it stands.
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != L'&' && mnemonic != nullptr && *mnemonic < 0) {
                *mnemonic = static_cast<int>(shown.size());
            }
        }
        shown += text[i];
    }
    return shown;
}

std::optional<DialogView> FrontDialog() {
    return Windows().Read(FrontDialogOf);
}

// When several controls share an id, the first in the dialog's child order is returned. Without a
// dialog in front the result is empty, the same as for an unknown id.
std::optional<WindowView> FindControl(int id) {
    auto dialog = FrontDialog();
    if (!dialog) {
        return std::nullopt;
    }
    for (auto& control : dialog->controls) {
        if (control.id == id) {
            return control;
        }
    }
    return std::nullopt;
}

// Works in two steps: the bar's window and its menu handle come from one windows' read, the menu's
// items and tracking from calls made after it. The items can therefore be slightly newer than the
// window's view.
std::optional<CommandBarView> CommandBar() {
    auto seen = Windows().Read([](const WindowsInSight& windows) -> std::optional<CommandBarView> {
        const Window* bar = windows.FirstCommandBar();
        if (bar == nullptr) {
            return std::nullopt;
        }
        CommandBarView view;
        view.bar = ViewOf(windows, *bar);
        if (const auto* state = bar->StateOf<CommandBarState>()) {
            view.closeBox = state->closeBox;
            view.menu = state->menu;
        }
        return view;
    });
    if (!seen) {
        return std::nullopt;
    }
    // The menus keep their own lock: read after the windows'.
    CommandBarView& view = *seen;
    const HMENU menu = view.menu;
    // A bar without a menu is still returned, with its items left empty; StateRecords then writes
    // "state menu none".
    if (menu != nullptr) {
        view.items = MenuSnapshot(menu);
        view.tracking = MenuTrackingOf(menu);
    }
    return seen;
}

std::vector<WindowView> AllWindows() {
    return Windows().Read([](const WindowsInSight& windows) {
        std::vector<WindowView> views;
        for (std::uint32_t handle : windows.AllWindows()) {
            if (const Window* window = windows.Find(handle)) {
                views.push_back(ViewOf(windows, *window));
            }
        }
        return views;
    });
}

// The lines come in a fixed order: the dialog or message box, its controls, the checked menu
// items, and last the open menus, if there are any. A missing dialog or menu still gets a line
// that says "none".
std::vector<std::string> StateRecords() {
    std::vector<std::string> records;
    const auto dialog = FrontDialog();
    if (!dialog) {
        records.emplace_back("state dialog none");
    } else {
        const WindowView& frame = dialog->frame;
        std::string line;
        if (dialog->messageBox) {
            line = "state msgbox";
            AddWord(line, Quoted(ToUtf8(frame.text)));
            AddWord(line, Quoted(ToUtf8(dialog->messageText)));
        } else {
            line = "state dialog";
            // A dialog without a template id gets "-", so that the title stays the same word of
            // the line.
            AddWord(line, dialog->templateId ? Number(*dialog->templateId) : std::string("-"));
            AddWord(line, Quoted(ToUtf8(frame.text)));
        }
        // Large enough for the longer of its two uses: four 32-bit coordinates of up to 11
        // characters, three commas and " rect=" make 53 characters and the terminator.
        char field[64];
        std::snprintf(field, sizeof field, " rect=%ld,%ld,%ld,%ld",
                      static_cast<long>(frame.rect.left), static_cast<long>(frame.rect.top),
                      static_cast<long>(frame.rect.right), static_cast<long>(frame.rect.bottom));
        line += field;
        // The background is optional: "-" means that none is set, which differs from a set colour
        // of 0x00000000.
        if (frame.background) {
            std::snprintf(field, sizeof field, " background=0x%08x",
                          static_cast<unsigned>(*frame.background));
            line += field;
        } else {
            line += " background=-";
        }
        records.push_back(line);
        for (const WindowView& control : dialog->controls) {
            std::string record = "state control";
            AddWord(record, Number(control.id));
            AddWord(record, ToUtf8(control.className));
            switch (control.kind) {
            case WindowKind::Button: {
                AddWord(record, Quoted(ToUtf8(control.text)));
                // The button's type is a number within the masked bits, not a set of flags, so it
                // is compared whole; testing single bits would mix up types that share them.
                const DWORD type = control.style & BS_TYPEMASK;
                if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                    type == BS_AUTORADIOBUTTON) {
                    AddField(record, "check", Number(control.check));
                }
                break;
            }
            case WindowKind::Static:
                // An icon control is described by its icon's number in place of its text.
                if (control.icon) {
                    AddField(record, "icon", Number(*control.icon));
                } else {
                    AddWord(record, Quoted(ToUtf8(control.text)));
                }
                break;
            case WindowKind::ListBox:
                AddField(record, "count", Number(static_cast<long long>(control.entries.size())));
                AddField(record, "sel", Number(control.selection));
                // A selection outside the entries, such as -1 for none, is still written as "sel"
                // but has no entry text after it.
                if (control.selection >= 0 &&
                    control.selection < static_cast<int>(control.entries.size())) {
                    AddWord(record,
                            Quoted(ToUtf8(
                                control.entries[static_cast<std::size_t>(control.selection)])));
                }
                break;
            case WindowKind::ScrollBar:
                AddField(record, "range", Number(control.scroll.minimum));
                // Both ends go into one field, so a bar from 0 to 100 reads "range=0..100".
                record.append("..").append(Number(control.scroll.maximum));
                AddField(record, "pos", Number(control.scroll.position));
                break;
            default:
                AddWord(record, Quoted(ToUtf8(control.text)));
                break;
            }
            // Only a departure from the usual state adds a word; a shown and enabled control has
            // neither.
            if (!control.shown) {
                record += " hidden";
            }
            if (!control.enabled) {
                record += " disabled";
            }
            records.push_back(record);
        }
    }
    const auto bar = CommandBar();
    if (!bar || !bar->items) {
        records.emplace_back("state menu none");
    } else {
        std::string checked = "state menu checked";
        // The length before any id is added; if it has not changed after the walk, nothing was
        // checked and "-" is written.
        const std::size_t none = checked.size();
        // Held in a std::function because the lambda has to call itself for nested menus, which a
        // plain auto variable could not do in its own initializer.
        std::function<void(const std::vector<MenuItem>&)> collect =
            [&](const std::vector<MenuItem>& items) {
                for (const auto& item : items) {
                    // A popup is walked whether or not it is open, and a check mark on the popup
                    // itself is not reported.
                    if (item.flags & kMenuPopup) {
                        collect(item.items);
                    } else if (item.flags & kMenuChecked) {
                        AddWord(checked, Number(item.id));
                    }
                }
            };
        collect(bar->items->items);
        if (checked.size() == none) {
            checked += " -";
        }
        records.push_back(checked);
        if (!bar->tracking.open.empty()) {
            std::string open = "state menu open";
            // Each open index picks an item in the level that the indices before it lead to, so
            // the titles run from the outermost menu inwards.
            for (std::size_t depth = 0; depth < bar->tracking.open.size(); ++depth) {
                const auto* items = MenuLevel(*bar->items, bar->tracking.open, depth);
                const int index = bar->tracking.open[depth];
                // The items and the tracking come from separate calls, so an index need not fit
                // its level; the path then ends at the last title that could be resolved.
                if (items == nullptr || index < 0 || index >= static_cast<int>(items->size())) {
                    break;
                }
                AddWord(open, Quoted(ToUtf8(
                                  MenuTextShown((*items)[static_cast<std::size_t>(index)].text))));
            }
            records.push_back(open);
        }
    }
    return records;
}

} // namespace host::user
