#pragma once
// What the item painter shows inside an item's picture area: thumbnail
// strips, compound clips' nested pictures, composition pictures, or a sound
// clip's waveform and fades.

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"

namespace dravkit::sequence {
struct Item;
}

namespace quor {

class Timeline;
struct TimelineFrame;

void drawItemPictures(Timeline& timeline, TimelineFrame& frame, const dravkit::sequence::Item& item,
                      const dravkit::ui::Rect& area, const dravkit::ui::Rect& raw, float x0, NVGcolor background);

}  // namespace quor
