// The card under the pointer while a move is dragged off the lanes: the
// grabbed item's label on a card in its colour, up to two cards behind it
// for more items, and a red mark that says a release removes them.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/timeline/item_paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

void Timeline::drawRemoveCard(TimelineFrame& frame, float px, float py) {
    if (!gesture || !gesture->offLanes || !frame.ui || !frame.vg) return;
    const Gesture& g = *gesture;
    const ds::Item* item = g.base.findItem(g.itemId);
    if (!item || !g.base.trackOfItem(g.itemId)) return;
    NVGcontext* vg = frame.vg;
    const auto& t = dravkit::ui::theme();
    constexpr float kWidth = 132, kHeight = 34, kRadius = 4, kStep = 4;
    const float x = std::round(px - 66), y = std::round(py - 11.9f);
    const NVGcolor c = itemColour(*item, groupColourOf(frame, *item)).colour;
    const std::size_t n = g.movingIds.size();

    nvgSave(vg);
    nvgGlobalAlpha(vg, 0.7f);
    for (std::size_t k = std::min<std::size_t>(n > 0 ? n - 1 : 0, 2); k >= 1; --k)
        dravkit::ui::fillRoundedRect(vg, x + kStep * float(k), y - kStep * float(k), kWidth, kHeight, kRadius,
                                     dravkit::ui::withAlpha(c, 0.6f));
    dravkit::ui::fillRoundedRect(vg, x, y, kWidth, kHeight, kRadius, c);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, kWidth, kHeight, kRadius);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, dravkit::ui::withAlpha(t[6], 0.5f));
    nvgStroke(vg);
    nvgRestore(vg);

    std::string label = itemLabel(*item);
    if (n >= 2) label += dravkit::formatString(" + %d", int(n - 1));
    label = frame.ui->elideMiddle(label, 106, 11);
    frame.ui->text(x + 8, y + 17, label, t[6], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);

    nvgBeginPath(vg);
    nvgCircle(vg, x + 130, y + 2, 8);
    nvgFillColor(vg, t[24]);
    nvgFill(vg);
    nvgStrokeWidth(vg, 1);
    nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 230));
    nvgStroke(vg);
    nvgBeginPath(vg);
    nvgMoveTo(vg, x + 126.8f, y - 1.2f);
    nvgLineTo(vg, x + 133.2f, y + 5.2f);
    nvgMoveTo(vg, x + 133.2f, y - 1.2f);
    nvgLineTo(vg, x + 126.8f, y + 5.2f);
    nvgStrokeWidth(vg, 1.8f);
    nvgLineCap(vg, NVG_ROUND);
    nvgStrokeColor(vg, nvgRGB(255, 255, 255));
    nvgStroke(vg);
}

}  // namespace quor
