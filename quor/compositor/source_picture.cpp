// The clip view's picture: one source at one time, preferably decoded at the
// size shown, converted with the source's colour settings and drawn into
// the clip view (only the visible part when zoomed in).
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/viewer_pass.h"
#include "dravkit/log.h"
#include "quor/anim/blend_modes.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/outputs.h"

namespace quor {

namespace {

const dravkit::ui::ColorGrade kNeutral{};

// The side a source is decoded at to be shown in `frame` (0: no size).
std::int32_t shownSize(std::int32_t width, std::int32_t height, const FrameRect& frame, float ppp) {
    const std::int32_t m = std::max(width, height);
    if (m <= 0 || ppp <= 0) return 0;
    return std::int32_t(std::min(std::ceil(double(ppp) * std::max(frame.w, frame.h) - 0.01), double(m)));
}

void fillWith(NVGcontext* vg, int image, const FrameRect& r) {
    const NVGpaint paint = nvgImagePattern(vg, r.x, r.y, r.w, r.h, 0, image, 1);
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillPaint(vg, paint);
    nvgFill(vg);
}

}  // namespace

bool Compositor::produceSourcePicture(const std::string& path, std::int64_t value, std::int32_t scale,
                                      std::int32_t width, std::int32_t height, const FrameRect& frame, float ppp,
                                      const std::optional<PictureImage>& poolPicture,
                                      const cq::color::PictureColour& colour,
                                      const std::optional<cq::color::PictureColour>& poolColour) {
    const std::int32_t Z = shownSize(width, height, frame, ppp);
    const bool work = !plainColour(colour);
    std::optional<PictureImage> picture;
    cq::color::PictureColour used = colour;
    bool result = false;
    bool workerFailed = false;
    auto fromPool = [&](bool answer) {
        if (poolPicture && poolPicture->usable()) {
            picture = poolPicture;
            if (poolColour) used = *poolColour;
        }
        result = answer;
    };
    if (Z > 0 && !path.empty()) {
        if (pictures.request) picture = pictures.request(path, value, scale, Z, work);
        if (picture && picture->usable()) {
            result = true;
        } else {
            picture.reset();
            workerFailed = pictures.failed && pictures.failed(path, value, scale, Z, work);
            if (workerFailed) {
                fromPool(true);  // nothing better will come
            } else if (pictures.largest) {
                picture = pictures.largest(path, value, scale, work);
                if (!(picture && picture->usable())) picture.reset();
            }
        }
    }
    if (!picture && !workerFailed) {
        fromPool(false);
        if (!picture && scale > 0 && pictures.nearest) {
            double distance = 0;
            std::int64_t itsValue = 0;
            picture = pictures.nearest(path, value, scale, work, distance, itsValue);
            if (!(picture && picture->usable())) picture.reset();
            used = colour;
        }
    }

    viewText.clear();
    const FrameRect view = viewRect;
    viewRect = {};
    const bool zoomed = viewCounts(frame, view);
    CompositorOutputs* out = gpu_.get();
    if (!picture || !out) return result;
    NVGcontext* vg = out->nvg;
    cq::gpu::ViewerPass& pass = *out->viewerPass;
    const bool convert = !plainColour(used);
    auto converted = [&](int image, std::int32_t w, std::int32_t h) {
        const int made = out->spareColourPass.render(vg, image, w, h, w, h, used, kNeutral, 0, true, false, false);
        return made ? made : image;
    };
    int image = picture->image;
    if (!zoomed) {
        if (convert) image = converted(image, picture->width, picture->height);
        const std::int32_t tw = std::int32_t(std::lround(ppp * frame.w));
        const std::int32_t th = std::int32_t(std::lround(ppp * frame.h));
        const std::int32_t target = pass.acquireTarget(tw, th, false, false);
        if (target >= 0) {
            const float m[6] = {float(picture->width) / tw, 0, 0, float(picture->height) / th, 0, 0};
            pass.drawIntoTarget(target, image, picture->width, picture->height, m, 1, blendNormal);
            image = pass.targetImage(target);
        }
        fillWith(vg, image, frame);
        return result;
    }
    const std::int32_t tw = std::max<std::int32_t>(std::int32_t(std::lround(view.w * ppp)), 1);
    const std::int32_t th = std::max<std::int32_t>(std::int32_t(std::lround(view.h * ppp)), 1);
    const std::int32_t target = pass.acquireTarget(tw, th, false, false);
    if (target < 0) return workerFailed;
    const float sx = float(picture->width / (double(ppp) * frame.w));
    const float sy = float(picture->height / (double(ppp) * frame.h));
    const float m[6] = {sx, 0, 0, sy, (view.x - frame.x) * ppp * sx, (view.y - frame.y) * ppp * sy};
    pass.drawIntoTarget(target, picture->image, picture->width, picture->height, m, 1, blendNormal);
    image = pass.targetImage(target);
    if (convert) image = converted(image, tw, th);
    viewText = dravkit::formatString("its view %.0fx%.0f pt of a picture %.0fx%.0f pt (%dx%d px decoded) made alone, "
                                     "%dx%d px",
                                     double(view.w), double(view.h), double(frame.w), double(frame.h), picture->width,
                                     picture->height, tw, th);
    fillWith(vg, image, view);
    return result;
}

}  // namespace quor
