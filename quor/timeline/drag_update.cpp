// The drag's update on every pointer move: the press box, a move's sideways
// dead zone and rows, Option's copy and by-frame edges, the fine slip,
// snapping, media limits, the sequence's start and Hold Positions; then the
// draft is remade and the hint line and the window's cursor say what a
// release would do.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/edit/common.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using ll = long long;

namespace {

constexpr float kPressBox = 3;
constexpr float kSidewaysDeadZone = 6;
constexpr double kFineFramesPerPoint = 0.25;

std::int64_t roundEven(double v) { return std::int64_t(std::nearbyint(v)); }

bool isEdgeKind(std::int32_t kind) {
    return kind == Timeline::kGestureResize || kind == Timeline::kGestureRoll || kind == Timeline::kGestureRipple ||
           kind == Timeline::kGestureSlide || kind == Timeline::kGestureRippleGap;
}

// The index of the last drawn row that holds y; -1 when none does.
std::int64_t rowAt(const std::vector<Timeline::Row>& rows, float y) {
    std::int64_t found = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].y <= y && y < rows[i].y + rows[i].height) found = std::int64_t(i);
    return found;
}

}  // namespace

std::string Timeline::dragGestureHint(const Gesture& g, std::int64_t offset, bool byFrame) {
    const std::string edge = g.itemId + (g.tail ? "'s tail" : "'s head");
    const char* suffix = byFrame ? "; by frame (Option held: no magnet)" : "; Option: by frame, no magnet";
    switch (g.kind) {
    case kGestureResize: return dravkit::formatString("Resize %s %+lld frame(s)%s", edge.c_str(), ll(offset), suffix);
    case kGestureRoll:
        return dravkit::formatString("Roll %s | %s %+lld frame(s)%s", g.itemId.c_str(), g.otherItemId.c_str(),
                                     ll(offset), suffix);
    case kGestureRipple:
        return dravkit::formatString("Ripple %s %+lld frame(s), the clips after it moving with it%s", edge.c_str(),
                                     ll(offset), suffix);
    case kGestureSlide:
        return dravkit::formatString("Slide %s %+lld frame(s)%s", g.itemId.c_str(), ll(offset), suffix);
    case kGestureRippleGap:
        return dravkit::formatString("Ripple the gap %+lld frame(s), the clips after it moving with it%s", ll(offset),
                                     suffix);
    default: return "";
    }
}

std::int64_t Timeline::limitEdgeOffset(const TimelineFrame& frame, const Gesture& g, std::int64_t offset) const {
    const Sequence& base = g.base;
    const ds::Item* item = base.findItem(g.itemId);
    if (!item) return offset;
    const double fps = edit::fpsOf(base);
    const auto roomOf = [&](const ds::Item& it) { return mediaRoomOf(frame, it, fps); };
    if (g.kind == kGestureRoll) {
        std::vector<std::pair<const ds::Item*, const ds::Item*>> pairs{{item, base.findItem(g.otherItemId)}};
        for (const ds::Item* partner : partnersAtEdge(base, g.itemId, true, keepPairs)) {
            const ds::Track* track = base.trackOfItem(partner->id);
            for (const ds::Item& other : track->items)
                if (other.id != partner->id && other.start == partner->start + partner->duration)
                    pairs.push_back({partner, &other});
        }
        for (const auto& [left, right] : pairs) {
            if (!left || !right) continue;
            if (offset > 0)
                offset = std::min({offset, roomOf(*left).after, right->duration - 1});
            else if (offset < 0)
                offset = std::max({offset, -roomOf(*right).before, 1 - left->duration});
        }
        return offset;
    }
    if (g.kind != kGestureResize && g.kind != kGestureRipple) return offset;
    std::vector<const ds::Item*> edged = partnersAtEdge(base, g.itemId, g.tail, keepPairs);
    edged.insert(edged.begin(), item);
    for (const ds::Item* it : edged) {
        if (g.tail && offset > 0) offset = std::min(offset, roomOf(*it).after);
        if (!g.tail && offset < 0) offset = std::max(offset, -roomOf(*it).before);
    }
    if (!g.tail) offset = std::max(offset, -item->start);
    return offset;
}

void Timeline::dragGesture(TimelineFrame& frame, float x, float y) {
    using namespace dravkit::ui;
    if (!gesture) return;
    Gesture& g = *gesture;
    const std::uint32_t modifiers = frame.ui && frame.ui->input ? frame.ui->input->modifiers : 0;
    const bool shift = modifiers & kModShift, option = modifiers & kModOption;
    const bool move = g.kind == kGestureMove;

    g.lastY = y;
    if (!g.begun) {
        if (std::fabs(x - g.startX) < kPressBox && std::fabs(y - g.startY) < kPressBox) return;
        g.begun = true;
        if (frame.scripted)
            dravkit::logMessage("edit", "%s begun (%s)", gestureKindName(g.kind), g.description.c_str());
    }

    if (move && !g.swap && option != g.copy) {
        g.copy = option;
        g.cursor = g.copy ? kCursorDragCopy : 0;
        g.description = (g.copy ? "copy, " : "move, ") + g.itemId;
        dravkit::logMessage("edit", "copy %s (%s)", g.copy ? "begun" : "ended",
                            g.copy ? "Option held: the originals stay" : "Option let go: a move");
    }

    if (move && !g.copy) {
        const Rect& lanes = tracksArea;
        const bool off = !(x >= lanes.x && x < lanes.x + lanes.w && y >= lanes.y && y < lanes.y + lanes.h);
        if (off != g.offLanes) {
            g.offLanes = off;
            if (frame.scripted)
                dravkit::logMessage("edit", "%s",
                                    off ? ("off the lanes: " + dragRemoveText(g)).c_str()
                                        : "back over the lanes: a move again");
        }
        if (off) {
            hint = dragRemoveText(g);
            g.snap.reset();
            remakeDraft(frame, g);
            const bool refused = !g.refusal.empty();
            setGestureOutcome(frame, refused ? kCursorOperationNotAllowed : g.cursor,
                              "remove, " + g.itemId + (refused ? ": " + g.refusal : ""));
            return;
        }
    } else if (g.offLanes) {
        g.offLanes = false;  // a copy never removes
    }

    std::int64_t off = roundEven(frameAtX(x) - g.startFrame);

    if (g.slipTool) {
        if (shift != g.fine) {
            g.fineBaseOffset = g.offset;
            g.fineX = x;
            g.fineFrame = frameAtX(x);
            g.fine = shift;
        }
        off = g.fine ? roundEven(double(x - g.fineX) * kFineFramesPerPoint) : roundEven(frameAtX(x) - g.fineFrame);
        off += g.fineBaseOffset;
        const ds::Item* item = g.base.findItem(g.itemId);
        if (item && item->kind == ds::ItemKind::clip) {
            std::int64_t first = 0, end = 0;
            item->sourceSpan(first, end);
            std::int64_t after = edit::kUnlimited;
            const double seconds = frame.mediaSeconds ? frame.mediaSeconds(*item) : -1;
            if (seconds > 0) after = std::max<std::int64_t>(0, roundEven(seconds * edit::fpsOf(g.base)) - end);
            off = std::min(std::max(off, -first), after);
        }
        hint = dravkit::formatString("Slip %+lld frame(s)%s (Esc: as it was)", ll(off),
                                     g.fine ? ", fine: a frame every 4 points" : "; Shift: fine");
    }

    g.trackOffset = 0;
    if (move) {
        const std::int64_t from = rowAt(rows, g.startY), to = rowAt(rows, y);
        if (from >= 0 && to >= 0) g.trackOffset = std::int32_t(to - from);
        if (g.trackOnly) off = 0;
        if (!g.swap) {
            if (!g.timeFree) {
                if (!shift && std::fabs(x - g.startX) > kSidewaysDeadZone)
                    g.timeFree = true;
                else
                    off = 0;
            } else if (shift) {
                g.trackOffset = 0;
            }
        }
    }
    if (g.kind == kGestureTrack) off = 0;
    if (g.kind == kGestureTrackHeight) off = roundEven(double(y - g.startY));

    std::vector<std::int64_t> candidates;
    std::set<std::string> excluded;
    const ds::Item* grabbed = g.base.findItem(g.itemId);
    if (move && !g.trackOnly && (g.timeFree || g.swap)) {
        for (const std::string& id : g.movingIds)
            if (const ds::Item* item = g.base.findItem(id)) {
                candidates.push_back(item->start + off);
                candidates.push_back(item->start + item->duration + off);
            }
        excluded = g.movingIds;
    } else if ((g.kind == kGestureResize || g.kind == kGestureRipple) && grabbed) {
        candidates.push_back((g.tail ? grabbed->start + grabbed->duration : grabbed->start) + off);
        excluded.insert(g.itemId);
        if (!grabbed->link.empty())
            for (const ds::Track& track : g.base.tracks)
                for (const ds::Item& other : track.items)
                    if (other.link == grabbed->link) excluded.insert(other.id);
    } else if (g.kind == kGestureRoll && grabbed) {
        candidates.push_back(grabbed->start + grabbed->duration + off);
        excluded = {g.itemId, g.otherItemId};
    } else if (g.kind == kGestureSlide && grabbed) {
        candidates = {grabbed->start + off, grabbed->start + grabbed->duration + off};
        excluded.insert(g.itemId);
    } else if (g.kind == kGestureRippleGap) {
        candidates.push_back(g.targetFrame + off);
    }
    g.snap.reset();

    const bool edge = isEdgeKind(g.kind);
    const bool byFrame = edge && option;
    if (byFrame != g.byFrame) {
        g.byFrame = byFrame;
        if (frame.scripted)
            dravkit::logMessage("edit", "%s: %s", g.description.c_str(),
                                byFrame ? "by frame (Option held: no magnet)" : "the magnet again (Option let go)");
    }

    std::int64_t delta = 0;
    if (!candidates.empty() && !byFrame &&
        snapFrames(frame, candidates, excluded, true, delta, candidates.front(), false, edge ? off : 0) && snapMark) {
        Snapper::Target target;
        target.frame = snapMark->frame;
        target.kind = Snapper::TargetKind(snapMark->kind);
        target.name = snapMark->name;
        g.snap = target;
        off += delta;
    }

    if (edge) hint = dragGestureHint(g, off, byFrame);
    if (g.kind == kGestureResize || g.kind == kGestureRoll || g.kind == kGestureRipple) {
        const std::int64_t limited = limitEdgeOffset(frame, g, off);
        if (limited != off)
            hint = dragGestureHint(g, limited, byFrame) +
                   (g.kind == kGestureRoll ? " (as far as it goes)" : " (its media's end)");
        off = limited;
    }

    bool stopped = false;
    if (move) {
        const std::int64_t least = minMoveOffset(g.base, g.swap ? std::set<std::string>{g.itemId} : g.movingIds);
        if (off < least) {
            off = least;
            g.snap.reset();
            stopped = true;
        }
    }

    const std::int64_t previous = g.offset;
    g.offset = off;
    const bool shown = bool(draft);
    if (!redraft(frame, g) && g.slipTool && shown) {
        // A slip stops at the last offset that worked, still shown.
        hint = dravkit::formatString("Slip %+lld frame(s): %s", ll(previous), g.refusal.c_str());
        g.offset = previous;
        remakeDraft(frame, g);
        g.refusal.clear();
    }

    if (move && !g.swap) hint = moveDragHint(g.copy, g.offset, g.trackOffset, stopped, g.refusal);
    setGestureOutcome(frame, g.refusal.empty() ? g.cursor : kCursorOperationNotAllowed,
                      g.description + (g.refusal.empty() ? "" : ": " + g.refusal));
}

}  // namespace quor
