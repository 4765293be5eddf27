#include "quor/timeline_selection.h"

#include "dravkit/sequence/records.h"

namespace quor {

void Timeline::clearSelection() {
    selected.clear();
    currentItem.clear();
    selectedKeys.clear();
    cadrellClipItem.clear();
    cadrellClipIndex = -1;
}

void Timeline::setSelection(const std::set<std::string>& ids, const std::string& current) {
    selected = ids;
    currentItem = current;
}

void Timeline::pruneSelection(const dravkit::sequence::Sequence& sequence) {
    for (auto it = selected.begin(); it != selected.end();)
        it = sequence.findItem(*it) ? std::next(it) : selected.erase(it);
    if (!currentItem.empty() && !sequence.findItem(currentItem)) currentItem.clear();
    if (!currentTrack.empty() && !sequence.findTrack(currentTrack)) currentTrack.clear();
    if (!selectedKeys.empty()) {
        // The keys belong to one lane of the current item; without it they mean nothing.
        const auto* item = currentItem.empty() ? nullptr : sequence.findItem(currentItem);
        if (!item) selectedKeys.clear();
    }
    if (!cadrellClipItem.empty() && !sequence.findItem(cadrellClipItem)) {
        cadrellClipItem.clear();
        cadrellClipIndex = -1;
    }
}

}  // namespace quor
