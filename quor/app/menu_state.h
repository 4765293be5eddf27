#pragma once
// The menu side of a document window: the panels the View menu shows, the
// tag colour, the menu-bar menu opened inside the window, and the rules that
// tell whether a command's menu item is enabled and checked. A command
// family adds its rules to the list in menu_rules.cpp, in its own file.

#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace dravkit::ui {
struct Menu;
class PopupMenu;
}

namespace quor {

class QuorApp;

// What the window's View and toolbar choices show.
struct MenuWindowState {
    bool libraryShown = true;
    int librarySegment = 0;  // 0 library, 1 effects, 2 transitions, 3 Auto Cadrell, 4 titles
    bool inspectorShown = true;
    bool layoutLogged = false;  // cleared when a command changes the layout
    // Entry i is the command of id 3200 + i of the menu-bar menu opened last.
    std::vector<std::string> menuBarCommands;
    // The menu-bar menu opened as the window's own popup, until drawn.
    bool popupPending = false;
    std::shared_ptr<dravkit::ui::Menu> popup;
    float popupX = 0;
    float popupY = 0;
    // The window's one popup menu, drawn while it is open (made when first
    // asked for: QuorApp::popupMenu).
    std::shared_ptr<dravkit::ui::PopupMenu> window;
};

// Menu-bar menus opened in the window number their items from here; at most
// this many commands are kept.
constexpr int kMenuBarFirstId = 3200;
constexpr int kMenuBarIdCount = 200;

// A rule answers for the names it knows and nullopt for the others.
struct MenuStateRule {
    const char* name;
    std::optional<bool> (*enabled)(const QuorApp& app, const std::string& command);
    std::optional<bool> (*checked)(const QuorApp& app, const std::string& command);
};
const std::vector<MenuStateRule>& menuStateRules();

}  // namespace quor
