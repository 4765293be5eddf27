// The automation lanes on screen: each lane's header with its disclosure
// triangle and texts, the height grips under expanded lanes, and the
// lanes' contents (bands over the owner's spans, the value line, dots or
// diamonds, the default value dashed), with their description.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/rounding.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/keys.h"
#include "quor/anim/values.h"
#include "quor/app/cursor_kind.h"
#include "quor/app/stroke_line.h"
#include "quor/document/document.h"
#include "quor/timeline/automation_lanes.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace {

using dravkit::ui::theme;
using dravkit::ui::withAlpha;
const char* const kDot = " \xC2\xB7 ";  // a blank, a middle dot, a blank
constexpr float kTallLane = 36, kThreeLines = 52;

void fillPolygon(NVGcontext* vg, std::initializer_list<std::pair<float, float>> points, NVGcolor colour) {
    nvgBeginPath(vg);
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first)
            nvgMoveTo(vg, x, y);
        else
            nvgLineTo(vg, x, y);
        first = false;
    }
    nvgClosePath(vg);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

}  // namespace

bool Timeline::drawLaneHeader(TimelineFrame& frame, const Sequence& sequence, const LaneRow& row, float panelX) {
    const auto& t = theme();
    NVGcontext* vg = frame.vg;
    const float top = row.y, h = row.height;
    const Rect box{panelX, top - 2, lanesX - panelX - 1, h + 2};
    const NVGcolor colour = laneColour(sequence, row.owner, row.channel);
    const float indent = row.key.empty() ? 0 : kLaneIndent;
    const Rect tile{box.x + indent, top, box.w - indent, h};
    if (vg) {
        fillRect(vg, box, !row.key.empty() && row.key == currentTrack ? nvgLerpRGBA(t[1], t[12], 0.6f) : t[1]);
        if (indent > 0) strokeLine(vg, box.x + 7.5f, top - 2, box.x + 7.5f, top + h, t[14], 1);
        fillRect(vg, tile, nvgLerpRGBA(t[1], colour, 0.14f), 3);
        fillRect(vg, {tile.x + 2, top + 2, 3, std::max(h - 4, 1.0f)}, withAlpha(colour, 0.7f), 1);
    }
    const Rect disclosure = laneDisclosureRect(row);
    dravkit::ui::Ui::Interaction it;
    if (frame.ui) it = frame.ui->interact(laneWidgetId(row.owner, row.channel, "disclosure"), disclosure, true);
    if (it.hovered || it.active) animating = true;  // keeps frames coming while the control is hot
    if (!vg || !frame.ui) return it.clicked;

    const float cx = disclosure.x + 7, cy = disclosure.y + 7;
    const NVGcolor arrow = it.hovered ? t[6] : t[7];
    if (row.collapsed)
        fillPolygon(vg, {{cx - 2, cy - 4}, {cx + 3, cy}, {cx - 2, cy + 4}}, arrow);
    else
        fillPolygon(vg, {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 3}}, arrow);

    nvgSave(vg);
    nvgIntersectScissor(vg, tile.x, top, tile.w, h);
    dravkit::ui::Ui& ui = *frame.ui;
    const std::string name = animTargetName(sequence, row.owner, row.channel);
    const std::size_t n = channelKeys(sequence, row.owner, row.channel).size();
    const double playhead = frame.playhead ? double(*frame.playhead) : 0;
    const std::string valueLine =
        animValueText(sequence, row.owner, row.channel, animValueAt(sequence, row.owner, row.channel, playhead)) +
        dravkit::formatString("%s%zu keyframe%s", kDot, n, n == 1 ? "" : "s");
    const float textX = disclosure.right() + 2;
    const float textW = std::max(0.0f, tile.right() - textX - 4);
    const int align = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
    if (!row.collapsed && h >= kTallLane) {
        ui.text(textX, top + 13, ui.elide(name, textW, 11), t[6], 11, align);
        ui.text(textX, top + 30, ui.elideMiddle(valueLine, textW, 11), t[7], 11, align);
        if (h >= kThreeLines)
            ui.text(textX, top + 46,
                    ui.elide(std::string("AUTOMATION") + kDot + animTargetTitle(sequence, row.owner), textW, 8.5f),
                    t[8], 8.5f, align);
    } else {
        const std::string line = (row.owner.kind == FxOwner::master ? animTargetTitle(sequence, row.owner) + kDot : "") +
                                 name + kDot + valueLine;
        ui.text(textX, cy, ui.elide(line, textW, 11), t[6], 11, align);
    }
    nvgRestore(vg);
    return it.clicked;
}

void Timeline::laneHeightGrip(TimelineFrame& frame) {
    if (!frame.ui || !frame.ui->input || !frame.document) return;
    const dravkit::ui::Input& in = *frame.ui->input;
    if (dragMode == 15 && laneHeightDrag) {
        // Only to let the toolkit's pointer hold go on the release.
        frame.ui->interact(laneWidgetId(laneHeightDrag->owner, laneHeightDrag->channel, "height"), {}, true);
        if (!in.leftDown) {
            const LaneHeightDrag done = *laneHeightDrag;
            laneHeightDrag.reset();
            dragMode = 0;
            if (done.height == done.startHeight)
                dravkit::logMessage("automation", "%s: %d points, no change (its border pressed and let go)",
                                    done.text.c_str(), done.startHeight);
            else
                setLaneHeight(frame, done.owner, done.channel, done.height, done.text, "its border dragged");
            return;
        }
        const std::int64_t moved = ds::roundHalfAway(double(in.pointerY - laneHeightDrag->startY));
        laneHeightDrag->height =
            std::int32_t(std::clamp<std::int64_t>(moved + laneHeightDrag->startHeight, kLaneMinHeight, kLaneMaxHeight));
        setGestureOutcome(frame, kCursorResizeUpDown, laneHeightDrag->text);
        hint = dravkit::formatString("%s: %d points (%d to %d; a double click on its border: its default, %.0f)",
                                     laneHeightDrag->text.c_str(), laneHeightDrag->height, kLaneMinHeight,
                                     kLaneMaxHeight, double(kLaneDefaultHeight));
        return;
    }
    if (gesture || dragMode != 0 || !borderHint.empty()) return;
    const ds::Sequence& live = frame.document->live;
    for (const LaneRow& row : lanes) {
        if (row.collapsed) continue;
        const Rect grip{lanesX - kHeaderWidth, row.y + row.height - 4, kHeaderWidth, 10};
        const auto it = frame.ui->interact(laneWidgetId(row.owner, row.channel, "height"), grip, ownerExists(live, row.owner));
        if (!grip.contains(in.pointerX, in.pointerY) && !it.pressed) continue;
        if (!ownerExists(live, row.owner)) return;
        const std::string text =
            "the height of " + animTargetLabel(live, row.owner) + kDot + animTargetName(live, row.owner, row.channel);
        borderHint = text;
        borderHintY = row.y + row.height + 1;
        setGestureOutcome(frame, kCursorResizeUpDown, text);
        if (it.pressed) {
            if (it.doubleClick) {
                setLaneHeight(frame, row.owner, row.channel, 0, text, "a double click on its border");
            } else {
                const auto h = std::int32_t(ds::roundHalfAway(double(row.height)));
                laneHeightDrag = LaneHeightDrag{row.owner, row.channel, text, in.pointerY, h, h};
                dragMode = 15;
            }
        }
        return;
    }
}

void Timeline::drawLaneContents(TimelineFrame& frame, const Sequence& sequence, const Rect& panel,
                                const Rect& rowsArea) {
    const auto& t = theme();
    NVGcontext* vg = frame.vg;
    const NVGcolor white = nvgRGB(255, 255, 255);
    std::optional<LaneRow> clicked;
    const float right = lanesX + lanesWidth;
    for (const LaneRow& row : lanes) {
        if (row.y > rowsArea.y + rowsArea.h || row.y + row.height < rowsArea.y) continue;
        if (!ownerExists(sequence, row.owner)) continue;
        if (vg) {
            const NVGcolor colour = laneColour(sequence, row.owner, row.channel);
            const NVGcolor light = nvgLerpRGBA(colour, white, 0.55f);
            const ValueSpec range = valueSpecOf(sequence, row.owner, row.channel);
            const std::vector<ds::Keyframe> keys = channelKeys(sequence, row.owner, row.channel);
            const Rect lane{lanesX, row.y, lanesWidth, row.height};
            fillRect(vg, lane, withAlpha(t[1], 0.22f));
            if (const ds::Track* track = row.key.empty() ? nullptr : sequence.findTrack(row.key); track && track->locked)
                fillRect(vg, lane, nvgRGBA(255, 255, 255, 8));
            const bool selectedLane = sameLane(keySelection.owner, keySelection.channel, row.owner, row.channel);
            const bool hoveredLane = sameLane(hoveredKey.owner, hoveredKey.channel, row.owner, row.channel);
            const auto yOf = [&](double v) { return animValueY(row.y, row.height, range, v); };
            for (const OwnerSpan& span : ownerSpans(sequence, row.owner.kind, row.owner.id)) {
                const float xs = xOfFrame(double(span.first)), xe = xOfFrame(double(span.end)),
                            xl = xOfFrame(span.visibleEnd);
                if (xl < lanesX || xs > right) continue;
                const float p = std::max(lanesX, xs), q = std::min(right, xl);
                if (std::min(right, xe) > p)
                    fillRect(vg, {xs, row.y + 1, xe - xs, row.height - 2}, withAlpha(colour, 0.18f), 3);
                if (!(p < q)) continue;
                // Keyframes of this span with their index and timeline frame.
                std::vector<std::pair<std::int32_t, double>> inSpan;
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    const double at = double(timelineFrameOfKey(sequence, row.owner, keys[i].frame));
                    if (double(span.first) <= at && at < span.visibleEnd) inSpan.emplace_back(std::int32_t(i), at);
                }
                const auto selected = [&](std::int32_t i) { return selectedLane && keySelection.keys.count(i) > 0; };
                if (row.collapsed) {
                    const float ym = std::round(row.y + row.height * 0.5f) + 0.5f;
                    strokeLine(vg, p, ym, q, ym, withAlpha(light, 0.35f), 1);
                    float lastX = 0;
                    bool any = false;
                    for (const auto& [i, at] : inSpan) {
                        const float x = xOfFrame(at);
                        if (any && std::fabs(x - lastX) < 1 && !selected(i)) continue;
                        fillPolygon(vg, {{x, ym - 4}, {x + 4, ym}, {x, ym + 4}, {x - 4, ym}}, selected(i) ? t[9] : light);
                        lastX = x;
                        any = true;
                    }
                    continue;
                }
                if (xl - xs < 1) continue;
                const float yd = std::round(yOf(neutralValue(sequence, row.owner, row.channel))) + 0.5f;
                nvgBeginPath(vg);
                for (float x = p; x < q; x += 6) {
                    nvgMoveTo(vg, x, yd);
                    nvgLineTo(vg, std::min(x + 3, q), yd);
                }
                nvgStrokeColor(vg, withAlpha(t[8], 0.6f));
                nvgStrokeWidth(vg, 1);
                nvgStroke(vg);

                nvgBeginPath(vg);
                float lastX = xs, lastY = yOf(animValueAt(sequence, row.owner, row.channel, double(span.first)));
                nvgMoveTo(vg, lastX, lastY);
                for (const auto& [i, at] : inSpan) {
                    if (!(double(span.first) < at)) continue;
                    const float x = xOfFrame(at), y = yOf(keys[std::size_t(i)].value);
                    if (std::fabs(x - lastX) < 1 && std::fabs(y - lastY) < 1) continue;
                    nvgLineTo(vg, x, y);
                    lastX = x;
                    lastY = y;
                }
                nvgLineTo(vg, xl, yOf(animValueAt(sequence, row.owner, row.channel, span.visibleEnd)));
                nvgStrokeColor(vg, light);
                nvgStrokeWidth(vg, 1.6f);
                nvgStroke(vg);

                bool any = false;
                for (const auto& [i, at] : inSpan) {
                    const float x = xOfFrame(at), y = yOf(keys[std::size_t(i)].value);
                    const bool hovered = hoveredLane && hoveredKey.index == i;
                    if (any && std::fabs(x - lastX) < 1 && std::fabs(y - lastY) < 1 && !selected(i) && !hovered) continue;
                    nvgBeginPath(vg);
                    nvgCircle(vg, x, y, hovered ? 5.5f : 4);
                    nvgFillColor(vg, selected(i) ? t[9] : nvgRGB(240, 240, 240));
                    nvgFill(vg);
                    nvgStrokeColor(vg, selected(i) ? white : colour);
                    nvgStrokeWidth(vg, 1.2f);
                    nvgStroke(vg);
                    lastX = x;
                    lastY = y;
                    any = true;
                }
            }
        }
        if (drawLaneHeader(frame, sequence, row, panel.x)) clicked = row;
    }
    if (!clicked || !frame.document || !ownerExists(frame.document->live, clicked->owner)) return;
    const ds::Sequence& live = frame.document->live;
    setLanesCollapsed(frame, {{clicked->owner, clicked->channel}}, !clicked->collapsed,
                      "Automation Lane " + animTargetLabel(live, clicked->owner) + " " +
                          animTargetName(live, clicked->owner, clicked->channel),
                      "its header's disclosure");
}

std::string Timeline::describeLanes(const Sequence& sequence) const {
    std::string text;
    for (const LaneRow& row : lanes)
        if (ownerExists(sequence, row.owner))
            text += (text.empty() ? "" : ", ") + laneRowText(sequence, row.owner, row.channel, row.y, row.height, row.collapsed);
    return text;
}

std::string Timeline::describeLanesLayout(const Sequence& sequence) const {
    std::string text = describeLanes(sequence);
    std::string hidden;
    for (const ds::Track& track : sequence.tracks)
        if (laneHidden(track) && trackLaneCount(track) > 0)
            hidden += (hidden.empty() ? "" : ", ") + sequence.trackLabel(track) + "'s (" + trackLaneKeys(sequence, track) + ")";
    if (!hidden.empty()) text += (text.empty() ? "hidden: " : "; hidden: ") + hidden;
    const auto keyed = std::find_if(lanes.begin(), lanes.end(), [](const LaneRow& row) { return !row.key.empty(); });
    if (keyed != lanes.end()) {
        const Rect disclosure = laneDisclosureRect(*keyed);
        text += dravkit::formatString(" (their headers indented under their tracks': from x %.0f, the disclosure x %.0f-%.0f)",
                                      double(disclosure.x - 7), double(disclosure.x), double(disclosure.right()));
    }
    return text;
}

}  // namespace quor
