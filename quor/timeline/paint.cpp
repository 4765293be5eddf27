// Small shapes shared by the timeline's painters.

#include "quor/timeline/paint.h"

namespace quor {

void diamondPath(NVGcontext* vg, float x, float y, float h) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, x, y - h);
    nvgLineTo(vg, x + h, y);
    nvgLineTo(vg, x, y + h);
    nvgLineTo(vg, x - h, y);
    nvgClosePath(vg);
}

void drawDiamond(NVGcontext* vg, float x, float y, float h, NVGcolor colour) {
    if (!vg) return;
    diamondPath(vg, x, y, h);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

}  // namespace quor
