// The names `ids` gives the dialogs and their controls stay in step with resources/resource_ids.h
// (every name, with its value) and with the dialogs they belong to: the templates of
// resources/quorvix.rc and the controls the dialogs create (tools/resource_table/notes.txt).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "platform/user.h"
#include "resources/resource_ids.h"
#include "simulator/resource_names.h"

namespace {

const std::string kSource = QUORVIX_SOURCE_DIR;

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The header's names of one prefix ("IDC_") with their values, as the templates store them.
std::map<std::string, int> HeaderNames(const std::string& prefix) {
    std::map<std::string, int> names;
    const std::string header = FileText(kSource + "/resources/resource_ids.h");
    const std::regex define("#define (" + prefix + "\\w+) \\(?(-?\\d+)\\)?");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define);
         it != std::sregex_iterator(); ++it) {
        names[(*it)[1]] = std::stoi((*it)[2]) & 0xFFFF;
    }
    return names;
}

TEST(ResourceNames, EveryDialogAndControlOfTheHeaderIsNamedWithItsValue) {
    const auto dialogs = HeaderNames("IDD_");
    ASSERT_GE(dialogs.size(), 13u);
    for (const auto& [name, id] : dialogs) {
        EXPECT_EQ(sim::DialogName(id), name);
    }
    auto controls = HeaderNames("IDC_");
    controls.erase("IDC_OPTION_FIRST"); // the first option's id, no control of its own
    ASSERT_GE(controls.size(), 40u);
    for (const auto& [name, id] : controls) {
        bool found = false;
        for (const sim::ResourceName& row : sim::ControlNames()) {
            if (row.name == name) {
                found = true;
                EXPECT_EQ(row.id, id) << name;
            }
        }
        EXPECT_TRUE(found) << name << " has no name for `ids`";
    }
}

TEST(ResourceNames, AControlIsNamedInTheDialogThatHasIt) {
    // The templates: the controls between a dialog's BEGIN and its END, by name.
    std::istringstream rc(FileText(kSource + "/resources/quorvix.rc"));
    const auto dialogs = HeaderNames("IDD_");
    const auto ids = HeaderNames("IDC_");
    const std::regex opens("^(IDD_\\w+) DIALOG\\b.*");
    const std::regex control("\\b(IDC_\\w+|IDOK)\\b");
    std::string dialog; // the template being read
    int seen = 0;
    for (std::string line; std::getline(rc, line);) {
        std::smatch match;
        if (std::regex_match(line, match, opens)) {
            dialog = match[1];
        } else if (line == "END") {
            dialog.clear();
        } else if (!dialog.empty()) {
            for (auto c = std::sregex_iterator(line.begin(), line.end(), control);
                 c != std::sregex_iterator(); ++c) {
                const std::string name = (*c)[1];
                const int id = name == "IDOK" ? IDOK : ids.at(name);
                EXPECT_EQ(sim::ControlName(dialogs.at(dialog), id), name) << "in " << dialog;
                ++seen;
            }
        }
    }
    EXPECT_GE(seen, 30);
    // The controls the dialogs create when they open: "runtime DIALOG ID ...".
    std::istringstream notes(FileText(kSource + "/tools/resource_table/notes.txt"));
    int created = 0;
    for (std::string line; std::getline(notes, line);) {
        std::istringstream words(line);
        std::string kind;
        int owner = 0;
        int id = 0;
        if (words >> kind >> owner >> id && kind == "runtime") {
            const std::string name(sim::ControlName(owner, id));
            ASSERT_TRUE(ids.contains(name)) << "runtime " << owner << " " << id;
            EXPECT_EQ(ids.at(name), id);
            ++created;
        }
    }
    EXPECT_GE(created, 10);
    // An id shared by two dialogs names the control of the one asked about.
    EXPECT_EQ(sim::ControlName(IDD_SPECIAL_EFFECT, 1004), "IDC_SPECIAL_EFFECT_NONE");
    EXPECT_EQ(sim::ControlName(IDD_GAMMA, 1004), "IDC_GAMMA_1_0");
    EXPECT_EQ(sim::ControlName(IDD_FRAME_RATE, 1019), "IDC_FRAME_RATE_LIST");
    EXPECT_EQ(sim::ControlName(std::nullopt, 1004), "");
    EXPECT_EQ(sim::ControlName(std::nullopt, IDOK), "IDOK");
}

} // namespace
