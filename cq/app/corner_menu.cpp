#include "cq/app/corner_menu.h"

#include <cmath>

#include "cq/app/context_menu.h"
#include "cq/app/doc_window.h"
#include "dravkit/log.h"
#include "quor/app/tool_window_owners.h"

namespace cq::app {

ContextItem contextItemFrom(const dravkit::ui::MenuItem& item) {
    ContextItem out;
    out.label = item.label;
    out.keyText = item.shortcut;
    out.id = item.id;
    out.enabled = item.enabled;
    out.checked = item.checked;
    out.separator = item.separator;
    for (const dravkit::ui::MenuItem& sub : item.submenu) out.items.push_back(contextItemFrom(sub));
    return out;
}

PopupAnchor cornerMenuAnchor(int clientWidth, float scale) {
    return PopupAnchor{clientWidth - int(std::lround(8 * scale)), int(std::lround(26 * scale)), true};
}

void showCornerMenu(ToolWindow& window) {
    Shell* s = shell();
    ToolWindowPlatform* p = s ? s->toolWindowPlatform() : nullptr;
    if (window.kind != ToolWindowKind::EffectPalette || !window.frame || !p || !window.document ||
        !window.document->hasApp())
        return;
    setCurrentWindow(window.document);
    quor::ToolWindowOwners* o = toolWindowOwners(window.document);
    if (!o || !o->effectPalettes.cornerMenu) return;
    const dravkit::ui::Menu menu = o->effectPalettes.cornerMenu(window.name);
    if (menu.items.empty()) return;
    std::vector<ContextItem> items;
    for (const dravkit::ui::MenuItem& item : menu.items) items.push_back(contextItemFrom(item));
    const std::string name = window.name;
    const int documentId = window.document->id;
    p->popupMenu(window, items, cornerMenuAnchor(p->clientRect(window).width, window.scale()),
                 [name, documentId](int id) {
                     dravkit::logMessage("effect-palette", "%s: its corner menu (the \u2261\u25BE), %s", name.c_str(),
                                         id > 0 ? "an item chosen" : "closed");
                     DocWindow* doc = windowById(documentId);
                     if (!doc) return;
                     if (id > 0) deliverContextChoice(documentId, id);
                     doc->dirty = true;
                 });
}

}  // namespace cq::app
