// Every track row's and expanded lane's bottom border across the header
// column: at rest, lit under the pointer, or dragged.

#include "quor/timeline/row_borders.h"

#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "quor/app/stroke_line.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

using dravkit::ui::theme;

namespace {

NVGcolor borderColour(std::int32_t state) {
    const auto& t = theme();
    if (state == kBorderDragged) return t[9];
    if (state == kBorderLit) return t[8];
    return nvgLerpRGBA(t[2], t[8], 0.35f);
}

}  // namespace

void drawBorderLine(NVGcontext* vg, bool vertical, float position, float from, float to, std::int32_t state) {
    if (!vg || to - from < 1) return;
    if (vertical)
        strokeLine(vg, position, from, position, to, borderColour(state), 1);
    else
        strokeLine(vg, from, position, to, position, borderColour(state), 1);
}

void Timeline::drawRowBorders(TimelineFrame& frame, const std::vector<Row>& laidOut, const Rect& clip) {
    const float x0 = lanesX - kHeaderWidth, x1 = lanesX - 1;
    std::string text;
    int atRest = 0;
    auto border = [&](float y, bool dragged, const std::string& label) {
        if (y < clip.y - 3 || y > clip.bottom() + 3) return;
        const std::int32_t state = dragged                                                ? kBorderDragged
                                   : !borderHint.empty() && std::fabs(y - borderHintY) < 0.5f ? kBorderLit
                                                                                              : kBorderAtRest;
        drawBorderLine(frame.vg, false, y, x0, x1, state);
        if (state == kBorderAtRest)
            ++atRest;
        else
            text += (text.empty() ? "" : ", ") + label + "'s " + (state == kBorderDragged ? "dragged" : "lit");
    };
    const Sequence* shown = shownSequence;
    for (const Row& row : laidOut) {
        if (!row.track) continue;
        const bool dragged = gesture && gesture->kind == kGestureTrackHeight && gesture->trackId == row.track->id;
        border(row.y + row.height + 1, dragged, shown ? shown->trackLabel(*row.track) : row.track->id);
    }
    for (const LaneBorder& lane : laneBorders)
        if (!lane.collapsed) border(lane.y + lane.height + 1, lane.dragged, lane.label);
    if (!frame.scripted) return;
    const std::string description =
        dravkit::formatString("the rows' borders' lines and grips (across the header column x %.0f-%.0f): %s%s%d at rest",
                              double(x0), double(x1), text.c_str(), text.empty() ? "all " : "; ", atRest);
    if (description == bordersText) return;
    bordersText = description;
    dravkit::logMessage("layout", "%s", description.c_str());
}

}  // namespace quor
