#include "simulator/window_gestures.h"

#include <string>

#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/keyboard.h"
#include "platform/host/user/screen_views.h"
#include "simulator/key_names.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

using Kind = host::user::PointerGesture::Kind;

// The script line of an action built here, or a comment that says what it was when no line can
// hold it.
std::string LineOrComment(const Verb& verb, LinePayload payload) {
    Action action;
    action.verb = &verb;
    action.payload = std::move(payload);
    if (const auto line = ScriptLineOf(action)) {
        return *line;
    }
    return "# " + verb.record(action) + " (no script line can hold it)";
}

std::string Id(int id) {
    return std::to_string(id);
}

} // namespace

void WindowGestures::Gesture(const host::user::PointerGesture& gesture) {
    std::lock_guard guard(lock_);
    const std::string control = Id(gesture.control);
    switch (gesture.kind) {
    case Kind::ButtonClicked:
        recorder_.Record("click " + control);
        break;
    case Kind::CaptionClose:
    case Kind::BarClose:
        recorder_.Record("close");
        break;
    case Kind::CaptionOk:
        recorder_.Record("ok");
        break;
    case Kind::MenusOpened: {
        // Open menus change nothing of the program until an item is chosen: they are written
        // only when something else happens while they are open (a key, the end).
        std::vector<std::string> lines;
        for (const std::wstring& title : gesture.titles) {
            lines.push_back(LineOrComment(kPullDownVerb, TextLine{0, host::ToUtf8(title)}));
        }
        for (int i = 0; i <= gesture.highlight; ++i) {
            lines.emplace_back("key down"); // from none highlighted to the pointer's item
        }
        recorder_.Pending(std::move(lines));
        break;
    }
    case Kind::MenusClosed:
        recorder_.Pending({});
        break;
    case Kind::MenuChosen:
        recorder_.Pending({});
        recorder_.Record(LineOrComment(kMenuVerb, IdLine{gesture.command}));
        break;
    case Kind::ScrollCode:
        if (held_ && held_->control == gesture.control && held_->code == gesture.code) {
            ++held_->count;
        } else {
            held_ = Held{gesture.control, gesture.code, 1};
        }
        break;
    case Kind::ScrollLetGo:
        LetGoOfScroll(gesture.control);
        break;
    case Kind::ThumbTracked:
        if (!dragged_ || dragged_->control != gesture.control) {
            dragged_ = Dragged{gesture.control, {}};
        }
        dragged_->positions.push_back(gesture.position);
        break;
    case Kind::ThumbLetGo:
        LetGoOfThumb(gesture.control, gesture.position);
        break;
    case Kind::ListSelected:
        recorder_.Record("select " + control + " " + Id(gesture.position));
        break;
    case Kind::ListScrolled:
        // The rows a list shows are not in its state; the last of a run of scrolling is kept.
        recorder_.Pending({"# list box " + control + " scrolled to show entry " +
                           Id(gesture.position) + " in its top row (no script verb for it)"});
        break;
    case Kind::EditFocused:
        recorder_.Note("the pointer gave the focus to edit field " + control +
                       " (no script verb for it)");
        break;
    }
}

void WindowGestures::LetGoOfScroll(int control) {
    const std::optional<Held> held = std::exchange(held_, std::nullopt);
    if (!held || held->control != control) {
        recorder_.Record("scroll " + Id(control) + " endscroll");
        return;
    }
    const bool arrow = held->code == SB_LINELEFT || held->code == SB_LINERIGHT;
    const bool left = held->code == SB_LINELEFT || held->code == SB_PAGELEFT;
    if (held->count == 1) {
        // One code, then end-scroll: what one click on the arrow or the trough sends.
        recorder_.Record(std::string(arrow ? "arrow " : "trough ") + Id(control) +
                         (left ? " left" : " right"));
        return;
    }
    // Held, it repeated: each code as it went, then end-scroll.
    const char* code =
        arrow ? (left ? "lineleft" : "lineright") : (left ? "pageleft" : "pageright");
    for (int i = 0; i < held->count; ++i) {
        recorder_.Record("scroll " + Id(control) + " " + code);
    }
    recorder_.Record("scroll " + Id(control) + " endscroll");
}

void WindowGestures::LetGoOfThumb(int control, int position) {
    const std::optional<Dragged> dragged = std::exchange(dragged_, std::nullopt);
    if (dragged && dragged->control == control && !dragged->positions.empty()) {
        std::string line = "drag " + Id(control);
        for (int tracked : dragged->positions) {
            line += " " + Id(tracked);
        }
        recorder_.Record(line);
        return;
    }
    // Pressed and let go without moving: no thumb-track was sent.
    recorder_.Record("scroll " + Id(control) + " thumbposition " + Id(position));
    recorder_.Record("scroll " + Id(control) + " endscroll " + Id(position));
}

void WindowGestures::Keys(const host::user::KeyCombo& combo) {
    host::user::RunInInputOrder([this, combo] { Key(combo); });
}

void WindowGestures::Typed() {
    host::user::RunInInputOrder([this] { Text(); });
}

// The edit field with the focus of the dialog in front, if any.
namespace {

std::optional<host::user::WindowView> FocusedEdit() {
    const auto dialog = host::user::FrontDialog();
    if (dialog) {
        for (const auto& control : dialog->controls) {
            if (control.focused && control.kind == host::WindowKind::Edit) {
                return control;
            }
        }
    }
    return std::nullopt;
}

} // namespace

void WindowGestures::Key(const host::user::KeyCombo& combo) {
    std::lock_guard guard(lock_);
    const bool plain = !combo.alt && !combo.control && !combo.shift;
    if (plain && combo.key == VK_BACK && FocusedEdit()) {
        return; // the field's text is written once the key has taken its character (Text)
    }
    KeyLine key;
    key.keys = combo;
    if (const auto name = KeyComboName(combo)) {
        key.written = *name;
        recorder_.Record(LineOrComment(kKeyVerb, key));
    } else {
        recorder_.Note("a key the script has no name for (virtual key " +
                       std::to_string(combo.key) + ")");
    }
}

void WindowGestures::Text() {
    std::lock_guard guard(lock_);
    const auto edit = FocusedEdit();
    if (!edit) {
        return;
    }
    // The field's whole text, as `type` gives it: a run of typing is one line, the last.
    recorder_.Pending({LineOrComment(kTypeVerb, TextLine{edit->id, host::ToUtf8(edit->text)})});
}

} // namespace sim
