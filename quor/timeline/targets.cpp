// What a press at a point of the lanes would start, by tool: a move, an
// edge's resize or ripple, a roll of the cut between touching items, a slip,
// a slide or the ripple of a gap, with the cursor and the words for it.

#include <algorithm>

#include "dravkit/ui/key_event.h"
#include "quor/app/cursor_kind.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"
#include "quor/timeline/track_scan.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

enum Tool : std::int32_t { kSelect = 0, kTrim = 1, kLive = 2, kPosition = 3, kBlade = 5, kSlip = 6, kSlide = 7 };

constexpr float kMaxEdgeZone = 8, kMaxCutZone = 3, kGapReach = 8, kGapReachOption = 24;
constexpr float kSlipPart = 0.6f;  // the upper part of a row that slips with a trim tool

// The items of a track around a frame: the last that covers it, the first of
// those that end latest at or before it, and the first to start after it.
// With the track's reach (track_scan.h: its items in start order) only those
// near the frame are read.
struct Around {
    const ds::Item *under = nullptr, *before = nullptr, *after = nullptr;
};

Around itemsAround(const ds::Track& track, double pos, const std::vector<std::int64_t>* reach) {
    Around a;
    if (!reach) {
        for (const ds::Item& item : track.items) {
            const std::int64_t end = item.start + item.duration;
            if (double(item.start) <= pos && pos < double(end)) a.under = &item;
            if (double(end) <= pos && (!a.before || end > a.before->start + a.before->duration)) a.before = &item;
            if (double(item.start) > pos && (!a.after || item.start < a.after->start)) a.after = &item;
        }
        return a;
    }
    const auto& items = track.items;
    const std::size_t first = std::size_t(
        std::partition_point(items.begin(), items.end(), [&](const ds::Item& i) { return !(double(i.start) > pos); }) -
        items.begin());
    if (first < items.size()) a.after = &items[first];
    // Those from `first` on start after the frame, and end there or later.
    bool underDone = false;
    std::int64_t beforeEnd = 0;
    for (std::size_t i = first; i-- > 0;) {
        const ds::Item& item = items[i];
        const std::int64_t end = item.start + item.duration;
        if (!underDone && pos < double(end)) {
            a.under = &item;
            underDone = true;
        }
        if (double(end) <= pos && (!a.before || end >= beforeEnd)) {  // the first of equals wins
            a.before = &item;
            beforeEnd = end;
        }
        if (i == 0) break;
        const std::int64_t earlier = (*reach)[i - 1];  // no item before i ends later
        if (double(earlier) <= pos) underDone = true;
        if (underDone && a.before && earlier < beforeEnd) break;
    }
    return a;
}

// The last item but `item` (by id) that ends where it starts, and the last
// that starts where it ends.
std::pair<const ds::Item*, const ds::Item*> neighboursOf(const ds::Track& track, const ds::Item& item,
                                                          const std::vector<std::int64_t>* reach) {
    const ds::Item *left = nullptr, *right = nullptr;
    const std::int64_t start = item.start, end = item.start + item.duration;
    if (!reach) {
        for (const ds::Item& other : track.items) {
            if (other.id == item.id) continue;
            if (other.start + other.duration == start) left = &other;
            if (other.start == end) right = &other;
        }
        return {left, right};
    }
    const auto& items = track.items;
    const auto byStart = [](const ds::Item& i, std::int64_t frame) { return i.start < frame; };
    const auto startsAfter = [](std::int64_t frame, const ds::Item& i) { return frame < i.start; };
    const auto atEnd = std::lower_bound(items.begin(), items.end(), end, byStart);
    for (auto it = std::upper_bound(items.begin(), items.end(), end, startsAfter); it != atEnd && !right;)
        if ((--it)->id != item.id) right = &*it;
    // Those ending at the start begin no later than it.
    const std::size_t last =
        std::size_t(std::upper_bound(items.begin(), items.end(), start, startsAfter) - items.begin());
    for (std::size_t i = last; i-- > 0 && (*reach)[i] >= start;)
        if (items[i].start + items[i].duration == start && items[i].id != item.id) {
            left = &items[i];
            break;
        }
    return {left, right};
}

}  // namespace

Timeline::GestureTarget Timeline::gestureTargetAt(const TimelineFrame& frame, const Sequence& sequence, float x,
                                                  float y, std::uint32_t modifiers) const {
    GestureTarget target;
    const std::int32_t tool = frame.tools ? frame.tools->tool : kSelect;
    if (tool == kBlade) return target;
    const Row* row = nullptr;
    std::size_t rowIndex = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].y <= y && y < rows[i].y + rows[i].height) {
            row = &rows[i];
            rowIndex = i;
        }
    if (!row || x < lanesX || x > lanesX + lanesWidth) return target;
    // Rows are laid out for every track in order: the row's place names the
    // track, so a row from an older frame is never read through.
    if (rowIndex >= sequence.tracks.size()) return target;
    const ds::Track& track = sequence.tracks[rowIndex];
    if (track.locked) return target;

    const double pos = frameAtX(x);
    const std::vector<std::int64_t>* ends = shownTrackReach(*this, track);
    const auto [under, before, after] = itemsAround(track, pos, ends);
    const bool option = modifiers & dravkit::ui::kModOption;
    const bool trim = tool == kTrim || tool == kLive;
    const auto moveTarget = [&](const ds::Item& item) {
        target.kind = kGestureMove;
        target.itemId = item.id;
        target.cursor = option ? kCursorDragCopy : 0;
        target.hint = (option ? "copy, " : "move, ") + item.id;
    };
    const auto edgeTarget = [&](const ds::Item& item, bool tail) {
        target.kind = trim ? kGestureRipple : kGestureResize;
        target.tail = tail;
        target.itemId = item.id;
        target.targetFrame = tail ? item.start + item.duration : item.start;
        target.cursor = trim ? (tail ? kCursorResizeRight : kCursorResizeLeft) : kCursorResizeLeftRight;
        target.hint = (trim ? "ripple, " : "resize, ") + item.id + (tail ? " tail" : " head");
    };
    const auto cutTarget = [&](const ds::Item& left, const ds::Item& right) {
        target.kind = kGestureRoll;
        target.itemId = left.id;
        target.otherItemId = right.id;
        target.targetFrame = right.start;
        target.cursor = kCursorRoll;
        target.hint = "roll, the cut point " + left.id + " | " + right.id;
    };
    const auto bodyTarget = [&](const ds::Item& item, std::int32_t kind) {
        target.kind = kind;
        target.itemId = item.id;
        target.cursor = kind == kGestureSlip ? kCursorSlip : kCursorSlide;
        target.hint = (kind == kGestureSlip ? "slip, " : "slide, ") + item.id;
    };

    if (tool == kPosition) {
        if (under) moveTarget(*under);
        return target;
    }
    if (tool == kSlide) {
        if (under) bodyTarget(*under, kGestureSlide);
        return target;
    }
    if (tool == kSlip) {
        if (under && under->kind == ds::ItemKind::clip) bodyTarget(*under, kGestureSlip);
        return target;
    }
    if (tool != kSelect && !trim) return target;

    if (under) {
        const float left = xOfFrame(double(under->start)), right = xOfFrame(double(under->start + under->duration));
        const float edge = std::min((right - left) / 3, kMaxEdgeZone), cut = std::min(edge * 0.5f, kMaxCutZone);
        const auto [leftNeighbour, rightNeighbour] = neighboursOf(track, *under, ends);
        const float w = x - left, v = right - x;
        if (w < edge) {
            if (leftNeighbour && w < cut)
                cutTarget(*leftNeighbour, *under);
            else
                edgeTarget(*under, false);
        } else if (v < edge) {
            if (rightNeighbour && v < cut)
                cutTarget(*under, *rightNeighbour);
            else
                edgeTarget(*under, true);
        } else if (trim) {
            bodyTarget(*under, y < row->y + kSlipPart * row->height ? kGestureSlip : kGestureSlide);
        } else {
            moveTarget(*under);
        }
        return target;
    }
    const float reach = option ? kGapReachOption : kGapReach;
    const float u = before ? x - xOfFrame(double(before->start + before->duration)) : 1e9f;
    const float v = after ? xOfFrame(double(after->start)) - x : 1e9f;
    if (u < reach && u <= v) {
        edgeTarget(*before, true);
    } else if (v < reach) {
        edgeTarget(*after, false);
    } else if (trim && after) {
        target.kind = kGestureRippleGap;
        target.trackId = track.id;
        target.targetFrame = after->start;
        target.cursor = kCursorResizeLeftRight;
        target.hint = "ripple gap, before " + after->id;
    }
    return target;
}

std::string Timeline::gestureTargetHint(const GestureTarget& target) {
    const std::string edge = target.itemId + (target.tail ? "'s tail" : "'s head");
    switch (target.kind) {
    case kGestureResize:
        return "Drag: " + edge + ", a resize (a gap left, or what is there covered; Option: by frame, no magnet)";
    case kGestureRoll:
        return "Drag: the cut point " + target.itemId + " | " + target.otherItemId +
               ", a roll: one longer, the other shorter (Option: by frame, no magnet)";
    case kGestureRipple:
        return "Drag: " + edge + ", a ripple: the clips after it move with it (Option: by frame, no magnet)";
    case kGestureRippleGap:
        return "Drag: the gap, a ripple: the clips after it move with its end (Option: by frame, no magnet)";
    default: return "";
    }
}

}  // namespace quor
