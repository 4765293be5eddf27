#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

Timeline::OwnerSpan spanOf(const ds::Item& item) {
    const std::int64_t end = item.start + item.duration;
    return {item.start, end, double(end), item.id};
}

}  // namespace

std::vector<Timeline::OwnerSpan> Timeline::ownerSpans(const ds::Sequence& sequence, int ownerKind,
                                                      const std::string& ownerId) const {
    std::vector<OwnerSpan> spans;
    if (ownerKind == 0) {
        if (const ds::Item* item = sequence.findItem(ownerId)) spans.push_back(spanOf(*item));
    } else if (ownerKind == 1) {
        if (const ds::Track* track = sequence.findTrack(ownerId))
            for (const ds::Item& item : track->items) spans.push_back(spanOf(item));
    } else if (ownerKind == 2) {
        const std::int64_t end = std::max<std::int64_t>(sequence.endFrame(), 1);
        spans.push_back({0, end, std::max(double(end), viewStart + double(lanesWidth) * framesPerPoint), ""});
    }
    return spans;
}

const Timeline::OwnerSpan* Timeline::spanAt(const std::vector<OwnerSpan>& spans, double frame) {
    for (const OwnerSpan& s : spans)
        if (double(s.first) <= frame && frame < s.visibleEnd) return &s;
    return nullptr;
}

bool Timeline::snapFrames(TimelineFrame& frame, const std::vector<std::int64_t>& candidates,
                          const std::set<std::string>& excluded, bool playheadTarget, std::int64_t& delta,
                          std::int64_t fallback, bool dropMode, std::int64_t skipOffset) {
    delta = 0;
    if (!frame.tools || !frame.tools->magnet || !frame.document) return false;
    const ds::Sequence& sequence = frame.document->live;
    const double span = std::max(double(lanesWidth) * framesPerPoint, 1.0);
    snapper.collect(sequence, frame.cadrellItems, frame.playhead ? *frame.playhead : 0, framesPerPoint, excluded,
                    playheadTarget, dropMode, std::int64_t(std::floor(viewStart - span)),
                    std::int64_t(std::ceil(viewStart + 2 * span)), std::int64_t(frame.document->revision));
    std::string description;
    if (snapper.takeDescription(description)) dravkit::logMessage("snap", "%s", description.c_str());

    Snapper::Target target;
    int index = -1;
    if (!snapper.snap(candidates, framesPerPoint, target, delta, &index, skipOffset)) {
        delta = 0;
        lastMagnetText.clear();
        return false;
    }
    snapMark = SnapMark{target.frame, target.kind, target.name, target.beatTime, target.number, target.label};
    const std::string key = target.name + "@" + std::to_string(target.frame);
    if (frame.scripted && key != lastMagnetText) {
        const std::int64_t from = index >= 0 && std::size_t(index) < candidates.size() ? candidates[index] : fallback;
        const char* which = candidates.size() < 2 ? "" : index == 0 ? " (its start)" : " (its end)";
        dravkit::logMessage("magnet", "to %s (%s) from %s%s", target.name.c_str(),
                            snapTimeText(target.frame, sequence.rate).c_str(),
                            snapTimeText(from, sequence.rate).c_str(), which);
    }
    lastMagnetText = key;
    return true;
}

void Timeline::drawSnapMark(TimelineFrame& frame, float panelTop, float panelHeight) {
    if (!snapMark) return;
    NVGcontext* vg = frame.vg;
    if (vg) {
        const NVGcolor accent = dravkit::ui::theme()[9];
        const float x = std::round(xOfFrame(double(snapMark->frame))) + 0.5f;
        nvgBeginPath(vg);
        nvgMoveTo(vg, x, panelTop);
        nvgLineTo(vg, x, panelTop + panelHeight);
        nvgStrokeWidth(vg, 1.5f);
        nvgStrokeColor(vg, accent);
        nvgStroke(vg);
        if (frame.ui) {
            const float width = frame.ui->literalWidth(snapMark->name, 11) + 10;
            dravkit::ui::fillRoundedRect(vg, x + 4, panelTop + 2, width, 15, 3, nvgRGBA(20, 20, 22, 220));
            frame.ui->literalText(x + 9, panelTop + 9.5f, snapMark->name, accent, 11,
                                  NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        }
    }
    snapMark.reset();
}

}  // namespace quor
