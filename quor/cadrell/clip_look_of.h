#pragma once
// A timeline clip's picture settings as an Auto Cadrell clip look.

#include "cadrell/clip_look.h"

namespace dravkit::sequence {
struct ClipPart;
}

namespace quor {

// Fit, scale, position, rotation, flips and desqueeze; nothing else of the
// clip. "cover" and "fit" (and any word the look has no mode for) are the
// look's movie mode.
cadrell::ClipLook clipLookOf(const dravkit::sequence::ClipPart& clip);

}  // namespace quor
