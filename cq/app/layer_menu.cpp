#include "cq/app/layer_menu.h"

#include "cq/app/doc_window.h"
#include "cq/app/menu_rows.h"
#include "cq/app/menu_states.h"
#include "dravkit/log.h"

namespace cq::app {

std::vector<LayerMenuItem> layerMenuOpened(ToolWindow& window) {
    std::vector<LayerMenuItem> items;
    if (window.document) setCurrentWindow(window.document);
    window.activateEditor();
    const std::vector<MenuRow>& rows = layerMenuRows();
    int on = 0;
    std::string grey;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MenuRow& row = rows[i];
        if (row.kind != MenuRowKind::Item) continue;
        LayerMenuItem item;
        item.id = kLayerMenuFirstId + int(i);
        item.command = row.command;
        item.label = menuLabel(row.label);
        if (*row.shortcut) item.label += std::string("\t") + row.shortcut;
        const CommandState state = commandState(window.document, row.command);
        item.enabled = state.enabled;
        item.checked = state.checked;
        if (item.enabled) ++on;
        else grey += (grey.empty() ? "" : ", ") + item.command;
        items.push_back(item);
    }
    if (!items.empty())
        dravkit::logMessage("motion-editor", "%s: its Layer menu opened, %d of %d item(s) on (the editor the key window)%s%s",
                            window.name.c_str(), on, int(items.size()), grey.empty() ? "" : "; grey: ", grey.c_str());
    return items;
}

bool chooseLayerItem(ToolWindow& window, int id) {
    const std::vector<MenuRow>& rows = layerMenuRows();
    if (id < kLayerMenuFirstId || id >= kLayerMenuFirstId + int(rows.size()) || !window.document) return false;
    const MenuRow& row = rows[std::size_t(id - kLayerMenuFirstId)];
    if (row.kind != MenuRowKind::Item) return false;
    window.activateEditor();
    runCommand(window.document, row.command);
    return true;
}

}  // namespace cq::app
