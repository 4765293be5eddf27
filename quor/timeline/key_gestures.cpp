// Gestures made by program: the same drafts as a drag, so a key edit is
// refused, limited and labelled as the same edit with the pointer.

#include "dravkit/log.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

bool Timeline::beginKeyGesture(TimelineFrame& frame, std::int32_t kind, const std::string& itemId, bool tail,
                               const std::string& otherItemId) {
    if (gesture || !frame.document || !frame.document->live.findItem(itemId)) return false;
    GestureTarget target;
    target.kind = kind;
    target.tail = tail;
    target.itemId = itemId;
    target.otherItemId = otherItemId;
    target.hint = std::string(gestureKindName(kind)) + ", " + itemId;
    if (kind == kGestureRoll) target.hint += " | " + otherItemId;
    else if (kind != kGestureSlip && kind != kGestureSlide) target.hint += tail ? " tail" : " head";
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
    Sequence made;
    if (makeDraft(frame, *gesture, made)) draft = std::move(made);
    else draft.reset();
}

void Timeline::finishKeyGesture(TimelineFrame& frame) {
    if (gesture && gesture->byKeys) endGesture(frame);
}

}  // namespace quor
