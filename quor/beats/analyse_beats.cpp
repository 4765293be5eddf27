#include "quor/beats/analyse_beats.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/app_commands.h"
#include "quor/app/quor_app.h"
#include "quor/beats/beat_analysis.h"
#include "quor/beats/beat_grid.h"
#include "quor/edit/common.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Item;
using ds::ItemKind;

namespace {

using ds::Sequence;

constexpr const char* kAnalyseBeats = "Analyse Beats";
constexpr const char* kAutomaticGrid = "the automatic beat grid";

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Numbers compared exactly; a NaN is never equal.
bool sameBeats(const ds::BeatInfo& a, const ds::BeatInfo& b) {
    if (!(a.range[0] == b.range[0] && a.range[1] == b.range[1] && a.bpm == b.bpm &&
          a.downbeatPhase == b.downbeatPhase && a.beatsPerBar == b.beatsPerBar && a.times.size() == b.times.size()))
        return false;
    for (std::size_t i = 0; i < a.times.size(); ++i)
        if (!(a.times[i] == b.times[i])) return false;
    return true;
}

// The automatic grid's clip and every clip of its file that sounds.
std::vector<const Item*> automaticGridClips(const Sequence& s, const Item& first) {
    std::vector<const Item*> clips;
    for (const ds::Track& track : s.tracks)
        for (const Item& item : track.items)
            if (item.kind == ItemKind::clip && item.clip.sound && item.duration > 0 &&
                item.clip.source.path == first.clip.source.path && isPlainSound(item))
                clips.push_back(&item);
    return clips;
}

}  // namespace

std::vector<std::string> QuorApp::soundsOfClips(const std::set<std::string>& ids) const {
    const Sequence& s = document.live;
    std::vector<std::string> sounds;
    const auto add = [&](const std::string& id) {
        if (std::find(sounds.begin(), sounds.end(), id) == sounds.end()) sounds.push_back(id);
    };
    for (const std::string& id : ids) {
        const Item* item = s.findItem(id);
        if (!item || !s.trackOfItem(id) || item->kind != ItemKind::clip || !item->clip.timeline.empty()) continue;
        if (item->clip.sound) {
            add(id);
            continue;
        }
        if (item->link.empty()) continue;
        // The sound clips detached from it.
        for (const ds::Track& track : s.tracks)
            for (const Item& other : track.items)
                if (other.kind == ItemKind::clip && other.link == item->link && !other.clip.picture) add(other.id);
    }
    return sounds;
}

std::vector<BeatRequest> QuorApp::beatRequestsOf(const std::vector<std::string>& ids) const {
    const double fps = edit::fpsOf(document.live);
    std::vector<BeatRequest> requests;
    for (const std::string& id : ids) {
        const Item* item = document.live.findItem(id);
        if (!item) continue;
        int64_t first = 0, end = 0;
        item->sourceSpan(first, end);
        requests.push_back({id, itemMediaPath(*item), double(first) / fps, double(end) / fps});
    }
    return requests;
}

std::string QuorApp::analyseBeats(const std::vector<std::string>& ids, const std::string& origin) {
    const std::vector<BeatRequest> requests = beatRequestsOf(ids);
    if (requests.empty()) {
        showMessage("Analyse Beats: select sound clips (or video clips with their sound) first", 1);
        return "no sound clip selected";
    }
    const int queued = beatAnalysis->ask(requests, origin);
    updateBeats();
    return dravkit::formatString("%d sound(s) to analyse (%s)", queued, origin.c_str());
}

void QuorApp::resetBeatUpdates() {
    beatStepChangeCount = -1;
    autoGridChangeCount = -1;
    autoGridAsked.clear();
    if (beatAnalysis) beatAnalysis->cancelAll();
}

void QuorApp::updateBeats() {
    watchAutomaticGrid();
    beatAnalysis->pump(document.live, &cadrellItems);
    // Results wait while a drag or a held control may still change the clips.
    if (timeline.gesture || (services.activeControl && services.activeControl() != 0)) return;
    for (BeatAnalysis::Result& r : beatAnalysis->takeResults()) {
        if (!r.error.empty()) {
            showMessage("Analyse Beats: " + r.error, 1);
            continue;
        }
        const Sequence& live = document.live;
        const Item* item = live.findItem(r.itemId);
        if (!item || item->kind != ItemKind::clip || itemMediaPath(*item) != r.path) {
            dravkit::logMessage("beats", "%s: no longer that sound's clip: its grid not written", r.itemId.c_str());
            continue;
        }
        const std::string name = item->name.empty() ? fileName(r.path) : item->name;
        const bool chosen = item->clip.beatSource;
        const bool gridSound = isGridSound(live, *item, &cadrellItems);
        const char* suffix = chosen      ? ""
                             : gridSound ? " (the beat grid: the first music clip)"
                                         : " (not the grid: Use as Grid to make it)";
        showMessage(dravkit::formatString("%s: %.1f BPM, %zu beats%s", name.c_str(), r.beats.bpm,
                                          r.beats.times.size(), suffix),
                    0);
        if (gridSound && !chosen)
            dravkit::logMessage("beats", "%s: the automatic beat grid's (the first music clip)", r.itemId.c_str());
        else if (!gridSound)
            dravkit::logMessage("beats", "%s: Use as Grid off: its beats not the timeline's grid (Analyse Beats leaves it so)",
                                r.itemId.c_str());
        if (sameBeats(item->clip.beats, r.beats)) {
            dravkit::logMessage("beats", "%s: its grid as it was (no step)", r.itemId.c_str());
            continue;
        }
        const auto write = [id = r.itemId, beats = r.beats](Sequence& s) {
            if (Item* clip = s.findItem(id)) clip->clip.beats = beats;
        };
        const bool joins = r.batch == beatStepBatch && std::int64_t(document.changeCounter) == beatStepChangeCount &&
                           document.lastStepLabel() == beatStepLabel;
        if (joins && beatStepByAutomaticGrid) {
            document.noteChange("Analyse Beats (" + r.itemId + ", the automatic beat grid)", write,
                                "the step that made it the grid: " + (beatStepLabel.empty() ? "none" : beatStepLabel));
        } else if (joins) {
            document.noteChange(beatStepLabel + " (" + r.itemId + ")", write, "the Analyse Beats step");
        } else {
            document.commitStep(kAnalyseBeats, write);
            beatStepLabel = kAnalyseBeats;
            beatStepBatch = r.batch;
            beatStepByAutomaticGrid = false;
        }
        beatStepChangeCount = std::int64_t(document.changeCounter);
    }
}

void QuorApp::watchAutomaticGrid() {
    const bool preference = autoBeatGrid();
    const std::int64_t changes = std::int64_t(document.changeCounter);
    if (changes == autoGridChangeCount && preference == autoGridPreference) return;
    const bool firstRun = autoGridChangeCount < 0 || preference != autoGridPreference;
    autoGridChangeCount = changes;
    autoGridPreference = preference;

    const Sequence& s = document.live;
    const Item* first = autoGridItem(s, &cadrellItems);
    std::vector<const Item*> clips;
    std::string text;
    if (first) {
        clips = automaticGridClips(s, *first);
        std::vector<std::string> others;
        for (const Item* clip : clips)
            if (clip != first) others.push_back(clip->id);
        const ds::Track* track = s.trackOfItem(first->id);
        const std::string name = first->name.empty() ? fileName(first->clip.source.path) : first->name;
        text = dravkit::formatString("%s %s %s (the first music clip added%s%s)",
                                     track ? s.trackLabel(*track).c_str() : "?", first->id.c_str(), name.c_str(),
                                     others.empty() ? "" : "; its file's clips too: ", joinedIds(others).c_str());
        if (first->kind != ItemKind::clip || !first->clip.sound) text += ", its sound off: no grid from it";
    } else if (!preference) {
        text = "off (Settings > General: Beat grid)";
    } else if (autoGridOn(s)) {
        text = hasUsedGrid(s, &cadrellItems) ? "none: a sound used as the grid by choice (Use as Grid)"
                                             : "none: no music clip";
    } else {
        text = "off for this timeline (Stop Using as Grid left it none)";
    }
    if (text != autoGridText) {
        autoGridText = text;
        dravkit::logMessage("beats", "the automatic grid: %s", text.c_str());
    }
    std::set<std::string> before;
    before.swap(autoGridClips);
    for (const Item* clip : clips) autoGridClips.insert(clip->id);

    if (firstRun || !document.redoSteps.empty()) return;
    std::vector<std::string> ask;
    for (const Item* clip : clips) {
        if (before.count(clip->id) || autoGridAsked.count(clip->id) ||
            BeatGrid::gridOf(s, *clip, &cadrellItems).hasBeats() ||
            beatAnalysis->statusOf(clip->id).state != BeatAnalysis::Status::kNone)
            continue;
        autoGridAsked.insert(clip->id);
        ask.push_back(clip->id);
    }
    const std::vector<BeatRequest> requests = beatRequestsOf(ask);
    if (requests.empty()) return;
    beatAnalysis->ask(requests, kAutomaticGrid);
    beatStepLabel = document.lastStepLabel();
    beatStepBatch = beatAnalysis->batch();
    beatStepChangeCount = std::int64_t(document.changeCounter);
    beatStepByAutomaticGrid = true;
}

void QuorApp::logStoredBeats() {
    const Sequence& s = document.live;
    for (const ds::Track& track : s.tracks)
        for (const Item& item : track.items) {
            if (item.kind != ItemKind::clip || beatsEmpty(item.clip.beats)) continue;
            const ds::BeatInfo& b = item.clip.beats;
            const char* grid = item.clip.beatSource                  ? ""
                               : isGridSound(s, item, &cadrellItems) ? "; the automatic grid's (the first music clip)"
                                                                      : "; Use as Grid off";
            const std::string division =
                item.clip.beatDivision != 1.0 ? "; its grid " + beatDivisionText(item.clip.beatDivision) : "";
            dravkit::logMessage("beats", "%s %s %.3f-%.3f: %s; beats hash %016llx (stored in the sequence: no analysis)%s%s",
                                item.id.c_str(), itemMediaPath(item).c_str(), b.range[0], b.range[1],
                                beatGridSummary(b).c_str(), (unsigned long long)beatTimesHash(b.times), grid,
                                division.c_str());
        }
}

std::optional<std::string> beatAnalysisCommand(QuorApp& app, const CommandCall& call) {
    if (call.name != "beats.analyse") return std::nullopt;
    return app.analyseBeats(app.soundsOfClips(app.timeline.selection), call.via);
}

std::optional<bool> beatAnalysisEnabled(const QuorApp& app, const std::string& command) {
    if (command != "beats.analyse") return std::nullopt;
    return !app.soundsOfClips(app.timeline.selection).empty();
}

}  // namespace quor
