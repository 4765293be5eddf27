#include "quor/timeline.h"

namespace quor {

void Timeline::clearSelection() {
    selected.clear();
    current.clear();
    selectedKeys.clear();
    cadrellClipItem.clear();
    cadrellClipIndex = -1;
}

void Timeline::setSelection(const std::set<std::string>& ids, const std::string& currentId) {
    selected = ids;
    current = currentId;
}

}  // namespace quor
