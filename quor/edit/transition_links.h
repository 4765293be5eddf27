#pragma once
// The drawn tie between each transition and the cut it covers: a tinted box
// over the covered span of the cut's row, a line at the cut, a line from the
// cut's row to the transition's row with a dot at each end. A scripted run
// also logs where the links are, whenever that changes.

#include <set>
#include <string>
#include <vector>

#include "quor/timeline/timeline.h"

namespace quor {

struct TimelineFrame;

// Once per drawn frame, while the rows are drawn. Nothing happens without
// the frame's Auto Cadrell runtime or with no frames per point. `timeline`
// keys the memory of the last logged description.
void drawTransitionLinks(const TimelineFrame& frame, const dravkit::sequence::Sequence& sequence,
                         const std::vector<Timeline::Row>& rows, float lanesX, double viewStart, double framesPerPoint,
                         const std::set<std::string>& selected, const void* timeline);

}  // namespace quor
