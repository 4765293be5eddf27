#include "quor/effects/cut_transition.h"

#include <algorithm>
#include <cmath>

namespace quor {

double CutTransition::progressAt(std::int64_t frame) const {
    if (end <= start) return 1;
    const double p =
        std::clamp((double(frame) + 0.5 - double(start)) / double(end - start), 0.0, 1.0);
    switch (curve) {
        case TransitionCurve::smooth: return p * p * (3 - 2 * p);
        case TransitionCurve::easeIn: return p * p;
        case TransitionCurve::easeOut: return 1 - (1 - p) * (1 - p);
        case TransitionCurve::linear: break;
    }
    return p;
}

ZoomThroughState zoomThroughStateAt(const CutTransition& t, std::int64_t frame) {
    ZoomThroughState state;
    if (t.kind != TransitionKind::zoomThrough || frame < t.start || frame >= t.end) return state;
    state.active = true;
    std::int64_t from = t.start, to = t.end;
    if (t.outgoing && t.incoming) {
        const std::int64_t cut = std::clamp(t.cut, t.start, t.end);
        state.outgoingSide = frame < cut;
        (state.outgoingSide ? to : from) = cut;
    } else {
        state.outgoingSide = t.outgoing;
    }
    if ((t.zoomThrough.symmetry == 1 && state.outgoingSide) || (t.zoomThrough.symmetry == 2 && !state.outgoingSide))
        return state;
    // Linear ramp over the side's frames, 1 next to the cut, then an
    // exponential ease that stays low and climbs steeply near it.
    const std::int64_t n = to - from;
    double g = 1;
    if (n > 1) g = state.outgoingSide ? double(frame - from) / double(n - 1) : double(to - frame - 1) / double(n - 1);
    g = std::clamp(g, 0.0, 1.0);
    state.progress = (std::exp2(10 * g) - 1) / 1023;
    state.veil = t.zoomThrough.veil ? t.zoomThrough.level / 100 * state.progress : 0;
    return state;
}

std::string transitionKindName(const CutTransition& t) {
    const std::string colour = t.white ? "white" : "black";
    switch (t.kind) {
        case TransitionKind::zoomThrough:
            return t.zoomThrough.veil ? "zoom through to " + colour : "zoom through";
        case TransitionKind::portal: return "portal";
        case TransitionKind::shatter: return "shatter";
        default: break;
    }
    // A transition with a clip on one side only fades; no side counts as both.
    if (t.outgoing && !t.incoming) return "fade to " + colour;
    if (t.incoming && !t.outgoing) return "fade from " + colour;
    return t.kind == TransitionKind::dissolve ? "dissolve" : "dip to " + colour;
}

}  // namespace quor
