#include "quor/compositor/layer.h"

#include <algorithm>
#include <cmath>

#include "cadrell/fit_scale.h"
#include "cadrell/media_pool.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/clip_look_of.h"
#include "quor/cadrell/clip_render_records.h"

namespace quor {

bool PictureLook::identityTransform() const {
    return fitMode == 0 && scale == 1 && offsetX == 0 && offsetY == 0 && rotation == 0 && !flipH && !flipV &&
           desqueeze == 1;
}

BusLookPtr lookWithoutEffects(const BusLookPtr& look) {
    if (!look) return nullptr;
    if (look->opacity >= 1 && look->blend == 0 && look->identityTransform()) return nullptr;
    auto copy = std::make_shared<BusLook>(*look);
    copy->grade = dravkit::ui::ColorGrade{};
    copy->passes.clear();
    return copy;
}

FrameRect NestLook::frameRect(const FrameRect& frame, float referenceWidth) const {
    const FrameRect box = parent ? parent->frameRect(frame, referenceWidth) : frame;
    const double across = parent ? double(parent->width) : double(referenceWidth);
    const double native = fitMode == 3 && across > 0 ? box.w / across : 1;
    const double k = cadrell::fitScale(cadrell::Fit(std::clamp(fitMode, 0, 3)), cover, box.w, box.h,
                                       width * desqueeze, height, rotation, native);
    FrameRect out = box;
    out.w = float(std::max(width * desqueeze * k * scale, 1.0));
    out.h = float(std::max(height * k * scale, 1.0));
    return out;
}

PictureLook pictureLookOf(const dravkit::sequence::ClipPart& clip) {
    const cadrell::ClipLook c = clipLookOf(clip);
    PictureLook look;
    look.fitMode = c.fit;
    look.scale = c.scale;
    look.offsetX = c.x;
    look.offsetY = c.y;
    look.rotation = c.rotationDeg;
    look.flipH = c.flipH;
    look.flipV = c.flipV;
    look.desqueeze = c.desqueeze;
    return look;
}

double renderTimeOf(const RenderTiming& render, double lastTime, double t) {
    return std::clamp(t - render.start, 0.0, std::max(lastTime, 0.0));
}

void Layer::showRender(std::int32_t index, const cadrell::MediaSource& render, const RenderTiming& timing,
                       double clipMediaStart) {
    const std::int64_t value = timing.frameNum;
    const std::int32_t timescale = std::int32_t(std::clamp<std::int64_t>(timing.frameDen, 1, 2147483647));
    const double d = double(value) / double(timescale);
    const double last = std::max(timing.length - d, 0.0);
    source = index;
    mediaPath = openPath = render.path;
    proxyPath.clear();
    hasProxy = false;
    still = timing.still || render.isVideo == 0;
    auto frameAt = [&](double t) {
        if (still || !(d > 0)) return FrameRef{index, 0, 0, 0, 0};
        const double n = std::floor(renderTimeOf(timing, last, t) / d + 0.000001);
        const std::int64_t frame = std::isfinite(n) ? std::int64_t(std::clamp(n, 0.0, 9e15)) : 0;
        return FrameRef{index, frame * value, timescale, 0, 0};
    };
    frameRef = proxyFrameRef = frameAt(mediaTime - 0.00005);
    firstFrameRef = still ? frameRef : frameAt(clipMediaStart);
    mediaTime = renderTimeOf(timing, last, mediaTime - 0.00005) + 0.00005;
    const double g = renderTimeOf(timing, last, mediaStart);
    timelineStart += (g - (mediaStart - timing.start)) / (speed > 0 ? speed : 1);
    mediaStart = g;
    frameDuration = d;
    colour.input = colour.working;
    colour.flag = false;
    colour.lut = nullptr;
    colour.lutGamut = -1;
    if (timing.stabilized) badge = "STABILIZED · EFFECTS";
}

}  // namespace quor
