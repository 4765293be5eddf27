// The Slip tool over an Auto Cadrell item slips the clip of its cut that
// plays under the press. Its clips have media only once the item's pool
// has sources assigned to the plan; until then a press says so and starts
// nothing.

#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {
constexpr std::int32_t kSlipTool = 6;
}

bool Timeline::slipCadrellClip(TimelineFrame& frame, const std::vector<Row>& drawn) {
    if (gesture || dragMode != 0 || !frame.cadrellItems || !frame.tools || frame.tools->tool != kSlipTool) return false;
    if (!frame.ui || !frame.ui->input || !frame.document) return false;
    const dravkit::ui::Input& in = *frame.ui->input;
    const float x = in.pointerX, y = in.pointerY;
    const ds::Item* candidate = nullptr;
    for (const Row& row : drawn) {
        if (!row.track || row.track->locked || !(row.y <= y && y < row.y + row.height)) continue;
        for (const ds::Item& item : row.track->items)
            if (item.kind == ds::ItemKind::cadrell && xOfFrame(double(item.start)) <= x &&
                x < xOfFrame(double(item.start + item.duration)))
                candidate = &item;
    }
    if (!candidate) return false;
    setGestureOutcome(frame, kCursorSlip, "slip, " + candidate->id);
    if (!in.leftPressed) return false;
    const CadrellResult* result = frame.cadrellItems->resultOf(candidate->id);
    const bool ready = result && result->state == CadrellResult::kReady &&
                       result->sourcesState == CadrellResult::kSourcesAssigned && !result->clipSongStarts.empty();
    // A cut with its sources goes on to the ordinary handling for now.
    if (ready) return false;
    if (frame.showMessage) frame.showMessage("Slip: " + candidate->id + "'s clips have no sources yet", true);
    dragMode = 9;  // the press does nothing more until the button is up
    return true;
}

}  // namespace quor
