#include "quor/app/quor_app.h"
#include "quor/viewer/export_still.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "cadrell/render_queue.h"
#include "dravkit/automation.h"
#include "dravkit/folders.h"
#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/memory_room.h"
#include "dravkit/sys/shims.h"
#include "quor/app/clock.h"
#include "quor/app/frame_deadline.h"
#include "quor/app/memory_watchdog.h"
#include "quor/audio/audio_cache.h"
#include "quor/audio/app_playback.h"
#include "quor/audio/audio_output.h"
#include "quor/audio/sound_store.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/automation/snapshot_run.h"
#include "quor/compositor/composite_status.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/outputs.h"
#include "quor/document/groups.h"
#include "quor/export/exporter.h"
#include "quor/library/media_cache.h"
#include "quor/beats/beat_analysis.h"
#include "quor/beats/grid_sounds.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace {

constexpr double kMessageKeepsFramesSeconds = 4.5;

struct LaunchRecord {
    std::mutex mutex;
    bool set = false;
    bool automation = false;
};

LaunchRecord& launchRecord() {
    static LaunchRecord* r = new LaunchRecord;
    return *r;
}

std::vector<QuorApp*>& appList() {
    static std::vector<QuorApp*>* list = new std::vector<QuorApp*>;
    return *list;
}

bool runsAsAutomation(const QuorOptions& o) { return o.scripted() || o.hideWindow; }

// The background renders are the process's one render queue, made when a
// slot is first asked.
void connectRenderQueue(AppServices& s) {
    s.pauseRenderQueue = [] { cadrell::processRenderQueue().pause(); };
    s.resumeRenderQueue = [] { cadrell::processRenderQueue().resume(); };
    s.runningRenderJobs = [] { return cadrell::processRenderQueue().runningCount(); };
    s.renderQueueCounts = [](int& queued, int& running) {
        cadrell::RenderQueue& q = cadrell::processRenderQueue();
        queued = q.queuedCount();
        running = q.runningCount();
    };
    s.renderJobState = [](int jobId, bool& running, double& progress) {
        cadrell::JobInfo job;
        if (!cadrell::processRenderQueue().statusOf(jobId, job)) return false;
        running = job.state == cadrell::Rendering;
        progress = job.progress;
        return true;
    };
}

}  // namespace

ProcessServices& processServices() {
    static ProcessServices* s = new ProcessServices;
    return *s;
}

void setProcessLaunchOptions(const QuorOptions& options) {
    LaunchRecord& r = launchRecord();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.set = true;
    r.automation = runsAsAutomation(options);
}

bool processAutomation(const QuorOptions& windowOptions) {
    LaunchRecord& r = launchRecord();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.set ? r.automation : runsAsAutomation(windowOptions);
}

const std::vector<QuorApp*>& liveApps() { return appList(); }

void registerApp(QuorApp* app) { appList().push_back(app); }

void unregisterApp(QuorApp* app) {
    auto& list = appList();
    list.erase(std::remove(list.begin(), list.end(), app), list.end());
}

QuorApp::QuorApp(NVGcontext* context, QuorOptions launchOptions, bool mono)
    : vg(context), options(std::move(launchOptions)), hasMono(mono), clock(&nowSeconds) {
    compositor = std::make_unique<Compositor>();
    connectCompositor();
    documentOpened = options.file.empty();
    layout.state.scripted = options.scripted() || !options.actions.empty();

    document.onStep = [](const std::string& label) { dravkit::noteUndoStep(label); };
    document.scrubKey = [this] { return mergeKey(); };
    docServices.fillFollowerHost = [this](edit::FollowerHost& host) { fillBeatFollowers(host, &cadrellItems); };
    editServices.mediaKind = [](const std::string& path) {
        switch (mediaKind(path)) {
        case kVideoMedia: return MediaKind::video;
        case kStillMedia: return MediaKind::image;
        case kAudioMedia: return MediaKind::audio;
        default: return MediaKind::unknown;
        }
    };
    watchCompound();
    connectTimeline();
    connectKeyEdits();
    connectToolbar();
    connectTopBar();
    connectInspector();
    connectRetime();
    connectSourceEdits();

    if (options.autoBeatGrid >= 0) setAutoBeatGridFromArgs(options.autoBeatGrid == 1);

    // The first window starts the watchdog; later ones only move its limits
    // when they were given a budget of their own.
    MemoryWatchdog& watchdog = memoryWatchdog();
    const bool budgetGiven = options.memoryBudgetMb > 0;
    if (budgetGiven) setMemoryBudget(options.memoryBudgetMb);
    const double budget = memoryBudgetMb();
    if (!watchdog.started.load() || budgetGiven) watchdog.start(budget, budget * 1.5, 60);
    if (budgetGiven) watchdog.setLimits(budget, budget * 1.5);

    // Stretched copies and whole-file decodes stay within the soft limit.
    dravkit::setMemoryRoomHook([] {
        const MemoryWatchdog& w = memoryWatchdog();
        const double soft = w.softMb.load();
        if (!(soft > 0)) return std::int64_t(-1);
        return std::int64_t(std::max(0.0, soft - w.ownResidentMb.load()) * 1048576.0);
    });
    audioCache = std::make_unique<AudioCache>([] { dravkit::wakeHost(); }, soundDecoders(), [this] { return now(); });
    services.decodedAudioMb = [this] { return double(audioCache->decodedBytes()) / 1048576.0; };
    services.sourceSoundDecoding = [this] { return audioCache->busy(); };
    soundStore = SoundStore::shared([] { dravkit::wakeHost(); });
    services.setSoundStoreBudget = [this](std::uint64_t bytes) { soundStore->setBudget(bytes); };
    services.soundBlocksMb = [this] { return double(soundStore->usedBytes()) / 1048576.0; };
    services.soundStorePendingBlocks = [this] { return soundStore->pendingBlocks(); };
    services.soundStoreSummary = [this] { return soundStore->summary(); };
    openAudioOutput();
    setUpPlayback();
    connectClipView();
    connectSequenceViewer();
    beatAnalysis = std::make_unique<BeatAnalysis>(audioCache.get(), [] { dravkit::wakeHost(); }, [this] { return now(); });
    // A scripted run waits for the analyses it asked for.
    docServices.servicesReady = [this] { return beatAnalysis->idle(); };
    scriptedCallees.cutAtBeats = [this](bool downbeats, const std::string& why) {
        return cutAtBeats(downbeats, why.c_str());
    };
    scriptedCallees.setUseAsGrid = [this](const std::vector<std::string>& ids, bool on, const std::string& why) {
        return setUseAsGrid(ids, on, why);
    };
    scriptedCallees.setTextClip = [this](const std::string& id, const std::string& key, const std::string& value,
                                         const std::string& why) { return setTextClip(id, key, value, why, false); };
    scriptedCallees.stabilize = [this](const std::string& value) { return applyStabilizeOption(value); };
    // While an inspector text types, the window's keys are its.
    views.editors.push_back([this](const dravkit::ui::KeyEvent& key) -> std::optional<std::string> {
        if (!isTypingText()) return std::nullopt;
        return routeTypingKey(key);
    });

    applyAutomation();
    logIdentity();
    // The automation checks take their pictures through these.
    docServices.screenshot = [this](const std::string& path, int width, int height) {
        const bool before = progress.errorFlag;
        writeScreenshot(width, height, path);
        return before || !progress.errorFlag;
    };
    docServices.dumpFrame = [this](const std::string& path, const std::string& note, bool& wantPlayed) {
        const bool written = dumpFrame(path, note);
        wantPlayed = written && docServices.frameEngineDrew != nullptr;
        return written;
    };
    docServices.dumpPlayedFrame = [this](const std::string& path, const std::string& note) {
        return dumpFrame(path, note);
    };
    installSnapshotRun(*this);

    if (!options.cacheDir.empty()) cadrell::setProcessRenderRoot(options.cacheDir);
    connectRenderQueue(services);
    connectCompositeStatus(*this);
    cadrellItems.renderQueue = &processRenderJobs();
    services.cadrellWaitingRenders = [this] { return cadrellItems.rendersWaiting(); };
    docwin.renderWaitMissing = [this] {
        std::vector<std::string> missing;
        if (!compositesSettled()) missing.push_back("the composites");
        if (!compositor->allClipRendersReady) missing.push_back("the clips' effects renders");
        return missing;
    };

    if (processServices().setMxfRewrapFolder)
        processServices().setMxfRewrapFolder(
            (options.cacheDir.empty() ? dravkit::cachesFolder() : options.cacheDir) + "/MXF rewrapped");

    registerApp(this);
}

QuorApp::~QuorApp() {
    unregisterApp(this);  // process-wide services stop finding it before anything goes
    exporter.reset();  // its threads stop before the window's graphics go
    compositeExport.reset();
    forgetInputWindow();
    if (audioOutput) audioOutput->close();
}

void QuorApp::openAudioOutput() {
    audioOutput = std::make_unique<AudioOutput>();
    AudioOutput& out = *audioOutput;
    if (out.open(options.scripted())) {
        if (options.mute)
            out.setGain(0);
        else if (options.volumeDb)
            out.setGain(static_cast<float>(std::pow(10.0, *options.volumeDb / 20)));
        dravkit::logMessage("audio", "%s%s", out.description.c_str(), options.mute ? "; muted (--mute)" : "");
    } else {
        dravkit::logError("audio output: %s (no sound)", out.lastError.c_str());
    }
    services.audioPlaying = [&out] { return out.playing(); };
    services.audioPositionAt = [&out](double steadySeconds) { return out.positionAt(steadySeconds); };
    services.audioSeekPending = [&out] { return out.seekPending(); };
    services.takePeak = [&out](int channel) { return out.takePeak(channel); };
    views.setGain = [&out](float gain) { out.setGain(gain); };
}

double QuorApp::now() const { return clock ? clock() : nowSeconds(); }

void QuorApp::applyAutomation() {
    automation = processAutomation(options);
    dravkit::setAutomationInstance(automation);
    if (automation)
        dravkit::setEnv("CADRELL_QUOR_AUTOMATION", "1", 1);
    else
        dravkit::unsetEnv("CADRELL_QUOR_AUTOMATION");
    if (processServices().startLutLibrary) {
        const std::vector<std::string> menu = processServices().startLutLibrary(automation);
        if (automation)
            for (const std::string& line : menu) dravkit::logMessage("lut", "menu: %s", line.c_str());
    }
}

void QuorApp::logIdentity() {
    std::string sandbox = "not sandboxed: no access kept";
    if (const char* container = std::getenv("APP_SANDBOX_CONTAINER_ID")) {
        const std::string accessFile =
            processServices().accessFilePath ? processServices().accessFilePath() : std::string();
        sandbox = std::string("sandboxed (") + container + "): the access given kept in " + accessFile;
    }
    const std::string generated =
        processServices().generatedFolder ? processServices().generatedFolder() : std::string();
    dravkit::logMessage("identity",
                        "%s; renders in %s (cadrell's cache: its proxies and renders serve Cadrell Quor); "
                        "generated videos in %s; %s",
                        appIdentifier().c_str(), dravkit::cachesFolder().c_str(), generated.c_str(),
                        sandbox.c_str());
}

std::uint64_t QuorApp::mergeKey() const { return services.activeControl ? services.activeControl() : 0; }

void QuorApp::showMessage(const std::string& text, int kind) {
    status.text = text;
    status.kind = kind;
    status.shownAt = now();
}

void QuorApp::update() {
    onMemoryState();
    audioCache->paused = memory.dormant || memory.stopped;
    soundArrived = audioCache->collect();
    updateBeats();
    if (mediaCache) mediaCache->step(frameCounter);
    compositor->useMediaCache(mediaCache.get());
    compositor->beginFrame();
    ++frameCounter;
    holdRenders();
    updateComposites();
    if (!memory.dormant && !memory.stopped) {
        cadrellItems.timelineWidth = document.live.width;
        cadrellItems.timelineHeight = document.live.height;
        compositor->keepClipRenders(document.live, mediaFolderOf(document), cadrellItems);
    }
    updateStatus();
    updatePlayback();
    followLiveTrim();
    scriptedUpdate();
    runExportStillOption(*this);
    updateExport();
}

void QuorApp::connectCompositor() {
    Compositor& c = *compositor;
    c.services.wake = [] { dravkit::wakeHost(); };
    if (vg) c.services.makeEngine = frameEngineOn(vg);
    usePools(c.pictures);
    c.services.probing = [this] { return mediaCache && mediaCache->busy(); };
    services.clearCompositorCaches = [&c] { c.clearCaches(); };
    services.compositorCacheSummary = [&c] { return c.memoryText(); };
    docServices.playedFramesText = [&c] { return playedFramesText(c.playedFrames); };
    // A clip's render makes the viewer's frame first and hands it over.
    c.services.viewerFrameHint = [this](const std::string& clip, double t) { cadrellItems.noteViewerTime(clip, t); };
    c.services.viewerFrameFirst = [this](const std::string& clip, double t) {
        return cadrellItems.viewerFrameFirst(clip, t);
    };
    c.compositeStatus = &compositeSpans;
    // Frame dumps read the viewer's own target back.
    docServices.viewerPicture = [&c](ViewerPicture& out) {
        if (!c.gpu() || c.mainTarget < 0) return false;
        out.description = dravkit::formatString("frame %lld of the compositor", (long long)c.framesProduced);
        return c.gpu()->readViewerPixels(false, out.rgba, out.width, out.height);
    };
}

void QuorApp::holdRenders() {
    const std::string reason = services.renderWaitReason ? services.renderWaitReason() : std::string();
    if (reason == renderHoldReason) return;
    if (reason.empty()) {
        if (services.resumeRenderQueue) services.resumeRenderQueue();
        dravkit::logMessage("render", "the background renders go on (%s: over)", renderHoldReason.c_str());
    } else if (renderHoldReason.empty()) {
        if (services.pauseRenderQueue) services.pauseRenderQueue();
        const int running = services.runningRenderJobs ? services.runningRenderJobs() : 0;
        const std::string jobs =
            running > 0 ? dravkit::formatString(" (%d running: stopped after its frame, it goes on from there after)",
                                                running)
                        : std::string();
        dravkit::logMessage("render", "the background renders held (%s)%s", reason.c_str(), jobs.c_str());
    }
    renderHoldReason = reason;
}

double drawFramesUntil = 0;

bool QuorApp::wantsFrames() const {
    if (drawFramesUntil > now()) return true;
    if (options.scripted() && !progress.errorFlag && !scriptedRunFinished()) return true;
    // Scripted actions run on frames, in any run.
    if (!options.actions.empty() && !actionRun.done) return true;
    if (slotOn(services.audioPlaying) || play.pending || exporter || deferredPanel != 0) return true;
    if (slotOn(services.keepFramesComing) || mcpCallRunning || soundArrived || timeline.animatingBefore) return true;
    // An inspector reveal scrolls over the next frames.
    if (inspector.revealPages || inspector.revealFrames > 0) return true;
    return !status.text.empty() && now() - status.shownAt < kMessageKeepsFramesSeconds;
}

double QuorApp::frameInterval() const {
    const bool generating = services.generatorWorking && services.generatorWorking();
    const double drawn = services.lastGeneratingPlaceholder ? services.lastGeneratingPlaceholder() : -1.0;
    if (generating && drawn >= 0 && now() - drawn < 0.5) return 1.0 / 12.0;
    return 0.25;
}

bool QuorApp::scriptedRunFinished() const {
    if (!options.scripted()) return false;
    const ScriptedProgress& p = progress;
    if (p.errorFlag) return true;
    if (p.stepListState != 3 || p.feedbackPending || p.extractStillPending) return false;
    if (p.previewsRequested && p.previewsBusy) return false;
    if (options.interchange && !p.interchangeDone) return false;
    const bool exportAsked = !options.exportMovie.empty() || !options.exportStill.empty() ||
                             !options.exportSelected.empty();
    if (exportAsked && !p.exportDone) return false;
    if (!options.exportPanelScreenshot.empty() && !p.panelShotDone) return false;
    const bool saveDone = options.save.empty() || p.saved;
    if (!options.snapshot.dir.empty()) return p.snapshotDone && saveDone;
    if (!options.dumpFrame.empty() && p.dumpState != 2) return false;
    if (!options.saveTemplate.empty() && !p.templateSaved) return false;
    if (!options.screenshot.empty() && !p.pictureTaken) return false;
    return p.firstFrameChecked && saveDone;
}

void QuorApp::updateTitle() {
    std::string title = document.displayName();
    if (document.unsaved()) title += " \xE2\x80\x94 Edited";
    if (title == lastTitle) return;
    lastTitle = title;
    dravkit::setWindowTitle(title);
}

std::string QuorApp::runSummary() const {
    const MemoryWatchdog& w = watchdog();
    const std::string scope = askSlot(services.scopePalettesText), effects = askSlot(services.effectPalettesText);
    return dravkit::formatString(
        "%lld frames drawn (draw() CPU first %.1f ms, mean %.2f ms, max %.2f ms); resident %.0f MB (decoded audio %.0f "
        "MB whole; %s); %s%s%s; viewer: %s; timeline: %s; stabilization: %s%s%s%s%s",
        static_cast<long long>(framesChecked), drawStats.firstMs, drawStats.meanMs(), drawStats.maxMs,
        w.ownResidentMb.load(), askSlot(services.decodedAudioMb, 0.0), askSlot(services.soundStoreSummary).c_str(),
        document.displayName().c_str(), document.unsaved() ? " (unsaved)" : "",
        askSlot(services.cadrellItemStatuses).c_str(), askSlot(services.viewerStatus).c_str(),
        askSlot(services.timelinePictureStatus).c_str(), askSlot(services.stabilizationSummary).c_str(),
        scope.empty() ? "" : "; scope: ", scope.c_str(), effects.empty() ? "" : "; effects: ", effects.c_str());
}

void QuorApp::logEndOfRun() {
    dravkit::logMessage("exit", "%s; %s",
                        progress.errorFlag ? "stopped after an error" : "scripted run done (drawn, saved, screenshot)",
                        runSummary().c_str());
    const std::string meters = askSlot(services.trackMetersSummary);
    if (!meters.empty()) dravkit::logMessage("meter", "%s", meters.c_str());
}

bool QuorApp::isUntouchedImport() const {
    return !document.sourcePath.empty() && document.filePath.empty() && document.undoSteps.empty() &&
           document.redoSteps.empty();
}

}  // namespace quor
