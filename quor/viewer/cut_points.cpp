#include "quor/viewer/cut_points.h"

#include <cmath>
#include <map>

#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/edit/common.h"
#include "quor/effects/cut_transition.h"

namespace quor {

namespace ds = dravkit::sequence;

std::vector<CutPoint> cutPointsOf(const ds::Sequence& sequence, const ds::Track& track, const CadrellItems& items) {
    std::map<std::int64_t, CutPoint> points;
    auto add = [&](std::int64_t frame, bool ends, bool starts) {
        CutPoint& p = points[frame];
        p.frame = frame;
        p.endsHere |= ends;
        p.startsHere |= starts;
    };
    const double fps = edit::fpsOf(sequence);
    for (const ds::Item& item : track.items) {
        if (!item.enabled || item.kind == ds::ItemKind::fxregion) continue;
        const std::int64_t end = item.start + item.duration;
        add(item.start, false, true);
        add(end, true, false);
        if (item.kind != ds::ItemKind::cadrell) continue;
        const CadrellResult* result = items.resultOf(item.id);
        if (!result || result->state != CadrellResult::kReady) continue;
        // Every plan clip after the first begins at a cut.
        for (std::size_t i = 1; i < result->clipSongStarts.size(); ++i) {
            const std::int64_t at = item.start + std::llround((result->clipSongStarts[i] - result->songStart) * fps);
            if (at > item.start && at < end) add(at, true, true);
        }
    }
    std::vector<CutPoint> out;
    out.reserve(points.size());
    for (const auto& [frame, point] : points) out.push_back(point);
    return out;
}

double CutTransition::colourWeightAt(std::int64_t frame) const {
    if (frame < start || frame >= end) return 0;
    switch (kind) {
        case TransitionKind::zoomThrough: return zoomThroughStateAt(*this, frame).veil;
        case TransitionKind::portal:
        case TransitionKind::shatter: return 0;
        default: break;
    }
    const double x = progressAt(frame);
    if (!outgoing) return 1 - x;  // a fade from the colour
    if (!incoming) return x;      // a fade to the colour
    if (kind == TransitionKind::dissolve) return 0;
    return x < 0.5 ? 2 * x : 2 - 2 * x;
}

}  // namespace quor
