#include "cadrell/clip_look.h"

#include <algorithm>

namespace cadrell {

namespace {

// A value that is no number becomes the neutral one, as in a colour grade.
double hold(double v, double low, double high, double neutral) {
    return v != v ? neutral : std::clamp(v, low, high);
}

}  // namespace

ClipLook clampedLook(const ClipLook& look) {
    ClipLook out = look;
    out.scale = hold(look.scale, 0.25, 4, 1);
    out.x = hold(look.x, -100, 100, 0);
    out.y = hold(look.y, -100, 100, 0);
    out.rotationDeg = hold(look.rotationDeg, -180, 180, 0);
    out.desqueeze = hold(look.desqueeze, 1, 3, 1);
    out.skipHeadSec = look.skipHeadSec >= 0 ? std::min(look.skipHeadSec, 5.0) : -1;
    out.color = look.color.clamped();
    return out;
}

}  // namespace cadrell
