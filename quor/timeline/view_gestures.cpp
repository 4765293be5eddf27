// Pointer gestures that move only the view or the playhead: the scrub in the
// ruler strip, the Z key's zoom drag and click, the Zoom tool's click and box,
// and the Hand tool's pan (carried on by the wheel and pan handler).

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/document/document.h"
#include "quor/document/timecode.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

enum Mode : std::int32_t { kIdle = 0, kPan = 2, kZoomKey = 7, kRange = 13, kZoomBox = 14 };
constexpr std::int32_t kRangeTool = 4, kZoomTool = 8, kHandTool = 9;

std::int64_t roundFrame(double f) { return std::int64_t(std::nearbyint(f)); }

}  // namespace

void Timeline::scrubToX(TimelineFrame& frame, float x) {
    x = std::clamp(x, lanesX, lanesX + lanesWidth);
    // viewLength is the scrub extent: the live length, a quarter more, at least 10 s.
    const std::int64_t extent = std::max<std::int64_t>(viewLength, 0);
    std::int64_t f = std::clamp(roundFrame(frameAtX(x)), std::int64_t(0), extent);
    std::int64_t delta = 0;
    if (snapFrames(frame, {f}, {}, false, delta, f, false, 0)) f = std::clamp(f + delta, std::int64_t(0), extent);
    if (frame.playhead) *frame.playhead = f;
}

bool Timeline::zoomByKey(TimelineFrame& frame, bool pressed, bool overTracksOrRuler, bool free) {
    if (!frame.ui || !frame.ui->input || !frame.document) return false;
    const dravkit::ui::Input& in = *frame.ui->input;
    const bool option = in.modifiers & dravkit::ui::kModOption;
    if (frame.zoomHeld && dragMode == kIdle && !gesture && overTracksOrRuler && free) {
        setGestureOutcome(frame, option ? kCursorZoomOut : kCursorZoomIn,
                          option ? "zoom: a click a step out (Z, Option)" : "zoom: drag up or down (Z)");
        hint = "Z: drag up to zoom in, down to zoom out, around the frame under the pointer; a click: a step in "
               "(Option: out)";
        if (!pressed) return false;
        dragMode = kZoomKey;
        ++zoomDragCount;
        zoomPressX = in.pointerX;
        zoomPressY = in.pointerY;
        zoomPressFrame = frameAtX(zoomPressX);
        zoomPressScale = framesPerPoint;
        zoomDragged = false;
        return true;
    }
    if (dragMode != kZoomKey) return false;

    const float dy = in.pointerY - zoomPressY;
    if (std::fabs(dy) >= 3) zoomDragged = true;
    // The scale follows the drag absolutely, so coming back to the press
    // height comes back to the press scale.
    if (zoomDragged && framesPerPoint > 0)
        zoomAbout(zoomPressScale * std::exp2(double(dy) / 100) / framesPerPoint, zoomPressFrame);
    const bool out = zoomDragged ? dy > 0 : option;
    setGestureOutcome(frame, out ? kCursorZoomOut : kCursorZoomIn, "zoom");
    if (in.leftDown) return true;

    if (!zoomDragged) zoomAbout(option ? 1.5 : 2.0 / 3.0, zoomPressFrame);
    const std::string how = zoomDragged ? dravkit::formatString("dragged %+.0f pt", double(dy))
                                        : std::string(option ? "click: a step out" : "click: a step in");
    const double magnification = zoomPressScale > 0 ? zoomPressScale / framesPerPoint : 1;
    dravkit::logMessage("zoom", "Z %s around frame %.1f: x%.3f, %s; the frame under the pointer %.1f before, %.1f after",
                        how.c_str(), zoomPressFrame, magnification, describeView(frame.document->live).c_str(),
                        zoomPressFrame, frameAtX(zoomPressX));
    dragMode = kIdle;
    return true;
}

bool Timeline::beginToolDrag(TimelineFrame& frame, const Sequence& live, const std::vector<Row>& drawn) {
    (void)live;
    const std::int32_t tool = frame.tools ? frame.tools->tool : -1;
    if (tool != kRangeTool && tool != kZoomTool && tool != kHandTool) {
        rangeSelection.reset();
        return false;
    }
    if (tool == kRangeTool) {
        beginRange(frame, drawn);
        return true;
    }
    const dravkit::ui::Input& in = *frame.ui->input;
    dragFrom = dragTo = {in.pointerX, in.pointerY};
    if (tool == kZoomTool) {
        dragMode = kZoomBox;
        return true;
    }
    dragMode = kPan;
    panLastX = in.pointerX;
    panLastY = in.pointerY;
    panStartView = viewStart;
    setGestureOutcome(frame, kCursorClosedHand, "pan");
    if (frame.scripted) dravkit::logMessage("view", "pan begun (the Hand tool)");
    return true;
}

void Timeline::dragRangeOrZoom(TimelineFrame& frame, const Sequence& live, const std::vector<Row>& drawn) {
    if (!frame.ui || !frame.ui->input) return;
    if (dragMode == kRange) {
        dragRange(frame, live, drawn);
        return;
    }
    if (dragMode != kZoomBox) return;
    const dravkit::ui::Input& in = *frame.ui->input;
    const bool option = in.modifiers & dravkit::ui::kModOption;
    setGestureOutcome(frame, option ? kCursorZoomOut : kCursorZoomIn, "the Zoom tool's drag");
    dragTo = {in.pointerX, in.pointerY};
    if (in.leftDown) return;

    dragMode = kIdle;
    const auto timecode = [&](double f) { return formatTimecode(roundFrame(f) + live.startTimecode, live.rate); };
    if (std::fabs(dragTo.x - dragFrom.x) < 4) {
        const double at = frameAtX(dragFrom.x);
        zoomAbout(option ? 2.0 : 0.5, at);
        if (frame.scripted)
            dravkit::logMessage("view", "the Zoom tool: a click %s at %s: %s", option ? "out" : "in",
                                timecode(at).c_str(), describeView(live).c_str());
        return;
    }
    const double a = frameAtX(std::min(dragFrom.x, dragTo.x)), b = frameAtX(std::max(dragFrom.x, dragTo.x));
    showFrames(std::max(a, 0.0), b);
    if (maxViewLength > 0) clampView(maxViewLength);
    if (frame.scripted)
        dravkit::logMessage("view", "the Zoom tool: a box %s-%s: %s", timecode(a).c_str(), timecode(b).c_str(),
                            describeView(live).c_str());
}

}  // namespace quor
