#pragma once
// The look of one Auto Cadrell clip or group of clips: a transform, a fit of
// its own, how much of a movie's head is skipped, and a colour grade.

#include <cstdint>

#include "cadrell/fit_scale.h"
#include "dravkit/ui/color_grade.h"

namespace cadrell {

struct ClipLook {
    enum Fit : int32_t {
        kMovie = int32_t(cadrell::Fit::Movie),
        kWidth = int32_t(cadrell::Fit::Width),
        kHeight = int32_t(cadrell::Fit::Height),
        kNone = int32_t(cadrell::Fit::None)
    };
    int32_t fit = kMovie;  // kMovie: the item's own cover or fit
    double scale = 1;
    double x = 0;  // percent of the frame ("positionPct")
    double y = 0;
    double rotationDeg = 0;
    bool flipH = false;
    bool flipV = false;
    double desqueeze = 1;
    double skipHeadSec = -1;  // below 0: not set, the movie's own
    bool hasColor = false;
    dravkit::ui::ColorGrade color;
};

// The look held to its limits, as every look is when the item takes it in:
// scale 0.25..4, position -100..100 %, turn -180..180 degrees (held, not
// wrapped), desqueeze 1..3, skip head -1 (none) or 0..5 s, and the colour
// grade within its own ranges (also when the look has no colour).
ClipLook clampedLook(const ClipLook& look);

}  // namespace cadrell
