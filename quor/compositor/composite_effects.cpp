// A written composite's effects render through the render queue, kept
// under the composite's own made-file name; and the viewer's frame of each
// span not made yet, made first once the playhead rests.

#include <unistd.h>

#include <algorithm>

#include "cadrell/render_spec.h"
#include "cq/color/space.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/compositor/composite_keys.h"
#include "quor/export/exporter.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr double kRestSeconds = 0.3;
// A running render at most this far along gives way to a viewer's frame.
constexpr double kViewerFramePreempt = 0.75;

const ds::Sequence* timelineOf(QuorApp& app, const QuorApp::CompositeJob& job) {
    return job.nestedTimeline.empty() ? &app.document.live : app.document.timeline(job.nestedTimeline);
}

double framesPerSecond(const ds::Rate& rate) {
    return rate.den < 1 ? 25.0 : double(rate.num) / double(rate.den);
}

cadrell::RenderSpec effectsRequest(const QuorApp::CompositeJob& job, const ds::Sequence& timeline) {
    const bool viewerJob = job.frame >= 0;
    const int width = timeline.width & ~1;
    cq::color::Space space = 0;
    if (!cq::color::findSpace(timeline.workingSpace, space)) space = 0;
    const double fps = framesPerSecond(timeline.rate);
    cadrell::RenderSpec r;
    r.kind = cadrell::Effects;
    r.source = job.compositeFile;
    r.label = job.name + " composite" +
              (viewerJob ? dravkit::formatString(" frame %lld", static_cast<long long>(job.frame))
                         : dravkit::formatString(" %lld-%lld", static_cast<long long>(job.start),
                                                 static_cast<long long>(job.end)));
    r.sizeHint = double(timeline.height) * double(timeline.width);
    r.maxSize = std::max(timeline.width, timeline.height) & ~1;
    r.codec = job.alpha ? cadrell::ProRes4444
                        : widthNotMultipleOf32(width) ? cadrell::HevcMain10AllIntra : cadrell::ProRes422HQ;
    r.deep = true;
    r.alpha = job.alpha;
    if (viewerJob) {
        r.timeA = int(job.end - job.start);
        r.timeB = int(job.frame - job.start);
    }
    r.startSec = 0;
    r.durationSec = double(viewerJob ? 1 : job.end - job.start) / fps;
    r.fps = fps;
    r.effectsData = std::make_shared<const cadrell::EffectStack>(job.plugins);
    r.effects = job.effectsKeyText;
    r.effectsText = job.effectNames;
    r.colorInput.space = space;
    r.workingSpace = space;
    return r;
}

void askEffectsRender(QuorApp& app, const std::string& key, QuorApp::CompositeJob& job) {
    if (!compositeFileExists(job.compositeFile)) {
        job.state = 2;  // written again
        return;
    }
    const ds::Sequence* timeline = timelineOf(app, job);
    if (!timeline) return;
    RenderJobs& queue = app.compositeDriver.renderQueue();
    const cadrell::RenderSpec request = effectsRequest(job, *timeline);
    if (job.frame >= 0) {
        // Nothing else may start between the submit and the pre-emption.
        queue.pause();
        job.jobId = queue.submit(request);
        if (job.jobId >= 0) {
            queue.moveToFront(job.jobId);
            queue.preemptFor(job.jobId, kViewerFramePreempt);
        }
        queue.resume();
    } else {
        job.jobId = queue.submit(request);
        if (job.jobId >= 0) queue.moveToFront(job.jobId);
    }
    job.progress = -1;
    const std::string asked =
        job.jobId < 0 ? std::string("not asked") : dravkit::formatString("asked, render job %d", job.jobId);
    dravkit::logMessage("fx", "%s: %s through %s: %s (%s)", QuorApp::compositeJobLabel(job).c_str(),
                        QuorApp::compositeJobSpanText(job).c_str(), job.effectNames.c_str(), asked.c_str(),
                        key.c_str());
    job.jobId = std::max(job.jobId, -1);
}

void followEffectsRender(QuorApp& app, const std::string& key, QuorApp::CompositeJob& job, double t) {
    RenderJobs& queue = app.compositeDriver.renderQueue();
    RenderJobStatus status;
    if (!queue.statusOf(job.jobId, status)) {
        // The queue forgot it: ask again rather than wait for ever.
        job.jobId = -1;
        return;
    }
    const std::string label = QuorApp::compositeJobLabel(job), span = QuorApp::compositeJobSpanText(job);
    switch (status.state) {
    case 1:
        job.progress = 0.5 + 0.5 * status.progress;
        if (!job.renderLogged) {
            job.renderLogged = true;
            dravkit::logMessage("fx", "%s: %s rendering (render job %d, %s; %s)", label.c_str(), span.c_str(),
                                job.jobId, status.key.c_str(), key.c_str());
        }
        break;
    case 4:
        queue.retry(job.jobId);
        break;
    case 3:
        job.state = 5;
        job.reason = status.error;
        dravkit::logError("fx: %s: %s: its render failed (%s): it plays without its plugins (%s)", label.c_str(),
                          span.c_str(), status.error.c_str(), key.c_str());
        break;
    case 2: {
        const std::string made = compositeFileName(app.compositeFolder(), job.owner, job.inputsKey, job.effectsKeyText);
        ::unlink(made.c_str());
        job.finishedFile = ::link(status.output.c_str(), made.c_str()) == 0 ? made : status.output;
        job.state = 4;
        job.progress = 1;
        if (job.frame < 0) ::unlink(job.compositeFile.c_str());
        dravkit::logMessage("fx", "%s: %s made through %s, %.2f s after its change%s (%s)", label.c_str(),
                            span.c_str(), job.effectNames.c_str(), t - job.changedAt,
                            job.frame < 0 ? ": the viewer, playback and the movie take it"
                                          : ": the viewer shows it at once",
                            key.c_str());
        break;
    }
    default:
        break;
    }
}

}  // namespace

void compositeEffectsStep(QuorApp& app, double t) {
    for (auto& [key, job] : app.compositeJobs) {
        if (job.state != 3) continue;
        if (job.jobId < 0)
            askEffectsRender(app, key, job);
        else
            followEffectsRender(app, key, job, t);
    }
}

void compositeViewerFrameStep(QuorApp& app, double t) {
    CompositeDriverState& d = app.compositeDriver;
    const bool playing = slotOn(app.services.audioPlaying) || app.play.pending;
    if (playing || app.playhead != d.seenPlayhead) {
        d.seenPlayhead = app.playhead;
        d.settledAt = t;
    }
    if (playing || (app.exporter && app.exporter->state() == 0) || t - d.settledAt < kRestSeconds) return;
    if (!d.viewerFramesMade || d.viewerFramesPlayhead != app.playhead ||
        d.viewerFramesRevision != app.document.revision) {
        d.viewerFrames.assign(1, {std::string(), app.playhead});
        for (auto& frame : app.nestedViewerFrames(app.playhead)) d.viewerFrames.push_back(std::move(frame));
        d.viewerFramesPlayhead = app.playhead;
        d.viewerFramesRevision = app.document.revision;
        d.viewerFramesMade = true;
    }

    std::vector<QuorApp::CompositeJob> made;
    for (const auto& [key, span] : app.compositeJobs) {
        if (span.frame >= 0 || span.inputsKey == 0 || span.state < 1 || span.state > 3) continue;
        for (const auto& [timeline, frame] : d.viewerFrames) {
            if (timeline != span.nestedTimeline || frame < span.start || frame >= span.end) continue;
            QuorApp::CompositeJob job;
            job.owner = span.owner;
            job.name = span.name;
            job.nestedTimeline = span.nestedTimeline;
            job.trackLabel = span.trackLabel;
            job.nestedStart = span.nestedStart;
            job.nestedEnd = span.nestedEnd;
            job.start = span.start;
            job.end = span.end;
            job.alpha = span.alpha;
            job.plugins = span.plugins;
            job.effectsKeyText = span.effectsKeyText;
            job.effectNames = span.effectNames;
            job.changedAt = span.changedAt;
            job.frame = frame;
            job.inputsKey = keyHash(span.inputsKey, std::to_string(frame));
            job.state = 2;
            made.push_back(std::move(job));
            break;
        }
    }

    const std::string folder = app.compositeFolder();
    RenderJobs& queue = d.renderQueue();
    for (QuorApp::CompositeJob& job : made) {
        job.key = QuorApp::compositeJobKey(job);
        job.compositeFile = compositeFileName(folder, job.owner, job.inputsKey, {});
        auto existing = app.compositeJobs.find(job.key);
        if (existing != app.compositeJobs.end()) {
            QuorApp::CompositeJob& old = existing->second;
            if (old.inputsKey == job.inputsKey && old.effectsKeyText == job.effectsKeyText) continue;
            if (old.jobId >= 0 && old.state != 4) queue.cancel(old.jobId);
            if (app.renderingCompositeKey == job.key) app.stopComposite("its inputs changed");
        }
        const std::string madeFile = compositeFileName(folder, job.owner, job.inputsKey, job.effectsKeyText);
        if (compositeFileExists(madeFile)) {
            job.state = 4;
            job.finishedFile = madeFile;
            job.progress = 1;
        } else {
            job.state = compositeFileExists(job.compositeFile) ? 3 : 2;
        }
        for (auto it = app.compositeJobs.begin(); it != app.compositeJobs.end();) {
            QuorApp::CompositeJob& other = it->second;
            if (other.frame < 0 || other.owner != job.owner || it->first == job.key) {
                ++it;
                continue;
            }
            if (it->first == app.renderingCompositeKey) app.stopComposite("the viewer moved");
            if (other.jobId >= 0 && other.state != 4) queue.cancel(other.jobId);
            it = app.compositeJobs.erase(it);
        }
        dravkit::logMessage("render", "composite %s: the viewer's frame %lld first (its span %lld-%lld not made)%s",
                            job.name.c_str(), static_cast<long long>(job.frame), static_cast<long long>(job.start),
                            static_cast<long long>(job.end), job.state == 4 ? ": in the cache" : "");
        app.compositeJobs[job.key] = std::move(job);
    }
}

}  // namespace quor
