// The live trim's start: the edit point it trims, the playhead put there,
// and the key-driven gesture that then follows the playhead each frame
// until K makes it.

#include "dravkit/log.h"
#include "quor/document/document.h"
#include "quor/document/timecode.h"
#include "quor/timeline/cut_points.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

bool Timeline::startLiveTrim(TimelineFrame& frame, const std::string& why, bool ripple,
                             const std::function<void(std::int64_t)>& movePlayhead) {
    if (!frame.document) return false;
    const ds::Sequence& live = frame.document->live;
    std::string left, right;
    std::int64_t cut = 0;
    if (selection.size() == 1) {
        // The selected item's end alone: a neighbour starting there stays.
        const ds::Item* item = live.findItem(*selection.begin());
        if (!item) return false;
        left = item->id;
        cut = item->start + item->duration;
    } else if (!nearestCutPoint(live, frame.playhead ? *frame.playhead : 0, left, right, cut)) {
        return false;
    }
    if (left.empty() && right.empty()) return false;

    const bool roll = !ripple && !left.empty() && !right.empty();
    const std::int32_t kind = ripple ? kGestureRipple : roll ? kGestureRoll : kGestureResize;
    const bool tail = !left.empty();
    const std::string grabbed = tail ? left : right;
    if (movePlayhead) movePlayhead(cut);
    if (!beginKeyGesture(frame, kind, grabbed, tail, roll ? right : std::string())) return false;
    dravkit::logMessage("edit", "live trim (%s): %s of %s at %s", why.c_str(), gestureKindName(kind),
                        grabbed.c_str(), formatTimecode(cut + live.startTimecode, live.rate).c_str());
    return true;
}

}  // namespace quor
