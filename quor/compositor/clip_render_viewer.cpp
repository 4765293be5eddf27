// The viewer's frame first: while a clip's render is queued or running, the
// queue makes the frame under the playhead before the rest and hands each
// frame it makes to the viewer.

#include <cmath>

#include "dravkit/log.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/compositor/clip_render_parts.h"

namespace quor {

namespace {

constexpr std::size_t kViewerWantsKept = 64;
constexpr double kMoveInterval = 1.0;  // a job is moved or restarted at most once a second
constexpr int kMaxYields = 8;
constexpr int kComingSoon = 13;  // a frame this close ahead of the one being made comes in order
constexpr double kPreemptBelow = 0.75;

std::string yieldedText(const RenderJobStatus& s) {
    const bool effects = s.kind == cadrell::Effects;
    const char* what = effects ? "the effects render of " : s.kind == cadrell::Stabilize ? "the stabilization of "
                                                                                       : "the proxy of ";
    return dravkit::formatString("; %s%s asked to yield (%s)", what, s.label.c_str(),
                                 effects ? "the frames it made kept" : "made again later");
}

}  // namespace

void CadrellItems::noteViewerTime(const std::string& clipKey, double mediaTime) {
    if (viewerWants.size() > kViewerWantsKept) viewerWants.clear();
    viewerWants[clipKey] = {mediaTime, now()};
}

std::int32_t CadrellItems::viewerFrameFirst(const std::string& clipKey, double mediaTime) {
    noteViewerTime(clipKey, mediaTime);
    auto it = clipRenders.find(clipKey);
    if (it == clipRenders.end() || !renderQueue) return -1;
    const ClipRender& e = it->second;
    if (e.job < 0 || e.done || e.failed || e.still) return -1;
    RenderJobStatus status;
    if (!renderQueue->statusOf(e.job, status)) return -1;
    if (status.state != cadrell::Queued && status.state != cadrell::Rendering) return -1;

    const std::int32_t job = e.job;
    const double d = double(e.frameNum) / double(e.frameDen);
    const std::int32_t frames = std::max<std::int32_t>(1, std::int32_t(std::llround(e.length / d)));
    const std::int32_t w = rangeFrameOf(e.start, e.length, d, mediaTime);
    const double t = now();

    renderQueue->setViewerFrame(job, w);
    if (viewerJob >= 0 && viewerJob != job) renderQueue->setFirstFrame(viewerJob, 0);
    const bool sameJob = viewerJob == job;
    const bool changed = !sameJob || viewerJobFrame != w;
    if (changed) viewerTargetChangedAt = t;
    viewerJob = job;
    viewerJobFrame = w;
    viewerJobAt = t;
    renderQueue->setFirstFrame(job, w);

    auto recentlyMoved = [&] {
        auto m = askedToMove.find(job);
        return m != askedToMove.end() && t - m->second < kMoveInterval;
    };
    std::string texts;
    if (status.state == cadrell::Queued) {
        if (!recentlyMoved()) {
            askedToMove[job] = t;
            renderQueue->moveToFront(job);
            for (int other : renderQueue->preemptFor(job, kPreemptBelow)) {
                RenderJobStatus s;
                if (renderQueue->statusOf(other, s)) texts += yieldedText(s);
            }
        }
    } else if (changed) {
        const int making = status.currentFrame;
        if (making >= 0 && (w < making || w - making >= kComingSoon) && status.yields < kMaxYields &&
            !recentlyMoved() && !renderQueue->freshFrame(job, w) && renderQueue->askToYield(job)) {
            askedToMove[job] = t;
            texts += dravkit::formatString("; its render, at its frame %d, begins again from frame %d", making, w);
        }
    }

    const std::string id = std::to_string(job);
    if (!(sameJob && texts.empty() && id == viewerLogged)) {
        viewerLogged = id;
        dravkit::logMessage("fx", "clip %s: the viewer's frame first: its render's frame %d of %d (%s)%s",
                            clipKey.c_str(), w, frames,
                            status.state == cadrell::Rendering ? "running" : "queued", texts.c_str());
    }
    return w;
}

std::shared_ptr<const cadrell::FreshFrame> CadrellItems::freshFrameOf(const std::string& clipKey,
                                                                      std::int32_t frame) const {
    auto it = clipRenders.find(clipKey);
    if (it == clipRenders.end() || it->second.job < 0 || frame < 0 || !renderQueue) return nullptr;
    return renderQueue->freshFrame(it->second.job, frame);
}

}  // namespace quor
