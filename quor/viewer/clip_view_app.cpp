// The window's clip view: its hooks into the document, the library's
// ranges, the media and sound caches and the main player, and the slots
// through which the commands and keys reach it.

#include <filesystem>
#include <system_error>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "quor/app/memory_watchdog.h"
#include "quor/app/quor_app.h"
#include "quor/audio/app_playback.h"
#include "quor/audio/audio_cache.h"
#include "quor/audio/audio_output.h"
#include "quor/document/timecode.h"
#include "quor/library/media_cache.h"
#include "quor/library/media_kind.h"
#include "quor/viewer/clip_view.h"

namespace quor {

namespace {

// The folder the library's ranges are resolved against.
std::string rangeFolder(const Document& document) {
    const std::string& path = document.filePath.empty() ? document.sourcePath : document.filePath;
    return path.empty() ? std::string() : std::filesystem::path(path).parent_path().string();
}

ClipViewProbe probeSource(MediaCache* cache, const AppServices& services, const std::string& path) {
    ClipViewProbe probe;
    probe.name = std::filesystem::path(path).filename().string();
    probe.kind = mediaKind(path);
    if (probe.kind == kNotMedia) return probe;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        probe.error = "not found";
        return probe;
    }
    if (!cache) {
        probe.error = "no media cache";
        return probe;
    }
    if (probe.kind == kAudioMedia) {
        const SoundEntry* sound = cache->sound(path);
        if (!sound || !sound->reason.empty()) {
            probe.error = sound ? sound->reason : std::string();
            return probe;
        }
        probe.seconds = sound->duration;
        probe.hasSound = true;
        probe.ok = true;
        return probe;
    }
    if (cache->probe(path) < 0) {
        probe.error = cache->refusal(path);
        return probe;
    }
    std::int32_t width = 0, height = 0;
    if (!cache->info(path, probe.seconds, width, height, probe.hasSound) && services.mediaDuration)
        services.mediaDuration(path, probe.seconds);
    probe.width = width;
    probe.height = height;
    probe.ok = true;
    return probe;
}

}  // namespace

void QuorApp::connectClipView() {
    ClipViewHooks h;
    h.probe = [this](const std::string& path) { return probeSource(mediaCache.get(), services, path); };
    h.rangeOf = [this](const std::string& path) -> std::optional<ClipViewRange> {
        const dravkit::sequence::SourceRange* r = document.live.findRange(path, rangeFolder(document));
        if (!r) return std::nullopt;
        return ClipViewRange{r->in, r->out};
    };
    h.setRange = [this](const std::string& path, std::int64_t in, std::int64_t out, const std::string& how,
                        std::int64_t) {
        dravkit::sequence::Sequence trial = document.live;
        if (!trial.setRange(path, rangeFolder(document), in, out)) return;
        const std::string name = std::filesystem::path(path).filename().string();
        document.commitStep("Range of " + name, [&trial](dravkit::sequence::Sequence& s) { s = std::move(trial); });
        dravkit::logMessage("library", "%s: its range %lld-%lld (%s)", name.c_str(), static_cast<long long>(in),
                            static_cast<long long>(out), how.c_str());
    };
    h.showMessage = [this](const std::string& text, int kind) { showMessage(text, kind); };
    h.sequencePlays = [this] { return play.pending || audioOutput->playing(); };
    h.stopSequence = [this](const std::string& how) { stopSequence(how); };
    h.prepareSource = [this](const std::string& path) {
        if (mediaCache) mediaCache->probe(path);
    };
    h.sound = [this](const std::string& path, bool urgent) { return audioCache->request(path, urgent); };
    h.soundStatus = [this](const std::string& path) { return audioCache->statusText(path); };
    h.decoding = [this] { return audioCache->decoding(); };
    h.soundsInUse = [this](const std::vector<std::string>& paths) { audioCache->setWanted(paths); };
    h.memoryHeld = [this]() -> std::optional<double> {
        const MemoryWatchdog& w = watchdog();
        if (w.state.load() < 2) return std::nullopt;  // over the hard limit
        return w.residentMb.load();
    };
    h.rebuildSequenceProgram = [this] { playback->rebuild = true; };
    h.sequencePlayheadText = [this] {
        return formatTimecode(playhead + document.live.startTimecode, document.live.rate);
    };
    h.refreshRate = [] { return dravkit::displayRefreshRate(); };
    h.now = [] { return steadyNowSeconds(); };
    h.clearCaches = [this] {
        if (services.clearCompositorCaches) services.clearCompositorCaches();
    };
    h.insertSource = [this](const std::string& how) { return sourceEdit(0, how); };
    h.changeCounter = [this] { return document.revision; };
    h.playhead = [this] { return playhead; };
    h.setPlayhead = [this](std::int64_t frame) { setPlayhead(frame); };
    h.sequenceMark = [this](bool in) -> std::int64_t& { return in ? markIn : markOut; };

    ClipViewPlayer p;
    AudioOutput& out = *audioOutput;
    p.playing = [&out] { return out.playing(); };
    p.speed = [&out] { return out.speed(); };
    p.positionAt = [&out](double t) { return out.positionAt(t); };
    p.setProgram = [&out](std::shared_ptr<const Mixer::Program> program) { out.setProgram(std::move(program)); };
    p.seek = [&out](double s) { out.seek(s); };
    p.setLoop = [&out](bool on) { out.setLoop(on, 0, 0); };
    p.requestStart = [&out](double speed) { out.requestStart(speed); };
    p.clearRequest = [&out] { out.clearRequest(); };

    clipViewer = std::make_shared<ClipView>(controls.clipView, document.live, std::move(h), std::move(p));
    ClipView& cv = *clipViewer;

    // Play requests go to the clip view while it shows a source.
    auto sequencePlay = views.play;
    views.play = [this, &cv, sequencePlay](double speed, const std::string& how) {
        if (controls.clipView.shown && !controls.clipView.source.empty()) cv.playClipView(speed, how);
        else if (sequencePlay) sequencePlay(speed, how);
    };
    auto sequenceStop = services.stopPlayback;
    services.stopPlayback = [&cv, sequenceStop](const std::string& how) {
        if (cv.busy()) cv.stopClipView(how);
        else if (sequenceStop) sequenceStop(how);
    };
    services.clipViewPlaying = [&cv] { return cv.busy(); };
    services.otherSoundActive = [&cv] { return cv.playing(); };
    views.clipViewMark = [&cv](bool in, bool clear, const std::string& how) { return cv.clipViewMark(in, clear, how); };
    views.goToMark = [&cv](bool in) { return cv.goToMark(in); };
    views.setDestinationTrack = [&cv](bool picture, int n, const std::string& how) {
        return cv.setDestination(picture, n, how);
    };
    views.destinationTrack = [&cv] {
        const dravkit::sequence::Track* t = cv.destinationTrack();
        return t ? t->id : std::string();
    };
}

void QuorApp::stepClipView() {
    if (clipViewer) clipViewer->stepClipViewPlay();
}

}  // namespace quor
