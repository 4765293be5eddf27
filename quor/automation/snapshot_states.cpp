// The states of a snapshot run: each brings the window from whatever the
// state before left into its own, through the editor's commands, and says in
// one sentence what its picture shows.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "quor/anim/native_fx.h"
#include "quor/app/panel_commands.h"
#include "quor/app/quor_app.h"
#include "quor/app/tool_window_owners.h"
#include "quor/automation/snapshot_run.h"
#include "quor/beats/beat_analysis.h"
#include "quor/beats/beat_grid.h"
#include "quor/document/timecode.h"
#include "quor/timeline/fx_badges.h"

namespace quor {

namespace {

namespace ds = dravkit::sequence;

const char* const kResetReason = "--snapshot: the next picture's state";
const char* const kReason = "--snapshot";

std::string timecodeOf(const QuorApp& app) { return formatTimecode(app.playhead, app.document.live.rate); }

std::int64_t middleOf(const ds::Sequence& sequence) { return sequence.endFrame() / 2; }
std::int64_t middleOf(const ds::Item& item) { return item.start + item.duration / 2; }

std::int64_t frameOfState(const QuorApp& app, const SnapshotState& state, std::int64_t otherwise) {
    if (!state.seconds) return otherwise;
    const ds::Rate& rate = app.document.live.rate;
    return snapshotFrameOf(*state.seconds, rate.num, rate.den);
}

bool ownPicture(const ds::Item& item) {
    return item.kind == ds::ItemKind::clip && item.clip.picture && item.clip.timeline.empty();
}
bool titleKind(const ds::Item& item) { return item.kind == ds::ItemKind::title || item.kind == ds::ItemKind::lottie; }

void showBrowser(QuorApp& app, int segment) {
    if (app.scriptedCallees.showBrowser) app.scriptedCallees.showBrowser(segment, kReason);
}

// That item alone selected, its track the current one.
void selectOnly(QuorApp& app, const std::string& id) {
    app.timeline.setSelection({id}, id);
    if (const ds::Track* track = app.document.live.trackOfItem(id)) app.timeline.currentTrack = track->id;
}

std::string effectNames(const ds::Item& item) {
    const std::string names = nativeFxNames(item.clip.nativeEffects);
    return names.empty() ? "none" : names;
}

std::string timelineState(QuorApp& app, const SnapshotState& state, std::string& failure) {
    showBrowser(app, 0);
    if (!state.target.empty() && !app.document.live.findItem(state.target)) {
        failure = "no item " + state.target;
        return {};
    }
    app.setPlayhead(frameOfState(app, state, middleOf(app.document.live)));
    if (!state.target.empty()) selectOnly(app, state.target);
    return "the library's media in its column, the whole sequence in the timeline, the playhead at " +
           timecodeOf(app) + ", " +
           (state.target.empty() ? std::string("nothing selected (the inspector's Timeline block)")
                               : state.target + " selected");
}

// A clip selected with an effect of its own shown: its first (or first of
// `defaultEffect`) when it has one, else `defaultEffect` added in memory.
std::string effectsState(QuorApp& app, const SnapshotState& state, std::string& failure,
                         const std::string& defaultEffect, bool firstEffect, const char* tab) {
    const ds::Sequence& sequence = app.document.live;
    const std::size_t equals = state.target.find('=');
    std::string id = state.target.substr(0, equals);
    std::int64_t target = frameOfState(app, state, middleOf(sequence));
    if (!id.empty()) {
        const ds::Item* item = sequence.findItem(id);
        if (!item) {
            failure = "no item " + id;
            return {};
        }
        if (!state.seconds) target = middleOf(*item);
    }
    app.setPlayhead(target);
    if (id.empty()) {
        for (const ds::Track& track : sequence.tracks) {
            for (const ds::Item& item : track.items)
                if (ownPicture(item) && item.enabled && item.start <= app.playhead &&
                    app.playhead < item.start + item.duration) {
                    id = item.id;
                    break;
                }
            if (!id.empty()) break;
        }
        if (id.empty()) {
            failure = "no clip with a picture under the playhead at " + timecodeOf(app);
            return {};
        }
    }
    const ds::Item* item = sequence.findItem(id);
    if (!ownPicture(*item)) {
        failure = id + " is not a clip with a picture of its own";
        return {};
    }
    const auto& effects = item->clip.nativeEffects;
    const auto found = firstEffect ? effects.begin()
                                   : std::find_if(effects.begin(), effects.end(), [&](const ds::NativeEffect& e) {
                                         return e.effect == defaultEffect;
                                     });
    std::string note;
    if (equals == std::string::npos && found != effects.end()) {
        EffectPalettes::Key key;
        key.kind = "v";
        key.ownerType = "clip";
        key.owner = id;
        key.effect = found->uid;
        key.index = int(found - effects.begin());
        key.displayName = nativeFxName(found->effect);
        // Its palette is the host's window, which this window cannot open.
        failure = "the palette of " + key.displayName + " cannot be opened: no effect palettes in this window (" +
                  key.text() + ")";
        return {};
    }
    const std::string effectStep = equals != std::string::npos ? state.target : id + "=" + defaultEffect;
    if (!app.scriptedCallees.nativeFx || !app.scriptedCallees.nativeFx(effectStep)) {
        failure = "--native-fx " + effectStep + " failed (" +
                  (app.scriptedCallees.nativeFx ? "said above" : "no native effects in this window") + ")";
        return {};
    }
    note = "added: " + effectStep + " (in memory, never saved)";
    selectOnly(app, id);
    showBrowser(app, 0);
    item = app.document.live.findItem(id);
    return id + " (" + (item ? item->name : std::string()) + ") selected at " + timecodeOf(app) +
           ", the inspector's Video > " + tab + " page; its effect " + note +
           "; its effects: " + (item ? effectNames(*item) : std::string("none"));
}

std::string colourState(QuorApp& app, SnapshotRun& run, const SnapshotState& state, std::string& failure) {
    std::string described = effectsState(app, state, failure, "colour.control", false, "Color");
    if (described.empty()) return {};
    const std::string result = app.command("view.scope.on", "--snapshot: View > Waveform");
    // Only what this state switched on is switched off again.
    if (result == "Waveform Scope: on") run.putBack.push_back("view.scope.off");
    return described + "; " + result + " (its palette beside the viewer)";
}

// The text or Motion Graphics clip a titles or motion state shows, selected
// at SEC or its middle; null with `failure` set when there is none.
const ds::Item* titleClip(QuorApp& app, const SnapshotState& state, std::string& failure) {
    const ds::Sequence& sequence = app.document.live;
    const ds::Item* chosen = nullptr;
    if (!state.target.empty()) {
        chosen = sequence.findItem(state.target);
        if (!chosen || !titleKind(*chosen)) {
            failure = chosen ? state.target + " is not a text or Motion Graphics clip" : "no item " + state.target;
            return nullptr;
        }
    } else {
        chosen = sequence.findItem(firstTitleClip(sequence));
        if (!chosen) {
            failure = "no text or Motion Graphics clip in the sequence";
            return nullptr;
        }
    }
    app.setPlayhead(frameOfState(app, state, middleOf(*chosen)));
    selectOnly(app, chosen->id);
    return chosen;
}

std::string titlesState(QuorApp& app, const SnapshotState& state, std::string& failure) {
    const ds::Item* item = titleClip(app, state, failure);
    if (!item) return {};
    showBrowser(app, 4);
    return item->id + " (" + item->name + ") selected at " + timecodeOf(app) +
           ", the Titles browser in the library's column";
}

std::string motionState(QuorApp& app, const SnapshotState& state, std::string& failure) {
    if (!titleClip(app, state, failure)) return {};
    showBrowser(app, 0);
    failure = "its Motion Editor cannot be opened: no Motion Editors in this window";
    return {};
}

bool soundClip(const ds::Item& item) {
    return item.kind == ds::ItemKind::clip && !item.clip.picture && item.clip.sound && item.duration > 0;
}

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Each grid of the sequence in one phrase: its song, tempo and beats.
std::string describeGrids(const std::vector<BeatSpan>& spans) {
    std::string text;
    std::set<const ds::Item*> said;
    for (const BeatSpan& span : spans) {
        if (!span.item || !said.insert(span.item).second) continue;
        char line[160];
        std::snprintf(line, sizeof line, "%s at %.1f BPM, %zu beats", span.item->id.c_str(), span.grid.bpm,
                      span.grid.beats ? span.grid.beats->size() : std::size_t(0));
        text += (text.empty() ? "" : "; ") + std::string(line);
    }
    return text.empty() ? "no song with beats" : text;
}

std::string beatState(QuorApp& app, SnapshotRun& run, const SnapshotState& state, std::string& failure) {
    const ds::Sequence& sequence = app.document.live;
    const ds::Item* song = state.target.empty() ? sequence.findItem(snapshotSong(sequence, &app.cadrellItems))
                                                : sequence.findItem(state.target);
    if (!song || !soundClip(*song)) {
        failure = state.target.empty() ? "no sound clip in the sequence (the beat grid's song)"
                                       : state.target + " is not a sound clip";
        return {};
    }
    const std::string songId = song->id;
    const std::string songName = song->name.empty() ? fileNameOf(song->clip.source.path) : song->name;
    const std::int64_t songStart = song->start, songEnd = song->start + song->duration;
    showBrowser(app, 0);

    std::string gridText;
    const std::string mode = beatGridMode(app);
    if (mode == "beats") {
        gridText = "the beat grid on Beats already";
    } else {
        gridText = app.command("beatgrid.beats", kReason);
        run.putBack.push_back("beatgrid." + mode);
    }

    // The picture clips over the song, by track, both ordered by text.
    std::map<std::string, std::set<std::string>> over;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items)
            if (ownPicture(item) && item.enabled && item.start < songEnd && item.start + item.duration > songStart)
                over[track.id].insert(item.id);
    std::size_t most = 0;
    for (const auto& [track, ids] : over) most = std::max(most, ids.size());
    std::string note = "no Auto Cadrell: no picture clip over the song";
    if (most == 1) note = "no Auto Cadrell: one picture clip over the song (two at least): the beat grid alone";
    // Making an Auto Cadrell item is not a command of this window.
    else if (most >= 2) note = "no Auto Cadrell (Make Auto Cadrell is not in this window): the beat grid alone";
    app.timeline.clearSelection();

    std::string beatText;
    song = app.document.live.findItem(songId);
    if (song && BeatGrid::gridOf(app.document.live, *song, &app.cadrellItems).hasBeats()) {
        beatText = "its beats there; " + snapshotSeekBeat(app, run, state);
    } else if (song) {
        beatText = "Timeline > Analyse Beats: " + app.analyseBeats({songId}, "--snapshot: Timeline > Analyse Beats") +
                   ", the playhead on a beat once they are there";
        run.awaitedSong = songId;
        app.setPlayhead(frameOfState(app, state, middleOf(app.document.live)));
    } else {
        beatText = "the song no longer in the sequence: no beats";
        app.setPlayhead(frameOfState(app, state, middleOf(app.document.live)));
    }
    return "the song " + songId + " (" + songName + "); " + gridText + "; " + note + "; " + beatText +
           "; nothing selected (the inspector's Timeline block), the whole sequence in the timeline";
}

// The window's palettes and Motion Editors closed, each with its reason.
void closeToolWindows(SnapshotRun& run) {
    if (!run.toolWindows) return;
    EffectPalettes& palettes = run.toolWindows->effectPalettes;
    if (palettes.list && palettes.close)
        for (const EffectPalettes::Listed& palette : palettes.list()) palettes.close(palette.name, kResetReason);
    MotionEditors& editors = run.toolWindows->motionEditors;
    if (editors.list && editors.closeEditor)
        for (const MotionEditors::Listed& editor : editors.list()) editors.closeEditor(editor.name, kResetReason);
}

}  // namespace

std::string firstTitleClip(const dravkit::sequence::Sequence& sequence) {
    const ds::Item* chosen = nullptr;
    // Among equal starts the first track's, in the sequence's order of tracks.
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items)
            if (titleKind(item) && (!chosen || item.start < chosen->start)) chosen = &item;
    return chosen ? chosen->id : std::string();
}

std::string snapshotSong(const dravkit::sequence::Sequence& sequence, const CadrellItems* items) {
    std::vector<const ds::Item*> candidates;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items)
            if (soundClip(item)) candidates.push_back(&item);
    for (const ds::Item* item : candidates)
        if (fileNameOf(item->clip.source.path).find("Drosk Silence") != std::string::npos) return item->id;
    if (const ds::Item* automatic = autoGridItem(sequence, items))
        if (std::find(candidates.begin(), candidates.end(), automatic) != candidates.end()) return automatic->id;
    return candidates.empty() ? std::string() : candidates.front()->id;
}

std::string snapshotSeekBeat(QuorApp& app, SnapshotRun& run, const SnapshotState& state) {
    const ds::Sequence& sequence = app.document.live;
    std::int64_t target = frameOfState(app, state, middleOf(sequence));
    std::string reason = state.seconds ? "@SEC" : "the sequence's middle";
    const std::vector<BeatSpan> spans = BeatGrid::beatSpansOf(sequence, &app.cadrellItems, nullptr, true);
    const auto eachBeat = [&](const std::function<void(std::int64_t)>& fn) {
        for (const BeatSpan& span : spans)
            if (span.item && span.grid.hasBeats() && span.end > span.start)
                forEachSpanBeat(sequence, span, span.start, span.end - 1, [&](std::uint64_t, std::int64_t f) { fn(f); });
    };
    if (!state.seconds && run.cadrellStart >= 0 && run.cadrellClips > 0) {
        std::vector<std::int64_t> after;
        eachBeat([&](std::int64_t f) {
            if (f >= run.cadrellStart) after.push_back(f);
        });
        std::sort(after.begin(), after.end());
        if (!after.empty()) {
            const std::size_t k = std::min(std::size_t(2 * run.cadrellClips), after.size() - 1);
            target = after[k];
            char text[160];
            std::snprintf(text, sizeof text,
                          "the Auto Cadrell's beat %zu (the middle of its %d clips with a picture: each source once)",
                          k + 1, run.cadrellClips);
            reason = text;
        }
    }
    bool found = false;
    std::int64_t nearest = 0;
    eachBeat([&](std::int64_t f) {
        const auto distance = [target](std::int64_t a) { return a > target ? a - target : target - a; };
        if (!found || distance(f) < distance(nearest)) nearest = f, found = true;
    });
    const std::string grids = describeGrids(spans);
    if (!found) {
        app.setPlayhead(target);
        return "no beat in the grid (" + grids + "): the playhead at " + timecodeOf(app);
    }
    app.setPlayhead(nearest);
    return "the playhead on the beat at " + timecodeOf(app) + " (" + reason + "; the grid: " + grids + ")";
}

std::string applySnapshotState(QuorApp& app, SnapshotRun& run, const SnapshotState& state, std::string& failure) {
    failure.clear();
    if ((app.play.pending || app.play.startedAt > 0) && app.services.stopPlayback)
        app.services.stopPlayback(kResetReason);
    app.popupMenu().isOpen = false;
    closeToolWindows(run);
    for (const std::string& name : run.putBack) {
        const std::string result = app.command(name, kResetReason);
        dravkit::logMessage("snapshot", "%s put back: %s", name.c_str(), result.c_str());
    }
    run.putBack.clear();
    run.awaitedSong.clear();
    run.cadrellStart = -1;
    run.cadrellClips = 0;
    if (app.scriptedCallees.showLibraryBin) app.scriptedCallees.showLibraryBin("media");
    app.timeline.clearSelection();
    const std::int64_t end = app.document.live.endFrame();
    app.timeline.showFrames(0, double(end < 2 ? 1 : end));

    std::string described;
    if (state.name == "timeline") described = timelineState(app, state, failure);
    else if (state.name == "effects") described = effectsState(app, state, failure, "colour.adjust", true, "FX");
    else if (state.name == "colour") described = colourState(app, run, state, failure);
    else if (state.name == "motion") described = motionState(app, state, failure);
    else if (state.name == "beat") described = beatState(app, run, state, failure);
    else described = titlesState(app, state, failure);

    app.status.text.clear();
    app.status.kind = 0;
    return described;
}

}  // namespace quor
