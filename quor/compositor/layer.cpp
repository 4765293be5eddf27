#include "quor/compositor/layer.h"

#include <algorithm>

#include "cadrell/fit_scale.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/clip_look_of.h"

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

}  // namespace quor
