#pragma once
// Menus as plain records: built by panels and the app, shown by the host as
// native menus or by the toolkit as popups.

#include <cstdint>
#include <string>
#include <vector>

namespace dravkit::ui {

struct MenuItem {
    std::string label;
    std::string shortcut;
    std::int32_t id = 0;  // 0 or below chooses nothing
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    std::string command;
    std::string colorTag;  // a group colour's name, drawn as a swatch
    std::vector<MenuItem> submenu;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// One entry of the menu bar's listing.
struct MenuBarEntry {
    std::string path;  // labels from the bar down, joined by ">"
    std::string shortcut;
    std::string command;
    std::string shellCommand;  // the entry's own command when `command` is empty
    bool extraFlag = false;
    bool dynamic = false;  // from a list that changes (recent files, windows)
};

}  // namespace dravkit::ui
