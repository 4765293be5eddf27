// The plug-in effects renders of Auto Cadrell plan clips: which clips of an
// item need one and with which stack, the jobs of clips that left the plan
// cancelled, finished movies added to the item's pool.

#include <algorithm>
#include <cmath>

#include "cadrell/media_pool.h"
#include "cq/ofx/host_stubs.h"
#include "dravkit/log.h"
#include "quor/cadrell/cadrell_entry.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/colour/source_colour.h"
#include "quor/compositor/cadrell_layers.h"
#include "quor/compositor/clip_render_parts.h"
#include "quor/compositor/composite_plan.h"

namespace quor {

namespace {

constexpr int kLoggedFirst = 3;   // the first renders asked are logged
constexpr int kLoggedEvery = 25;  // and every 25th after them

}  // namespace

void CadrellItems::clipStackOf(const Entry& entry, std::int32_t clip, cadrell::EffectStack& out) const {
    const cadrell::EffectStack* own = nullptr;
    if (const Entry::Look* look = entry.lookOf(clip)) {
        own = &look->stack;
    } else if (auto m = entry.manualStacks.find(clip); m != entry.manualStacks.end()) {
        own = &m->second;
    }
    const cadrell::EffectStack* region = nullptr;
    if (clip >= 0 && std::size_t(clip) < entry.plan.clips.size()) {
        const cadrell::PlanClip& p = entry.plan.clips[std::size_t(clip)];
        const double middle = (p.startSec + p.endSec) / 2;
        for (const Entry::Region& r : entry.regions) {
            if (middle >= r.start && middle < r.end) {
                region = &r.stack;
                break;
            }
        }
    }
    out = combineStacks(own, region, &entry.stack);
}

void CadrellItems::planClipRenders(Entry& entry, const std::string& reason) {
    if (!entry.pool || !entry.cut) return;
    cadrell::MediaPool& pool = *entry.pool;
    std::int64_t num = 25, den = 1;
    rationalRateOf(entry.fps, num, den);
    const double fps = entry.fps > 0 && std::isfinite(entry.fps) ? entry.fps : double(num) / double(den);

    if (renderQueue) renderQueue->pause();
    int withEffects = 0, asked = 0, inCache = 0, waiting = 0;
    std::map<std::int32_t, PlanClipRender> records;
    std::vector<std::int32_t> finished;
    const std::size_t count = std::min(std::size_t(planClipCount(entry.plan)), entry.assignments.size());
    for (std::size_t c = 0; c < count; ++c) {
        const std::int32_t i = std::int32_t(c);
        const Entry::Assignment& a = entry.assignments[c];
        if (a.skip || a.source < 0) continue;
        const cadrell::MediaSource* source = pool.source(a.source);
        if (!source) continue;
        cadrell::EffectStack stack;
        clipStackOf(entry, i, stack);
        if (stack.stack.empty()) continue;
        ++withEffects;

        bool runnable = true;
        for (const cadrell::EffectStack::Entry& e : stack.stack) {
            const std::string why =
                pluginUnavailable ? pluginUnavailable(e.plugin) : dravkit::ofxhost::unavailableFor(e.plugin);
            if (why.empty()) continue;
            if (pluginsLogged.insert(e.plugin).second)
                dravkit::logError("fx: %s: the clips with it play without their effects", why.c_str());
            runnable = false;
            break;
        }
        if (!runnable || source->status != 1 || !renderQueue) continue;

        const bool video = source->isVideo != 0;
        const std::string keyText = pluginKeyText(stack), names = pluginNamesText(stack);
        const double K = double(a.in) * double(den) / double(num);
        const double T = double(entry.plan.clips[c].lengthFrames) / fps;
        const std::int32_t sourceW = video ? source->info.width : source->still.width;
        const std::int32_t sourceH = video ? source->info.height : source->still.height;
        RenderInput input{source->path, 0, source->info.durationSeconds, sourceW, sourceH, false};
        if (video && stabilizedInputOf) {
            const StabilizedInput s = stabilizedInputOf(source->path, K, K + T);
            if (s.state == 1) {
                PlanClipRender& r = records[i];
                r.stackKey = keyText;
                r.pluginNames = names;
                r.waitingForStabilized = r.stabilized = true;
                ++waiting;
                continue;
            }
            input.useStabilized(s);
        }
        const double offset = input.offset;
        const bool stabilized = input.stabilized;
        const RenderRange range = renderRangeOf(!video, source->info.frameDuration, source->info.frameScale,
                                                K - offset, T, input.fileLength);
        std::int32_t size = renderSize(sourceW, sourceH);
        if (!video) size = std::max(size, pool.config.fullSize);

        cadrell::RenderSpec order;
        order.kind = cadrell::Effects;
        order.source = input.path;
        order.label = source->name + (stabilized ? " (stabilized)" : "");
        order.sizeHint = double(input.pixelsW) * double(input.pixelsH);
        order.maxSize = size;
        order.still = !video;
        order.startSec = range.start;
        order.durationSec = range.length;
        order.fps = double(range.frameDen) / double(range.frameNum);
        order.effectsData = std::make_shared<const cadrell::EffectStack>(stack);
        order.effects = keyText;
        order.effectsText = names;
        // The source's own colour metadata says how its frames are read;
        // without colour management they go in as decoded.
        if (itemColourManaged) order.colorInput = renderColourInput(transformFromMetadata(*source));
        order.workingSpace = itemOutputSpace;
        const std::int32_t job = renderQueue->submit(order);
        RenderJobStatus status;
        const bool known = job >= 0 && renderQueue->statusOf(job, status);
        if (stabilized && known && status.state == cadrell::Queued) renderQueue->moveToFront(job);

        PlanClipRender& r = records[i];
        r.job = job < 0 ? -1 : job;
        r.stackKey = keyText;
        r.pluginNames = names;
        r.still = !video;
        r.start = range.start + offset;
        r.length = range.length;
        r.frameNum = range.frameNum;
        r.frameDen = range.frameDen;
        r.stabilized = stabilized;
        if (auto old = entry.clipRenderRecords.find(i); old != entry.clipRenderRecords.end() && old->second.job == r.job) {
            r.poolIndex = old->second.poolIndex;
            r.failed = old->second.failed;
            r.error = old->second.error;
            r.retried = old->second.retried;
            r.retryAt = old->second.retryAt;
        }
        ++asked;
        const bool done = known && status.state == cadrell::Ready;
        if (done) {
            if (status.fromCache) ++inCache;
            if (r.poolIndex < 0) finished.push_back(i);
        }
        const bool listed = asked <= kLoggedFirst || asked % kLoggedEvery == 0;
        if (listed || (verbose && !done)) {
            const std::string span = r.still ? std::string("the still")
                                             : dravkit::formatString("%.3f-%.3f s", r.start, r.start + r.length);
            const char* suffix = !listed || !done ? "" : status.fromCache ? " (in cadrell's cache)" : " (done)";
            dravkit::logMessage("fx", "%s clip %d: %s on %s, %s; hash %s%s", entry.name.c_str(), i + 1, names.c_str(),
                                order.label.c_str(), span.c_str(), status.key.c_str(), suffix);
        }
    }

    if (renderQueue) {
        for (const auto& [clip, old] : entry.clipRenderRecords) {
            if (old.job < 0) continue;
            const bool kept = std::any_of(records.begin(), records.end(),
                                          [&](const auto& r) { return r.second.job == old.job; });
            RenderJobStatus status;
            if (!kept && renderQueue->statusOf(old.job, status) &&
                (status.state == cadrell::Queued || status.state == cadrell::Rendering))
                renderQueue->cancel(old.job);
        }
    }
    entry.clipRenderRecords = std::move(records);
    if (renderQueue) renderQueue->resume();

    for (std::int32_t i : finished) {
        PlanClipRender& r = entry.clipRenderRecords[i];
        RenderJobStatus status;
        if (r.job >= 0 && renderQueue->statusOf(r.job, status)) clipRenderDone(entry, i, r.job, status.output);
    }

    entry.rendersAsked = asked;
    entry.rendersInCache = inCache;
    if (withEffects > 0) {
        const std::string waits =
            waiting >= 1 ? dravkit::formatString("; %d waiting for their source's stabilized render", waiting) : "";
        dravkit::logMessage("fx", "%s: %d clip(s) with effects, %d render(s) asked (%s), %d in cadrell's cache, "
                                  "fitted in the timeline's %dx%d%s",
                            entry.name.c_str(), withEffects, asked, reason.c_str(), inCache, timelineWidth,
                            timelineHeight, waits.c_str());
    }
}

void CadrellItems::replanClipRenders(const std::string& reason) {
    for (auto& [id, entry] : entries)
        if (entry && entry->pool && entry->state == Entry::kReady && entry->cut) planClipRenders(*entry, reason);
}

void CadrellItems::clipRenderDone(Entry& entry, std::int32_t clip, std::int32_t job, const std::string& output) {
    if (!entry.pool) return;
    auto it = entry.clipRenderRecords.find(clip);
    if (it == entry.clipRenderRecords.end() || it->second.job != job || job < 0) return;
    std::string error;
    const std::int32_t index = entry.pool->indexOf(output, error);
    if (index >= 0)
        it->second.poolIndex = index;
    else
        dravkit::logMessage("fx", "render %s: %s", output.c_str(), error.c_str());
}

std::int32_t CadrellItems::videoSourceAt(const Entry& entry, std::int32_t clip) const {
    auto it = entry.clipRenderRecords.find(clip);
    if (it == entry.clipRenderRecords.end() || it->second.poolIndex < 0 || !entry.pool) return -1;
    const cadrell::MediaSource* s = entry.pool->source(it->second.poolIndex);
    return s && s->status == 1 ? it->second.poolIndex : -1;
}

}  // namespace quor
