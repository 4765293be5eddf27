#pragma once
// Small fills shared by the timeline's painters.

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"

namespace quor {

// Fills the rectangle, rounded when the radius is above 0.
void fillRect(NVGcontext* vg, const dravkit::ui::Rect& r, NVGcolor colour, float radius = 0);
// A new path of the diamond with corners (x, y − h), (x + h, y), (x, y + h), (x − h, y).
void diamondPath(NVGcontext* vg, float x, float y, float h);
// Fills that diamond.
void drawDiamond(NVGcontext* vg, float x, float y, float h, NVGcolor colour);

}  // namespace quor
