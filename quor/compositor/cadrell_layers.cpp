// An Auto Cadrell item's layers: one per plan clip the frame or range needs,
// with the item's crossfades, each clip's look, the slow zoom of stills,
// proxies, and the clip's effects render once it is made.

#include "quor/compositor/cadrell_layers.h"

#include <algorithm>
#include <cmath>

#include "cadrell/media_pool.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_entry.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/clip_render_parts.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/layer_walk.h"
#include "quor/edit/transitions.h"

namespace quor {

namespace ds = dravkit::sequence;

std::int64_t planClipCount(const cadrell::CutPlan& plan) {
    return std::clamp<std::int64_t>(plan.clipCount, 0, std::int64_t(plan.clips.size()));
}

std::int64_t cadrellClipStart(std::int64_t itemStart, const cadrell::CutPlan& plan, double offset, double fps,
                              std::int64_t c) {
    if (c <= 0 || std::size_t(c) >= plan.clips.size()) return itemStart;
    const double frames = std::nearbyint((plan.clips[std::size_t(c)].startSec - offset) * fps);
    return itemStart + std::int64_t(std::clamp(frames, -9e15, 9e15));
}

std::int64_t cadrellClipEnd(std::int64_t count, std::int64_t itemStart, std::int64_t itemEnd,
                            const cadrell::CutPlan& plan, double offset, double fps, std::int64_t c) {
    if (c < 0) return itemStart;
    if (c + 1 < count) return cadrellClipStart(itemStart, plan, offset, fps, c + 1);
    return itemEnd;
}

KenBurns kenBurns(std::int64_t clip, double amount, double progress) {
    std::uint64_t x = std::uint64_t(clip) + 0x9E3779B97F4A7C16ull;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    const double a = amount * 0.9 * 0.5;
    const double sx = (x & 1) ? a : -a, sy = (x & 2) ? a : -a;
    KenBurns from{1, 0, 0}, to{1 + amount, sx, sy};
    if (x & 4) std::swap(from, to);
    return {from.scale + (to.scale - from.scale) * progress, from.x + (to.x - from.x) * progress,
            from.y + (to.y - from.y) * progress};
}

void Compositor::cadrellItem(TrackWalk& w, const ds::Item& item) {
    const CadrellItems::Entry* entry = w.items.stateOf(item.id);
    if (!entry || entry->state != CadrellEntry::kReady || !entry->pool || entry->poolReading != 2) return;
    const cadrell::MediaPool& pool = *entry->pool;
    const cadrell::CutPlan& plan = entry->plan;
    const std::int64_t count = planClipCount(plan);
    const std::int64_t S = item.start, E = item.start + item.duration, f = w.first;
    const double fps = w.fps, o = entry->planOffset, q = entry->crossfade;
    const double r = entry->fps > 0 && std::isfinite(entry->fps) ? entry->fps : 25.0;
    std::int64_t rateNum = 25, rateDen = 1;
    rationalRateOf(r, rateNum, rateDen);
    const std::int32_t N = std::int32_t(std::min<std::int64_t>(rateNum, 2147483647));
    auto startOf = [&](std::int64_t c) { return plan.clips[std::size_t(c)].startSec; };
    auto endOf = [&](std::int64_t c) { return plan.clips[std::size_t(c)].endSec; };

    // Where the frame lies in the plan, and the crossfade around its cut.
    const double t = double(std::min(std::max(f, S), std::max(S, E - 1)) - S) / fps + o;
    const std::int64_t R = plan.clipAt(t);
    const std::int64_t fadeFrames = q > 0 ? std::llround(fps * q) + 1 : 0;
    std::int64_t T = R, F = R;
    double m = 1;
    if (q > 0 && w.single && R >= 0) {
        if (R + 1 < count && t >= startOf(R + 1) - q) {
            T = R + 1;
            m = (t - (startOf(R + 1) - q)) / (2 * q);
        } else if (R >= 1 && t < startOf(R) + q) {
            F = R - 1;
            m = (t - (startOf(R) - q)) / (2 * q);
        }
        m = std::clamp(m, 0.0, 1.0);
    }

    const ds::Sequence& top = topSequence_ ? *topSequence_ : w.timeline;
    for (std::int64_t c = std::max<std::int64_t>(R - 1, 0); c < count; ++c) {
        const std::int64_t ts = cadrellClipStart(S, plan, o, fps, c);
        const std::int64_t te = cadrellClipEnd(count, S, E, plan, o, fps, c);
        std::int64_t lead = 0, tail = 0;
        transitionHandles(&w.live, ts, te, lead, tail);
        if (w.single) {
            if (c < R && !((tail >= 1 && f < te + tail) || c == F)) continue;
            if (c > R && (lead < 1 || f < ts - lead) && c != T) break;
        } else {
            if (w.last < ts - lead - fadeFrames) break;
            if (f >= te + fadeFrames + tail) continue;
        }
        const bool incoming = c == T && T != F;
        const bool outgoing = c == F && T != F && c < R;

        const std::int64_t f0 = std::max(f, ts - lead);
        const double k = (incoming ? m : 1.0) * transitionFactor(w.live, w.single, ts, te, f0);
        if (k <= 0 || std::size_t(c) >= entry->assignments.size()) continue;
        const CadrellEntry::Assignment& a = entry->assignments[std::size_t(c)];
        if (a.skip) continue;
        const cadrell::MediaSource* source = pool.source(a.source);
        if (!source) continue;
        const bool video = source->isVideo != 0;

        Layer layer;
        layer.label = dravkit::formatString("%s %s clip %lld", w.label.c_str(), item.id.c_str(), (long long)(c + 1));
        layer.trackKey = w.label;
        layer.bus = w.look;
        showSource(layer, &pool, a.source, *source);

        const std::int32_t proxy = video ? entry->sourceOfClip(a.source) : -1;
        const cadrell::MediaSource* proxySource = proxy >= 0 ? pool.source(proxy) : nullptr;
        layer.hasProxy = proxySource != nullptr;
        if (proxySource) layer.proxyPath = proxySource->path;

        const double duration = source->info.durationSeconds;
        const double l = video && duration > 0 ? std::max(duration - 1 / r, 0.0) : 1e12;
        const bool handles = lead >= 1 || tail >= 1;
        const std::int64_t d = f0 - ts;
        const std::int64_t length = plan.clips[std::size_t(c)].lengthFrames;
        std::int64_t n = a.in + std::llround(double(handles ? d : std::max<std::int64_t>(d, 0)) / fps * r);
        if (handles) n = std::clamp<std::int64_t>(n, 0, std::int64_t(std::floor(l * r)));
        if (outgoing && video) n = std::min(n, a.in + length + 1);  // it holds at its end while the next fades in

        layer.frameRef = video ? FrameRef{a.source, n * rateDen, N, 0, 0} : FrameRef{a.source, 0, 0, 0, 0};
        layer.proxyFrameRef = proxySource ? FrameRef{proxy, n * rateDen, N, 0, 0} : layer.frameRef;
        layer.firstFrameRef = video ? FrameRef{a.source, a.in * rateDen, N, 0, 0} : layer.frameRef;

        layer.cover = entry->cover;
        layer.grade = entry->grade;
        if (const CadrellEntry::Look* look = entry->lookOf(std::int32_t(c))) {
            const cadrell::ClipLook& cl = look->look;
            layer.fitMode = cl.fit;
            layer.scale = cl.scale;
            layer.offsetX = cl.x;
            layer.offsetY = cl.y;
            layer.rotation = cl.rotationDeg;
            layer.flipH = cl.flipH;
            layer.flipV = cl.flipV;
            layer.desqueeze = cl.desqueeze;
            layer.skipHeadSec = cl.skipHeadSec;
            layer.ownGrade = cl.hasColor;
            layer.lookGrade = cl.color;
            if (cl.hasColor) layer.grade = cl.color;
        }

        layer.colour = clipColourOf(top, ds::ClipPart{}, *source);
        logColourChain(*source, layer.colour, "Auto:");
        if (layer.still && !plainColour(layer.colour) && services.isHdrStill && services.isHdrStill(*source)) {
            layer.hdrStill = true;
            layer.stillColour = pictureColourOf(top, 0, false);
        }

        const double z = entry->zoomAmount;
        if (entry->slowZoom && z > 0 && layer.still) {
            const double g = std::clamp((double(std::max(f, S) - S) / fps + o - startOf(c)) /
                                            std::max(endOf(c) - startOf(c), 0.000001),
                                        0.0, 1.0);
            const KenBurns kb = kenBurns(c, z, g);
            layer.zoom = kb.scale;
            layer.panX = kb.x;
            layer.panY = kb.y;
            layer.maxZoom = 1 + z;
        }
        layer.opacity = float(itemOpacityAt(item, f0) * k);

        const double in = double(a.in) / r;
        const double fd = layer.frameDuration > 0 ? layer.frameDuration : 1 / r;
        layer.mediaStart = std::max(in - double(lead) / fps, 0.0);
        const double j = in - layer.mediaStart;
        layer.timelineStart = double(ts) / fps - j;
        const double x = q > 0 ? q + 2 * fd : 0;
        layer.mediaDuration = x + j + double(length) / r + double(tail) / fps;
        const double u = double(f0 - S) / fps + o - startOf(c);
        layer.mediaTime = 0.00005 + (handles ? std::clamp((f0 >= ts ? std::max(u, 0.0) : u) + in, 0.0, l)
                                             : std::max(u, 0.0) + in);
        if (video) {
            if (outgoing)
                layer.mediaTime = std::min(layer.mediaTime, 0.00005 + std::min(l, fd + in + endOf(c) - startOf(c)));
            if (duration > 0) {
                layer.mediaDuration = std::min(layer.mediaDuration, std::max(duration - layer.mediaStart, 1 / r));
                if (layer.mediaTime - 0.00005 > l + 0.5 / r) {
                    const std::int64_t held = std::int64_t(std::floor(l * r));
                    layer.frameRef = FrameRef{a.source, held * rateDen, N, 0, 0};
                    layer.proxyFrameRef = proxySource ? FrameRef{proxy, held * rateDen, N, 0, 0} : layer.frameRef;
                    layer.mediaTime = l + 0.00005;
                    layer.speed = 0;
                }
            }
        }
        layer.key = item.id + "#" + std::to_string(c);

        auto record = entry->clipRenderRecords.find(std::int32_t(c));
        if (record != entry->clipRenderRecords.end() && useClipRenders_) {
            const PlanClipRenderRecord& rec = record->second;
            const std::int32_t ri = w.items.videoSourceAt(*entry, std::int32_t(c));
            const cadrell::MediaSource* made = ri >= 0 ? pool.source(ri) : nullptr;
            if (made) {
                layer.renderState = 2;
                layer.showRender(ri, *made, rec.timing(), in);
            } else {
                layer.renderState = rec.failed ? 3 : 1;
                layer.renderProgress = w.items.renderProgress(rec.job);
            }
        }
        if (stabilize_ && services.applyStabilization && layer.renderState != 2) services.applyStabilization(layer);
        w.out.push_back(std::move(layer));
    }
}

}  // namespace quor
