#pragma once
// One straight line stroked on a vector-drawing context.

#include "compat/nanovg/nanovg.h"

namespace quor {

void strokeLine(NVGcontext* vg, float x1, float y1, float x2, float y2, NVGcolor color, float width);

}  // namespace quor
