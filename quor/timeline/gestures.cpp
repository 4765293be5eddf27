// A gesture's life: the press takes a copy of the open sequence, the
// release commits the last draft as one labelled undo step, removes a move
// let go off the lanes, or ends as a click that selects a cut point or a
// track. Texts that the hint line and the log share live here too.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "quor/app/cursor_kind.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using ll = long long;

const char* gestureKindName(std::int32_t kind) {
    static const char* const words[] = {"none",   "move",  "resize",     "roll",  "ripple",
                                        "slip",   "slide", "ripple gap", "track", "track height"};
    return kind >= 0 && kind < 10 ? words[kind] : "none";
}

std::int64_t minMoveOffset(const ds::Sequence& sequence, const std::set<std::string>& ids) {
    bool found = false;
    std::int64_t earliest = 0;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items)
            if (ids.count(item.id) && (!found || item.start < earliest)) {
                earliest = item.start;
                found = true;
            }
    return found && earliest != 0 ? -earliest : 0;
}

std::string moveDragHint(bool copy, std::int64_t offset, std::int32_t trackOffset, bool stoppedAtStart,
                         const std::string& refusal) {
    const char* what = copy ? "Copy" : "Move";
    if (!refusal.empty()) return dravkit::formatString("%s refused: %s (let go: nothing changes)", what, refusal.c_str());
    const std::string tracks = trackOffset != 0 ? dravkit::formatString(", %+d track(s)", trackOffset) : "";
    return dravkit::formatString("%s %+lld frame(s)%s%s; it overwrites what it lands on%s", what, ll(offset),
                                 tracks.c_str(), stoppedAtStart ? ", stopped at the sequence's start" : "",
                                 copy ? " (let go of Option: a move)" : " (Option: a copy)");
}

std::string Timeline::dragRemoveText(const Gesture& gesture) {
    std::set<std::string> keys;
    for (const std::string& id : gesture.movingIds) {
        const ds::Item* item = gesture.base.findItem(id);
        keys.insert(item && !item->link.empty() ? "link " + item->link : id);
    }
    return keys.size() == 1 ? "Release to remove 1 clip"
                            : dravkit::formatString("Release to remove %zu clips", keys.size());
}

namespace {

// The other items that share the item's link.
void addLinked(const ds::Sequence& sequence, const std::string& id, std::set<std::string>& into) {
    const ds::Item* item = sequence.findItem(id);
    if (!item || item->link.empty()) return;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& other : track.items)
            if (other.link == item->link) into.insert(other.id);
}

std::string undoLabel(const Timeline::Gesture& g) {
    const std::string count =
        g.movingIds.size() < 2 ? " Clip" : dravkit::formatString(" %zu Clips", g.movingIds.size());
    switch (g.kind) {
    case Timeline::kGestureMove:
        if (g.swap) return "Swap Clips";
        if (g.copy) return "Duplicate" + count;
        if (g.trackOffset != 0 && g.offset == 0) return "Move" + count + " to Another Track";
        return "Move" + count;
    case Timeline::kGestureResize: return "Resize Clip";
    case Timeline::kGestureRoll: return "Roll Edit";
    case Timeline::kGestureRipple: return "Ripple Trim";
    case Timeline::kGestureSlip: return "Slip Clip";
    case Timeline::kGestureSlide: return "Slide Clip";
    case Timeline::kGestureRippleGap: return "Ripple Gap";
    case Timeline::kGestureTrack: return "Move Track";
    case Timeline::kGestureTrackHeight: return "Track Height";
    default: return "Edit";
    }
}

}  // namespace

void Timeline::beginGesture(TimelineFrame& frame, const GestureTarget& target, float x, float y,
                            std::uint32_t modifiers) {
    using namespace dravkit::ui;
    Gesture g;
    g.kind = target.kind;
    g.tail = target.tail;
    g.itemId = target.itemId;
    g.otherItemId = target.otherItemId;
    g.trackId = target.trackId;
    g.targetFrame = target.targetFrame;
    if (frame.document) g.base = frame.document->live;
    g.startX = x;
    g.startY = y;
    g.lastY = y;
    g.startFrame = frameAtX(x);
    const bool shift = modifiers & kModShift, option = modifiers & kModOption, cmd = modifiers & kModCmd;
    const std::int32_t tool = frame.tools ? frame.tools->tool : 0;
    if (g.kind == kGestureMove) {
        g.copy = option;
        g.swap = cmd && shift;
        g.trackOnly = !g.swap && shift;
        if (selection.count(g.itemId))
            g.movingIds = selection;
        else
            g.movingIds = {g.itemId};
        if (keepPairs && !option) addLinked(g.base, g.itemId, g.movingIds);
    }
    if (g.kind == kGestureSlide) g.slideTool = tool == 7;
    if (g.kind == kGestureSlip && tool == 6) {
        g.slipTool = true;
        g.fine = shift;
        g.fineX = x;
        g.fineFrame = g.startFrame;
    }
    g.cursor = g.kind == kGestureMove && g.copy ? kCursorDragCopy : target.cursor;
    g.description = target.hint;
    gesture = std::move(g);
    draft.reset();
    draftWorkFresh = false;
}

void Timeline::selectCutPointOf(TimelineFrame& frame, const Gesture& g) {
    const ds::Sequence& live = frame.document->live;
    const ds::Item* item = live.findItem(g.itemId);
    const ds::Track* track = live.trackOfItem(g.itemId);
    if (!item || !track) return;
    EditPoint point;
    if (g.kind == kGestureRoll) {
        point = {g.itemId, g.otherItemId, item->start + item->duration, 2};
    } else {
        point.frame = g.tail ? item->start + item->duration : item->start;
        for (const ds::Item& other : track->items) {
            if (other.id == g.itemId) continue;
            if (other.start + other.duration == point.frame) point.outgoing = other.id;
            if (other.start == point.frame) point.incoming = other.id;
        }
        (g.tail ? point.outgoing : point.incoming) = g.itemId;
        point.side = g.tail ? 0 : 1;
    }
    editPoint = point;
    selection.clear();
    if (frame.scripted)
        dravkit::logMessage("select", "the cut point at frame %lld (%s | %s), side %d", ll(point.frame),
                            point.outgoing.c_str(), point.incoming.c_str(), point.side);
}

void Timeline::endGesture(TimelineFrame& frame) {
    if (!gesture) return;
    Gesture g = std::move(*gesture);
    gesture.reset();
    std::optional<Sequence> made = std::move(draft);
    draft.reset();
    draftWorkFresh = false;
    dragMode = 0;
    const char* word = gestureKindName(g.kind);
    if (!frame.document) return;
    Document& document = *frame.document;

    if (!g.begun) {
        if (g.kind == kGestureTrack) {
            currentTrack = g.trackId;
            if (const ds::Track* track = document.live.findTrack(g.trackId))
                dravkit::logMessage("tracks", "%s selected (a click on its header)",
                                    document.live.trackLabel(*track).c_str());
        } else if (g.kind == kGestureResize || g.kind == kGestureRoll || g.kind == kGestureRipple) {
            selectCutPointOf(frame, g);
        }
        return;
    }

    if (g.kind == kGestureMove && !g.copy && g.offLanes && g.refusal.empty() && made) {
        const std::string hint = dragRemoveText(g);
        const std::string kept = hint.substr(hint.find("remove ") + 7);
        document.commitStep("Remove", [&made](Sequence& s) { s = std::move(*made); });
        for (const std::string& id : g.movingIds) selection.erase(id);
        dravkit::logMessage("edit", "Remove (%s): %s removed (%zu item(s)), let go off the lanes; their gap left",
                            g.description.c_str(), kept.c_str(), g.movingIds.size());
        if (frame.showMessage) frame.showMessage(kept + " removed (dragged off the timeline)", false);
        return;
    }

    if (!g.refusal.empty() || !made) {
        dravkit::logMessage("edit", "%s (%s) not made: %s", word, g.description.c_str(),
                            g.refusal.empty() ? "nothing to change" : g.refusal.c_str());
        if (!g.refusal.empty() && frame.showMessage) frame.showMessage(g.refusal, true);
        return;
    }

    bool stopped = false;
    if (g.kind == kGestureMove && g.offset <= 0)
        stopped = g.offset == minMoveOffset(g.base, g.swap ? std::set<std::string>{g.itemId} : g.movingIds);
    if (g.offset == 0 && g.trackOffset == 0) {
        dravkit::logMessage("edit", "%s (%s): no change%s", word, g.description.c_str(),
                            stopped && g.kind == kGestureMove ? " (at the sequence's start already: no further left)"
                                                              : "");
        return;
    }
    const std::string label = undoLabel(g);
    const std::string& fits = g.motionFits;
    document.commitStep(label, [&made](Sequence& s) { s = std::move(*made); });
    if (!fits.empty())
        dravkit::logMessage("motion", "%s (%s): %s, as long as its clip", label.c_str(), g.description.c_str(),
                            fits.c_str());
    if (g.kind == kGestureTrack || g.kind == kGestureTrackHeight) {
        dravkit::logMessage("edit", "%s (%s): %+lld %s", label.c_str(), g.description.c_str(), ll(g.offset),
                            g.kind == kGestureTrack ? "place(s)" : "point(s)");
        return;
    }
    const ds::Track* landed = document.live.trackOfItem(g.itemId);
    if (g.kind == kGestureMove && g.offset == 0 && g.trackOffset != 0 && landed) {
        dravkit::logMessage("edit", "%s (%s): to %s, same time", label.c_str(), g.description.c_str(),
                            document.live.trackLabel(*landed).c_str());
        return;
    }
    const std::string tracks = g.trackOffset != 0 ? dravkit::formatString(", %+d track(s)", g.trackOffset) : "";
    const std::string pulled = g.snap ? ", pulled to " + g.snap->name : "";
    dravkit::logMessage("edit", "%s (%s): %+lld frame(s)%s%s%s", label.c_str(), g.description.c_str(), ll(g.offset),
                        tracks.c_str(), pulled.c_str(), stopped ? ", stopped at the sequence's start" : "");
}

void Timeline::cycleCutPointSide() {
    if (!editPoint) return;
    EditPoint& p = *editPoint;
    const auto can = [&p](std::int32_t side) {
        return side == 0 ? !p.outgoing.empty() : side == 1 ? !p.incoming.empty() : !p.outgoing.empty() && !p.incoming.empty();
    };
    std::int32_t side = p.side;
    for (int tries = 0; tries < 3; ++tries) {
        side = (side + 1) % 3;
        if (can(side)) {
            p.side = side;
            return;
        }
    }
    p.side = (side + 1) % 3;
}

}  // namespace quor
