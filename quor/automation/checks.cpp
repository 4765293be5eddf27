// Whether a scripted run's window is ready and settled, and what it does
// after each drawn frame: the first settled frame's screenshot, the dumped
// still frames and the end of a timed playback.
#include <algorithm>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

namespace {

constexpr double kSettleSeconds = 10;
constexpr double kRenderWaitReportSeconds = 20;
constexpr double kPlayedFrameWaitSeconds = 60;

bool yes(const std::function<bool()>& f) { return f && f(); }

}  // namespace

std::string pathBeside(const std::string& path, const std::string& suffix) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A dot that starts the name (a hidden file) is no extension.
    if (dot == std::string::npos || dot <= nameStart) return path + suffix;
    return path.substr(0, dot) + suffix;
}

std::string playedFramePath(const std::string& path) { return pathBeside(path, "-played.png"); }

void addReason(std::string& list, bool met, const char* reason, const char* separator) {
    if (met) return;
    if (!list.empty()) list += separator;
    list += reason;
}

void QuorApp::updateSettled() {
    const double t = now();
    bool rendersIn = true;
    if (options.renderWait) {
        const std::vector<std::string> missing =
            docwin.renderWaitMissing ? docwin.renderWaitMissing() : std::vector<std::string>{};
        rendersIn = missing.empty();
        if (rendersIn) {
            docwin.renderWaitStart = -1;
        } else {
            if (docwin.renderWaitStart < 0) docwin.renderWaitStart = docwin.renderWaitReport = t;
            if (t - docwin.renderWaitReport >= kRenderWaitReportSeconds) {
                docwin.renderWaitReport = t;
                std::string list;
                for (const std::string& reason : missing) addReason(list, false, reason.c_str(), "; ");
                dravkit::logMessage("ready", "--render-wait: %.0f s waiting for %s", t - docwin.renderWaitStart,
                                    list.c_str());
            }
            docwin.renderWaitLastFrame = t;
        }
    }

    const bool servicesReady = !docServices.servicesReady || docServices.servicesReady();
    docwin.ready = documentOpened && progress.stepsApplied && servicesReady && rendersIn;
    const bool quiet = docwin.actionsDone && !yes(docServices.dialogOpen) && !yes(docServices.generating);
    const double lastStep = std::max({docwin.stepsAppliedAt, docwin.lastActionAt, docwin.renderWaitLastFrame});
    docwin.settled = docwin.ready && quiet &&
                     ((yes(docServices.viewerShowsFrame) && yes(docServices.picturesMade)) || progress.errorFlag ||
                      t - lastStep > kSettleSeconds);
}

void QuorApp::automationChecks(int pixelWidth, int pixelHeight) {
    ++framesChecked;
    const bool first = docwin.settled && !progress.firstFrameChecked;
    if (first) progress.firstFrameChecked = true;

    if (!options.dumpFrame.empty() && progress.dumpState != 2 && !progress.errorFlag) {
        if (progress.dumpState == 0) {
            // Without a viewer the dump is tried once settled, and fails.
            if (docwin.settled && (!docServices.viewerShowsFrame || docServices.viewerShowsFrame())) {
                bool wantPlayed = false;
                if (docServices.dumpFrame)
                    docServices.dumpFrame(options.dumpFrame, "still (the exact frame)", wantPlayed);
                progress.dumpState = wantPlayed ? 1 : 2;
                docwin.dumpWaitStart = now();
            }
        } else if (yes(docServices.frameEngineDrew)) {
            if (docServices.dumpPlayedFrame)
                docServices.dumpPlayedFrame(playedFramePath(options.dumpFrame),
                                            "as playback draws it (the frame engine's)");
            progress.dumpState = 2;
        } else if (now() - docwin.dumpWaitStart > kPlayedFrameWaitSeconds) {
            dravkit::logError("--dump-frame: the frame engine drew no frame for %s in 60 s",
                              formatTimecode(playhead, document.live.rate).c_str());
            progress.errorFlag = true;
            progress.dumpState = 2;
        }
    }

    const auto takeScreenshot = [&] {
        if (!options.screenshot.empty() && docServices.screenshot)
            docServices.screenshot(options.screenshot, pixelWidth, pixelHeight);
    };
    if (!options.play) {
        if (first && !progress.pictureTaken && !options.screenshot.empty()) {
            progress.pictureTaken = true;
            takeScreenshot();
        }
    } else if (options.exitAfterSeconds && play.startedAt > 0 && !progress.pictureTaken &&
               now() - play.startedAt >= *options.exitAfterSeconds) {
        progress.pictureTaken = true;
        takeScreenshot();
        const auto text = [](const std::function<std::string()>& f) { return f ? f() : std::string(); };
        dravkit::logMessage("play", "--exit-after %.1f s: at %s, %s; %s", *options.exitAfterSeconds,
                            formatTimecode(playhead, document.live.rate).c_str(),
                            text(docServices.playedFramesText).c_str(), text(docServices.cadrellRenderText).c_str());
        if (services.stopPlayback) services.stopPlayback("--exit-after");
    }

    if (docServices.snapshot) docServices.snapshot(pixelWidth, pixelHeight);
}

}  // namespace quor
