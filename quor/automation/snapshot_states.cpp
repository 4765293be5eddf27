// The states of a snapshot run: each brings the window from whatever the
// state before left into its own, through the editor's commands, and says in
// one sentence what its picture shows.
#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "quor/app/quor_app.h"
#include "quor/automation/snapshot_run.h"
#include "quor/document/timecode.h"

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

std::string joinedEffects(const ds::Item& item) {
    std::string names;
    for (const ds::NativeEffect& effect : item.clip.nativeEffects)
        names += (names.empty() ? "" : ", ") + effect.effect;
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
        // Its palette is the host's window, which this window cannot open.
        failure = "the palette of " + found->effect + " cannot be opened: no effect palettes in this window";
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
           "; its effects: " + (item ? joinedEffects(*item) : std::string("none"));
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

}  // namespace

std::string firstTitleClip(const dravkit::sequence::Sequence& sequence) {
    const ds::Item* chosen = nullptr;
    // Among equal starts the first track's, in the sequence's order of tracks.
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items)
            if (titleKind(item) && (!chosen || item.start < chosen->start)) chosen = &item;
    return chosen ? chosen->id : std::string();
}

std::string applySnapshotState(QuorApp& app, SnapshotRun& run, const SnapshotState& state, std::string& failure) {
    failure.clear();
    if ((app.play.pending || app.play.startedAt > 0) && app.services.stopPlayback)
        app.services.stopPlayback(kResetReason);
    app.popupMenu().isOpen = false;
    for (const std::string& name : run.putBack) {
        const std::string result = app.command(name, kResetReason);
        dravkit::logMessage("snapshot", "%s put back: %s", name.c_str(), result.c_str());
    }
    run.putBack.clear();
    if (app.scriptedCallees.showLibraryBin) app.scriptedCallees.showLibraryBin("media");
    app.timeline.clearSelection();
    const std::int64_t end = app.document.live.endFrame();
    app.timeline.showFrames(0, double(end < 2 ? 1 : end));

    std::string described;
    if (state.name == "timeline") described = timelineState(app, state, failure);
    else if (state.name == "effects") described = effectsState(app, state, failure, "colour.adjust", true, "FX");
    else if (state.name == "colour") described = colourState(app, run, state, failure);
    else if (state.name == "motion") described = motionState(app, state, failure);
    else if (state.name == "beat") failure = "no beat grid in this window (its song cannot be set up)";
    else described = titlesState(app, state, failure);

    app.status.text.clear();
    app.status.kind = 0;
    return described;
}

}  // namespace quor
