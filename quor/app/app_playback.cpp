// The window's playback: the open sequence's play program rebuilt on change,
// play and stop, the sound asked for around the play position, the pending
// start and the scripted "--play".
#include <atomic>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/host.h"
#include "dravkit/ui/ui.h"
#include "quor/app/memory_watchdog.h"
#include "quor/app/quor_app.h"
#include "quor/audio/app_playback.h"
#include "quor/audio/audio_cache.h"
#include "quor/audio/audio_output.h"
#include "quor/audio/fx_runtime.h"
#include "quor/audio/sound_store.h"
#include "quor/beats/beat_grid.h"
#include "quor/document/timecode.h"
#include "quor/edit/transitions.h"
#include "quor/effects/cut_transition.h"
#include "quor/viewer/clip_view.h"

namespace quor {

std::string nextChainPrefix() {
    static std::atomic<int> counter{0};
    return "d" + std::to_string(++counter) + "/";
}

void QuorApp::setUpPlayback() {
    playback = std::make_unique<AppPlayback>([] { dravkit::wakeHost(); });
    AppPlayback& p = *playback;
    ProgramBuilder& b = p.builder;
    b.chainPrefix = nextChainPrefix();
    b.stretcher = &p.stretcher;
    b.peaks = &p.peaks;
    b.timelineOf = [this](const std::string& id) { return document.timeline(id); };
    b.transitionsOf = [this](const dravkit::sequence::Sequence& s) { return cutTransitionsOf(s, cadrellItems); };
    b.pathOf = [this](const dravkit::sequence::Item& item) { return itemMediaPath(item); };
    b.isPlainSound = [](const dravkit::sequence::Item& item) { return isPlainSound(item); };
    b.findSound = [this](const std::string& path, bool start) -> std::shared_ptr<const SoundFile> {
        return soundStore->findReady(path, start);
    };
    b.decodedSound = [this](const std::string& path, bool wait) -> Stretcher::Source {
        return wait ? audioCache->wait(path) : audioCache->request(path, false);
    };
    b.peakOf = [this](const SoundFile& file, std::int64_t first, std::int64_t end, bool wait, float& peak) {
        return soundStore->peakOf(file, first, end, wait, peak);
    };

    PlayControl& c = p.control;
    AudioOutput& out = *audioOutput;
    c.output.playing = [&out] { return out.playing(); };
    c.output.position = [&out] { return out.position(); };
    c.output.speed = [&out] { return out.speed(); };
    c.output.seek = [&out](double s) { out.seek(s); };
    c.output.setLoop = [&out](bool on, double a, double b) { out.setLoop(on, a, b); };
    c.output.requestStart = [&out](double v) { out.requestStart(v); };
    c.output.clearRequest = [&out] { out.clearRequest(); };
    c.now = [this] { return now(); };
    c.showMessage = [this](const std::string& text, int kind) { showMessage(text, kind); };
    c.revealFrame = [this](std::int64_t frame) { timeline.revealFrame(frame); };
    c.memoryHold = [this] {
        const MemoryWatchdog& w = watchdog();
        return MemoryHold{w.held.load() || w.stopped.load(), w.residentMb.load(), w.ownResidentMb.load(),
                          w.softMb.load()};
    };

    views.play = [this](double speed, const std::string& how) { playSequence(speed, how); };
    views.setLoop = [this, &out](bool on, double seconds) {
        playback->control.loop = on;
        out.setLoop(on, 0, seconds);
    };
    views.seek = [this, &out](std::int64_t frame) {
        playback->control.sequence = &document.live;
        out.seek(double(frame) / playback->control.fps());
    };
    services.stopPlayback = [this](const std::string& how) { stopSequence(how); };
}

namespace {

// The app's copy of the pending start, after play control changed it.
void takePending(QuorApp& app) {
    const PlayControl& c = app.playback->control;
    app.play.pending = c.pending.on;
    if (!c.pending.on) return;
    app.play.speed = c.pending.speed;
    app.play.how = c.pending.how;
}

}  // namespace

void QuorApp::playSequence(double speed, const std::string& how) {
    PlayControl& c = playback->control;
    c.sequence = &document.live;
    c.playhead = playhead;
    c.play(speed, how);
    playhead = c.playhead;
    takePending(*this);
    if (how == "--play" && !c.pending.on) play.startedAt = c.playStartTime;
}

void QuorApp::stopSequence(const std::string& how) {
    PlayControl& c = playback->control;
    c.sequence = &document.live;
    c.playhead = playhead;
    c.stop(how);
    play.pending = false;
}

void rulerPlayback(QuorApp& app, std::int64_t previousPlayhead) {
    if (!app.playback || !app.audioOutput) return;
    if (app.controls.clipView.playing || (app.clipViewer && app.clipViewer->playing())) return;
    PlayControl& c = app.playback->control;
    // The ruler's playhead drag, and how far the pointer went from its press.
    const bool dragging = app.timeline.dragMode == 1;
    double moved = 0;
    if (dragging && app.ui && app.ui->input) {
        const dravkit::ui::Input& in = *app.ui->input;
        moved = std::hypot(double(in.pointerX - in.pressX), double(in.pointerY - in.pressY));
    }
    if (dragging && moved >= PlayControl::kRulerStopPoints && app.clipViewer && app.clipViewer->busy() &&
        app.audioOutput->playing()) {
        c.rulerResumeSpeed = app.audioOutput->speed();
        app.clipViewer->stopClipView("the ruler dragged: on again at its release");
        return;
    }
    c.sequence = &app.document.live;
    c.playhead = app.playhead;
    c.rulerPlayback(previousPlayhead, dragging, moved);
    app.playhead = c.playhead;
    takePending(app);
}

void QuorApp::updateProgram() {
    AppPlayback& p = *playback;
    p.builtVersion = document.revision;
    p.rebuild = false;
    ProgramBuilder& b = p.builder;
    b.hold = memory.dormant || memory.held || memory.stopped;
    b.noMusic = p.noMusic;
    b.exportMode = p.exportMode;
    b.previousRuntime = p.program ? p.program->runtime.get() : nullptr;
    std::shared_ptr<Mixer::Program> program = b.build(document.live);
    b.previousRuntime = nullptr;
    if (clipViewer) clipViewer->updateSoundsInUse();
    p.control.lastPrefetch.clear();
    p.stretcher.keepOnly(b.stretchKeys);
    p.program = program;
    audioOutput->setProgram(std::move(program));
}

void QuorApp::updatePlayback() {
    AppPlayback& p = *playback;
    PlayControl& c = p.control;
    c.sequence = &document.live;
    stepClipView();  // before the rebuild, which it holds back while it plays
    if (soundArrived || soundStore->changedSince(p.storeSeen) || p.stretcher.poll()) p.rebuild = true;
    const bool clipViewBusy = controls.clipView.playing || (services.clipViewPlaying && services.clipViewPlaying());
    if ((document.revision != p.builtVersion || p.rebuild) && !clipViewBusy) updateProgram();
    audioOutput->pruneRetired();

    if (!clipViewBusy) {
        c.playhead = playhead;
        std::vector<SoundStore::Want> wants;
        if (c.prefetch(p.builder.sounding, p.builtVersion, wants)) soundStore->takeBlocks(this, std::move(wants));
    }
    if (c.pending.on) {
        c.playhead = playhead;
        const bool frames = !services.frameReadyAt || services.frameReadyAt(playhead);
        if (c.startPending(frames, soundStore->urgentReady())) {
            play.pending = false;
            play.startedAt = c.playStartTime;
        }
    }
    if (audioOutput->playing() && audioOutput->speed() > 0 && c.playTo >= 0 && playhead >= c.playTo) {
        c.playTo = -1;
        stopSequence("the range's end");
    }
    if (options.play && p.playStepDone && !p.endLogged && audioOutput->ended() && !audioOutput->playing() &&
        !c.pending.on) {
        p.endLogged = true;
        dravkit::logMessage("play", "end of the sequence reached: stopped at %s",
                            formatTimecode(playhead, document.live.rate).c_str());
    }
    if (options.play && !p.playStepDone && documentOpened && progress.stepsApplied && !p.rebuild &&
        document.revision == p.builtVersion && !soundStore->busy()) {
        p.playStepDone = true;
        playSequence(1, "--play");
    }
}

}  // namespace quor
