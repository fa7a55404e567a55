// The bench's looks at the phone, which change nothing: `get` reads the drivers' settings back by
// the names `set` takes, `ids` lists the controls of the dialog in front. What they read is shown
// (at the console on the console, in a script on standard output); they write nothing to the trace,
// so that a run's trace is the same with or without them, and they are no line for the verdict.
#include <string>

#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/screen_views.h"
#include "simulator/resource_names.h"
#include "simulator/script_player.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

// Shared by both verbs below. The action goes unread, since the answer does not depend on what the
// line asked.
std::string NoRecord(const Action&) {
    return std::string();
}

// ---- get DEVICE.NAME, get DEVICE ----

std::optional<std::string> ParseGet(const LineWords& line, LinePayload& payload) {
    // This has to pass before words[1] is read. The count of one leaves out the verb, which is
    // words[0].
    if (auto error = ExpectWords(line, 1, "get DEVICE.NAME' or 'get DEVICE")) {
        return error;
    }
    const std::string& target = line.words[1];
    const std::size_t dot = target.find('.');
    GetLine get;
    // Without a dot, find gives npos and substr takes the whole word, so `camera.frame_rate` and
    // plain `camera` both give the device `camera`.
    get.device = target.substr(0, dot);
    std::string error;
    get.settings = FindDeviceSettings(get.device, error);
    // An unknown device is refused while the line is parsed, so PlayGet can follow the pointer
    // without a check of its own.
    if (get.settings == nullptr) {
        return error;
    }
    if (dot != std::string::npos) {
        // The lookup takes the whole target, device and dot included, not just the part after the
        // dot.
        get.setting = FindSetting(*get.settings, target, error);
        if (get.setting == nullptr) {
            return error;
        }
    }
    // Stored only when the names were found. A null setting is what tells PlayGet to list the
    // whole device.
    payload = std::move(get);
    return std::nullopt;
}

// "camera.frame_rate 30": the line `set` takes, without its verb.
std::string ValueLine(const GetLine& get, const host::Settings::Entry& entry) {
    // A setting may have no getter, and it must be tested before the call. It then shows as "-",
    // which no number prints as.
    const std::string value = entry.get ? std::to_string(entry.get()) : std::string("-");
    return get.device + "." + entry.name + " " + value;
}

// The getters are called as the line is played, not when it is parsed, so the values are those of
// that moment in the run.
Played PlayGet(const Action& action, PlayContext& context) {
    const GetLine& get = action.As<GetLine>();
    if (get.setting != nullptr) {
        Show(context, ValueLine(get, *get.setting));
        return {};
    }
    for (const host::Settings::Entry& entry : get.settings->Entries()) {
        Show(context, ValueLine(get, entry));
    }
    return {};
}

// ---- ids ----

namespace user = host::user;

// The line carries nothing on to PlayIds, which looks for the dialog itself when it is played.
std::optional<std::string> ParseIds(const LineWords& line, LinePayload& payload) {
    payload = BareLine{};
    return ExpectWords(line, 0, "ids");
}

// A control's kind as docs/menus_and_dialogs.md names it.
std::string KindOf(const user::WindowView& control) {
    switch (control.kind) {
    case host::WindowKind::Button:
        // The button types are values that share the style's low bits, not separate flags, so they
        // are compared whole under the mask. Testing single bits would take one type for another.
        switch (control.style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
            return "push button";
        case BS_DEFPUSHBUTTON:
            return "default push button";
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            return "check box";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return "radio button";
        case 0x7:
            return "group box";
        default:
            return "button";
        }
    case host::WindowKind::Edit:
        return "edit field";
    case host::WindowKind::Static:
        return control.icon ? "icon" : "static";
    case host::WindowKind::ListBox:
        return "list box";
    case host::WindowKind::ScrollBar:
        return "scroll bar";
    default:
        // A class without a case of its own is shown by its class name.
        return host::ToUtf8(control.className);
    }
}

// What a control holds beyond its text: a box's check, a list's selection, a bar's position.
std::string StateOf(const user::WindowView& control) {
    std::string state;
    const DWORD type = control.style & BS_TYPEMASK;
    // The kind is tested along with the type because the same low style bits mean other things for
    // other classes. Push buttons and group boxes fall through and get no check state.
    if (control.kind == host::WindowKind::Button &&
        (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
         type == BS_AUTORADIOBUTTON)) {
        state = control.check == 0   ? " unchecked"
                : control.check == 1 ? " checked"
                                     : " indeterminate";
    } else if (control.kind == host::WindowKind::ScrollBar) {
        // Position 5 on a bar from 0 to 10 gives " position 5 range 0..10".
        state = " position " + std::to_string(control.scroll.position) + " range " +
                std::to_string(control.scroll.minimum) + ".." +
                std::to_string(control.scroll.maximum);
    } else if (control.kind == host::WindowKind::ListBox) {
        state = " entries " + std::to_string(control.entries.size());
        // The size is cast to int so that a negative selection is not turned into a huge unsigned
        // index. With 4 entries, selection 2 is shown with its text; -1 or 4 gives "selected
        // none", as any selection in an empty list does.
        if (control.selection >= 0 &&
            control.selection < static_cast<int>(control.entries.size())) {
            state += " selected " + std::to_string(control.selection) + " " +
                     host::Quoted(host::ToUtf8(
                         control.entries[static_cast<std::size_t>(control.selection)]));
        } else {
            state += " selected none";
        }
    } else if (control.icon) {
        state = " icon " + std::to_string(*control.icon);
    }
    // These three are independent of the kind and of each other, and keep this order: a ticked box
    // can end as " checked focused disabled". Each piece brings its own leading space, so PlayIds
    // appends the result directly and an empty state adds nothing.
    if (control.focused) {
        state += " focused";
    }
    if (!control.shown) {
        state += " hidden";
    }
    if (!control.enabled) {
        state += " disabled";
    }
    return state;
}

Played PlayIds(const Action&, PlayContext& context) {
    const auto dialog = user::FrontDialog();
    if (!dialog) {
        Show(context, "dialog none (the main window is in front, with its menu: "
                      "docs/menus_and_dialogs.md)");
        return {};
    }
    const std::string caption = host::Quoted(host::ToUtf8(dialog->frame.text));
    std::optional<int> templateId;
    // The message box is tested first and leaves templateId empty, so its controls get only the
    // names that hold in any dialog. The same goes for a dialog without a template.
    if (dialog->messageBox) {
        Show(context, "msgbox " + caption + " " + host::Quoted(host::ToUtf8(dialog->messageText)));
    } else if (dialog->templateId) {
        templateId = *dialog->templateId;
        const std::string_view name = DialogName(*templateId);
        Show(context, "dialog " + std::to_string(*templateId) + " " +
                          std::string(name.empty() ? "-" : name) + " " + caption);
    } else {
        Show(context, "dialog - " + caption);
    }
    for (const user::WindowView& control : dialog->controls) {
        // The dialog's template goes into the lookup because control ids repeat between templates.
        // A control without a name still gets its line, with "-" in the name's place.
        const std::string_view name = ControlName(templateId, control.id);
        Show(context, std::to_string(control.id) + " " + std::string(name.empty() ? "-" : name) +
                          " " + KindOf(control) + " " + host::Quoted(host::ToUtf8(control.text)) +
                          StateOf(control));
    }
    return {};
}

} // namespace

// ParseGet stores the GetLine that PlayGet takes out of the action with As, so the two have to
// change together.
const Verb kGetVerb{"get", ParseGet, NoRecord, PlayGet, false, true};
const Verb kIdsVerb{"ids", ParseIds, NoRecord, PlayIds, false, true};

} // namespace sim
