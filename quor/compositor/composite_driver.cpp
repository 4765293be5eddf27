// The composite driver, once a window frame: it steps the composite being
// written within a few milliseconds, keeps or drops its result, plans, and
// starts the next job, the viewer's frame first and then the span nearest
// the playhead.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "quor/app/quor_app.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/compositor/composite_status.h"
#include "quor/compositor/compositor.h"
#include "quor/export/exporter.h"

namespace quor {

namespace {

constexpr double kPlanWhileWaitingSeconds = 2;
constexpr double kMadeCheckSeconds = 5;
constexpr double kCalmSeconds = 0.5;

bool exportRuns(const QuorApp& app) { return app.exporter && app.exporter->state() == 0; }

bool playingOrAboutTo(const QuorApp& app) { return slotOn(app.services.audioPlaying) || app.play.pending; }

// The exporter's budget this frame: more while the user rests or the
// viewer's frame is made, little while the user works.
double stepBudgetMs(const QuorApp& app, const QuorApp::CompositeJob* job, double t) {
    if (job && job->frame >= 0) return 30;
    return app.calmForRenders(t) ? 8 : 4;
}

// How far a span lies from the playhead's frame on the open timeline.
std::int64_t distanceFromPlayhead(const QuorApp::CompositeJob& job, std::int64_t playhead) {
    const bool nested = !job.nestedTimeline.empty();
    const std::int64_t s = nested ? job.nestedStart : job.start;
    const std::int64_t e = nested ? job.nestedEnd : job.end;
    if (s < 0) return (std::int64_t(1) << 62) - 1;
    const std::int64_t wantStart = playhead, wantEnd = playhead + 1;
    if (s < wantEnd && e > wantStart) return 0;
    if (s >= wantEnd) return s - wantEnd + 1;
    return wantStart - e + 1;
}

}  // namespace

RenderJobs& CompositeDriverState::renderQueue() const { return queue ? *queue : processRenderJobs(); }

std::string compositeWaitReason(const QuorApp& app) {
    if (slotOn(app.services.mcpPausedRenders)) return "paused (MCP's renders pause: renders resume)";
    if (playingOrAboutTo(app)) return "playback";
    if (exportRuns(app)) return "an export is running";
    if (app.memory.dormant) return "the window not in front (dormant)";
    if (app.memory.stopped) return "the memory's hard limit (stopped)";
    return {};
}

bool QuorApp::calmForRenders(double at) const { return at - compositeDriver.lastActivity >= kCalmSeconds; }

bool QuorApp::compositeEffectsInFlight() const {
    for (const auto& [key, job] : compositeJobs)
        if (job.state == 3 && job.jobId >= 0) return true;
    return false;
}

void QuorApp::stopComposite(const std::string& reason) {
    if (renderingCompositeKey.empty()) return;
    if (compositeExport) {
        const std::string partial = compositeExport->settings().path;
        compositeExport->cancel();
        compositeExport.reset();
        ::unlink(partial.c_str());
    }
    auto it = compositeJobs.find(renderingCompositeKey);
    if (it != compositeJobs.end()) {
        it->second.state = 2;
        it->second.progress = -1;
    }
    dravkit::logMessage("render", "composite %s stopped (%s): written again after", renderingCompositeKey.c_str(),
                        reason.c_str());
    renderingCompositeKey.clear();
}

void QuorApp::clearComposites(const std::string& reason) {
    stopComposite(reason);
    RenderJobs& queue = compositeDriver.renderQueue();
    for (auto& [key, job] : compositeJobs)
        if (job.jobId >= 0) queue.cancel(job.jobId);
    compositeJobs.clear();
    compositeSpans.clear();
    plannedChangeCount = std::numeric_limits<std::uint64_t>::max();
}

void QuorApp::updateComposites() {
    CompositeDriverState& d = compositeDriver;
    if (compositor) compositor->compositeStatus = &compositeSpans;
    const double t = now();
    if (playingOrAboutTo(*this) || playhead != d.seenPlayhead || document.revision != d.seenRevision) {
        d.lastActivity = t;
        d.seenRevision = document.revision;
    }

    // The composite being written.
    if (!renderingCompositeKey.empty() && !compositeExport) renderingCompositeKey.clear();
    if (compositeExport) {
        auto found = compositeJobs.find(renderingCompositeKey);
        CompositeJob* job = found == compositeJobs.end() ? nullptr : &found->second;
        const std::string reason = compositeWaitReason(*this);
        if (!reason.empty()) {
            stopComposite(reason);
        } else {
            compositeExport->step(stepBudgetMs(*this, job, t));
            d.rssMax = std::max(d.rssMax, Exporter::rssMb());
            const int state = compositeExport->state();
            const std::int64_t written = compositeExport->written.load();
            if (job && job->end > job->start)
                job->progress = double(written) * 0.5 / double(job->frame >= 0 ? 1 : job->end - job->start);
            if (state != 0) {
                const std::string partial = compositeExport->settings().path;
                const std::string message = compositeExport->message();
                compositeExport.reset();
                dravkit::relieveMemoryPressure(nullptr);
                const double rssAfter = Exporter::rssMb();
                if (!job || state != 1) {
                    ::unlink(partial.c_str());
                    if (job) {
                        job->state = 5;
                        job->reason = state == 3 ? "cancelled" : message;
                        dravkit::logError("render: composite %s: %s", job->name.c_str(), job->reason.c_str());
                    }
                } else if (::rename(partial.c_str(), job->compositeFile.c_str()) != 0) {
                    job->state = 5;
                    job->reason = "cannot keep " + job->compositeFile + ": " + std::strerror(errno);
                    dravkit::logError("render: composite %s: %s", job->name.c_str(), job->reason.c_str());
                    // A partial that cannot be moved into place is of no use to anyone.
                    ::unlink(partial.c_str());
                } else {
                    job->state = 3;
                    dravkit::logMessage("render",
                                        "composite %s %s: %lld frame(s) written in %.1f s; RSS %.0f MB before, "
                                        "%.0f at most, %.0f after",
                                        job->name.c_str(), renderingCompositeKey.c_str(),
                                        static_cast<long long>(written), t - d.startedAt, d.rssBefore, d.rssMax,
                                        rssAfter);
                }
                renderingCompositeKey.clear();
            }
        }
    }

    if (!documentOpened || memory.dormant || memory.stopped) {
        rebuildCompositeSpans();
        return;
    }

    if (plannedChangeCount != document.revision ||
        (anyCompositeWaiting() && t - plannedAt >= kPlanWhileWaitingSeconds)) {
        planComposites();
        for (auto& [key, job] : compositeJobs)
            if (job.state == 1) job.state = 2;
    }

    if (t - d.madeCheckedAt >= kMadeCheckSeconds) {
        d.madeCheckedAt = t;
        for (auto& [key, job] : compositeJobs) {
            if (job.state != 4 || compositeFileExists(job.finishedFile)) continue;
            job.state = compositeFileExists(job.compositeFile) ? 3 : 2;
            job.finishedFile.clear();
            job.jobId = -1;
            dravkit::logMessage("render", "composite %s %s: its render is gone: made again", job.name.c_str(),
                                key.c_str());
        }
    }

    compositeEffectsStep(*this, t);
    compositeViewerFrameStep(*this, t);

    // The next job: the viewer's frame first (a nested one before one of
    // the open timeline), then the job put first, then the nearest span.
    CompositeJob* chosen = nullptr;
    for (auto& [key, job] : compositeJobs) {
        if (job.frame < 0 || job.state != 2 || key == renderingCompositeKey) continue;
        if (!chosen || chosen->nestedTimeline.empty() || !job.nestedTimeline.empty()) chosen = &job;
    }
    if (chosen && !renderingCompositeKey.empty()) {
        auto running = compositeJobs.find(renderingCompositeKey);
        if (running == compositeJobs.end() || running->second.frame < 0) stopComposite("the viewer's frame first");
    }
    const bool inFlight = compositeEffectsInFlight();
    if (!nextCompositeKey.empty()) {
        auto next = compositeJobs.find(nextCompositeKey);
        if (next == compositeJobs.end() || next->second.state != 2) nextCompositeKey.clear();
    }
    if (!chosen && !nextCompositeKey.empty() && !inFlight && nextCompositeKey != renderingCompositeKey)
        chosen = &compositeJobs[nextCompositeKey];
    if (!chosen && calmForRenders(t) && !memory.low && !inFlight) {
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (auto& [key, job] : compositeJobs) {
            if (job.frame >= 0 || job.state != 2 || key == renderingCompositeKey) continue;
            const std::int64_t distance = distanceFromPlayhead(job, playhead);
            if (distance < best || (distance == best && chosen && chosen->nestedTimeline.empty() &&
                                    !job.nestedTimeline.empty())) {
                best = distance;
                chosen = &job;
            }
        }
    }
    // A window without a vector context has no GPU to composite on.
    if (chosen && vg && renderingCompositeKey.empty() && compositeWaitReason(*this).empty() &&
        !(chosen->frame < 0 && memory.low)) {
        rebuildCompositeSpans();
        if (chosen->frame < 0 && compositeJobKey(*chosen) == nextCompositeKey) nextCompositeKey.clear();
        startComposite(*chosen);
    }
    rebuildCompositeSpans();
}

}  // namespace quor

namespace quor {

void connectCompositeStatus(QuorApp& app) {
    app.services.composites = [&app] {
        std::vector<CompositeInfo> out;
        for (const auto& [key, job] : app.compositeJobs) {
            if (job.state == 0) continue;
            CompositeInfo info;
            info.label = QuorApp::compositeJobLabel(job);
            info.kindText = "Composite";
            info.frame = job.frame;
            info.span = job.frame < 0;
            info.firstFrame = job.start;
            info.state = job.state;
            info.jobId = job.jobId;
            info.progress = job.progress;
            info.inProcess = key == app.renderingCompositeKey;
            out.push_back(std::move(info));
        }
        return out;
    };
}

}  // namespace quor
