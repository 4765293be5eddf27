// The steps of the panel's frame that other parts of the timeline bring:
// peak meters, automation lanes, track headers, the render strip and the
// central pointer handler. The frame calls each in its order; each stays empty until its code arrives,
// and then its body here gives way to the real one.

#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

void Timeline::updateMeters(TimelineFrame&) {}
void Timeline::resetPictureMemo() {}
void Timeline::handleGrips(TimelineFrame&, const Rect&) {}
void Timeline::drawHeader(TimelineFrame&, const Row&, const Rect&) {}
void Timeline::drawLanesAndBorders(TimelineFrame&, const Rect&) {}
void Timeline::refreshRenderStatus(TimelineFrame&) {}
void Timeline::drawRenderStrip(TimelineFrame&, const Rect&, bool) {}
void Timeline::handleBadgeClicks(TimelineFrame&) {}
void Timeline::handlePointer(TimelineFrame& frame, const Rect& tracksTime) { handleTracksPointer(frame, tracksTime, rows); }
void Timeline::renderStatusHint(TimelineFrame&, const Rect&) {}

}  // namespace quor
