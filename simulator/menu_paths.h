// The command bar's menu by name: the path of an item as the bar shows it ("Camera/Start",
// "Show/Blend Ratio/Full OSD"), read from the module's compiled resources.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct MenuCommand {
    std::string path;     // the titles as shown, '/' between them
    std::string heldPath; // the same as the menu holds them, with their '&' marks
    int id = 0;
};

// Every command item of the command bar's menu, in the menu's order; empty when the module's
// resources hold no menu that parses.
const std::vector<MenuCommand>& MenuCommands();

// The command id of the item `path` names. Each part is written as the menu shows it
// ("Start") or as it holds it ("&Start"), in any case; a part may itself hold a '/'
// ("Show/Blend Ratio/1/8 OSD"). Empty, with `error` saying what the menu has instead, when no
// item has that path or the path ends at a sub-menu.
std::optional<int> FindMenuCommand(std::string_view path, std::string& error);

// The next step of a path being typed (`typed`, any case): the whole path so far with each name
// of the level it reaches that starts with what follows the last sub-menu, as shown, a '/'
// after a sub-menu's ("Camera/" for "ca", "Camera/Start" and "Camera/Stop" for "camera/st").
std::vector<std::string> MenuPathSteps(std::string_view typed);
// The titles `pulldown` takes, as shown: the command bar's menus and their sub-menus.
std::vector<std::string> MenuTitles();

} // namespace sim
