#include "quor/app/menu_state.h"

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "dravkit/ui/theme.h"
#include "quor/app/app_commands.h"
#include "quor/app/quor_app.h"
#include "quor/export/exporter.h"

namespace quor {


bool QuorApp::exportRunning() const {
    // Export Movie's question and its wait hold the window as its export
    // does; a still is quick and holds nothing.
    return exportWait.state != 0 || (exporter && !exporter->isStill() && exporter->state() == 0);
}

bool QuorApp::commandEnabled(const std::string& name) const {
    // An export holds the whole window.
    if (exportRunning()) return false;
    for (const MenuStateRule& rule : menuStateRules())
        if (rule.enabled)
            if (std::optional<bool> answer = rule.enabled(*this, name)) return *answer;
    return true;
}

bool QuorApp::commandChecked(const std::string& name) const {
    for (const MenuStateRule& rule : menuStateRules())
        if (rule.checked)
            if (std::optional<bool> answer = rule.checked(*this, name)) return *answer;
    return false;
}

namespace {

void setStates(const QuorApp& app, std::vector<dravkit::ui::MenuItem>& items, const std::vector<std::string>& commands) {
    for (dravkit::ui::MenuItem& item : items) {
        if (!item.submenu.empty()) {
            setStates(app, item.submenu, commands);
            continue;
        }
        if (item.separator || item.id < kMenuBarFirstId) continue;
        if (item.id >= kMenuBarFirstId + kMenuBarIdCount) {
            // Past the ids the window hands out: shown, but it chooses nothing.
            item.id = 0;
            item.enabled = false;
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(item.id - kMenuBarFirstId);
        if (index >= commands.size() || commands[index].empty()) continue;
        item.enabled = app.commandEnabled(commands[index]);
        item.checked = app.commandChecked(commands[index]);
    }
}

void appendItems(std::string& out, const std::vector<dravkit::ui::MenuItem>& items) {
    bool first = true;
    for (const dravkit::ui::MenuItem& item : items) {
        if (!first) out += ", ";
        first = false;
        if (item.separator) {
            out += "-";
            continue;
        }
        out += item.label;
        if (!item.enabled) out += " (off)";
        if (item.checked) out += " (on)";
        if (!item.submenu.empty()) {
            out += " [";
            appendItems(out, item.submenu);
            out += "]";
        }
    }
}

}  // namespace

bool QuorApp::openMenuBarMenu(const std::string& name, float x, float y) {
    dravkit::ui::Menu menu;
    std::vector<std::string> commands;
    if (!dravkit::menuBarMenu(name, kMenuBarFirstId, menu, commands)) return false;
    if (commands.size() > static_cast<std::size_t>(kMenuBarIdCount)) commands.resize(kMenuBarIdCount);
    menus.menuBarCommands = std::move(commands);
    setStates(*this, menu.items, menus.menuBarCommands);
    std::string line = menu.title + ": ";
    appendItems(line, menu.items);
    dravkit::logMessage("menu", "%s", line.c_str());
    menus.popup = std::make_shared<dravkit::ui::Menu>(std::move(menu));
    menus.popupX = x;
    menus.popupY = y;
    menus.popupPending = true;
    popupMenu().open(*menus.popup, x, y, Rect{0, 0, frame.windowWidth, frame.windowHeight});
    return true;
}

void QuorApp::menuItemChosen(int id) {
    if (viewerMenuChosen(id)) return;
    if (audioFxMenuChosen(id)) return;
    if (blendMenuChosen(id)) return;
    if (textMenuChosen(id)) return;
    const auto& tags = dravkit::ui::theme().clipColors;
    const int colours = static_cast<int>(tags.size());
    if (id == 2850) {
        command("view.audioskim", "the library's view popup");
        return;
    }
    if ((id >= 599 && id <= 699) || (id >= 2800 && id <= 2999)) {
        // The library panel's menus: the library takes them when it is there.
        dravkit::logMessage("menu", "id %d: the library's menus are not in this window", id);
        return;
    }
    if (id >= 700 && id < 700 + colours) {
        controls.tagColour = tags[static_cast<std::size_t>(id - 700)].name;
        dravkit::logMessage("toolbar", "tag colour %s", controls.tagColour.c_str());
        return;
    }
    if (id >= 800 && id < 800 + colours) {
        dravkit::logMessage("mark", "%s", "marks are blue: no colour to choose");
        return;
    }
    if (id < kMenuBarFirstId || id >= kMenuBarFirstId + kMenuBarIdCount) {
        // The timeline's menus, which ignore ids they do not know.
        if (timelineMenuChosen) timelineMenuChosen(id);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(id - kMenuBarFirstId);
    if (index >= menus.menuBarCommands.size() || menus.menuBarCommands[index].empty()) return;
    const std::string name = menus.menuBarCommands[index];
    const std::string answer = command(name, "the menu bar's menu (--menu bar:)", 0, 0, 0);
    dravkit::logMessage("menu", "%s: %s", name.c_str(), answer.c_str());
}

}  // namespace quor
