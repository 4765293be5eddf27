#include "quor/library/veiled_pictures.h"

#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"

namespace quor {
namespace {

constexpr int kMostTiles = 64;

void veil(NVGcontext* vg, float x, float y, float w, float h, float radius) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, h, radius);
    nvgFillColor(vg, nvgRGBAf(92 / 255.f, 22 / 255.f, 27 / 255.f, 0.42f));
    nvgFill(vg);
}

}  // namespace

void drawVeiledPicture(NVGcontext* vg, const dravkit::ui::Rect& r, int picture, int pictureWidth, int pictureHeight,
                       float radius) {
    const float x = r.x, y = r.y, w = r.w, h = r.h;
    if (!vg || picture <= 0 || pictureWidth <= 0 || pictureHeight <= 0 || !(w > 0) || !(h > 0)) return;
    const float s = std::max(w / float(pictureWidth), h / float(pictureHeight));
    const float pw = s * float(pictureWidth), ph = s * float(pictureHeight);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, h, radius);
    nvgFillPaint(vg, nvgImagePattern(vg, x + (w - pw) / 2, y + (h - ph) / 2, pw, ph, 0, picture, 1));
    nvgFill(vg);
    veil(vg, x, y, w, h, radius);
}

bool drawVeiledFilmstrip(NVGcontext* vg, const dravkit::ui::Rect& r, float timeZeroX, double startTime,
                         double secondsPerPoint, const FrameProvider& provider, bool& notReady) {
    const float x = r.x, y = r.y, w = r.w, h = r.h;
    const float d = h;
    if (!vg || !(d >= 8) || !(w > 0) || !provider) return false;
    const int first = std::max(0, int(std::floor((x - timeZeroX) / d)));
    const int last = int(std::floor((x + w - timeZeroX) / d));
    if (last < first) return false;
    bool drawn = false;
    for (int i = first; i <= last && i - first < kMostTiles; ++i) {
        int pw = 0, ph = 0;
        const int picture = provider(startTime + (i + 0.5) * d * secondsPerPoint, pw, ph);
        if (picture < 0) break;
        if (picture == 0 || pw <= 0 || ph <= 0) {
            notReady = true;
            continue;
        }
        const float tileX = timeZeroX + float(i) * d;
        const float a = float(pw) / float(ph);
        const float dw = a >= 1 ? a * d : d, dh = a >= 1 ? d : d / a;
        // Only the part of the tile inside the rectangle.
        const float left = std::max(tileX, x), right = std::min(tileX + d, x + w);
        if (right <= left) continue;
        nvgSave(vg);
        nvgIntersectScissor(vg, left, y, right - left, d);
        nvgBeginPath(vg);
        nvgRect(vg, left, y, right - left, d);
        nvgFillPaint(vg, nvgImagePattern(vg, tileX + (d - dw) / 2, y + (d - dh) / 2, dw, dh, 0, picture, 1));
        nvgFill(vg);
        nvgRestore(vg);
        drawn = true;
    }
    if (drawn) veil(vg, x, y, w, h, 0);
    return drawn;
}

}  // namespace quor
