#include "quor/timeline/timeline.h"

#include "dravkit/sequence/records.h"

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

void Timeline::clearCadrellClipSelection() {
    cadrellClipItem.clear();
    cadrellClipIndex = -1;
}

void Timeline::pruneSelection(const dravkit::sequence::Sequence& sequence) {
    for (auto it = selected.begin(); it != selected.end();)
        it = sequence.findItem(*it) ? std::next(it) : selected.erase(it);
    if (!current.empty() && !sequence.findItem(current)) current.clear();
    if (!currentTrack.empty() && !sequence.findTrack(currentTrack)) currentTrack.clear();
    // The keys belong to one lane of the current item; without it they mean nothing.
    if (current.empty()) selectedKeys.clear();
    if (!cadrellClipItem.empty() && !sequence.findItem(cadrellClipItem)) clearCadrellClipSelection();
}

}  // namespace quor
