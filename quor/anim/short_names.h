#pragma once
// Short names of the sequence records for the animation sources only; no
// header includes this, so the names stay out of other code's way.

#include "dravkit/sequence/records.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::AnimParam;
using ds::ClipPart;
using ds::Item;
using ds::Keyframe;
using ds::KeyframeMap;
using ds::NativeEffect;
using ds::Sequence;

}  // namespace quor
