// The render map on screen: the strip under the ruler, the red bars along
// the tops of clips still waiting for a render, and the strip's hover text.

#include <algorithm>

#include "dravkit/sequence/records.h"
#include "dravkit/ui/theme.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/render_map.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using Entry = RenderMap::Entry;

namespace {

// Frames still to render: the accent mixed into the lane colour; failures red.
NVGcolor pendingColour() {
    const auto& t = dravkit::ui::theme();
    return nvgLerpRGBA(t[3], t[9], 0.45f);
}
NVGcolor failedColour() { return dravkit::ui::theme()[24]; }

}  // namespace

std::vector<RenderMap::StripRecord> RenderMap::stripRecords(const ds::Sequence& sequence) const {
    std::vector<StripRecord> records;
    for (const Entry& e : entries) {
        StripRecord r;
        if (unfinishedSpanOf(e, sequence, r.unfinished) && spanOf(e, sequence, r.span)) {
            r.entry = &e;
            records.push_back(r);
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const StripRecord& a, const StripRecord& b) { return a.span.start < b.span.start; });
    return records;
}

void RenderMap::drawStrip(NVGcontext* vg, const ds::Sequence& sequence, float x, float y, float w, float h,
                          double firstFrame, double framesPerPoint, bool keepBarText) {
    const std::vector<StripRecord> records = stripRecords(sequence);
    std::vector<FrameRange> failed, others;
    for (const StripRecord& r : records) (r.entry->state == Entry::kFailed ? failed : others).push_back(r.unfinished);
    mergeFrameRanges(failed);
    mergeFrameRanges(others);

    if (vg && framesPerPoint > 0 && (!failed.empty() || !others.empty())) {
        nvgSave(vg);
        nvgScissor(vg, x, y, w, h);
        const std::pair<const std::vector<FrameRange>*, NVGcolor> layers[] = {{&others, pendingColour()},
                                                                              {&failed, failedColour()}};
        for (const auto& [ranges, colour] : layers) {
            if (ranges->empty()) continue;
            nvgBeginPath(vg);
            for (const FrameRange& r : *ranges) {
                const double x0 = std::max(double(x) + (double(r.start) - firstFrame) / framesPerPoint, double(x) - 1);
                const double x1 = std::min(double(x) + (double(r.end) - firstFrame) / framesPerPoint, double(x + w) + 1);
                if (r.start < r.end && x1 > x && x0 < x + w)
                    nvgRect(vg, float(x0), y, float(std::max(x1 - x0, 1.0)), h);
            }
            nvgFillColor(vg, colour);
            nvgFill(vg);
        }
        nvgRestore(vg);
    }
    if (keepBarText) this->keepBarText(sequence, records);
}

// --- the timeline panel's steps ---------------------------------------------------

void Timeline::refreshRenderStatus(TimelineFrame& frame) { renderMap.refresh(frame); }

void Timeline::drawRenderStrip(TimelineFrame& frame, const Rect& strip, bool log) {
    if (!shownSequence) return;
    renderMap.drawStrip(frame.vg, *shownSequence, strip.x, strip.y, strip.w, strip.h, viewStart, framesPerPoint, log);
}

void Timeline::renderStatusHint(TimelineFrame& frame, const Rect& panel) {
    if (!shownSequence || !frame.ui || !frame.ui->input || gesture || dragMode != 0) return;
    const float px = frame.ui->input->pointerX, py = frame.ui->input->pointerY;
    const float bandTop = panel.y + kRulerHeight;
    if (px < lanesX || px >= lanesX + lanesWidth || py < bandTop - 9 || py >= bandTop + 4) return;
    const std::string text = renderMap.hoverText(*shownSequence, frameAtX(px));
    if (!text.empty()) hint = text;
}

void Timeline::drawWaitingBars(TimelineFrame& frame, const ds::Item& item, const ds::Track& track, const Rect& box) {
    if (!frame.vg || !item.enabled || !track.enabled) return;
    renderMap.waitingFramesOf(item, track, renderMap.waitingScratch);
    for (const FrameRange& r : renderMap.waitingScratch) {
        const float x0 = std::max(xOfFrame(double(r.start)), box.x);
        const float x1 = std::min(xOfFrame(double(r.end)), box.right());
        if (x1 > x0) fillRect(frame.vg, {x0, box.y, x1 - x0, 4}, failedColour());
    }
}

}  // namespace quor
