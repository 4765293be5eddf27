#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace {

// The id of the item at a label path ("Retime>Slow>50 %"); 0 when none.
int itemAt(const std::vector<dravkit::ui::MenuItem>& items, const std::string& path) {
    const std::size_t gt = path.find('>');
    const std::string head = path.substr(0, gt);
    for (const dravkit::ui::MenuItem& item : items) {
        if (item.separator || item.label != head) continue;
        if (gt == std::string::npos) return item.submenu.empty() ? item.id : 0;
        return itemAt(item.submenu, path.substr(gt + 1));
    }
    return 0;
}

}  // namespace

void QuorApp::menuOption(const std::string& path, const std::vector<std::string>& choose) {
    if (path.rfind("bar:", 0) == 0) {
        std::string name = path.substr(4);
        name = name.substr(0, name.find('>'));
        if (!openMenuBarMenu(name, 0, 0)) {
            dravkit::logMessage("menu", "--menu %s: no such menu of the menu bar", path.c_str());
            return;
        }
        for (const std::string& label : choose) {
            const int id = itemAt(menus.popup->items, label);
            if (id <= 0) {
                dravkit::logMessage("menu", "--menu-choose %s: no such item in %s", label.c_str(), menus.popup->title.c_str());
                continue;
            }
            menuItemChosen(id);
        }
        return;
    }
    if (path.find('>') == std::string::npos) return;
    std::string title;
    const std::string name = dravkit::findMenuCommand(path, title);
    if (name.empty()) {
        dravkit::logMessage("menu", "--menu %s: no command of the menu bar there", path.c_str());
        return;
    }
    const std::string answer = command(name, "--menu " + path);
    dravkit::logMessage("menu", "%s: %s", name.c_str(), answer.c_str());
}

}  // namespace quor
