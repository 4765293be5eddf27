#pragma once
// The grip lines at the bottom of track rows and lanes, shared with the
// gesture code that draws a border being dragged.

#include <cstdint>

struct NVGcontext;

namespace quor {

enum BorderState : std::int32_t { kBorderAtRest = 0, kBorderLit = 1, kBorderDragged = 2 };

// A 1-point line in the state's colour: horizontal at y = position from x
// `from` to `to`, or vertical at x = position; nothing under a point long.
void drawBorderLine(NVGcontext* vg, bool vertical, float position, float from, float to, std::int32_t state);

}  // namespace quor
