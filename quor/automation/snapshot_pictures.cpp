// The snapshot run's phases: the start, the taking back of a state's edits,
// what a picture waits for, its time limits and the picture written from the
// window's own pixels with one line a reader can check it by.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "dravkit/ui/platform/file_services.h"
#include "quor/app/quor_app.h"
#include "quor/automation/snapshot_run.h"
#include "quor/beats/beat_analysis.h"
#include "quor/document/timecode.h"
#include "quor/viewer/clip_view_draw.h"
#include "quor/viewer/sequence_viewer.h"

namespace quor {

namespace {

constexpr double kQuietSeconds = 0.8;
constexpr double kLimitSeconds = 60;
constexpr double kProgressSeconds = 10;
constexpr int kMostUndos = 32;

bool yes(const std::function<bool()>& f, bool otherwise) { return f ? f() : otherwise; }

bool beatsIdle(const QuorApp& app) { return !app.beatAnalysis || app.beatAnalysis->idle(); }

void fail(SnapshotRun& run, const char* format, const std::string& a, const std::string& b) {
    dravkit::logError(format, a.c_str(), b.c_str());
    ++run.failures;
}

// The run done: its line, and the run failed when any state failed.
void finishRun(QuorApp& app, SnapshotRun& run) {
    const SnapshotOptions& snapshot = app.options.snapshot;
    run.phase = SnapshotRun::Phase::done;
    app.progress.snapshotDone = true;
    std::string suffix;
    if (run.failures > 0) {
        app.progress.errorFlag = true;
        suffix = ", " + std::to_string(run.failures) + " failure(s) said above (the run fails)";
    }
    dravkit::logMessage("snapshot", "done: %d of %zu picture(s) written into %s%s", run.written,
                        snapshot.states.size(), snapshot.dir.c_str(), suffix.c_str());
}

void nextState(QuorApp& app, SnapshotRun& run) {
    if (++run.index < app.options.snapshot.states.size()) run.phase = SnapshotRun::Phase::next;
    else finishRun(app, run);
}

// Starts the run: false (the run then done) when the folder cannot be made.
bool startRun(QuorApp& app, SnapshotRun& run) {
    const SnapshotOptions& snapshot = app.options.snapshot;
    std::error_code error;
    std::filesystem::create_directories(snapshot.dir, error);
    if (!error && !std::filesystem::is_directory(snapshot.dir, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        dravkit::logError("--snapshot %s: the folder cannot be made (%s)", snapshot.dir.c_str(),
                          error.message().c_str());
        app.progress.errorFlag = true;
        app.progress.snapshotDone = true;
        run.phase = SnapshotRun::Phase::done;
        return false;
    }
    std::string labels;
    for (const SnapshotState& state : snapshot.states) labels += (labels.empty() ? "" : ", ") + state.label();
    const int scale = snapshotScale(snapshot);
    dravkit::logMessage("snapshot",
                        "%zu picture(s) into %s, %dx%d px each (the window %dx%d pt drawn at %dx, its framebuffer "
                        "offscreen: no screen capture): %s",
                        snapshot.states.size(), snapshot.dir.c_str(), snapshot.width, snapshot.height,
                        snapshot.width / scale, snapshot.height / scale, scale, labels.c_str());
    run.phase = SnapshotRun::Phase::next;
    return true;
}

// The state before's edits undone, back to the mark it left.
void takeBackEdits(QuorApp& app, SnapshotRun& run) {
    if (run.index == 0) return;
    int undone = 0;
    while (undone < kMostUndos && app.document.undoSteps.size() > run.undoMark) {
        const std::size_t before = app.document.undoSteps.size();
        app.undo("--snapshot: the picture before's edits taken back");
        if (app.document.undoSteps.size() >= before) break;
        ++undone;
    }
    if (undone > 0)
        dravkit::logMessage("snapshot", "%d edit(s) of %s undone (the document %s)", undone,
                            app.options.snapshot.states[run.index - 1].label().c_str(),
                            app.document.unsaved() ? "still unsaved" : "as it was opened");
}

}  // namespace

std::int64_t snapshotFrameOf(double seconds, std::int64_t num, std::int64_t den) {
    const double fps = den < 1 ? 25.0 : double(num) / double(den);
    const double frames = seconds * fps;
    constexpr double kMost = 9007199254740992.0;  // 2^53: beyond it frames are no longer whole
    if (!(frames > 0)) return 0;
    return std::int64_t(std::nearbyint(std::min(frames, kMost)));
}

PictureSums sumPicture(const std::vector<std::uint8_t>& rgba) {
    PictureSums sums;
    std::uint64_t hash = 0x14650fb0739d0383ull;
    double total[3] = {0, 0, 0};
    const std::size_t pixels = rgba.size() / 4;
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t byte = rgba[p * 4 + std::size_t(c)];
            total[c] += byte;
            hash = (hash ^ byte) * 0x100000001b3ull;
        }
    for (int c = 0; c < 3; ++c) sums.mean[c] = total[c] / double(pixels < 1 ? 1 : pixels);
    sums.fingerprint = hash;
    return sums;
}

void snapshotStep(QuorApp& app, SnapshotRun& run) {
    const SnapshotOptions& snapshot = app.options.snapshot;
    if (snapshot.dir.empty()) return;
    if (run.phase == SnapshotRun::Phase::notStarted) {
        // An asked save writes the file as opened, before any state edits it.
        if (!app.progress.firstFrameChecked || app.progress.errorFlag) return;
        if (!app.options.save.empty() && !app.progress.saved) return;
        if (!startRun(app, run)) return;
    }
    if (run.phase != SnapshotRun::Phase::next) return;
    if (run.index >= snapshot.states.size()) return finishRun(app, run);
    takeBackEdits(app, run);
    run.undoMark = app.document.undoSteps.size();
    const SnapshotState& state = snapshot.states[run.index];
    std::string failure;
    const std::string described = applySnapshotState(app, run, state, failure);
    run.stateStart = run.lastProgressLine = app.now();
    run.frames = 0;
    run.quietSince = -1;
    run.lastWaitedFor.clear();
    run.noPicture = described.empty();
    if (!run.noPicture)
        dravkit::logMessage("snapshot", "%s (%zu of %zu): %s", state.label().c_str(), run.index + 1,
                            snapshot.states.size(), described.c_str());
    else
        fail(run, "--snapshot %s: %s (no picture of it)", state.label(), failure);
    run.phase = SnapshotRun::Phase::waiting;
}

std::string snapshotWaitsFor(QuorApp& app, const SnapshotRun& run) {
    const DocWindowServices& s = app.docServices;
    const double now = app.now();
    const std::pair<bool, const char*> checks[] = {
        {run.frames >= 8 && now - run.stateStart >= 1.0, "its first frames"},
        {app.docwin.settled, "the sequence settled (its edits made, its palettes drawn)"},
        {app.deferredActions.empty() && !yes(s.generating, false), "a panel or a generation"},
        {yes(s.viewerShowsFrame, true), "the viewer's decoded frame"},
        {yes(s.picturesMade, true), "the timeline's pictures"},
        {yes(s.servicesReady, true), "the background work (the status line's)"},
        {!app.popupMenu().isOpen, "a menu closed"},
        {run.awaitedSong.empty() && beatsIdle(app), "the song's beats (Analyse Beats)"},
    };
    std::string waited;
    for (const auto& [holds, text] : checks)
        if (!holds) waited += (waited.empty() ? "" : ", ") + std::string(text);
    return waited;
}

void writeSnapshot(QuorApp& app, SnapshotRun& run, const SnapshotState& state, int width, int height,
                   const std::string& waitedFor) {
    const SnapshotOptions& snapshot = app.options.snapshot;
    const std::string label = state.label();
    std::vector<std::uint8_t> pixels;
    std::string note;
    // A picture that could not be read is not written: a black file would
    // pass for the window.
    if (!app.readWindowPixels(width, height, pixels, note)) {
        fail(run, "--snapshot %s: %s", label, note.substr(2));
        return;
    }
    std::string hostText = "the window's pixels as drawn (no host parts: the GLFW window)";
    if (run.hostParts) {
        std::string text;
        if (run.hostParts(pixels, width, height, text)) {
            hostText = text;
        } else {
            fail(run, "--snapshot %s: the window's own parts not drawn in: %s", label, text);
            hostText = "the host's parts missing";
        }
    }
    if (width != snapshot.width || height != snapshot.height) {
        dravkit::logError("--snapshot %s: the window drawn at %dx%d px, not the %dx%d asked", label.c_str(), width,
                          height, snapshot.width, snapshot.height);
        ++run.failures;
    }
    const std::string path = (std::filesystem::path(snapshot.dir) / (state.name + ".png")).string();
    std::string error;
    if (!dravkit::ui::platform::writePng8(path, width, height, pixels, error)) {
        fail(run, "--snapshot %s: %s", path, error);
        return;
    }
    ++run.written;
    const PictureSums sums = sumPicture(pixels);
    const double now = app.now();
    ViewerPicture viewer;
    const bool hasViewer = app.docServices.viewerPicture && app.docServices.viewerPicture(viewer);
    const LayoutState& layout = app.layout.state;
    std::string column = "hidden";
    if (layout.libraryShown)
        column = layout.libraryShowsLibrary ? std::string("library") : askSlot(app.services.browserSegmentName);
    dravkit::logMessage("snapshot",
                        "%s: %s (%dx%d px, sRGB, no alpha; mean RGB %.1f %.1f %.1f, pixels #%016llx; %.1f s after its "
                        "state, %lld frames)%s; %s; playhead %s; %zu item(s) selected; viewer: %s; library's column: "
                        "%s; %s",
                        label.c_str(), path.c_str(), width, height, sums.mean[0], sums.mean[1], sums.mean[2],
                        static_cast<unsigned long long>(sums.fingerprint), now - run.stateStart,
                        static_cast<long long>(run.frames), note.c_str(), hostText.c_str(),
                        formatTimecode(app.playhead, app.document.live.rate).c_str(), app.timeline.selection.size(),
                        hasViewer ? viewer.description.c_str() : "none", column.c_str(),
                        askSlot(app.services.effectPalettesText).c_str());
    if (!waitedFor.empty()) {
        dravkit::logError("--snapshot %s: written after %.0f s still waiting for %s", label.c_str(), kLimitSeconds,
                          waitedFor.c_str());
        ++run.failures;
    }
}

void snapshotWait(QuorApp& app, SnapshotRun& run, int width, int height) {
    const SnapshotOptions& snapshot = app.options.snapshot;
    if (snapshot.dir.empty() || run.phase != SnapshotRun::Phase::waiting) return;
    ++run.frames;
    const double now = app.now();
    const SnapshotState& state = snapshot.states[run.index];
    if (!run.awaitedSong.empty() && beatsIdle(app)) {
        run.awaitedSong.clear();
        const std::string seek = snapshotSeekBeat(app, run, state);
        dravkit::logMessage("snapshot", "%s: the song's beats analysed: %s", state.label().c_str(), seek.c_str());
    }
    if (!run.noPicture) {
        const std::string waited = snapshotWaitsFor(app, run);
        if (!waited.empty()) {
            run.quietSince = -1;
            run.lastWaitedFor = waited;
        } else if (run.quietSince < 0) {
            run.quietSince = now;
        }
        if (run.quietSince >= 0 && now - run.quietSince >= kQuietSeconds) {
            writeSnapshot(app, run, state, width, height, "");
        } else if (now - run.stateStart >= kLimitSeconds) {
            writeSnapshot(app, run, state, width, height, waited);
        } else {
            if (now - run.lastProgressLine >= kProgressSeconds) {
                run.lastProgressLine = now;
                char quiet[64];
                std::snprintf(quiet, sizeof quiet, "%.1f s of nothing waited for", now - run.quietSince);
                const std::string what = !waited.empty() ? waited
                                                         : std::string(quiet) + " (" + run.lastWaitedFor + " before)";
                dravkit::logMessage("snapshot", "%s: %.0f s, waiting for %s", state.label().c_str(),
                                    now - run.stateStart, what.c_str());
            }
            return;
        }
    }
    nextState(app, run);
}

namespace {

// The window's snapshot service: a type of its own so that the shell can
// find the run in it.
struct SnapshotService {
    QuorApp* app;
    std::shared_ptr<SnapshotRun> run;
    // The wait reads the frame just drawn; a state applied after it is drawn
    // from the next frame on and waited for from the next check.
    void operator()(int width, int height) const {
        snapshotWait(*app, *run, width, height);
        snapshotStep(*app, *run);
    }
};

}  // namespace

void installSnapshotRun(QuorApp& app) {
    if (app.options.snapshot.dir.empty()) return;
    app.docServices.snapshot = SnapshotService{&app, std::make_shared<SnapshotRun>()};
}

SnapshotRun* snapshotRunOf(QuorApp& app) {
    const SnapshotService* service = app.docServices.snapshot.target<SnapshotService>();
    return service && service->app == &app ? service->run.get() : nullptr;
}

SnapshotSize snapshotSize(const QuorApp& app) {
    const SnapshotOptions& snapshot = app.options.snapshot;
    SnapshotSize size;
    if (snapshot.dir.empty() || snapshot.width < 1 || snapshot.height < 1) return size;
    const int scale = std::max(1, snapshotScale(snapshot));
    size.pixelWidth = snapshot.width;
    size.pixelHeight = snapshot.height;
    size.pointWidth = snapshot.width / scale;
    size.pointHeight = snapshot.height / scale;
    return size;
}

bool viewerArea(const QuorApp& app, float& x, float& y, float& width, float& height) {
    dravkit::ui::Rect area = app.regions.viewer;
    const ClipViewState& clip = app.controls.clipView;
    if (clip.shown && !clip.source.empty() && app.sequenceViewer && app.sequenceViewer->clipDrawing)
        area = app.sequenceViewer->clipDrawing->area;
    x = area.x;
    y = area.y;
    width = area.w;
    height = area.h;
    return width > 1 && height > 1;
}

}  // namespace quor
