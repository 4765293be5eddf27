#include "cq/app/context_menu.h"

#include "cq/app/doc_window.h"
#include "cq/app/main_loop.h"

namespace cq::app {

bool contextItemChoosable(const ContextItem& item) {
    return item.enabled && !item.separator && item.items.empty() && item.id >= 1;
}

bool ContextChoice::take(int& id) {
    if (delivered) return false;
    delivered = true;
    id = chosen;
    return true;
}

void deliverContextChoice(int windowId, int id) {
    if (DocWindow* w = windowById(windowId)) w->contextChosen(id);
    scheduleTick(1);
}

}  // namespace cq::app
