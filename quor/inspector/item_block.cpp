// The block of one selected item that is not a clip on a track: a section
// titled by its kind with its facts, then the pages of its kind.
#include "quor/inspector/item_block.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"
#include "quor/inspector/effect_stack_json.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

std::string leadInText(double seconds) {
    if (!(seconds > 0.0005)) return "the song's start";
    const double s = std::max(seconds, 0.0);
    const int minutes = int(s / 60);
    return dravkit::formatString("%d:%05.2f into the song", minutes, s - 60.0 * minutes);
}

std::string transitionLengthCell(std::int64_t frames, double fps) {
    const double seconds = fps > 0 ? double(frames) / fps : 0;
    for (const char* cell : {"0.5", "2", "1"})
        if (std::fabs(seconds - std::stod(cell)) <= 0.03) return cell;
    return {};
}

std::string transitionFramesText(std::int64_t frames, double fps) {
    return dravkit::formatString("%lld (%.2f s)", static_cast<long long>(frames), fps > 0 ? double(frames) / fps : 0.0);
}

namespace {

struct KindTitle {
    const char* key;
    const char* title;
};

KindTitle kindTitle(const ds::Item& item) {
    switch (item.kind) {
    case ds::ItemKind::clip: return {"clip", "Clip"};
    case ds::ItemKind::cadrell: return {"cadrell", "AUTO CADRELL"};
    case ds::ItemKind::title: return {"title", "Text Clip"};
    case ds::ItemKind::lottie: return {"motion-graphics", "Motion Graphics"};
    case ds::ItemKind::subtitle: return {"subtitle", "Subtitle"};
    case ds::ItemKind::fxregion:
        if (!item.fx.transition.empty()) return {"transition", "TRANSITION"};
        return {"fx-region", "FX region"};
    case ds::ItemKind::generate: return {"ai-prompt-clip", "AI Prompt Clip"};
    }
    return {"item", "Item"};
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void QuorApp::drawItemBlock(const Rect& r, float labelX, float valueX, float& y, const ds::Item& item) {
    if (inspectorPages.itemBlock) return inspectorPages.itemBlock(r, labelX, valueX, y, item);
    const ds::Sequence& seq = document.live;
    const KindTitle kind = kindTitle(item);
    const std::string title = upper(kind.title);
    if (item.kind == ds::ItemKind::cadrell) {
        const std::string line = item.id + " " + title;
        if (line != inspector.loggedCadrellTitle) {
            inspector.loggedCadrellTitle = line;
            dravkit::logMessage("inspector", "%s: its block's title %s", item.id.c_str(), title.c_str());
        }
    }
    const bool open = inspectorSection(r, labelX, y, kind.key, title, false);
    const std::int64_t offset = seq.startTimecode;
    if (open) {
        const ds::Track* track = seq.trackOfItem(item.id);
        drawInfoRow(labelX, valueX, y, r, "Name", item.name.empty() ? "-" : item.name);
        drawInfoRow(labelX, valueX, y, r, "Track", track ? seq.trackTitle(*track) : "-");
        drawInfoRow(labelX, valueX, y, r, "Start", formatTimecode(item.start + offset, seq.rate));
        drawInfoRow(labelX, valueX, y, r, "End", formatTimecode(item.start + item.duration + offset, seq.rate));
        drawInfoRow(labelX, valueX, y, r, "Duration", formatTimecode(item.duration, seq.rate));
        drawInfoRow(labelX, valueX, y, r, "Id", item.id + (item.enabled ? "" : " (disabled)"));
        if (item.kind == ds::ItemKind::clip || item.kind == ds::ItemKind::title || item.kind == ds::ItemKind::lottie ||
            item.kind == ds::ItemKind::generate)
            drawGroupRowOf(r, labelX, valueX, y, {item.id});
        if (item.kind == ds::ItemKind::lottie)
            drawInfoRow(labelX, valueX, y, r, "File",
                        item.lottie.file.path.empty()
                            ? "none (made in the Motion Editor)"
                            : std::filesystem::path(item.lottie.file.path).filename().string());
        if (item.kind == ds::ItemKind::cadrell) {
            const ds::Item* song = seq.findItem(item.cadrell.audioRef);
            drawInfoRow(labelX, valueX, y, r, "Song",
                        song ? song->name : item.cadrell.audioRef + " (missing)");
            const std::string lead = leadInText(item.cadrell.leadInSec);
            const std::string line = item.id + " " + lead;
            if (line != inspector.loggedLeadIn) {
                inspector.loggedLeadIn = line;
                dravkit::logMessage("inspector", "AUTO CADRELL %s Lead-in: %s", item.id.c_str(), lead.c_str());
            }
            drawInfoRow(labelX, valueX, y, r, "Lead-in", lead);
        }
    }
    if (item.kind == ds::ItemKind::cadrell) {
        // The cut result belongs to the Auto Cadrell items' runtime; its pages
        // are theirs.
        const CadrellResult* result = cadrellItems.resultOf(item.id);
        static const char* const states[] = {"waiting", "decoding the song", "tracking the beats", "ready", "failed"};
        if (!result) {
            drawInfoRow(labelX, valueX, y, r, "Cut", "-");
        } else if (result->state != CadrellResult::kReady) {
            const int state = std::clamp(result->state, 0, 4);
            drawInfoRow(labelX, valueX, y, r, "Cut", result->error.empty() ? states[state] : result->error);
        } else {
            drawInfoRow(labelX, valueX, y, r, "Clips", std::to_string(result->clipSongStarts.size()));
        }
    } else if (item.kind == ds::ItemKind::fxregion && !item.fx.transition.empty()) {
        drawTransitionRows(r, labelX, valueX, y, item);
    } else if (item.kind == ds::ItemKind::fxregion && open) {
        const cadrell::EffectStack stack = effectStackFromJson(item.fx.effects);
        drawInfoRow(labelX, valueX, y, r, "Effects",
                    std::to_string(stack.stack.size()) + (stack.off ? " (off)" : ""));
        for (const cadrell::EffectStack::Entry& e : stack.stack) drawInfoRow(labelX, valueX, y, r, "", e.plugin);
        drawInfoRow(labelX, valueX, y, r, "Applies to", "the video clips under it");
        if (item.fx.hasSourceSec)
            drawInfoRow(labelX, valueX, y, r, "Lane range",
                        dravkit::formatString("%.6f-%.6f s", item.fx.sourceSec[0], item.fx.sourceSec[1]));
    }
    if (item.kind == ds::ItemKind::title)
        y += drawTextClipPage(Rect{labelX - 4, y - 10, r.right() - labelX - 8, 4000}, item);
}

void QuorApp::drawTransitionRows(const Rect& r, float labelX, float valueX, float& y, const ds::Item& item) {
    const ds::Json& params = item.fx.transitionParams;
    auto param = [&](const char* key, const char* fallback) {
        const ds::Json* v = params.find(key);
        return v && v->kind == ds::Json::String ? v->text : std::string(fallback);
    };
    const double fps = document.live.rate.den > 0 ? double(document.live.rate.num) / document.live.rate.den : 25;
    struct Row {
        const char* label;
        const char* key;
        std::vector<const char*> cells, values;
        std::string current;
    };
    std::vector<Row> rows = {
        {"Transition", "kind", {"Dissolve", "Dip", "Fade", "Zoom", "Portal", "Shatter"},
         {"dissolve", "dip", "fade", "zoom-through", "portal", "shatter"}, item.fx.transition},
    };
    const bool ownRows = item.fx.transition == "zoom-through" || item.fx.transition == "portal" ||
                         item.fx.transition == "shatter";
    if (!ownRows) {
        rows.push_back({"Curve", "curve", {"Linear", "Smooth", "In", "Out"}, {"linear", "smooth", "in", "out"},
                        param("curve", "linear")});
        rows.push_back({"Colour", "color", {"Black", "White"}, {"black", "white"}, param("color", "black")});
    }
    rows.push_back({"Applies to", "scope", {"Both", "Picture", "Sound"}, {"both", "picture", "sound"},
                    param("scope", "both")});
    rows.push_back({"Length", "length", {"\u00BD s", "1 s", "2 s"}, {"0.5", "1", "2"},
                    transitionLengthCell(item.duration, fps)});
    for (const Row& row : rows) {
        if (y > r.bottom() - 30) continue;
        ui->text(labelX, y, row.label, theme()[7], 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        int current = -1;
        for (std::size_t i = 0; i < row.values.size(); ++i)
            if (row.current == row.values[i]) current = int(i);
        float cellsWidth = 0;
        for (const char* c : row.cells) cellsWidth += ui->textWidth(c, 13) + 8;
        Rect cells{valueX, y - 11, r.right() - 12 - valueX, 22};
        if (cellsWidth > cells.w) {
            y += 24;
            cells = Rect{labelX - 4, y - 11, r.right() - 12 - (labelX - 4), 22};
        }
        const std::string name = std::string("transition.") + row.key;
        namedRects[name] = {cells, int(row.cells.size())};
        int picked = current;
        if (ui->segmented(dravkit::ui::widgetId("inspector." + name), cells, row.cells.data(), int(row.cells.size()),
                          &picked, true) &&
            picked != current && picked >= 0) {
            const std::string text = scriptedCallees.setTransition
                                         ? scriptedCallees.setTransition(item.id, row.key, row.values[picked], "the inspector")
                                         : std::string("transitions are not in this build");
            if (!text.empty()) dravkit::logMessage("inspector", "%s", text.c_str());
        }
        y += 28;
    }
    drawInfoRow(labelX, valueX, y, r, "Frames", transitionFramesText(item.duration, fps));
    std::string tracks;
    if (const ds::Json* list = params.find("tracks"))
        for (const ds::Json& t : list->elements)
            if (const ds::Track* track = document.live.findTrack(t.string()))
                tracks += (tracks.empty() ? "" : ", ") + document.live.trackLabel(*track);
    drawInfoRow(labelX, valueX, y, r, "Tracks", tracks.empty() ? "every track" : tracks);
}

}  // namespace quor
