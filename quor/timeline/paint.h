#pragma once
// Small fills shared by the timeline's painters.

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"

namespace quor {

// Fills the rectangle, rounded when the radius is above 0.
void fillRect(NVGcontext* vg, const dravkit::ui::Rect& r, NVGcolor colour, float radius = 0);

}  // namespace quor
