// The record every call into the timeline gets, built from the window's
// state, with each callback wired to the window's operation that carries it
// out. Operations whose subsystem is not in this build leave their callback
// empty, which the timeline reads as "leave that step out".

#include <filesystem>

#include "dravkit/host.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/menu.h"
#include "quor/app/quor_app.h"
#include "quor/audio/audio_output.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

bool done(int state) { return state == 4; }
bool failed(int state) { return state == 5; }
bool waiting(int state) { return state == 1; }

std::string afterReason(int state, const std::string& reason) {
    return waiting(state) ? " (after " + reason + ")" : std::string();
}

}  // namespace

void QuorApp::refreshToolSettings() {
    toolSettings.tool = controls.tool;
    toolSettings.magnet = controls.magnetOverride ? !controls.magnet : controls.magnet;
    toolSettings.keepPairs = controls.keepPairs;
    toolSettings.holdPositions = controls.holdPositions;
    toolSettings.tagColour = controls.tagColour;
}

TimelineFrame QuorApp::timelineFrame() {
    TimelineFrame f;
    f.ui = ui;
    f.vg = vg;
    f.document = &document;
    f.cadrellItems = &cadrellItems;
    f.mediaCache = mediaCache.get();
    f.audioCache = audioCache.get();
    f.playhead = &playhead;
    f.pixelRatio = frame.uiScale;

    for (const auto& [key, r] : transitionRenders) {
        if (r.state == 0) continue;
        RenderSpan s;
        s.start = r.start;
        s.end = r.end;
        s.state = done(r.state) ? RenderSpan::kDone : failed(r.state) ? RenderSpan::kFailed
                  : r.state == 3 ? RenderSpan::kRunning : RenderSpan::kPending;
        s.progress = r.state == 3 ? r.progress : -1;
        s.label = "the transition " + r.itemId + afterReason(r.state, r.reason);
        if (failed(r.state)) s.error = r.reason;
        s.itemId = s.owner = r.itemId;
        s.kind = "transition";
        s.key = key;
        s.file = r.file;
        if (waiting(r.state)) s.waitingFor = r.reason;
        f.renderSpans.push_back(std::move(s));
    }
    for (const auto& [key, job] : compositeJobs) {
        const bool nested = !job.nestedTimeline.empty();
        if (job.frame >= 0 || job.state == 0 || (nested && job.nestedStart < 0)) continue;
        const bool master = job.owner == "master";
        const bool runs = key == renderingCompositeKey || (job.state == 3 && job.progress >= 0.5);
        RenderSpan s;
        s.start = nested ? job.nestedStart : job.start;
        s.end = nested ? job.nestedEnd : job.end;
        s.state = done(job.state) ? RenderSpan::kDone : failed(job.state) ? RenderSpan::kFailed
                  : runs ? RenderSpan::kRunning : RenderSpan::kPending;
        s.progress = s.state == RenderSpan::kRunning ? job.progress : -1;
        s.label = job.effectNames + " on " + (master ? std::string("the timeline") : job.trackLabel + "'s composite") +
                  afterReason(job.state, job.reason);
        if (failed(job.state)) s.error = job.reason;
        if (!nested) s.ownerId = job.owner;
        s.kind = master ? "timeline composite" : "track composite";
        s.owner = master ? "master" : job.trackLabel;
        s.key = key;
        s.file = done(job.state) ? job.finishedFile : job.partialFile;
        s.jobId = job.jobId;
        if (waiting(job.state)) s.waitingFor = job.reason;
        f.renderSpans.push_back(std::move(s));
    }
    if (services.mattesRenderSpans) services.mattesRenderSpans(f);

    f.monoFace = hasMono;
    f.showMenu = [this](const dravkit::ui::Menu& menu, float x, float y) {
        if (dravkit::showContextMenu(menu, x, y)) return;
        if (openPopupMenu) openPopupMenu(menu, x, y);
    };
    f.showMessage = [this](const std::string& text, bool held) { showMessage(text, held ? 1 : 0); };
    if (editServices.cadrellSet)
        f.cadrellSet = [this](const std::string& id, const std::string& key, const std::string& value, const char* why,
                              bool merge) { return editServices.cadrellSet(id, key, value, why, merge); };
    if (editServices.addEffectRegion) {
        f.addFxClip = [this](const std::string& trackId, const char* why) {
            return editServices.addEffectRegion(trackId, {}, why);
        };
        f.addFxClipFor = [this](const std::string& itemId, const char* why) {
            return editServices.addEffectRegion({}, itemId, why);
        };
    }
    f.closeGaps = [this](const std::string& trackId, const char* why) { return closeGaps(why, trackId); };
    f.toggleClipMute = [this](const char* why) { return toggleClipMute(why); };
    f.attachDetachAudio = [this](const char* why) { return attachDetachCommand(why); };
    f.attachDetachLabel = [this] { return attachDetachLabel(); };
    f.toggleClipsOn = [this](const char* why) { return toggleClipsOn(why); };
    f.selectInPool = [this](const std::string& id, const char* why) { return selectInPool(id, why); };
    f.removeSelected = [this](bool ripple) { return removeSelected(ripple); };
    f.groupItems = [this](const std::string& groupId, bool newGroup, const char* why) {
        return groupItems(groupId, newGroup, why);
    };
    f.openTimelineOf = [this](const std::string& itemId, const char* why) {
        deferredActions.push_back([this, id = itemId, reason = std::string(why)] { openCompoundTimeline(id, reason); });
    };
    f.muteLabel = [this] { return muteLabel(); };
    f.mediaSeconds = [this](const ds::Item& item) { return mediaLengthOf(item); };
    f.stretchAnimations = editServices.stretchAnimations;
    f.confirm = [this](const std::string& question, const std::string& detail, const std::string& button,
                       std::function<void(TimelineFrame&)> action) {
        askLater(question, detail, button, std::move(action));
    };

    refreshToolSettings();
    f.tools = &toolSettings;
    f.scripted = options.scripted() || !options.exportStill.empty();
    f.playing = services.audioPlaying && services.audioPlaying();
    f.meters = audioOutput ? &audioOutput->trackMeters : nullptr;
    f.zoomHeld = controls.zHeld;
    f.clock = [this] { return now(); };
    f.cursorOut = &this->frame.cursorKind;
    f.hintOut = &this->frame.cursorText;
    f.markIn = markIn;
    f.markOut = markOut;
    if (views.destinationTrack) f.destinationTrackId = views.destinationTrack();
    f.offlineFiles = &offlineFiles;
    return f;
}

std::string QuorApp::muteLabel() const {
    const SoundTargets targets = soundTargets();
    if (targets.ids.empty()) return {};
    return targets.anySoundOn ? "Mute" : "Unmute";
}

double QuorApp::mediaLengthOf(const ds::Item& item) {
    if (item.kind == ds::ItemKind::cadrell) {
        const CadrellResult* result = cadrellItems.resultOf(item.id);
        return result && result->songLength > 0 ? result->songLength : -1;
    }
    if (item.kind != ds::ItemKind::clip) return -1;
    if (item.clip.timeline.empty()) {
        const std::string& project = document.filePath.empty() ? document.sourcePath : document.filePath;
        const std::string folder = project.empty() ? std::string() : std::filesystem::path(project).parent_path().string();
        const ds::MediaRef ref = resolvedMediaRef(folder, item.clip.source);
        const std::string path = ref.path.empty() ? item.clip.source.relative : ref.path;
        double seconds = 0;
        if (mediaKind(path) == kStillMedia || !services.mediaDuration || !services.mediaDuration(path, seconds))
            return -1;
        return seconds;
    }
    const ds::Sequence* nested = document.timeline(item.clip.timeline);
    if (!nested) return -1;
    const double fps = nested->rate.den < 1 ? 25.0 : double(nested->rate.num) / double(nested->rate.den);
    return fps > 0 ? double(nested->endFrame()) / fps : -1;
}

void QuorApp::askLater(const std::string& question, const std::string& detail, const std::string& button,
                       std::function<void(TimelineFrame&)> action) {
    deferredActions.push_back([this, question, detail, button, action = std::move(action)] {
        if (!askUser(question, detail, button)) return;
        TimelineFrame fresh = timelineFrame();
        action(fresh);
    });
}

}  // namespace quor
