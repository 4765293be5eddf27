#pragma once
// Where the controls of a track header lie in its rectangle.

#include "dravkit/ui/rect.h"

namespace quor {

struct TrackHeaderLayout {
    dravkit::ui::Rect label, enable, solo, mute, lock, fx, automation, name, meter;
};

// The controls of a header drawn in `header`; the FX badge and the meter
// are all zero when the track has no effect on or no sound.
TrackHeaderLayout trackHeaderLayout(const dravkit::ui::Rect& header, bool hasEffect, bool hasSound);

}  // namespace quor
