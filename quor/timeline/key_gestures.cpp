// Gestures driven by keys, scripts and the live trim: the pointer's own
// gesture and draft, begun, moved and ended by program, so that such an edit
// is refused, limited, labelled and committed exactly as the same drag.

#include "dravkit/log.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace {

// "roll, a | b", "slip, a", "resize, a tail": the gesture's description.
std::string keyGestureHint(std::int32_t kind, const std::string& itemId, bool tail, const std::string& otherItemId) {
    std::string text = std::string(gestureKindName(kind)) + ", " + itemId;
    if (kind == Timeline::kGestureRoll) return text + " | " + otherItemId;
    if (kind == Timeline::kGestureSlip || kind == Timeline::kGestureSlide) return text;
    return text + (tail ? " tail" : " head");
}

}  // namespace

bool Timeline::beginKeyGesture(TimelineFrame& frame, std::int32_t kind, const std::string& itemId, bool tail,
                               const std::string& otherItemId) {
    if (gesture || !frame.document || !frame.document->live.findItem(itemId)) return false;
    GestureTarget target;
    target.kind = kind;
    target.tail = tail;
    target.itemId = itemId;
    target.otherItemId = otherItemId;
    target.hint = keyGestureHint(kind, itemId, tail, otherItemId);
    beginGesture(frame, target, 0, 0, 0);
    gesture->begun = true;
    gesture->byKeys = true;
    if (frame.scripted)
        dravkit::logMessage("edit", "%s begun by the keys (%s)", gestureKindName(kind), target.hint.c_str());
    return true;
}

void Timeline::dragByKeys(TimelineFrame& frame, std::int64_t offset) {
    if (!gesture) return;
    gesture->offset = offset;
    redraft(frame, *gesture);
}

void Timeline::finishKeyGesture(TimelineFrame& frame) {
    if (gesture && gesture->byKeys) endGesture(frame);
}

bool Timeline::cancelSlip(bool& changed) {
    changed = false;
    if (!gesture || !gesture->slipTool || gesture->byKeys) return false;
    dravkit::logMessage("edit", "Slip Clip (%s) cancelled (Esc): %+lld frame(s), nothing changed",
                        gesture->description.c_str(), static_cast<long long>(gesture->offset));
    gesture.reset();
    draft.reset();
    draftWorkFresh = false;
    // The press does nothing more until the button is up.
    dragMode = 9;
    return true;
}

}  // namespace quor
