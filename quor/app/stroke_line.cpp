#include "quor/app/stroke_line.h"

namespace quor {

void strokeLine(NVGcontext* vg, float x1, float y1, float x2, float y2, NVGcolor color, float width) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, x1, y1);
    nvgLineTo(vg, x2, y2);
    nvgStrokeColor(vg, color);
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
}

}  // namespace quor
