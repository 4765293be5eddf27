// The inspector's Beats section of the clips a page edits: how far their
// analysis is, their grid division and whether they are the timeline's grid.
// Drawn afresh every frame; it keeps nothing between frames.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/beats/beat_analysis.h"
#include "quor/beats/beat_grid.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;
using ds::Item;
using ds::Sequence;

namespace {

constexpr const char* kOrigin = "the inspector";
constexpr float kRow = 24, kLine = 16, kSegmentHeight = 22, kButtonWidth = 120;
constexpr const char* kDivisionLabels[] = {"1/4", "1/2", "1", "2", "4", "8", "16", "32", "48"};
constexpr double kDivisions[] = {0.25, 0.5, 1, 2, 4, 8, 16, 32, 48};
constexpr int kFirstRow = 5;

constexpr const char* kAnalyseHint =
    "Analyse Beats: the beat grid of the sound's media range (its file from its In to its Out), tracked as cadrell "
    "tracks a song; a grid made before is there at once";
constexpr const char* kDivisionHint =
    "Grid: the beats a line of the timeline's grid stands for (1/4, 1/2: lines between the beats; 4: a bar; 48: a "
    "song's section, from the first downbeat); the Magnet and Cut at Beats follow it";
constexpr const char* kGridHint =
    "Use as Grid: its beats are a beat grid over its own span, at its own division (each sound used as the grid its "
    "own; two playing together both drawn, the lower track's fainter, the Magnet taking the nearest beat of either): "
    "the bars on the ruler, Cut at Beats (the highest one) and the Cadrell items cutting to it. While no sound is "
    "chosen, the first music clip added is the grid by itself (Settings > General: Beat grid); on for another sound, "
    "the grid moves there; off with none left chosen, this timeline has none";

int divisionIndex(double division) {
    for (int i = 0; i < 9; ++i)
        if (std::fabs(division - kDivisions[i]) <= 1e-9) return i;
    return -1;
}

// What the analysis of the page's clips has come to.
struct Progress {
    int inProgress = 0, failed = 0, analysed = 0;
    BeatAnalysis::Status shown;  // of the sounds in progress
    std::string error;           // the last failure's
    const Item* single = nullptr;
};

Progress progressOf(const Sequence& s, const BeatAnalysis& analysis, const std::vector<std::string>& ids) {
    Progress p;
    for (const std::string& id : ids) {
        const Item* item = s.findItem(id);
        if (!item) continue;
        if (!p.single) p.single = item;
        const BeatAnalysis::Status status = analysis.statusOf(id);
        switch (status.state) {
        case BeatAnalysis::Status::kWaiting:
        case BeatAnalysis::Status::kDecoding:
        case BeatAnalysis::Status::kAnalysing:
            if (p.inProgress++ == 0 || status.state == BeatAnalysis::Status::kAnalysing) p.shown = status;
            break;
        case BeatAnalysis::Status::kFailed:
            ++p.failed;
            p.error = status.text;
            break;
        default:
            if (item->kind == ds::ItemKind::clip && !beatsEmpty(item->clip.beats)) ++p.analysed;
        }
    }
    return p;
}

struct Line {
    std::string text;
    NVGcolor colour;
};

Line stateLine(const Progress& p, std::size_t ids) {
    if (p.inProgress > 0) {
        std::string text = p.shown.state == BeatAnalysis::Status::kAnalysing
                               ? dravkit::formatString("analysing… %.1f s", p.shown.seconds)
                           : p.shown.state == BeatAnalysis::Status::kDecoding
                               ? std::string("decoding the sound…")
                               : dravkit::formatString("waiting (%d before)", p.shown.position);
        if (ids >= 2) text += dravkit::formatString(" · %d of %zu to go", p.inProgress, ids);
        return {text, theme()[23]};
    }
    if (p.failed > 0)
        return {ids < 2 ? "failed: " + p.error : dravkit::formatString("%d failed: %s", p.failed, p.error.c_str()),
                theme()[24]};
    if (ids == 1) {
        const ds::BeatInfo* beats = p.single->kind == ds::ItemKind::clip ? &p.single->clip.beats : nullptr;
        if (!beats || beatsEmpty(*beats)) return {"not analysed", theme()[6]};
        return {dravkit::formatString("%.1f BPM, %zu beats", beats->bpm, beats->times.size()), theme()[6]};
    }
    return {dravkit::formatString("%d of %zu sounds analysed", p.analysed, ids), theme()[7]};
}

std::string spanName(const Sequence& s, const BeatSpan& span) {
    return (span.track ? s.trackLabel(*span.track) : std::string("T?")) + "'s " + span.item->id;
}

// Where the grid lies for a page of one sound with beats.
std::string gridLineOf(const Sequence& s, const Item& clip, bool isGrid, const std::vector<BeatSpan>& spans) {
    if (!isGrid) {
        std::vector<const BeatSpan*> over;
        for (const BeatSpan& span : spans)
            if (span.start < clip.start + clip.duration && clip.start < span.end &&
                std::none_of(over.begin(), over.end(), [&](const BeatSpan* o) { return o->item == span.item; }))
                over.push_back(&span);
        if (over.empty()) return "off: not the timeline's grid (Use as Grid makes it)";
        std::string text = "off: the grid over it is " + spanName(s, *over[0]);
        if (over.size() > 1) text += " and " + spanName(s, *over[1]);
        if (over.size() > 2) text += dravkit::formatString(" and %d more", int(over.size() - 2));
        return text;
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    const BeatSpan* above = nullptr;
    for (const BeatSpan& span : spans) {
        if (span.item->id != clip.id) continue;
        if (ranges.empty() || ranges.back().second < span.start)
            ranges.emplace_back(span.start, span.end);
        else
            ranges.back().second = std::max(ranges.back().second, span.end);
        if (above || span.layer <= 0) continue;
        for (const BeatSpan& other : spans)
            if (other.layer == span.layer - 1 && other.start <= span.start && other.end > span.start) above = &other;
    }
    std::string text;
    if (ranges.empty()) {
        text = "not the grid";
    } else {
        text = "the grid over " + timelineRange(s, ranges[0].first, ranges[0].second);
        if (ranges.size() > 1) text += ", " + timelineRange(s, ranges[1].first, ranges[1].second);
        if (ranges.size() > 2) text += dravkit::formatString(" and %zu more", ranges.size() - 2);
        if (above) text += " (with " + spanName(s, *above) + "'s over it there: both drawn)";
    }
    if (clip.kind == ds::ItemKind::clip && !clip.clip.beatSource) text = "automatic (the first music clip): " + text;
    return text;
}

// A named button of the inspector, pressed when `on`.
bool sectionButton(QuorApp& app, const std::string& name, const Rect& r, const std::string& label, bool enabled,
                   bool on) {
    app.namedRects[name] = {r, 1};
    return app.ui->buttonAt(dravkit::ui::widgetId("inspector." + name), r, label.c_str(), enabled, on);
}

int sectionSegments(QuorApp& app, const std::string& name, const Rect& r, const char* const* labels, int count,
                    int selected) {
    app.namedRects[name] = {r, count};
    app.hovered(r, kDivisionHint);
    int picked = selected;
    return app.ui->segmented(dravkit::ui::widgetId("inspector." + name), r, labels, count, &picked, true) ? picked
                                                                                                          : -1;
}

}  // namespace

void QuorApp::drawBeatsSection(Rect& area, const std::vector<std::string>& ids, float labelWidth) {
    if (!ui || !beatAnalysis) return;
    const Sequence& s = document.live;
    const Progress progress = progressOf(s, *beatAnalysis, ids);
    if (!progress.single) return;
    // A click acts once the section is drawn: the clips read here stay as
    // they were while it draws.
    std::function<void()> clicked;
    const auto text = [&](const Rect& r, const std::string& t, const NVGcolor& colour, float size) {
        ui->text(r.x, r.y + r.h / 2, t, colour, size, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    };
    const auto line = [&](const Line& l) {
        Rect row = area.takeTop(kLine);
        row.takeLeft(labelWidth);
        text(row, ui->elide(l.text, row.w, 11), l.colour, 11);
    };

    Rect title = area.takeTop(kRow);
    text(title.takeLeft(labelWidth), "Beats", theme()[6], 13);
    const Rect analyse = title.takeLeft(std::min(kButtonWidth, title.w));
    const bool busy = progress.inProgress > 0;
    hovered(analyse, kAnalyseHint);
    if (sectionButton(*this, "clip.beats", analyse,
                      busy ? "Analysing…" : progress.analysed > 0 ? "Analyse Again" : "Analyse Beats", !busy, false))
        clicked = [this, ids] { analyseBeats(ids, kOrigin); };
    area.takeTop(3);
    line(stateLine(progress, ids.size()));
    area.takeTop(5);

    const std::vector<std::string> sounds = beatSoundsAmong(ids);
    if (sounds.empty()) {
        if (clicked) clicked();
        return;
    }
    std::vector<const Item*> clips;
    for (const std::string& id : sounds) clips.push_back(s.findItem(id));
    const int index = divisionIndex(clips[0]->clip.beatDivision);
    bool mixed = false;
    std::string texts;
    std::vector<std::string> seen;
    for (const Item* clip : clips) {
        mixed = mixed || divisionIndex(clip->clip.beatDivision) != index;
        std::string t = beatDivisionText(clip->clip.beatDivision);
        if (t.rfind("a line ", 0) == 0) t.erase(0, 7);
        if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        texts += (texts.empty() ? "" : ", ") + t;
        seen.push_back(t);
    }

    Rect gridRow = area.takeTop(kRow);
    text(gridRow.takeLeft(labelWidth), "Grid", theme()[6], 13);
    const Rect first{gridRow.x, gridRow.y + (kRow - kSegmentHeight) / 2, gridRow.w, kSegmentHeight};
    int chosen = sectionSegments(*this, "clip.beats.division", first, kDivisionLabels, kFirstRow,
                                 !mixed && index >= 0 && index < kFirstRow ? index : -1);
    area.takeTop(3);
    Rect secondRow = area.takeTop(kRow);
    secondRow.takeLeft(labelWidth);
    const Rect second{secondRow.x, secondRow.y + (kRow - kSegmentHeight) / 2, first.w * 4 / 5, kSegmentHeight};
    if (const int picked = sectionSegments(*this, "clip.beats.division2", second, kDivisionLabels + kFirstRow, 4,
                                           !mixed && index >= kFirstRow ? index - kFirstRow : -1);
        picked >= 0)
        chosen = picked + kFirstRow;
    if (chosen >= 0 && chosen < 9)
        clicked = [this, chosen] { command(std::string("beatgrid.division=") + kDivisionLabels[chosen], kOrigin); };
    area.takeTop(3);
    line(mixed ? Line{"mixed: " + texts, theme()[6]} : Line{beatDivisionText(clips[0]->clip.beatDivision), theme()[7]});
    area.takeTop(5);

    const bool on = isGridSound(s, *clips[0], &cadrellItems);
    Rect toggleRow = area.takeTop(kRow);
    toggleRow.takeLeft(labelWidth);
    const Rect toggle = toggleRow.takeLeft(std::min(kButtonWidth, toggleRow.w));
    hovered(toggle, kGridHint);
    if (sectionButton(*this, "clip.beats.grid", toggle, on ? "✓ Use as Grid" : "Use as Grid", true, on))
        clicked = [this, sounds, on] { setUseAsGrid(sounds, !on, kOrigin); };
    area.takeTop(3);
    std::string where;
    if (clips.size() >= 2) {
        const auto used = std::count_if(clips.begin(), clips.end(),
                                        [&](const Item* c) { return isGridSound(s, *c, &cadrellItems); });
        where = dravkit::formatString("%d of %zu used as the grid", int(used), clips.size());
    } else {
        where = gridLineOf(s, *clips[0], on, BeatGrid::beatSpansOf(s, &cadrellItems, nullptr, true));
    }
    line({where, theme()[7]});
    area.takeTop(5);
    if (clicked) clicked();
}

}  // namespace quor
