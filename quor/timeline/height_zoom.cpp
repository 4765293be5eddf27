// The tracks' vertical zoom: one factor scales every track row's own height,
// between half and four times, keeping what lies under an anchor in place.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/timeline/timeline.h"

namespace quor {

namespace ds = dravkit::sequence;

float Timeline::trackRowHeight(const ds::Track& track) const {
    const float own = track.baseHeight();
    if (trackHeightScale == 1.0) return own;
    // Zooming out stops at 24 points, or at a row's own height below that.
    const float lowest = own > 24 ? 24.0f : own;
    return std::max(float(std::round(trackHeightScale * own)), lowest);
}

float Timeline::setTrackHeightScale(const ds::Sequence& sequence, double factor, float anchorY) {
    double s = std::isfinite(factor) ? std::clamp(factor, 0.5, 4.0) : 1.0;
    if (std::fabs(s - 1.0) <= 0.005) s = 1.0;
    const float anchor = anchorY >= rowsTop && anchorY <= rowsTop + rowsHeight ? anchorY - rowsTop : 0.0f;
    const float before = contentHeight(sequence);
    const float fraction = before > 0 ? (anchor + scrollY) / before : 0.0f;
    trackHeightScale = s;
    const float after = contentHeight(sequence);
    scrollY = std::clamp(after * fraction - anchor, 0.0f, std::max(0.0f, after - rowsHeight + 8));
    return scrollY;
}

std::string Timeline::describe(const ds::Sequence& sequence) const {
    std::string list;
    for (const ds::Track& track : sequence.tracks)
        list += dravkit::formatString("%s%s %.0f pt", list.empty() ? "" : ", ", sequence.trackLabel(track).c_str(),
                                      double(trackRowHeight(track)));
    return dravkit::formatString("x%.2f: %s; the tracks %.0f pt high, %.0f shown, scrolled %.0f", trackHeightScale,
                                 list.empty() ? "no track" : list.c_str(), double(contentHeight(sequence)),
                                 double(rowsHeight), double(scrollY));
}

}  // namespace quor
