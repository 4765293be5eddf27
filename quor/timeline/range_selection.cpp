// The Range Selection tool: a press on a row starts a span of time, the drag
// sets its frames (snapped, never before frame 0) and the rows it covers, and
// the release keeps it, or removes it when it has no length. A range over the
// clips of a ready Auto Cadrell item also selects those clips.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/timecode.h"
#include "quor/edit/common.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr std::int32_t kRange = 13;

std::int64_t frameFrom(double f) { return std::max<std::int64_t>(std::int64_t(std::nearbyint(f)), 0); }

// The clips of a ready Auto Cadrell item that overlap [from, to).
std::set<std::int32_t> clipsInRange(const ds::Item& item, const CadrellResult& result, double fps, std::int64_t from,
                                    std::int64_t to) {
    std::set<std::int32_t> clips;
    const std::size_t n = result.clipSongStarts.size();
    const std::int64_t end = item.start + item.duration;
    const auto startOf = [&](std::size_t i) {
        if (i == 0) return item.start;
        if (i >= n) return end;
        return item.start + std::int64_t(std::nearbyint((result.clipSongStarts[i] - result.songStart) * fps));
    };
    for (std::size_t i = 0; i < n; ++i)
        if (startOf(i) < to && from < startOf(i + 1)) clips.insert(std::int32_t(i));
    return clips;
}

}  // namespace

void Timeline::beginRange(TimelineFrame& frame, const std::vector<Row>& drawn) {
    const dravkit::ui::Input& in = *frame.ui->input;
    const auto row = std::find_if(drawn.begin(), drawn.end(), [&](const Row& r) {
        return r.track && in.pointerY >= r.y && in.pointerY < r.y + r.height;
    });
    if (row == drawn.end()) {
        rangeSelection.reset();
        return;
    }
    dragFrom = dragTo = {in.pointerX, in.pointerY};
    dragMode = kRange;
    const std::int64_t at = frameFrom(frameAtX(in.pointerX));
    rangeSelection = RangeSelection{{row->track->id}, at, at};
    selection.clear();
}

void Timeline::dragRange(TimelineFrame& frame, const Sequence& live, const std::vector<Row>& drawn) {
    if (!rangeSelection) {
        dragMode = 0;
        return;
    }
    const dravkit::ui::Input& in = *frame.ui->input;
    setGestureOutcome(frame, kCursorCrosshair, "the Range Selection tool's drag");
    dragTo = {in.pointerX, in.pointerY};
    const std::int64_t a = frameFrom(frameAtX(dragFrom.x));
    std::int64_t b = frameFrom(frameAtX(in.pointerX)), delta = 0;
    if (snapFrames(frame, {b}, {}, true, delta, b, false, 0)) b = std::max<std::int64_t>(b + delta, 0);
    rangeSelection->from = std::min(a, b);
    rangeSelection->to = std::max(a, b);
    const float y0 = std::min(dragFrom.y, in.pointerY), y1 = std::max(dragFrom.y, in.pointerY);
    rangeSelection->trackIds.clear();
    for (const Row& row : drawn)
        if (row.track && row.y <= y1 && y0 < row.y + row.height) rangeSelection->trackIds.push_back(row.track->id);
    if (in.leftDown) return;
    dragMode = 0;
    endRange(frame, live);
}

void Timeline::endRange(TimelineFrame& frame, const Sequence& live) {
    RangeSelection& range = *rangeSelection;
    if (!(range.from < range.to) || range.trackIds.empty()) {
        rangeSelection.reset();
        if (frame.scripted) dravkit::logMessage("select", "Range Selection: none (a click)");
        return;
    }
    std::string names;
    for (const std::string& id : range.trackIds)
        if (const ds::Track* track = live.findTrack(id)) names += (names.empty() ? "" : ", ") + live.trackLabel(*track);
    cadrellClipItem.clear();
    cadrellClipAnchor = -1;
    cadrellClips.clear();
    const double fps = edit::fpsOf(live);
    for (const std::string& id : frame.cadrellItems ? range.trackIds : std::vector<std::string>{}) {
        const ds::Track* track = live.findTrack(id);
        if (!track || !cadrellClipItem.empty()) continue;
        for (const ds::Item& item : track->items) {
            if (item.kind != ds::ItemKind::cadrell || !(item.start < range.to && range.from < item.start + item.duration))
                continue;
            const CadrellResult* result = frame.cadrellItems->resultOf(item.id);
            if (!result || result->state != CadrellResult::kReady) continue;
            std::set<std::int32_t> clips = clipsInRange(item, *result, fps, range.from, range.to);
            if (clips.empty()) continue;
            cadrellClipItem = item.id;
            cadrellClipAnchor = *clips.begin();
            cadrellClips = std::move(clips);
            selection = {item.id};
            cadrellClipsChanged = true;
            break;
        }
    }
    dravkit::logMessage("select", "Range Selection: %s-%s (%lld frames) on %s",
                        formatTimecode(range.from + live.startTimecode, live.rate).c_str(),
                        formatTimecode(range.to + live.startTimecode, live.rate).c_str(),
                        static_cast<long long>(range.to - range.from), names.c_str());
}

}  // namespace quor
