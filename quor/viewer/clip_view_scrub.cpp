// Audio While Scrubbing in a window: the scrub player made on the first
// grain, the ruler's and the clip view's grains each frame, and the
// library skim's grains with their count.

#include "quor/viewer/clip_view_scrub.h"

#include <filesystem>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/audio/app_playback.h"
#include "quor/audio/audio_cache.h"
#include "quor/audio/audio_output.h"
#include "quor/audio/fx_runtime.h"
#include "quor/document/timecode.h"
#include "quor/viewer/clip_view.h"
#include "quor/viewer/clip_view_draw.h"
#include "quor/viewer/sequence_viewer.h"

namespace quor {

namespace {

constexpr double kSampleRate = 48000;

ScrubOutput& scrubOf(QuorApp& app) {
    ClipView& cv = *app.clipViewer;
    if (cv.scrub) return *cv.scrub;
    GrainPlayer p;
    auto output = std::make_shared<ScrubOutput>(GrainPlayer{});
    ScrubOutput* s = output.get();
    p.open = [s](bool silent, std::string& description) {
        s->player = std::make_unique<AudioOutput>();
        if (!s->player->open(silent)) {
            description = s->player->lastError;
            s->player.reset();
            return false;
        }
        description = s->player->description;
        return true;
    };
    p.playing = [s] { return s->player && s->player->playing(); };
    p.setProgram = [s](std::shared_ptr<const Mixer::Program> program) {
        if (s->player) s->player->setProgram(std::move(program));
    };
    p.setLoop = [s](bool on) {
        if (s->player) s->player->setLoop(on, 0, 0);
    };
    p.seek = [s](double seconds) {
        if (s->player) s->player->seek(seconds);
    };
    p.requestStart = [s](double speed) {
        if (s->player) s->player->requestStart(speed);
    };
    p.setGain = [s](float gain) {
        if (s->player) s->player->setGain(gain);
    };
    output->sound = ScrubSound(std::move(p));
    cv.scrub = output;
    return *output;
}

// The launch's and the window's settings, read at each grain.
void settle(QuorApp& app, ScrubOutput& s) {
    s.sound.enabled = audioWhileScrubbing();
    s.sound.nullDevice = app.options.scripted() || app.options.hideWindow;
    s.sound.gain = app.monitorOn && !app.options.mute ? float(app.monitorVolume) : 0.0f;
    if (s.player) s.player->pruneRetired();
}

bool somethingPlays(QuorApp& app) {
    return (app.audioOutput && app.audioOutput->playing()) || app.play.pending ||
           (app.clipViewer && app.clipViewer->busy());
}

double sequenceFps(const QuorApp& app) {
    const dravkit::sequence::Rate& r = app.document.live.rate;
    return r.den > 0 ? double(r.num) / double(r.den) : 25.0;
}

bool grain(QuorApp& app, ScrubOutput& s, const std::string& key, std::int64_t frame, const GrainFunction& make,
           const std::string& how, const std::string& name) {
    return s.sound.playGrain(key, frame, sequenceFps(app), steadyNowSeconds(), make, how, name,
                             formatTimecode(frame, app.document.live.rate));
}

}  // namespace

ScrubOutput::ScrubOutput(GrainPlayer player) : sound(std::move(player)) {}

ScrubOutput::~ScrubOutput() {
    if (player) player->close();
}

std::shared_ptr<const Mixer::Program> sequenceGrainProgram(const std::shared_ptr<const Mixer::Program>& program,
                                                           double t) {
    if (!program) return nullptr;
    auto copy = std::make_shared<Mixer::Program>(*program);
    copy->length = t + kGrainSeconds;
    // Effects start fresh at every grain: the main player's state stays its own.
    copy->runtime = copy->chains.empty() ? nullptr : FxRuntime::instantiate(*copy, kSampleRate, nullptr, false);
    return copy;
}

void updateScrubSound(QuorApp& app) {
    if (!app.clipViewer) return;
    ScrubOutput& s = scrubOf(app);
    settle(app, s);
    ClipViewDrawing* drawing = app.sequenceViewer ? app.sequenceViewer->clipDrawing.get() : nullptr;
    const bool scrubbed = drawing && drawing->scrubbed;
    if (drawing) drawing->scrubbed = false;
    if (!s.sound.enabled) {
        // Switched off while a grain sounds: it stops.
        if (s.player && s.player->playing()) s.player->clearRequest();
        return;
    }
    if (somethingPlays(app)) return;
    if (app.timeline.dragMode == 1 && app.playback && app.playback->program) {
        std::shared_ptr<const Mixer::Program> program = app.playback->program;
        grain(app, s, "timeline", app.playhead,
              [program](double t) { return sequenceGrainProgram(program, t); }, "the playhead scrubbed on the ruler",
              "the sequence");
    }
    const ClipViewState& cv = app.controls.clipView;
    if (scrubbed && cv.shown && cv.hasSound && app.audioCache) {
        const SourceSound sound = app.audioCache->request(cv.source, true);
        if (sound)
            grain(app, s, "clip:" + cv.source, cv.playhead,
                  [sound](double t) { return sourceGrainProgram(sound, t); }, "the clip view's scrub bar", cv.name);
    }
}

void skimSound(QuorApp& app, const LibrarySkim& skim) {
    if (!app.clipViewer) return;
    ClipView& cv = *app.clipViewer;
    ScrubOutput& s = scrubOf(app);
    settle(app, s);
    const bool canHear = s.sound.enabled && !somethingPlays(app) && !skim.path.empty() && skim.frame >= 0 &&
                         skim.hasSound && !s.sound.failed();
    if (!(canHear && skim.path == cv.skimmedPath)) {
        if (canHear || !cv.skimmedPath.empty()) {
            // The previous skim ends: its count, and its grain stops.
            if (s.grainCount > 0)
                dravkit::logMessage("library", "%s: %d grain(s) of its sound while skimmed (Audio While Scrubbing%s)",
                                    std::filesystem::path(cv.skimmedPath).filename().string().c_str(), s.grainCount,
                                    s.sound.nullDevice ? "; not heard: the null device" : "");
            s.grainCount = 0;
            if (s.sound.key().rfind("library:", 0) == 0 && s.player && s.player->playing())
                s.player->clearRequest();
        }
        if (!canHear) {
            if (!cv.skimmedPath.empty() && skim.path.empty()) {
                cv.skimmedPath.clear();
                cv.updateSoundsInUse();
            }
            return;
        }
        cv.skimmedPath = skim.path;
        cv.updateSoundsInUse();
    }
    const SourceSound sound = app.audioCache ? app.audioCache->request(skim.path, true) : nullptr;
    if (!sound) return;
    if (grain(app, s, "library:" + skim.path, skim.frame, [sound](double t) { return sourceGrainProgram(sound, t); },
              skim.rangeDragged ? "a range dragged in the library" : "skimmed in the library", skim.name))
        ++s.grainCount;
}

void followLibrarySkim(QuorApp& app, const LibrarySkim& skim) {
    if (!app.clipViewer) return;
    skimSound(app, skim);
    app.clipViewer->followLibrarySkim(skim);
}

}  // namespace quor
