// The beat grid over the tracks and its bar numbers under the ruler, for the
// sequence the panel shows (a gesture's draft while one is under way).

#include "quor/beats/beat_grid_draw.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"
#include "quor/timeline/track_scan.h"

namespace quor {

void Timeline::drawBeatGridStep(TimelineFrame& frame, const Rect& ruler, const Rect& lanes) {
    if (!frame.vg || !frame.ui || !shownSequence) return;
    drawBeatGrid(frame.vg, *frame.ui, *shownSequence, frame.cadrellItems, ruler, lanes, viewStart, framesPerPoint,
                 frame.pixelRatio, frame.scripted, shownGridSources(*this, *shownSequence));
}

}  // namespace quor
