#include "cadrell/fit_scale.h"

#include <algorithm>
#include <cmath>

namespace cadrell {

namespace {

const char* const kFitWords[] = {"movie", "width", "height", "none"};

}  // namespace

double fitScale(Fit fit, bool cover, double frameW, double frameH, double srcW, double srcH, double rotationDeg,
                double noneScale) {
    if (!(srcW > 0) || !(srcH > 0)) return 1;
    // A turn that is no number draws the picture unturned rather than at a NaN scale.
    const double theta = std::isfinite(rotationDeg) ? rotationDeg * M_PI / 180 : 0;
    const double c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
    switch (fit) {
    case Fit::Movie: {
        const double a = frameW / srcW, b = frameH / srcH;
        return cover ? std::max(a, b) : std::min(a, b);
    }
    case Fit::Width: return frameW / (c * srcW + s * srcH);
    case Fit::Height: return frameH / (s * srcW + c * srcH);
    case Fit::None: return noneScale;
    }
    return 1;
}

const char* fitName(std::int32_t fit) { return fit >= 1 && fit <= 3 ? kFitWords[fit] : kFitWords[0]; }

bool parseFit(const std::string& text, Fit& out) {
    for (std::int32_t i = 0; i < 4; ++i)
        if (text == kFitWords[i]) {
            out = Fit(i);
            return true;
        }
    return false;
}

}  // namespace cadrell
