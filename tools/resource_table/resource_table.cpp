// Writes docs/menus_and_dialogs.md: every command of the command bar's menu (path, id, what it
// does) and every dialog's controls (id, kind, text, what it sets), from the module's compiled
// resources and the notes beside this file. With --check FILE it compares instead, so that CI
// fails when the committed table no longer matches the resources. A request a note names must be
// one of the simulated drivers' tables, whose names the trace writes (docs/trace.md).
//
//   quorvix_resource_table NOTES                 the table on standard output
//   quorvix_resource_table NOTES --check FILE    exit 1 naming the first line that differs
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/drivers/request_names.h"
#include "platform/host/resources/dialog_template.h"
#include "platform/host/resources/res_file.h"
#include "platform/host/text/wide_format.h"
#include "resources/embedded_resources.h"
#include "simulator/menu_paths.h"

namespace {

struct RuntimeControl {
    int id = 0;
    std::string kind;
    std::string text;
    std::string what;
};

struct Notes {
    std::map<int, std::string> menus;
    std::map<int, std::string> dialogOpenedBy;
    std::map<std::pair<int, int>, std::string> controls;
    std::map<int, std::vector<RuntimeControl>> runtime;
};

std::string Trimmed(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return "";
    }
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// A request a note names (CAMERA_SET_GAMMA, DISPLAY_SET_VPSS, AUDIO_..., EHOOK_...) must be one
// of the drivers' tables, the names the trace writes (docs/trace.md): the empty string when
// every one is, else the first that is not.
std::string UnknownRequestName(const std::string& line) {
    static const std::regex kRequestName(R"(\b(CAMERA|DISPLAY|AUDIO|EHOOK)_[A-Z0-9_]+\b)");
    static const std::set<std::string> kKnown = [] {
        std::set<std::string> known;
        for (const host::NamedCode& named : host::AllRequestNames()) {
            known.emplace(named.name);
        }
        return known;
    }();
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kRequestName);
         it != std::sregex_iterator(); ++it) {
        if (kKnown.count(it->str()) == 0) {
            return it->str();
        }
    }
    return "";
}

bool ReadNotes(const std::string& path, Notes& notes, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string kind;
        int first = 0;
        words >> kind >> first;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (!words) {
            error = where + "expected 'menu ID', 'dialog ID', 'control DIALOG ID' or 'runtime'";
            return false;
        }
        std::string rest;
        std::getline(words, rest);
        rest = Trimmed(rest);
        if (const std::string unknown = UnknownRequestName(rest); !unknown.empty()) {
            error = where + unknown + " is no request of the drivers' tables (docs/trace.md)";
            return false;
        }
        if (kind == "menu") {
            notes.menus[first] = rest;
        } else if (kind == "dialog") {
            notes.dialogOpenedBy[first] = rest;
        } else if (kind == "control" || kind == "runtime") {
            std::istringstream more(rest);
            int id = 0;
            more >> id;
            std::string what;
            std::getline(more, what);
            what = Trimmed(what);
            if (!more && what.empty()) {
                error = where + "expected '" + kind + " DIALOG ID ...'";
                return false;
            }
            if (kind == "control") {
                notes.controls[{first, id}] = what;
                continue;
            }
            // KIND | TEXT | WHAT
            const std::size_t bar = what.find('|');
            const std::size_t bar2 = bar == std::string::npos ? bar : what.find('|', bar + 1);
            if (bar2 == std::string::npos) {
                error = where + "expected 'runtime DIALOG ID KIND | TEXT | WHAT'";
                return false;
            }
            notes.runtime[first].push_back({id, Trimmed(what.substr(0, bar)),
                                            Trimmed(what.substr(bar + 1, bar2 - bar - 1)),
                                            Trimmed(what.substr(bar2 + 1))});
        } else {
            error = where + "unknown kind '" + kind + "'";
            return false;
        }
    }
    return true;
}

// Button styles of the low four bits, as the templates use them.
std::string KindOf(const host::DialogItem& item) {
    if (!item.windowClass.IsOrdinal()) {
        return host::ToUtf8(item.windowClass.Name());
    }
    const std::uint32_t low = item.style & 0x0F;
    switch (item.windowClass.Ordinal()) {
    case host::kControlClassButton:
        switch (low) {
        case 0x0:
            return "push button";
        case 0x1:
            return "default push button";
        case 0x2:
        case 0x3:
            return "check box";
        case 0x4:
        case 0x9:
            return "radio button";
        case 0x7:
            return "group box";
        default:
            return "button";
        }
    case host::kControlClassEdit:
        return "edit field";
    case host::kControlClassStatic:
        return low == 0x3 ? "icon" : "static";
    case host::kControlClassListBox:
        return "list box";
    case host::kControlClassScrollBar:
        return "scroll bar";
    case host::kControlClassComboBox:
        return "combo box";
    default:
        return "class " + std::to_string(item.windowClass.Ordinal());
    }
}

// A table cell: '|' escaped, text in quotes.
std::string Cell(const std::string& text) {
    std::string cell;
    for (char c : text) {
        cell += c == '|' ? std::string("\\|") : std::string(1, c);
    }
    return cell;
}

bool Generate(const Notes& notes, std::string& out, std::string& error) {
    std::ostringstream doc;
    doc << "# Menu commands and dialog controls\n\n"
           "Generated from the compiled resources (`resources/quorvix.rc`) and\n"
           "`tools/resource_table/notes.txt` by `tools/resource_table.sh`; do not edit by hand.\n"
           "The tests fail when this file no longer matches them.\n\n"
           "A script names a command by its path or its id (`menu Camera/Start` or `menu "
           "40005`,\n`docs/script.md`), and a control by its id (`click 1014`).\n\n"
           "## Menu commands\n\n"
           "| Path | Id | What it does |\n|---|---|---|\n";
    std::set<int> seenMenus;
    for (const sim::MenuCommand& command : sim::MenuCommands()) {
        const auto note = notes.menus.find(command.id);
        if (note == notes.menus.end()) {
            error = "menu command " + std::to_string(command.id) + " (" + command.path +
                    ") has no 'menu' line in the notes";
            return false;
        }
        seenMenus.insert(command.id);
        doc << "| " << Cell(command.path) << " | " << command.id << " | " << Cell(note->second)
            << " |\n";
    }
    for (const auto& [id, what] : notes.menus) {
        if (seenMenus.count(id) == 0) {
            error = "the notes describe menu command " + std::to_string(id) +
                    ", which the menu does not have";
            return false;
        }
    }

    const auto file = host::ResourceFile::Parse({kQuorvixResources, kQuorvixResourcesSize});
    if (!file) {
        error = "the module's resources do not parse";
        return false;
    }
    doc << "\n## Dialogs\n\nThe controls each template holds, in its order, then those the "
           "dialog creates when it opens.\nControls without an id (65535) are labels and "
           "pictures nobody addresses.\n";
    std::set<int> seenDialogs;
    std::set<std::pair<int, int>> seenControls;
    for (const host::ResourceRecord& record : file->Records()) {
        if (!(record.type == host::ResourceId(host::kResourceTypeDialog)) ||
            !record.name.IsOrdinal()) {
            continue;
        }
        const int dialogId = record.name.Ordinal();
        const auto dialog = host::ParseDialogTemplate(record.data);
        if (!dialog) {
            error = "dialog template " + std::to_string(dialogId) + " does not parse";
            return false;
        }
        seenDialogs.insert(dialogId);
        const auto openedBy = notes.dialogOpenedBy.find(dialogId);
        if (openedBy == notes.dialogOpenedBy.end()) {
            error = "dialog " + std::to_string(dialogId) + " has no 'dialog' line in the notes";
            return false;
        }
        std::string why;
        if (!sim::FindMenuCommand(openedBy->second, why)) {
            error = "dialog " + std::to_string(dialogId) + ": " + why;
            return false;
        }
        doc << "\n### " << dialogId << " \"" << host::ToUtf8(dialog->title) << "\" ("
            << openedBy->second << ")\n\n| Id | Kind | Text | What it sets |\n|---|---|---|---|\n";
        for (const host::DialogItem& item : dialog->items) {
            std::string text = item.title.IsOrdinal()
                                   ? "icon " + std::to_string(item.title.Ordinal())
                                   : "\"" + host::ToUtf8(item.title.Name()) + "\"";
            if (item.id == 0xFFFF) {
                doc << "| - | " << KindOf(item) << " | " << Cell(text) << " | - |\n";
                continue;
            }
            const auto note = notes.controls.find({dialogId, item.id});
            if (note == notes.controls.end()) {
                error = "control " + std::to_string(item.id) + " of dialog " +
                        std::to_string(dialogId) + " has no 'control' line in the notes";
                return false;
            }
            seenControls.insert({dialogId, item.id});
            doc << "| " << item.id << " | " << KindOf(item) << " | " << Cell(text) << " | "
                << Cell(note->second) << " |\n";
        }
        const auto runtime = notes.runtime.find(dialogId);
        if (runtime != notes.runtime.end()) {
            for (const RuntimeControl& control : runtime->second) {
                doc << "| " << control.id << " | " << control.kind << ", created on opening | "
                    << Cell(control.text.empty() ? "-" : control.text) << " | "
                    << Cell(control.what) << " |\n";
            }
        }
    }
    for (const auto& [key, what] : notes.controls) {
        if (seenControls.count(key) == 0) {
            error = "the notes describe control " + std::to_string(key.second) + " of dialog " +
                    std::to_string(key.first) + ", which its template does not have";
            return false;
        }
    }
    for (const auto& [id, path] : notes.dialogOpenedBy) {
        if (seenDialogs.count(id) == 0) {
            error = "the notes name dialog " + std::to_string(id) + ", which is not a template";
            return false;
        }
    }
    for (const auto& [id, controls] : notes.runtime) {
        if (seenDialogs.count(id) == 0) {
            error = "the notes give run-time controls to dialog " + std::to_string(id) +
                    ", which is not a template";
            return false;
        }
    }
    out = doc.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--check")) {
        std::fprintf(stderr, "usage: quorvix_resource_table NOTES [--check FILE]\n");
        return 2;
    }
    Notes notes;
    std::string error;
    std::string table;
    if (!ReadNotes(argv[1], notes, error) || !Generate(notes, table, error)) {
        std::fprintf(stderr, "quorvix_resource_table: %s\n", error.c_str());
        return 1;
    }
    if (argc == 2) {
        std::fwrite(table.data(), 1, table.size(), stdout);
        return 0;
    }
    std::ifstream file(argv[3], std::ios::binary);
    std::ostringstream committed;
    committed << file.rdbuf();
    if (committed.str() == table) {
        return 0;
    }
    std::istringstream a(committed.str());
    std::istringstream b(table);
    std::string lineA;
    std::string lineB;
    for (int number = 1;; ++number) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) {
            break;
        }
        if (!moreA || !moreB || lineA != lineB) {
            std::fprintf(stderr,
                         "quorvix_resource_table: %s no longer matches the resources, at line "
                         "%d:\n  it has:    %s\n  they give: %s\nRun tools/resource_table.sh to "
                         "write it afresh.\n",
                         argv[3], number, moreA ? lineA.c_str() : "(the end)",
                         moreB ? lineB.c_str() : "(the end)");
            break;
        }
    }
    return 1;
}
