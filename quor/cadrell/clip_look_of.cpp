#include "quor/cadrell/clip_look_of.h"

#include "dravkit/sequence/records.h"

namespace quor {

cadrell::ClipLook clipLookOf(const dravkit::sequence::ClipPart& clip) {
    cadrell::ClipLook look;
    if (clip.fit == "width")
        look.fit = cadrell::ClipLook::kWidth;
    else if (clip.fit == "height")
        look.fit = cadrell::ClipLook::kHeight;
    else if (clip.fit == "none")
        look.fit = cadrell::ClipLook::kNone;
    look.scale = clip.transform.scale;
    look.x = clip.transform.x;
    look.y = clip.transform.y;
    look.rotationDeg = clip.transform.rotationDeg;
    look.flipH = clip.transform.flipH;
    look.flipV = clip.transform.flipV;
    look.desqueeze = clip.desqueeze;
    return look;
}

}  // namespace quor
