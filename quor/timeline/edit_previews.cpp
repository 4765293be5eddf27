// What a running trim, slip or slide shows outside the gesture: the media
// left around slipped clips, the viewer's slip and slide view and the
// trim preview's edit-point frames, each made fresh from the gesture and
// its draft whenever asked.

#include <cmath>

#include "quor/cadrell/cadrell_items.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

double fpsOf(const ds::Rate& rate) { return rate.den < 1 ? 25.0 : double(rate.num) / double(rate.den); }

// The first item of the track that ends at the frame (`ending`) or starts
// there; empty: a gap.
std::string edgeNeighbour(const ds::Track& track, std::int64_t frame, bool ending) {
    for (const ds::Item& item : track.items)
        if ((ending ? item.start + item.duration : item.start) == frame) return item.id;
    return {};
}

}  // namespace

void cadrellClipSpan(const ds::Item& item, const CadrellResult& result, double fps, std::int32_t k,
                     std::int64_t& first, std::int64_t& end) {
    const std::int32_t clips = std::int32_t(result.clipSongStarts.size());
    const auto startOf = [&](std::int32_t clip) {
        if (clip <= 0) return item.start;
        if (clip >= clips) return item.start + item.duration;
        return item.start + std::int64_t(std::nearbyint((result.clipSongStarts[std::size_t(clip)] - result.songStart) * fps));
    };
    first = startOf(k);
    end = startOf(k + 1);
}

std::vector<Timeline::SlipRoom> Timeline::slipRooms(const TimelineFrame& frame, const Sequence& sequence) const {
    std::vector<SlipRoom> rooms;
    if (!gesture || !gesture->begun || gesture->kind != kGestureSlip || !draft) return rooms;
    const Item* grabbed = sequence.findItem(gesture->itemId);
    if (!grabbed) return rooms;
    std::vector<const Item*> items{grabbed};
    for (const Item* partner : partnersAtEdge(sequence, grabbed->id, false, keepPairs)) items.push_back(partner);
    const double fps = fpsOf(sequence.rate);
    for (const Item* item : items) {
        const Track* track = sequence.trackOfItem(item->id);
        if (!track || item->kind != ds::ItemKind::clip) continue;
        std::int64_t first = 0, end = 0;
        item->sourceSpan(first, end);
        const double seconds = frame.mediaSeconds ? frame.mediaSeconds(*item) : -1;
        const std::int64_t after =
            seconds > 0 ? std::max<std::int64_t>(std::int64_t(std::llround(fps * seconds)) - end, 0) : kUnlimitedRoom;
        rooms.push_back({item->id, track->id, -1, item->start, item->start + item->duration, first, after});
    }
    return rooms;
}

Timeline::SlipView Timeline::slipView(const Sequence& /*open*/, const CadrellItems* /*cadrellItems*/) const {
    // Auto Cadrell clip slips show no view until their clips have sources.
    SlipView view;
    if (!gesture || !gesture->begun || !(gesture->slipTool || gesture->slideTool) || !draft) return view;
    const Item* item = draft->findItem(gesture->itemId);
    if (!item) return view;
    view.itemId = item->id;
    view.first = item->start;
    view.last = std::max(item->start, item->start + item->duration - 1);
    view.mediaFirst = item->clip.in;
    view.offset = gesture->offset;
    draft->neighboursOf(*item, view.beforeId, view.afterId);
    view.slide = gesture->slideTool;
    view.valid = true;
    return view;
}

Timeline::TrimFrames Timeline::trimFrames() const {
    TrimFrames out;
    if (!gesture || !gesture->begun || !draft) return out;
    const Item* item = draft->findItem(gesture->itemId);
    const Track* track = draft->trackOfItem(gesture->itemId);
    if (!item || !track) return out;
    out.kind = gestureKindName(gesture->kind);
    out.offset = gesture->offset;
    const std::int64_t s = item->start, e = item->start + item->duration;
    const std::string& id = item->id;
    switch (gesture->kind) {
    case kGestureResize:
    case kGestureRipple:
        if (gesture->tail)
            out.frames = {{id, e - 1, "OUT", true}, {edgeNeighbour(*track, e, false), e, "IN", false}};
        else
            out.frames = {{edgeNeighbour(*track, s, true), s - 1, "OUT", false}, {id, s, "IN", true}};
        break;
    case kGestureRoll: {
        const Item* right = draft->findItem(gesture->otherItemId);
        if (!right) return out;
        out.frames = {{id, right->start - 1, "OUT", true}, {right->id, right->start, "IN", true}};
        break;
    }
    case kGestureSlip:
    case kGestureSlide: {
        // A slip moves the clip's own frames, a slide what lies around it.
        const bool slip = gesture->kind == kGestureSlip;
        out.frames = {{id, s, "FIRST", slip},
                      {id, e - 1, "LAST", slip},
                      {edgeNeighbour(*track, s, true), s - 1, "BEFORE", !slip},
                      {edgeNeighbour(*track, e, false), e, "AFTER", !slip}};
        break;
    }
    default: return out;
    }
    out.valid = true;
    return out;
}

}  // namespace quor
