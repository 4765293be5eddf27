#include "quor/timeline/header_layout.h"

#include <algorithm>
#include <cmath>

namespace quor {

TrackHeaderLayout trackHeaderLayout(const dravkit::ui::Rect& r, bool hasEffect, bool hasSound) {
    TrackHeaderLayout l;
    const float top = std::round(r.y + r.h / 2 - 9);
    const float right = r.x + r.w;
    float limit = right - 4;
    if (hasSound) {
        l.meter = {right - 9, top, 6, 18};
        limit = right - 11;
    }
    // The switch row's gaps and width, so that it ends at the limit.
    const float g = hasEffect == hasSound ? (hasEffect ? 1.0f : 6.0f) : 2.0f;
    const float e = hasEffect && hasSound ? 1.0f : 2.0f;
    const float f = hasEffect ? 88 + 3 * g + e : 72 + 2 * g + e;
    l.enable = {limit - f, top, 18, 18};
    l.solo = {l.enable.x + 18 + g, top, 18, 18};
    l.mute = {l.solo.x + 18 + e, top, 18, 18};
    float n = l.mute.x + 18 + g;
    if (hasEffect) {
        l.fx = {n, top, 16, 18};
        n += 16 + g;
    }
    l.lock = {n, top, 18, 18};
    l.label = {r.x + 10, top - 1, 26, 20};
    l.name = {r.x + 40, top, std::max(limit - (r.x + 40), 0.0f), 18};
    l.automation = {std::min(l.enable.x - 20, r.x + 39), top, 18, 18};
    return l;
}

}  // namespace quor
