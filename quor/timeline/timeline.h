#pragma once
// The timeline view's selection, as the edit commands read and set it. The
// view itself (drawing, gestures, scrolling) fills in the rest of the class.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

class Timeline {
public:
    std::set<std::string> selected;  // item ids of the open timeline
    std::string current;             // the primary (anchor) item
    std::string currentTrack;
    std::set<std::int64_t> selectedKeys;
    std::string cadrellClipItem;     // the Auto Cadrell item whose clip is selected
    int cadrellClipIndex = -1;
    // Scrolls the view to a frame; the view installs it.
    std::function<void(std::int64_t frame)> reveal;

    void clearSelection();
    void setSelection(const std::set<std::string>& ids, const std::string& currentId);
    // No clip of an Auto Cadrell item selected any more.
    void clearCadrellClipSelection();
    // Drops what the sequence no longer holds.
    void pruneSelection(const dravkit::sequence::Sequence& sequence);
    void revealFrame(std::int64_t frame) {
        if (reveal) reveal(frame);
    }
};

}  // namespace quor
