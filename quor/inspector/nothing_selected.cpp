// The inspector with nothing selected: the row of cells that chooses the
// timeline's, the selected track's or a group's block, that block's pages,
// MASTER and AUTO CADRELL; and Cadrell Settings, which finds the same Auto
// Cadrell item and brings its pages up.
#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/app_commands.h"
#include "quor/app/quor_app.h"
#include "quor/document/groups.h"
#include "quor/inspector/timeline_settings.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

const ds::Item* cadrellItemFor(const ds::Sequence& s, const ds::Track* track, std::int64_t playhead,
                               std::string& which) {
    const auto isCadrell = [](const ds::Item& i) { return i.kind == ds::ItemKind::cadrell; };
    const auto holds = [&](const ds::Item& i) { return playhead >= i.start && playhead < i.start + i.duration; };
    if (track) {
        for (const ds::Item& i : track->items)
            if (isCadrell(i) && holds(i)) return which = "the selected track's, at the playhead", &i;
        const ds::Item* first = nullptr;
        for (const ds::Item& i : track->items)
            if (isCadrell(i) && (!first || i.start < first->start)) first = &i;
        if (first) return which = "the selected track's", first;
    }
    for (const ds::Track& t : s.tracks)
        for (const ds::Item& i : t.items)
            if (isCadrell(i) && holds(i)) return which = "the one at the playhead", &i;
    // Last track first, only a strictly earlier start replacing: the later
    // track wins among equal starts.
    const ds::Item* first = nullptr;
    for (auto t = s.tracks.rbegin(); t != s.tracks.rend(); ++t)
        for (const ds::Item& i : t->items)
            if (isCadrell(i) && (!first || i.start < first->start)) first = &i;
    if (first) which = "the sequence's first";
    return first;
}

bool showInspectorIfHidden(QuorApp& app) {
    if (app.menus.inspectorShown && app.layout.state.inspectorShown) return false;
    app.layout.state.inspectorShown = app.menus.inspectorShown = true;
    app.layout.state.layoutLogged = app.menus.layoutLogged = false;
    return true;
}

namespace {

std::string trackBlockTitle(const ds::Sequence& s, const ds::Track* track) {
    if (!track) return "Track";
    return track->name.empty() ? "Track " + s.trackLabel(*track) : s.trackTitle(*track);
}

std::string itemDescription(const ds::Sequence& s, const ds::Item& item) {
    const ds::Track* track = s.trackOfItem(item.id);
    return (item.name.empty() ? item.id : item.name + " (" + item.id + ")") + " on " +
           (track ? s.trackLabel(*track) : std::string("-"));
}

NVGcolor groupDotColour(const std::string& name) {
    if (const GroupColour* c = findGroupColour(name)) return nvgRGB(c->r, c->g, c->b);
    return theme()[38];
}

std::string cutStatus(const CadrellResult& r) {
    switch (r.state) {
    case CadrellResult::kWaiting: return "waiting";
    case CadrellResult::kDecoding: return "decoding the song";
    case CadrellResult::kTracking: return "tracking the beats";
    default: return r.error.empty() ? "failed" : "failed: " + r.error;
    }
}

}  // namespace

std::vector<float> nothingSelectedCellWidths(float rowWidth, int groups, float timelineWidth, float trackLabelWidth,
                                             float blockTitleWidth, bool& showLabel) {
    const float tw = timelineWidth + 8, kw = trackLabelWidth + 8;
    const float g = groups > 0 ? std::clamp((rowWidth - tw - kw) / float(groups), 14.f, 24.f) : 0;
    const float rest = rowWidth - g * float(groups);
    const float half = rest / 2;
    float first = half, second = half;
    showLabel = false;
    if (!(half >= timelineWidth + 16 && half >= blockTitleWidth + 16)) {
        first = std::min(half, timelineWidth + 16);
        second = rest - first;
        showLabel = second < blockTitleWidth + 8;
    }
    std::vector<float> widths{first, second};
    widths.insert(widths.end(), std::size_t(groups), g);
    return widths;
}

void QuorApp::drawNothingSelected(const Rect& r, float labelX, float valueX, float& y) {
    if (!ui) return;
    InspectorPrefs& prefs = inspectorPrefs();
    const ds::Sequence& seq = document.live;
    const ds::Track* found = seq.findTrack(timeline.currentTrack);
    if (!found && inspectorPages.sourcePage && inspectorPages.sourcePage(r, labelX, valueX, y)) {
        inspector.block = inspector.loggedBlock = "nothing selected: the source block";
        return;
    }
    // The pages may change the sequence: keep copies of what is read later.
    const std::optional<ds::Track> track = found ? std::optional<ds::Track>(*found) : std::nullopt;
    std::string which;
    const ds::Item* meant = cadrellItemFor(seq, found, playhead, which);
    const std::optional<ds::Item> item = meant ? std::optional<ds::Item>(*meant) : std::nullopt;
    const std::string description = item ? itemDescription(seq, *item) : "";

    std::string line = "TIMELINE";
    if (item) line += "; AUTO CADRELL " + description + ", " + which + " (its Cadrell and Group pages)";
    if (track) line += "; TRACK " + seq.trackTitle(*track);
    inspector.block = "nothing selected: " + line;
    if (inspector.block != inspector.loggedBlock || inspector.nothingFrame < frameCounter - 1)
        dravkit::logMessage("inspector", "%s", inspector.block.c_str());
    inspector.loggedBlock = inspector.block;
    inspector.nothingFrame = frameCounter;

    // The cells: Timeline, the track, one per group.
    const std::vector<ds::SourceGroup> groups = seq.sourceGroups;
    const int n = int(groups.size());
    const Rect row = settingsRowRect(r, labelX, y);
    const std::string title = trackBlockTitle(seq, track ? &*track : nullptr);
    const std::string trackLabel = track ? seq.trackLabel(*track) : title;
    bool showLabel = false;
    const std::vector<float> widths =
        nothingSelectedCellWidths(row.w, n, ui->textWidth("Timeline", 13), ui->textWidth(trackLabel, 13),
                                  ui->textWidth(title, 13), showLabel);
    std::string trackCell = showLabel ? trackLabel : title;
    if (showLabel && ui->textWidth(trackCell, 13) + 8 > widths[1])
        trackCell = ui->elide(trackCell, widths[1] - 8, 13);
    std::vector<std::string> labels{"Timeline", trackCell};
    std::vector<std::string> colourNames;
    for (const ds::SourceGroup& g : groups) {
        labels.emplace_back();
        colourNames.push_back(groupColourName(seq, g));
    }
    std::vector<float> edges{row.x};
    for (float w : widths) edges.push_back(edges.back() + w);

    std::string cells = labels[0] + " | " + labels[1];
    for (int i = 0; i < n; ++i)
        cells += " | \xE2\x97\x8F " + groups[std::size_t(i)].name + " (" + colourNames[std::size_t(i)] + ")";
    cells += " (";
    for (std::size_t i = 0; i < widths.size(); ++i) cells += dravkit::formatString(i ? ", %.0f" : "%.0f", widths[i]);
    cells += " pt)";
    if (cells != inspector.cellsText) {
        inspector.cellsText = cells;
        dravkit::logMessage("inspector", "nothing selected: the cells %s", cells.c_str());
    }
    namedRects["block"] = {row, 2 + n};
    namedEdges["block"] = edges;
    for (const ds::SourceGroup& g : groups) inspector.groupCells.push_back(g.id);

    int current = track && prefs.block == "track" ? 1 : 0;
    if (prefs.block.rfind("group:", 0) == 0) {
        current = track ? 1 : 0;
        for (int i = 0; i < n; ++i)
            if (groups[std::size_t(i)].id == prefs.block.substr(6)) current = 2 + i;
    }
    ui->accentOverride = theme()[current == 0 ? 35 : current == 1 ? 36 : 38];
    ui->accentOverrideOn = true;
    std::vector<const char*> texts;
    for (const std::string& l : labels) texts.push_back(l.c_str());
    int picked = current;
    const bool took = ui->segmentedWidths(inspectorId("block"), row, texts.data(), widths.data(), 2 + n, &picked,
                                          true, track ? 0u : 2u, 0u);
    ui->accentOverrideOn = false;
    // The row's help first: a group cell's own help replaces it.
    hovered(row, track ? "Timeline: this timeline's settings. Track: " + seq.trackTitle(*track) + "'s"
                       : std::string("Timeline: this timeline's settings (Track: a track selected first: its label, "
                                     "its header)"));
    const float cy = row.y + row.h / 2;
    for (int i = 0; i < n; ++i) {
        const float x0 = edges[std::size_t(2 + i)], w = widths[std::size_t(2 + i)];
        const float radius = std::min(w / 2 - 3, 5.f);
        const NVGcolor c = groupDotColour(colourNames[std::size_t(i)]);
        if (NVGcontext* vg = ui->vg) {
            nvgBeginPath(vg);
            nvgCircle(vg, x0 + w / 2, cy, radius);
            nvgFillColor(vg, c);
            nvgFill(vg);
            if (current == 2 + i) {
                nvgBeginPath(vg);
                nvgCircle(vg, x0 + w / 2, cy, radius + 1.25f);
                nvgStrokeWidth(vg, 1.5f);
                nvgStrokeColor(vg, c);
                nvgStroke(vg);
            }
        }
        hovered(Rect{x0, row.y, w, row.h},
                groups[std::size_t(i)].name + " (" + colourNames[std::size_t(i)] + "): its group's settings");
    }
    if (took && picked != current) {
        current = picked;
        prefs.block = picked == 0 ? "timeline" : picked == 1 ? "track" : "group:" + groups[std::size_t(picked - 2)].id;
        if (prefs.onBlock) prefs.onBlock(prefs.block);
        const std::string shown = picked < 2 ? labels[std::size_t(picked)] : groups[std::size_t(picked - 2)].name;
        dravkit::logMessage("inspector", "nothing selected: the %s block shown%s", shown.c_str(),
                            prefs.onBlock ? " (kept in the preferences)" : "");
    }

    y += 32;
    ui->accentOverride = theme()[current == 0 ? 35 : current == 1 ? 36 : 38];
    ui->accentOverrideOn = true;
    if (current == 1 && track) drawTrackSettings(r, labelX, valueX, y, *track);
    else if (current >= 2) drawGroupSettings(r, labelX, valueX, y, groups[std::size_t(current - 2)].id);
    else drawTimelineSettings(r, labelX, valueX, y);
    ui->accentOverrideOn = false;
    y += 6;

    if (!track && inspectorSection(r, labelX, y, "master", "MASTER", false)) drawMasterSettings(r, labelX, valueX, y);
    if (item && inspectorSection(r, labelX, y, "cadrell-pages", "AUTO CADRELL", true)) {
        drawInfoRow(labelX, valueX, y, r, "Item", description);
        drawInfoRow(labelX, valueX, y, r, "Shown", which);
        const CadrellResult* result = cadrellItems.resultOf(item->id);
        if (result && result->state == CadrellResult::kReady) {
            y += 8;
            if (inspectorPages.cadrellPages)
                y += inspectorPages.cadrellPages(Rect{labelX, y - 10, r.right() - labelX - 12, 4000}, *item) + 6;
        } else {
            drawInfoRow(labelX, valueX, y, r, "Cut", result ? cutStatus(*result) : "-");
        }
    }
}

std::string QuorApp::inspectorCommand(const std::string& itemId, const std::string& how) {
    const ds::Sequence& seq = document.live;
    std::string which;
    const ds::Item* item = nullptr;
    if (const ds::Item* named = itemId.empty() ? nullptr : seq.findItem(itemId);
        named && named->kind == ds::ItemKind::cadrell) {
        item = named;
        which = "its own menu";
    }
    if (!item)
        for (const std::string& id : timeline.selection)
            if (const ds::Item* i = seq.findItem(id); i && i->kind == ds::ItemKind::cadrell)
                if (!item || i->start < item->start) item = i, which = "the selected one";
    if (!item) item = cadrellItemFor(seq, seq.findTrack(timeline.currentTrack), playhead, which);
    if (!item) {
        inspector.cadrellRefusedAt = now();
        dravkit::logMessage("inspector", "Cadrell Settings (%s): no Auto Cadrell in this sequence", how.c_str());
        showMessage("Cadrell Settings: no Auto Cadrell in this sequence", 1);
        return "no Auto Cadrell in this sequence";
    }
    const std::string id = item->id, name = item->name;
    const ds::Track* track = seq.trackOfItem(id);
    const std::string trackLabel = track ? seq.trackLabel(*track) : "-";
    inspector.cadrellRefusedAt = -1;
    if (timeline.selection != std::set<std::string>{id}) timeline.setSelection({id}, id);
    inspector.cadrellPage = 0;
    inspector.revealPages = true;
    if (showInspectorIfHidden(*this)) dravkit::logMessage("inspector", "shown (Cadrell Settings)");
    InspectorPrefs& prefs = inspectorPrefs();
    if (prefs.keptSections.erase("cadrell-pages.closed")) prefs.sectionsChanged();
    const std::string text =
        dravkit::formatString("AUTO CADRELL %s (%s) on %s, %s: selected, its Cadrell > %s page", id.c_str(),
                              name.empty() ? "no name" : name.c_str(), trackLabel.c_str(), which.c_str(), "Edit");
    dravkit::logMessage("inspector", "Cadrell Settings (%s): %s", how.c_str(), text.c_str());
    return text;
}

std::optional<std::string> inspectorCommands(QuorApp& app, const CommandCall& call) {
    if (call.name == "movie.settings") return app.inspectorCommand("", call.via);
    return std::nullopt;
}

}  // namespace quor
