#pragma once
// Facts of items that painters and the sound mix share: the icon an item's
// label shows and the clip whose sound plays for a clip.

#include <cstdint>

#include "dravkit/sequence/records.h"

namespace dravkit::sequence {

// 0 Auto Cadrell item (no icon), 1 movie, 2 still, 3 sound, 4 compound clip,
// 5 title, 6 Motion Graphics, 7 effects region, 8 AI prompt, 9 subtitle.
// `still` says whether a clip's source is a still picture.
int32_t iconKind(const Item& item, bool still);

// The clip whose sound plays for a clip: itself when it has no picture or
// its sound is on; else the first other clip of the same link without
// picture; else none when its sound is set apart, itself otherwise. Null for
// any kind but a clip.
const Item* soundCarrierOf(const Sequence& sequence, const Item& item);

}  // namespace dravkit::sequence
