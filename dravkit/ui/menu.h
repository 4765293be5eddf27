#pragma once
// Menus as plain records: built by panels and the app, shown by the host as
// native menus or by the toolkit as popups.

#include <cstdint>
#include <string>
#include <vector>

#include "dravkit/ui/ui.h"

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

    // Back to an empty item: empty texts, id 0, enabled, no submenu.
    void init();
    // Takes the source's contents; the source keeps empty texts and no submenu.
    void moveFrom(MenuItem& source);
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

class Ui;
struct Input;

// A menu drawn by the toolkit inside the window, kept within its bounds.
class PopupMenu {
public:
    struct Row {
        Rect rect;
        int item = -1;
    };
    struct Level {
        Rect rect;
        std::vector<Row> rows;
    };

    std::string title;
    std::vector<MenuItem> items;
    bool isOpen = false;
    bool laidOut = false;
    float x = 0, y = 0;
    float alternativeX = 0;  // where the right edge goes when the menu does not fit to the right
    Rect bounds;             // none when its width is 0 or less
    Level main, sub;
    int openSubmenu = -1;
    int requestedSubmenu = -1;  // opened at the next layout

    void open(Menu menu, float x, float y, const Rect& bounds, float alternativeX = -1);
    // The command id chosen this frame, or 0; takes the presses it uses.
    int32_t handleInput(Ui& ui, Input& input);
    void draw(Ui& ui);
    void layout(Ui& ui);
    Level layoutLevel(Ui& ui, const std::vector<MenuItem>& levelItems, float x, float y, float alternativeX) const;
    void drawLevel(Ui& ui, const Level& level, const std::vector<MenuItem>& levelItems, int hovered,
                   int marked) const;
    // The id hit, 0 inside without one, -1 outside the level.
    int32_t hitLevel(const Level& level, const std::vector<MenuItem>& levelItems, float px, float py) const;
};

std::string describeMenu(const Menu& menu);
std::string describeMenuItems(const std::vector<MenuItem>& items);
// The id of the item a label path ("File>Open") leads to, or 0; `found`
// gets the full labels of the path, joined by " > ".
int32_t findMenuCommand(const Menu& menu, const std::string& path, std::string* found = nullptr);
int findMenuItem(const std::vector<MenuItem>& items, const std::string& text);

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
