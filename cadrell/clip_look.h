#pragma once
// The look of one Auto Cadrell clip or group of clips: a transform, a fit of
// its own, how much of a movie's head is skipped, and a colour grade.

#include <cstdint>

#include "dravkit/ui/color_grade.h"

namespace cadrell {

struct ClipLook {
    enum Fit : int32_t { kMovie = 0, kWidth = 1, kHeight = 2, kNone = 3 };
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

}  // namespace cadrell
