// The cut point by keys: V selects the cut nearest the playhead, U moves
// its side on, E trims it to the playhead, comma and period nudge it.

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/timeline/cut_points.h"
#include "quor/timeline/key_context.h"

namespace quor {

using ll = long long;

namespace {

const char* sideWord(std::int32_t side) {
    return side == 0 ? "outgoing" : side == 1 ? "incoming" : "centre";
}

std::string orGap(const std::string& id) { return id.empty() ? "a gap" : id; }

}  // namespace

std::string selectCutPoint(KeyContext& k) {
    std::string left, right;
    std::int64_t cut = 0;
    if (!nearestCutPoint(k.live(), k.playhead(), left, right, cut)) return "no cut point";
    Timeline& t = k.app.timeline;
    t.clearSelection();
    t.keySelection.clear();
    t.editPoint = Timeline::EditPoint{left, right, cut, left.empty() ? 1 : right.empty() ? 0 : 2};
    k.app.setPlayhead(cut);
    return "the cut point at " + timecodeText(k.live(), cut) + " (" + orGap(left) + " | " + orGap(right) + ")";
}

std::string cycleCutPoint(KeyContext& k) {
    Timeline& t = k.app.timeline;
    t.cycleCutPointSide();
    return std::string("the cut point's ") + sideWord(t.editPoint->side);
}

std::string trimCutPointToPlayhead(KeyContext& k) {
    const auto& point = k.app.timeline.editPoint;
    if (!point) return "no cut point selected (V)";
    return trimCutPoint(k, k.playhead() - point->frame, "E");
}

std::string trimCutPoint(KeyContext& k, std::int64_t offset, const std::string& why) {
    Timeline& t = k.app.timeline;
    if (!t.editPoint) return "no cut point selected (V)";
    const Timeline::EditPoint point = *t.editPoint;
    const std::int32_t edgeKind = k.trimTool ? Timeline::kGestureRipple : Timeline::kGestureResize;
    const std::int32_t kind = point.side == 2 ? Timeline::kGestureRoll : edgeKind;
    const bool tail = point.side != 1;
    const std::string& id = point.side == 1 ? point.incoming : point.outgoing;
    const std::string other = point.side == 2 ? point.incoming : std::string();
    if (id.empty() || (point.side == 2 && other.empty())) return "no clip on that side of the cut point";
    const KeyGestureOutcome outcome = runKeyGesture(k, kind, id, tail, other, offset);
    if (!outcome.begun) return "the cut point cannot be trimmed";
    // A refused trim leaves the cut where it was, so the next key trims from there.
    if (!outcome.refusal.empty()) return outcome.refusal;
    t.editPoint = point;
    t.editPoint->frame += offset;
    return dravkit::formatString("%s %+lld frame(s) (%s)", gestureKindName(kind), ll(offset), why.c_str());
}

}  // namespace quor
