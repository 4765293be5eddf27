// The pointer over the track rows, once per frame after they are drawn: the
// cursor and words of what a press would do, presses that begin an item
// gesture, a scrub, a pan or a box selection, the drag of whatever began,
// and the release that ends it.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

enum Mode : std::int32_t {
    kIdle = 0, kScrub = 1, kPan = 2, kBox = 3, kItemGesture = 4, kCancelled = 9, kRangeDrag = 13, kZoomDrag = 14
};
constexpr std::int32_t kBladeTool = 5, kZoomTool = 8;

std::int32_t toolCursor(std::int32_t tool, std::uint32_t modifiers) {
    switch (tool) {
    case 1:
    case 2: return kCursorResizeLeftRight;
    case 4: return kCursorCrosshair;
    case 5: return kCursorBlade;
    case 6: return kCursorSlip;
    case 7: return kCursorSlide;
    case 8: return modifiers & dravkit::ui::kModOption ? kCursorZoomOut : kCursorZoomIn;
    case 9: return kCursorOpenHand;
    default: return kCursorArrow;
    }
}

const char* toolName(std::int32_t tool) {
    static const char* const names[] = {"Select", "Trim",  "Live trim", "Position", "Range Selection",
                                        "Blade",  "Slip",  "Slide",     "Zoom",     "Hand"};
    return tool >= 0 && tool < 10 ? names[tool] : "Select";
}

}  // namespace

void Timeline::updateBoxSelection(const std::vector<Row>& drawn, float x, float y) {
    dragTo = {x, y};
    const double f0 = frameAtX(std::min(dragFrom.x, dragTo.x)), f1 = frameAtX(std::max(dragFrom.x, dragTo.x));
    const float y0 = std::min(dragFrom.y, dragTo.y), y1 = std::max(dragFrom.y, dragTo.y);
    std::set<std::string> chosen = boxBase;
    for (const Row& row : drawn) {
        if (!(row.y <= y1 && y0 <= row.y + row.height) || !row.track) continue;
        for (const ds::Item& item : row.track->items)
            if (double(item.start) < f1 && double(item.start + item.duration) > f0) chosen.insert(item.id);
    }
    selection = std::move(chosen);
}

void Timeline::handleTracksPointer(TimelineFrame& frame, const Rect& tracks, const std::vector<Row>& drawn) {
    using namespace dravkit::ui;
    if (!frame.ui || !frame.ui->input || !frame.document) return;
    Ui& ui = *frame.ui;
    const Input& in = *ui.input;
    const ds::Sequence& live = frame.document->live;
    // Before anything reads the pointer, so this frame's drag works on the scrolled view.
    dragAutoScroll(frame, live, tracks, viewLength);
    const float px = in.pointerX, py = in.pointerY;
    const float pressX = in.pressX >= 0 && in.pressY >= 0 ? in.pressX : px;
    const float pressY = in.pressX >= 0 && in.pressY >= 0 ? in.pressY : py;
    const std::uint32_t modifiers = in.modifiers;
    const bool option = modifiers & kModOption, shift = modifiers & kModShift, cmd = modifiers & kModCmd;
    const std::int32_t tool = frame.zoomHeld ? kZoomTool : frame.tools ? frame.tools->tool : 0;
    const auto inRuler = [&](float x, float y) {
        return x >= lanesX && x < lanesX + lanesWidth && y >= tracks.y - kRulerHeight && y < tracks.y;
    };
    const bool overTracks = tracks.contains(px, py);

    static const std::uint32_t id = widgetId("timeline.lanes");
    const Ui::Interaction it =
        ui.interact(id, {lanesX, tracks.y - kRulerHeight, lanesWidth + 10, tracks.h + kRulerHeight}, true);
    const bool free = ui.activeId == 0 || ui.activeId == id;
    if (dragMode == 15) return;  // a lane's height grip holds the pointer
    hint.clear();
    // The automation lanes take the pointer over them first, and all of a key drag.
    if ((dragMode == 12 || overTracks) && handleAutomation(frame, it)) return;

    if (it.pressed && it.doubleClick) {
        if (const ds::Item* item = itemAt(live, pressX, pressY); item && item->kind == ds::ItemKind::clip) {
            if (frame.openTimelineOf && !item->clip.timeline.empty()) {
                frame.openTimelineOf(item->id, "a double click on its clip");
                return;
            }
            if (frame.offlineFiles && frame.relinkItem && frame.offlineFiles->count(item->clip.source.path))
                frame.relinkItem(item->id, "a double click on the offline clip");
        } else if (item && item->kind == ds::ItemKind::lottie && frame.offlineFiles && frame.relinkItem &&
                   frame.offlineFiles->count(item->lottie.file.path)) {
            frame.relinkItem(item->id, "a double click on the offline clip");
        }
    }
    if (it.pressed) keySelection.clear();
    if (in.rightPressed && dragMode == kIdle && !gesture && overTracks && free && contextClick(frame, px, py)) return;

    hoverBlade(frame, live, overTracks, free, frame.tools ? frame.tools->tool : 0);
    if (it.pressed && optionBlade) pendingBlade = PendingBlade{bladeItemId, bladeFrame};

    // What a press would do, shown while nothing runs.
    if (dragMode == kIdle && !gesture && overTracks && free && !optionBlade) {
        setGestureOutcome(frame, toolCursor(tool, modifiers), std::string("the ") + toolName(tool) + " tool");
        if (tool == kZoomTool && !frame.zoomHeld && hint.empty())
            hint = option ? "Zoom, Option held: a click zooms out a step around it"
                          : "Zoom: a click zooms in a step around it; Option-click: out; a box dragged: its span";
        if (tool != kBladeTool) {
            const GestureTarget target = gestureTargetAt(frame, live, px, py, modifiers);
            if (target.kind != kGestureNone) {
                setGestureOutcome(frame, target.cursor, target.hint);
                if (hint.empty()) hint = gestureTargetHint(target);
            }
        }
    }

    if (bladeFrame >= 0) setGestureOutcome(frame, kCursorBlade, "cut, " + bladeItemId);
    if (free && !frame.zoomHeld && slipCadrellClip(frame, drawn)) return;
    const bool zoomedByKey = zoomByKey(frame, it.pressed, overTracks || inRuler(px, py), free);

    if (zoomedByKey) {
        // The Z key's zoom owns the pointer.
    } else if (it.pressed && dragMode == kIdle) {
        GestureTarget target;
        if (tool != kBladeTool && !inRuler(pressX, pressY)) target = gestureTargetAt(frame, live, pressX, pressY, modifiers);
        if (target.kind != kGestureNone) {
            const ds::Item* item = live.findItem(target.itemId);
            const ds::Track* track = live.trackOfItem(target.itemId);
            if (target.kind == kGestureMove && item) {
                if (!shift && cmd)
                    clickSelect(live, item, track, modifiers);
                else if (!shift && !selection.count(item->id))
                    clickSelect(live, item, track, 0);
                pressModifiers = modifiers;
            }
            dragFrom = dragTo = {pressX, pressY};
            beginGesture(frame, target, pressX, pressY, modifiers);
            dragMode = kItemGesture;
            if (px != pressX || py != pressY) {
                dragGesture(frame, px, py);
                dragTo = {px, py};
            }
        } else if (tool == kBladeTool && !inRuler(pressX, pressY)) {
            if (bladeFrame >= 0) bladeCut(frame, bladeItemId, bladeFrame, keepPairs && !option);
        } else if (!inRuler(px, py) && beginToolDrag(frame, live, drawn)) {
            // The Range Selection, Zoom or Hand tool took the press.
        } else {
            dragFrom = dragTo = {pressX, pressY};
            if (option) {
                dragMode = kPan;
                panStartView = viewStart;
                panLastX = pressX;
                panLastY = pressY;
                if (frame.scripted)
                    dravkit::logMessage("view",
                                        "pan begun (Option + drag on an empty place, no clip's edge within 24 points)");
            } else if (inRuler(pressX, pressY)) {
                dragMode = kScrub;
                scrubToX(frame, pressX);
            } else {
                clickSelect(live, itemAt(live, pressX, pressY), trackAt(live, pressY), modifiers);
                if (!itemAt(live, pressX, pressY)) {
                    dragMode = kBox;
                    boxBase = shift || cmd ? selection : std::set<std::string>{};
                }
            }
        }
    } else if (dragMode == kItemGesture && gesture && !gesture->byKeys) {
        if (it.active || in.leftDown) {
            dragGesture(frame, px, py);
            dragTo = {px, py};
        }
    } else if (dragMode == kScrub && it.active) {
        if (px != dragTo.x || viewScrolled) scrubToX(frame, px);
        dragTo.x = px;
    } else if (dragMode == kRangeDrag || dragMode == kZoomDrag) {
        dragRangeOrZoom(frame, live, drawn);
    } else if (dragMode == kBox && it.active) {
        updateBoxSelection(drawn, px, py);
    }

    if (!in.leftDown && dragMode == kItemGesture && gesture && !gesture->byKeys) {
        std::optional<PendingBlade> blade;
        blade.swap(pendingBlade);
        // An Option-click cuts: the press box was never left, so no copy was made.
        const bool cut = !gesture->begun && blade && blade->itemId == gesture->itemId;
        if (!cut && !gesture->begun && gesture->kind == kGestureMove && (pressModifiers & kModShift)) {
            const std::string itemId = gesture->itemId;
            if (const ds::Item* item = live.findItem(itemId))
                clickSelect(live, item, live.trackOfItem(itemId), pressModifiers);
        }
        endGesture(frame);
        if (cut) bladeCut(frame, blade->itemId, blade->frame, keepPairs);
    }
    if (!in.leftDown && dragMode != kIdle && dragMode != kPan) {
        if (dragMode == kBox && selection.size() == 1) anchorItem = *selection.begin();
        dragMode = kIdle;
    }
    // The Option blade belongs to the gesture its press began; a press that
    // began none must not leave a cut for a later click.
    if (!gesture) pendingBlade.reset();
    if (gesture && pendingBlade && !gesture->begun)
        setGestureOutcome(frame, kCursorBlade, "cut, " + pendingBlade->itemId + " (Option; a drag: a copy)");
    else if (gesture)
        setGestureOutcome(frame, gesture->refusal.empty() ? gesture->cursor : kCursorOperationNotAllowed,
                          gesture->description);
}

}  // namespace quor
