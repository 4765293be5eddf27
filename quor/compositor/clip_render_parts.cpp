#include "quor/compositor/clip_render_parts.h"

#include <algorithm>
#include <cmath>

namespace quor {

RenderRange renderRangeOf(bool still, std::int64_t frameNum, std::int64_t frameDen, double from, double length,
                          double fileDuration) {
    RenderRange r;
    if (still) return r;
    if (frameNum >= 1 && frameDen >= 1) {
        r.frameNum = frameNum;
        r.frameDen = frameDen;
    }
    const double d = r.frameSeconds();
    r.start = std::floor(from / d + 1e-6) * d;
    const double e = std::ceil((from + length) / d - 1e-6) * d;
    const double end = fileDuration > 0 && fileDuration <= e ? fileDuration : e;
    r.length = std::max(end - r.start, d);
    return r;
}

std::int32_t rangeFrameOf(double start, double length, double frameSeconds, double t) {
    if (!(frameSeconds > 0)) return 0;
    const double n = std::round(length / frameSeconds);
    const double last = n < 2 ? 0 : n - 1;
    const double f = std::floor((t - start) / frameSeconds + 1e-6);
    if (!std::isfinite(f)) return 0;
    return std::int32_t(std::clamp(f, 0.0, std::min(last, 2147483647.0)));
}

std::int32_t renderSideOf(std::int32_t w, std::int32_t h, std::int32_t tw, std::int32_t th) {
    if (tw <= 0 || th <= 0) return 0;
    if (w < 1 || h < 1) return std::max(tw, th);
    const double k = std::min({double(tw) / w, double(th) / h, 1.0});
    return std::max<std::int32_t>(16, std::int32_t(std::lround(double(std::max(w, h)) * k)));
}

cadrell::EffectStack combineStacks(const cadrell::EffectStack* a, const cadrell::EffectStack* b,
                                   const cadrell::EffectStack* c) {
    cadrell::EffectStack out;
    for (const cadrell::EffectStack* s : {a, b, c}) {
        if (!s || s->off) continue;
        for (const cadrell::EffectStack::Entry& entry : s->stack)
            if (entry.enabled) out.stack.push_back(entry);
    }
    return out;
}

cadrell::ColorInput renderColourInput(const cq::color::PictureColour& colour) {
    return {colour.input, colour.flag ? 1 : 0, colour.lut, colour.lutGamut};
}

void rationalRateOf(double fps, std::int64_t& num, std::int64_t& den) {
    struct Standard {
        double fps;
        std::int64_t num, den;
    };
    static constexpr Standard kStandard[] = {{23.976, 24000, 1001}, {24, 24, 1},       {25, 25, 1},
                                             {29.97, 30000, 1001},  {30, 30, 1},       {50, 50, 1},
                                             {59.94, 60000, 1001},  {60, 60, 1}};
    for (const Standard& s : kStandard) {
        if (std::fabs(fps - s.fps) <= 0.01) {
            num = s.num;
            den = s.den;
            return;
        }
    }
    num = std::isfinite(fps) ? std::max<std::int64_t>(1, std::int64_t(std::floor(std::clamp(fps, 0.0, 1e6) + 0.5)))
                             : 25;
    den = 1;
}

}  // namespace quor
