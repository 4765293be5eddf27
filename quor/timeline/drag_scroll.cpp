// The drag scroll: while a drag holds the pointer in the 16 points inside an
// edge of the lanes, or past it, the view scrolls by itself, faster the
// farther out, paced by the clock rather than by frames. The press point
// moves with the content so that the drag keeps its grip.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/clock.h"
#include "quor/document/timecode.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace {

constexpr float kZone = 16;
constexpr double kBaseSpeed = 60, kSpeedPerPoint = 30, kMaxSpeed = 4000;  // points per second
constexpr double kLongestStep = 0.05;  // seconds: one slow frame never jumps the view
constexpr double kLogEvery = 0.5;

double speedPast(double distance) { return std::min(kBaseSpeed + kSpeedPerPoint * distance, kMaxSpeed); }

const char* directionWord(std::int32_t direction) {
    return direction == -1 ? "left" : direction == 1 ? "right" : direction == 2 ? "up" : "down";
}

}  // namespace

void Timeline::logDragScroll(TimelineFrame& frame, const Sequence& live, const char* message) const {
    if (!frame.scripted) return;
    const std::int64_t playhead = frame.playhead ? *frame.playhead : 0;
    dravkit::logMessage("view", "%s %s: %s, the tracks %.0f pt down; the playhead %s", message,
                        directionWord(scrollDirection), describeView(live).c_str(), double(scrollY),
                        formatTimecode(playhead + live.startTimecode, live.rate).c_str());
}

void Timeline::dragAutoScroll(TimelineFrame& frame, const Sequence& live, const Rect& tracks, std::int64_t scrubExtent) {
    viewScrolled = false;
    bool across = false, down = false;
    switch (dragMode) {
    case 4:
        if (gesture && gesture->begun && !gesture->byKeys && !gesture->slipTool && !gesture->offLanes &&
            gesture->kind != kGestureTrack && gesture->kind != kGestureTrackHeight) {
            across = true;
            down = gesture->kind == kGestureMove;
        }
        break;
    case 1:
    case 10:
    case 11:
    case 12: across = true; break;
    case 3: across = down = true; break;
    default: break;
    }
    const dravkit::ui::Input* in = frame.ui ? frame.ui->input : nullptr;
    if (!in || !in->leftDown || frame.playing || !(across || down) || !(lanesWidth > 0) || !(framesPerPoint > 0)) {
        if (scrollClock >= 0 && scrollDirection != 0) logDragScroll(frame, live, "the drag's scroll ended");
        scrollDirection = 0;
        scrollClock = -1;
        return;
    }
    const double now = frame.clock ? frame.clock() : nowSeconds();
    const double dt = scrollClock < 0 ? 0 : std::clamp(now - scrollClock, 0.0, kLongestStep);
    scrollClock = now;
    std::int32_t direction = 0;

    if (across) {
        const float x = in->pointerX, xl = lanesX + kZone, xr = lanesX + lanesWidth - kZone;
        if (x > xr || x < xl) {
            const bool right = x > xr;
            const double speed = speedPast(right ? x - xr : xl - x);
            const double u = viewStart;
            viewStart = u + (right ? 1 : -1) * speed * dt * framesPerPoint;
            if (right) {
                const double extent = dragMode == 1 ? double(scrubExtent) : double(maxViewLength);
                viewStart = std::min(viewStart, std::max(u, extent - double(lanesWidth) * framesPerPoint));
            }
            clampView(maxViewLength);
            if (viewStart != u) {
                viewScrolled = true;
                dragFrom.x -= float((viewStart - u) / framesPerPoint);
                direction = right ? 1 : -1;
            }
        }
    }
    if (down) {
        const float y = in->pointerY, yt = tracks.y + kZone, yb = tracks.y + tracks.h - kZone;
        if (y > yb || y < yt) {
            const bool downwards = y > yb;
            const double speed = speedPast(downwards ? y - yb : yt - y);
            const float s0 = scrollY;
            const float limit = std::max(0.0f, contentHeight(live) - rowsHeight + 8);
            scrollY = std::clamp(float(s0 + (downwards ? 1 : -1) * speed * dt), 0.0f, limit);
            if (scrollY != s0) {
                viewScrolled = true;
                dragFrom.y -= scrollY - s0;
                if (direction == 0) direction = downwards ? 3 : 2;
            }
        }
    }

    if (direction != 0 && direction == scrollDirection) {
        if (now - scrollLogTime >= kLogEvery) {
            scrollLogTime = now;
            logDragScroll(frame, live, "the drag scrolling");
        }
    } else if (direction != 0) {
        if (scrollDirection != 0) logDragScroll(frame, live, "the drag's scroll turned");
        scrollLogTime = now;
        scrollDirection = direction;
        logDragScroll(frame, live, "the drag scrolls the view");
    } else if (scrollDirection != 0) {
        logDragScroll(frame, live, "the drag's scroll stopped");
        scrollDirection = 0;
    }
}

}  // namespace quor
