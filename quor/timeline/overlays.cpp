// What the panel draws over its rows: the selected items' borders, the drop
// preview, the Blade's line, the edit point's brackets, the range selection,
// the drag rectangles and the playhead; and the described frames' lines of
// the borders and of the groups' fills.

#include <algorithm>
#include <cmath>
#include <set>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/stroke_line.h"
#include "quor/colour/hex_colour.h"
#include "quor/document/document.h"
#include "quor/document/groups.h"
#include "quor/document/timecode.h"
#include "quor/timeline/item_paint.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;
using dravkit::ui::theme;
using dravkit::ui::withAlpha;

namespace {

constexpr int32_t kBladeTool = 5;
constexpr int32_t kDragMarquee = 3;
constexpr int32_t kDragZoomRect = 14;

std::string hexWithAlpha(const NVGcolor& c) {
    std::string text = formatHexColour(c);
    if (c.a < 0.999f) text += dravkit::formatString(" at %.0f %%", double(c.a) * 100);
    return text;
}

void strokeRect(NVGcontext* vg, const Rect& r, NVGcolor colour, float width) {
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
}

}  // namespace

void Timeline::drawOverlaysOverRows(TimelineFrame& frame, const Rect&) {
    NVGcontext* vg = frame.vg;
    if (!vg) return;
    for (const OutlineBox& o : outlines) {
        const float h = o.strokeWidth / 2;
        nvgBeginPath(vg);
        nvgRoundedRect(vg, o.x + h, o.y + h, std::max(o.width - o.strokeWidth, 0.0f),
                       std::max(o.height - o.strokeWidth, 0.0f), std::max(o.radius - h, 0.0f));
        nvgStrokeColor(vg, o.colour);
        nvgStrokeWidth(vg, o.strokeWidth);
        nvgStroke(vg);
    }
}

std::string Timeline::describeOutlines() const {
    if (outlines.empty()) return {};
    std::string ids;
    for (const std::string& id : selection) ids += (ids.empty() ? "" : ",") + id;
    std::set<std::string> colours;
    for (const OutlineBox& o : outlines) colours.insert(hexWithAlpha(o.colour));
    std::string list;
    for (const std::string& c : colours) list += (list.empty() ? "" : ", ") + c;
    return dravkit::formatString("the selected items' borders (%s; %zu drawn): %s (the accent %s)",
                                 ids.empty() ? "none" : ids.c_str(), outlines.size(), list.c_str(),
                                 formatHexColour(theme()[9]).c_str());
}

void Timeline::describeGroupFills(TimelineFrame& frame, const Sequence& sequence) {
    const auto inKnownGroup = [&](const Item& item) { return groupColourOf(frame, item).found; };
    const auto plainClip = [](const Item& item) {
        return item.kind == ds::ItemKind::clip && item.clip.timeline.empty();
    };
    std::set<std::string> groupedSources;
    for (const Track& track : sequence.tracks)
        for (const Item& item : track.items)
            if (plainClip(item) && inKnownGroup(item)) groupedSources.insert(item.clip.source.path);

    std::string list;
    int inGroups = 0;
    for (const Track& track : sequence.tracks)
        for (const Item& item : track.items) {
            const GroupColour group = groupColourOf(frame, item);
            if (!group.found && !(plainClip(item) && groupedSources.count(item.clip.source.path))) continue;
            std::string name = ds::itemKindName(item.kind);
            if (item.kind == ds::ItemKind::clip)
                name = item.clip.timeline.empty() ? pathFileName(item.clip.source.path) : "timeline " + item.clip.timeline;
            std::string fill;
            if (group.found) {
                ++inGroups;
                const ds::SourceGroup* g = frame.document->live.findGroup(item.group);
                fill = "group " + g->name + "'s " + groupColourName(frame.document->live, *g) + " " +
                       formatHexColour(group.colour);
            } else {
                fill = "its kind's " + formatHexColour(itemColour(item, {}).colour);
            }
            list += (list.empty() ? "" : "; ") + item.id + " (" + name + ", " + sequence.trackLabel(track) + ") " + fill;
        }
    if (list.empty()) list = "no item in a group";
    if (list == groupsText) return;
    groupsText = list;
    dravkit::logMessage("draw", "the groups' fills (%d item(s) in a group): %s", inGroups, list.c_str());
}

void Timeline::describeFills(TimelineFrame& frame) {
    if (shownSequence) describeGroupFills(frame, *shownSequence);
    const std::string text = describeOutlines();
    if (text.empty() || text == lastDrawText) return;
    lastDrawText = text;
    dravkit::logMessage("draw", "%s", text.c_str());
}

void Timeline::drawOverlaysOverTime(TimelineFrame& frame, const Rect& timeArea) {
    NVGcontext* vg = frame.vg;
    if (!vg || !(framesPerPoint > 0)) return;
    const auto& t = theme();
    const NVGcolor accent = t[9];
    const auto lineX = [this](double f) { return std::round(xOfFrame(f)) + 0.5f; };

    if (drop && frame.ui) {
        dravkit::ui::Ui& ui = *frame.ui;
        const float x0 = xOfFrame(double(drop->frame));
        const float x1 = xOfFrame(double(drop->frame + drop->length));
        const float w = std::max(2.0f, x1 - x0);
        for (const Row& row : rows) {
            if (row.track->id != drop->trackId) continue;
            fillRect(vg, {x0, row.y + 1, w, row.height - 2}, withAlpha(drop->weight > 0 ? drop->colour : t[25], 0.6f),
                     3);
            nvgBeginPath(vg);
            nvgRoundedRect(vg, x0 + 0.75f, row.y + 1.75f, w - 1.5f, row.height - 3.5f, 3);
            nvgStrokeColor(vg, drop->canDrop ? nvgRGB(255, 255, 255) : t[24]);
            nvgStrokeWidth(vg, 1.5f);
            nvgStroke(vg);
            ui.text(x0 + 6, row.y + 10, ui.elideMiddle(drop->name, std::max(w - 12, 0.0f), 11), t[6], 11,
                    NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        }
        if (drop->trackId == "+above" || drop->trackId == "+below") {
            const float y0 = rows.empty() ? panelTop + 30 : rows.front().y - 2;
            ui.text(x0 + 4, y0 + 10, "a new track", t[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        }
        if (drop->insert) {
            const float x = std::round(x0) + 0.5f;
            strokeLine(vg, x, panelTop + 26, x, panelTop + panelHeight - 8, accent, 2);
        }
        std::string tag;
        if (!drop->canDrop) {
            tag = drop->reason;
        } else if (drop->useTag && !drop->tagText.empty()) {
            tag = drop->tagText;
        } else {
            const ds::Sequence* s = shownSequence;
            tag = std::string(drop->insert ? "Insert at " : "Overwrite at ") +
                  (s ? formatTimecode(drop->frame + s->startTimecode, s->rate) : std::string());
        }
        fillRect(vg, {x0, panelTop + 28, ui.textWidth(tag, 11) + 10, 16}, nvgRGBA(20, 20, 22, 220), 3);
        ui.text(x0 + 5, panelTop + 36, tag, drop->canDrop ? t[6] : t[24], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    }

    const bool blade = frame.tools && frame.tools->tool == kBladeTool;
    if (cutHoverFrame >= 0 && (blade || cutHoverForced) && shownSequence) {
        const Item* hovered = shownSequence->findItem(cutHoverItem);
        const bool pairs = frame.tools ? frame.tools->keepPairs : keepPairs;
        const float x = lineX(double(cutHoverFrame));
        for (const Row& row : rows)
            for (const Item& item : row.track->items) {
                const bool partner = pairs && hovered && !hovered->link.empty() && item.link == hovered->link;
                if (item.id == cutHoverItem || partner)
                    strokeLine(vg, x, row.y + 1, x, row.y + row.height - 1, accent, 1.5f);
            }
    }

    if (editPoint && !gesture) {
        const float x = lineX(double(editPoint->frame));
        for (const Row& row : rows) {
            const bool holds = std::any_of(row.track->items.begin(), row.track->items.end(), [&](const Item& item) {
                return item.id == editPoint->outgoing || item.id == editPoint->incoming;
            });
            if (!holds) continue;
            const float top = row.y + 2, bottom = row.y + row.height - 2;
            if (editPoint->side != 1) {
                strokeLine(vg, x - 1, top, x - 1, bottom, accent, 3);
                strokeLine(vg, x - 7, top, x - 1, top, accent, 2);
                strokeLine(vg, x - 7, bottom, x - 1, bottom, accent, 2);
            }
            if (editPoint->side != 0) {
                strokeLine(vg, x + 1, top, x + 1, bottom, accent, 3);
                strokeLine(vg, x + 1, top, x + 7, top, accent, 2);
                strokeLine(vg, x + 1, bottom, x + 7, bottom, accent, 2);
            }
        }
    }
    (void)timeArea;
}

void Timeline::drawOverlaysOverPanel(TimelineFrame& frame, const Rect& panel) {
    NVGcontext* vg = frame.vg;
    if (!vg || !(framesPerPoint > 0)) return;
    const auto& t = theme();
    const NVGcolor accent = t[9];

    if (rangeSelection && rangeSelection->from < rangeSelection->to) {
        nvgSave(vg);
        nvgScissor(vg, lanesX, rowsTop, lanesWidth, rowsHeight);
        const float x0 = xOfFrame(double(rangeSelection->from)), x1 = xOfFrame(double(rangeSelection->to));
        const auto& ids = rangeSelection->trackIds;
        // The rows laid out after the gesture handler: the first layout's may
        // point into a draft that the handler has dropped.
        for (const Row& row : rows) {
            if (std::find(ids.begin(), ids.end(), row.track->id) == ids.end()) continue;
            fillRect(vg, {x0, row.y, x1 - x0, row.height}, withAlpha(accent, 0.22f));
            strokeLine(vg, x0 + 0.5f, row.y, x0 + 0.5f, row.y + row.height, accent, 1.5f);
            strokeLine(vg, x1 - 0.5f, row.y, x1 - 0.5f, row.y + row.height, accent, 1.5f);
        }
        nvgRestore(vg);
    }

    if (dragMode == kDragZoomRect || dragMode == kDragMarquee) {
        const Rect r{std::min(dragFrom.x, dragTo.x), std::min(dragFrom.y, dragTo.y), std::abs(dragTo.x - dragFrom.x),
                     std::abs(dragTo.y - dragFrom.y)};
        const bool zoom = dragMode == kDragZoomRect;
        fillRect(vg, r, zoom ? withAlpha(t[6], 0.08f) : withAlpha(accent, 0.12f));
        strokeRect(vg, {r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, zoom ? withAlpha(t[6], 0.7f) : withAlpha(accent, 0.8f),
                   1);
    }

    if (frame.playhead) {
        const float x = std::round(xOfFrame(double(*frame.playhead))) + 0.5f;
        if (x >= lanesX - 1 && x <= lanesX + lanesWidth + 1) {
            strokeLine(vg, x, panel.y + 4, x, panel.bottom(), t[21], 1);
            nvgBeginPath(vg);
            nvgMoveTo(vg, x - 6, panel.y + 2);
            nvgLineTo(vg, x + 6, panel.y + 2);
            nvgLineTo(vg, x, panel.y + 10);
            nvgClosePath(vg);
            nvgFillColor(vg, t[21]);
            nvgFill(vg);
        }
    }
}

}  // namespace quor
