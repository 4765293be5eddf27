// The transition links of the timeline's rows and their description.

#include "quor/edit/transition_links.h"

#include <cmath>
#include <map>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/stroke_line.h"
#include "quor/document/timecode.h"
#include "quor/edit/transitions.h"
#include "quor/effects/cut_transition.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace {

namespace ds = dravkit::sequence;

// The text last logged per timeline, for the life of the process (UI thread).
std::map<const void*, std::string>& loggedLinks() {
    static std::map<const void*, std::string> logged;
    return logged;
}

const Timeline::Row* rowOf(const std::vector<Timeline::Row>& rows, const std::string& trackId) {
    for (const Timeline::Row& row : rows)
        if (row.track && row.track->id == trackId) return &row;
    return nullptr;
}

std::string trackLabelOf(const ds::Sequence& seq, const std::string& id) {
    for (const ds::Track& t : seq.tracks)
        if (t.id == id) return seq.trackLabel(t);
    return "?";
}

void fillCircle(NVGcontext* vg, float x, float y, float r, NVGcolor c) {
    nvgBeginPath(vg);
    nvgCircle(vg, x, y, r);
    nvgFillColor(vg, c);
    nvgFill(vg);
}

}  // namespace

void drawTransitionLinks(const TimelineFrame& frame, const ds::Sequence& seq, const std::vector<Timeline::Row>& rows,
                         float lanesX, double viewStart, double framesPerPoint, const std::set<std::string>& selected,
                         const void* timeline) {
    if (!frame.cadrellItems || !(framesPerPoint > 0)) return;
    std::map<std::string, std::string> trackOfTransition;
    for (const ds::Track& track : seq.tracks)
        for (const ds::Item& item : track.items)
            if (item.kind == ds::ItemKind::fxregion && !item.fx.transition.empty())
                trackOfTransition[item.id] = track.id;

    const auto xOf = [&](std::int64_t f) { return float((double(f) - viewStart) / framesPerPoint + lanesX); };
    std::string description;
    if (!trackOfTransition.empty()) {
        NVGcontext* vg = frame.vg;
        const NVGcolor purple = dravkit::ui::theme()[33];
        for (const auto& [cutTrack, transitions] : cutTransitionsOf(seq, *frame.cadrellItems)) {
            const Timeline::Row* cutRow = rowOf(rows, cutTrack);
            for (const CutTransition& c : transitions) {
                const auto found = trackOfTransition.find(c.id);
                const Timeline::Row* itemRow = found == trackOfTransition.end() ? nullptr : rowOf(rows, found->second);
                if (!cutRow || !itemRow) continue;
                const bool isSelected = selected.count(c.id) > 0;
                const NVGcolor colour = isSelected ? dravkit::ui::theme()[9] : purple;
                const float o = std::round(xOf(c.cut)) + 0.5f;
                float q = xOf(c.start), p = xOf(c.end);
                if (p - q < 3) {
                    q = o - 1.5f;
                    p = o + 1.5f;
                }
                const float y = cutRow->y, h = cutRow->height;
                const bool above = itemRow->y < y;
                const float lineTop = above ? itemRow->y + itemRow->height - 1 : y + h - 1;
                const float lineBottom = above ? y + 1 : itemRow->y + 1;
                if (vg) {
                    nvgBeginPath(vg);
                    nvgRoundedRect(vg, q, y + 1, p - q, h - 2, 3);
                    nvgFillColor(vg, dravkit::ui::withAlpha(purple, 0.3f));
                    nvgFill(vg);
                    nvgBeginPath(vg);
                    nvgRoundedRect(vg, q + 0.75f, y + 1.75f, p - q - 1.5f, h - 3.5f, 3);
                    nvgStrokeWidth(vg, 1.5f);
                    nvgStrokeColor(vg, colour);
                    nvgStroke(vg);
                    strokeLine(vg, o, y + 1, o, y + h - 1, colour, 1);
                    strokeLine(vg, o, lineTop, o, lineBottom, colour, 1.5f);
                    fillCircle(vg, o, lineTop, 2.5f, colour);
                    fillCircle(vg, o, lineBottom, 2.5f, colour);
                }
                if (!frame.scripted) continue;
                description += dravkit::formatString(
                    "%s%s (%s) on %s: its cut at %s on %s, its span x %.0f-%.0f there, the line x %.0f y %.0f-%.0f%s",
                    description.empty() ? "" : "; ", c.id.c_str(), transitionKindName(c).c_str(),
                    trackLabelOf(seq, found->second).c_str(),
                    formatTimecode(seq.startTimecode + c.cut, seq.rate).c_str(), trackLabelOf(seq, cutTrack).c_str(), q,
                    p, o, std::min(lineTop, lineBottom), std::max(lineTop, lineBottom),
                    isSelected ? " (selected: the accent)" : "");
            }
        }
    }
    if (!frame.scripted) return;
    std::string& logged = loggedLinks()[timeline];
    if (description == logged) return;
    const bool wasShown = !logged.empty();
    logged = description;
    if (wasShown || !description.empty())
        dravkit::logMessage("draw", "transition links: %s", description.empty() ? "none" : description.c_str());
}

}  // namespace quor
