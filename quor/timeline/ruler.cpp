// The time ruler over the tracks, the scroll strip under them with its
// drag, and the wheel and middle-button navigation of the panel.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/cursor_kind.h"
#include "quor/app/stroke_line.h"
#include "quor/document/document.h"
#include "quor/document/timecode.h"
#include "quor/edit/common.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;
using dravkit::ui::withAlpha;

void fillRect(NVGcontext* vg, const dravkit::ui::Rect& r, NVGcolor colour, float radius) {
    nvgBeginPath(vg);
    if (radius > 0)
        nvgRoundedRect(vg, r.x, r.y, r.w, r.h, radius);
    else
        nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

namespace {

constexpr double kStepCandidates[] = {0.04, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600, 7200, 14400};
constexpr float kWheelPoints = 18;
constexpr double kWheelZoom = 0.15;
constexpr std::uint32_t kZoomModifiers = 2 | dravkit::ui::kModOption | dravkit::ui::kModCmd;

const ds::Sequence& emptySequence() {
    static const ds::Sequence none;
    return none;
}

// The sequence the frame draws, else the document's, else none.
const ds::Sequence& drawnSequence(const Timeline& timeline, const TimelineFrame& frame) {
    if (timeline.shownSequence) return *timeline.shownSequence;
    return frame.document ? frame.document->live : emptySequence();
}

const ds::Sequence& liveSequence(const TimelineFrame& frame) {
    return frame.document ? frame.document->live : emptySequence();
}

// The larger of two deltas, the vertical one on a tie.
float wheelDelta(const dravkit::ui::Input& in) {
    return std::fabs(in.wheelY) >= std::fabs(in.wheelX) ? in.wheelY : in.wheelX;
}

}  // namespace

Timeline::RulerStep Timeline::rulerStep(double fps, double framesPerPoint) {
    RulerStep step;
    for (double seconds : kStepCandidates) {
        step.seconds = seconds;
        step.frames = std::max<std::int64_t>(std::llround(fps * seconds), 1);
        if (framesPerPoint > 0 && double(step.frames) / framesPerPoint >= 96) break;
    }
    return step;
}

Timeline::StripThumb Timeline::stripThumb(const Rect& strip, double span, double start, double visible) {
    const double length = std::max(span, 1.0);
    const double s0 = std::clamp(start / length, 0.0, 1.0);
    const double s1 = std::clamp((start + visible) / length, 0.0, 1.0);
    StripThumb t;
    t.x0 = float(s0 * strip.w + strip.x);
    t.x1 = float(s1 * strip.w + strip.x);
    t.w = std::min(std::max(t.x1 - t.x0, 6.0f), strip.w);
    t.x = std::clamp((t.x0 + t.x1 - t.w) / 2, strip.x, strip.x + strip.w - t.w);
    return t;
}

void Timeline::drawRuler(TimelineFrame& frame, const Rect& ruler) {
    NVGcontext* vg = frame.vg;
    if (!vg) return;
    const ds::Sequence& sequence = drawnSequence(*this, frame);
    const auto& t = theme();
    fillRect(vg, ruler, t[1]);
    const float bottom = ruler.bottom();
    const auto tickX = [this](double f) { return std::round(xOfFrame(f)) + 0.5f; };

    nvgSave(vg);
    nvgScissor(vg, ruler.x, ruler.y, ruler.w, ruler.h);
    if (framesPerPoint > 0) {
        const std::int64_t step = rulerStep(edit::fpsOf(sequence), framesPerPoint).frames;
        nvgFontFace(vg, frame.monoFace ? "mono" : "sans");
        nvgFontSize(vg, 10);
        nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        const double end = viewStart + double(lanesWidth) * framesPerPoint;
        for (double g = std::floor(viewStart / double(step)) * double(step); g <= end; g += double(step)) {
            const float x = tickX(g);
            strokeLine(vg, x, ruler.y + 13, x, bottom, t[8], 1);
            for (int j = 1; j <= 3; ++j) {
                const float m = tickX(g + double(j) * double(step) / 4);
                strokeLine(vg, m, bottom - 5, m, bottom, withAlpha(t[8], 0.6f), 1);
            }
            const std::string label = formatTimecode(std::llround(g) + sequence.startTimecode, sequence.rate);
            nvgFillColor(vg, t[7]);
            nvgText(vg, x + 4, ruler.y + 9, label.data(), label.data() + label.size());
        }
        nvgFontFace(vg, "sans");
    }

    if (framesPerPoint > 0 && (frame.markIn >= 0 || frame.markOut >= 0)) {
        const auto at = [this](double f) { return float((f - viewStart) / framesPerPoint) + lanesX; };
        const float v = at(frame.markIn >= 0 ? double(frame.markIn) : 0.0);
        const float w = at(frame.markOut >= 0 ? double(frame.markOut) : double(viewLength));
        fillRect(vg, {v, ruler.y, std::max(w - v, 1.0f), ruler.h}, nvgRGBA(255, 255, 255, 20));
        const NVGcolor mark = withAlpha(t[6], 0.85f);
        if (frame.markIn >= 0) {
            strokeLine(vg, v + 0.5f, ruler.y, v + 0.5f, bottom, mark, 2);
            strokeLine(vg, v, bottom - 1, v + 6, bottom - 1, mark, 2);
        }
        if (frame.markOut >= 0) {
            strokeLine(vg, w - 0.5f, ruler.y, w - 0.5f, bottom, mark, 2);
            strokeLine(vg, w - 6, bottom - 1, w, bottom - 1, mark, 2);
        }
    }

    if (framesPerPoint > 0) {
        const NVGcolor* blue = dravkit::ui::findTagColor(t.clipColors, "Blue");
        const NVGcolor colour = blue ? *blue : t.clipColors.front().color;
        for (const ds::Marker& marker : sequence.markers) {
            const float x = tickX(double(marker.frame));
            if (x < ruler.x - 8 || x > ruler.right() + 8) continue;
            const float span = float(double(marker.duration) / framesPerPoint);
            if (marker.duration >= 1 && span > 1)
                fillRect(vg, {x, ruler.y + 13, span, 5}, withAlpha(colour, 0.55f), 1.5f);
            const float top = ruler.y + 12;
            nvgBeginPath(vg);
            nvgMoveTo(vg, x - 4, top);
            nvgLineTo(vg, x + 4, top);
            nvgLineTo(vg, x + 4, top + 5);
            nvgLineTo(vg, x, top + 9);
            nvgLineTo(vg, x - 4, top + 5);
            nvgClosePath(vg);
            nvgFillColor(vg, colour);
            nvgFill(vg);
        }
    }
    nvgRestore(vg);
}

void Timeline::drawScrollStrip(TimelineFrame& frame, const Rect& strip) {
    NVGcontext* vg = frame.vg;
    if (!vg) return;
    const auto& t = theme();
    const double visible = double(lanesWidth) * framesPerPoint;
    const double span = stripDrag.dragging ? stripDrag.span
                                           : std::max(viewStart + visible, double(liveEndFrame));
    fillRect(vg, {strip.x, strip.y + 2, strip.w, strip.h - 4}, t[4], 2);
    const StripThumb thumb = stripThumb(strip, span, viewStart, visible);
    fillRect(vg, {thumb.x, strip.y + 1, thumb.w, strip.h - 2}, withAlpha(t[6], stripDrag.hot ? 0.45f : 0.25f), 3);
    if (frame.playhead && span > 0) {
        const float x = std::round(float(std::clamp(double(*frame.playhead) / span, 0.0, 1.0)) * strip.w + strip.x) - 0.5f;
        strokeLine(vg, x, strip.y, x, strip.bottom(), t[21], 1);
    }
}

void Timeline::dragScrollStrip(TimelineFrame& frame, const Rect& strip) {
    if (!frame.ui || !frame.ui->input) return;
    const dravkit::ui::Input& in = *frame.ui->input;
    static const std::uint32_t id = dravkit::ui::widgetId("timeline.scrollstrip");
    const dravkit::ui::Ui::Interaction it = frame.ui->interact(id, strip, framesPerPoint > 0);
    stripDrag.hot = it.hovered || it.active;
    const double visible = double(lanesWidth) * framesPerPoint;
    if (it.pressed) {
        stripDrag.span = std::max(viewStart + visible, double(liveSequence(frame).endFrame()));
        const StripThumb thumb = stripThumb(strip, stripDrag.span, viewStart, visible);
        const bool onThumb = in.pointerX >= thumb.x && in.pointerX < thumb.x + thumb.w;
        stripDrag.grab = onThumb ? in.pointerX - thumb.x0 : (thumb.x1 - thumb.x0) / 2;
        stripDrag.dragging = true;
    }
    if (!stripDrag.dragging) return;
    if (it.active && in.leftDown) {
        if (strip.w > 0)
            viewStart = std::clamp(double(in.pointerX - stripDrag.grab - strip.x) / strip.w * stripDrag.span, 0.0,
                                   std::max(stripDrag.span - visible, 0.0));
        return;
    }
    stripDrag.dragging = false;
    if (frame.scripted) {
        const ds::Sequence& live = liveSequence(frame);
        dravkit::logMessage("view", "the scroll strip dragged: %s (the strip across %s)", describeView(live).c_str(),
                            formatTimecode(std::llround(stripDrag.span), live.rate).c_str());
    }
}

void Timeline::handleWheelAndPan(TimelineFrame& frame, const Rect& panel) {
    if (!frame.ui || !frame.ui->input) return;
    dravkit::ui::Input& in = *frame.ui->input;
    const bool over = panel.contains(in.pointerX, in.pointerY) && frame.ui->activeId == 0;
    const ds::Sequence& shown = drawnSequence(*this, frame);
    if (over && (in.wheelX != 0 || in.wheelY != 0)) {
        const std::uint32_t both = dravkit::ui::kModOption | dravkit::ui::kModCmd;
        if ((in.modifiers & both) == both) {
            const double before = trackHeightScale;
            setTrackHeightScale(shown, trackHeightScale * std::exp(kWheelZoom * wheelDelta(in)), in.pointerY);
            if (frame.scripted && trackHeightScale != before)
                dravkit::logMessage("zoom", "the tracks' height (Option-Command-scroll) %s", describe(shown).c_str());
        } else if (in.modifiers & kZoomModifiers) {
            const float x = std::clamp(in.pointerX, lanesX, lanesX + lanesWidth);
            zoomAbout(std::exp(-kWheelZoom * wheelDelta(in)), frameAtX(x));
        } else if (std::fabs(in.wheelX) > std::fabs(in.wheelY)) {
            viewStart -= double(in.wheelX) * kWheelPoints * framesPerPoint;
        } else if (contentHeight(shown) > rowsHeight) {
            scrollY -= in.wheelY * kWheelPoints;
        } else {
            viewStart -= double(in.wheelY) * kWheelPoints * framesPerPoint;
        }
        in.wheelX = in.wheelY = 0;
    }
    if (over && in.middlePressed && dragMode == 0) {
        dragMode = 2;
        panLastX = in.pointerX;
        panLastY = in.pointerY;
    }
    if (dragMode != 2) return;
    if (in.middleDown || in.leftDown) {
        viewStart -= double(in.pointerX - panLastX) * framesPerPoint;
        scrollY -= in.pointerY - panLastY;
        panLastX = in.pointerX;
        panLastY = in.pointerY;
        setGestureOutcome(frame, kCursorClosedHand, "pan");
        return;
    }
    dragMode = 0;
    if (frame.scripted && panStartView >= 0) {
        const bool hand = frame.tools && frame.tools->tool == 9;
        dravkit::logMessage("view", "pan: the view %+.0f frame(s), the tracks %.0f pt down (%s)", viewStart - panStartView,
                            double(scrollY), hand ? "the Hand tool" : "Option + drag");
    }
    panStartView = -1;
}

}  // namespace quor
