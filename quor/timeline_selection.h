#pragma once
// What the timeline view keeps of its selection between frames, as the edit
// commands read and set it. The view itself draws from it and adds its own
// gestures.

#include <cstdint>
#include <set>
#include <string>

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

class Timeline {
public:
    std::set<std::string> selected;  // item ids of the open timeline
    std::string currentItem;         // the anchor
    std::string currentTrack;
    std::set<int> selectedKeys;      // of the lane of the current item
    std::string cadrellClipItem;     // an Auto Cadrell item's selected clip
    int cadrellClipIndex = -1;

    void clearSelection();
    void setSelection(const std::set<std::string>& ids, const std::string& current);
    // Drops what the sequence no longer holds.
    void pruneSelection(const dravkit::sequence::Sequence& sequence);
};

}  // namespace quor
