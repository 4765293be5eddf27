#include "quor/compositor/compositor.h"

#include <algorithm>

#include "cadrell/media_pool.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/color_grade.h"
#include "quor/compositor/clip_render_asks.h"
#include "quor/compositor/outputs.h"
#include "quor/library/media_cache.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

struct RateParts {
    std::int64_t num = 25;
    std::int64_t den = 1;  // at least 1
    double fps = 25;       // 25 when the stored denominator is below 1
};

RateParts rateOf(const ds::Sequence& t) {
    RateParts r;
    r.num = t.rate.num;
    r.den = std::max<std::int64_t>(t.rate.den, 1);
    r.fps = t.rate.den < 1 ? 25.0 : double(t.rate.num) / double(t.rate.den);
    return r;
}

cq::color::Space spaceOf(const std::string& key) {
    cq::color::Space s = 0;
    return cq::color::findSpace(key, s) ? s : 0;
}

}  // namespace

Compositor::Compositor(CompositorServices s) : services(std::move(s)) {}

Compositor::~Compositor() {
    clearCaches();
    for (auto& [key, fresh] : freshTextures) deleteImage(fresh.image);
}

CompositorOutputs& Compositor::useGpu(NVGcontext* vg) {
    if (!gpu_) gpu_ = std::make_unique<CompositorOutputs>(vg);
    // Held and fresh pictures are the compositor's own images on that context.
    if (!pictures.deleteImage) pictures.deleteImage = [vg](int image) { nvgDeleteImage(vg, image); };
    if (!pictures.imageFromPixels)
        pictures.imageFromPixels = [vg](int image, std::int32_t w, std::int32_t h, const std::uint8_t* rgba) {
            if (!image) return cq::gpu::createImage(vg, w, h, rgba, false, 0, false);
            cq::gpu::updateImage(vg, image, w, h, rgba, false, false);
            return image;
        };
    return *gpu_;
}

std::string Compositor::memoryText() const {
    return compositorMemoryText(0, 0, segmentReaders.size(), heldAfterStop.size() + heldAtCut.size(),
                                gpu_ ? gpu_->gpuBytes() : 0);
}

void Compositor::useMediaCache(MediaCache* cache) {
    if (cache == mediaCache_) return;
    mediaCache_ = cache;
    services.pool = cache ? &cache->pool() : nullptr;
    services.probe = services.indexOf = nullptr;
    if (!cache) return;
    // Rendered movies are movies like any other to the cache.
    services.probe = services.indexOf = [cache](const std::string& path) { return cache->probe(path); };
}

cq::color::PictureColour Compositor::pictureColourOf(const ds::Sequence& timeline, std::int32_t input,
                                                     bool fullRange) const {
    cq::color::PictureColour c;
    c.input = input;
    c.flag = fullRange;
    c.lutGamut = -1;
    c.working = spaceOf(timeline.workingSpace);
    c.output = spaceOf(timeline.outputSpace);
    std::int32_t tone = 0;
    if (cq::color::parseToneMap(timeline.toneMap, tone)) c.toneTarget = tone;
    return c;
}

std::vector<Layer> Compositor::compositeFrame(const ds::Sequence& timeline, const std::string& projectFolder,
                                              const CadrellItems& items, std::int64_t frame, bool useClipRenders,
                                              bool notViewer, bool stabilize) {
    frameColour = pictureColourOf(timeline, spaceOf(timeline.workingSpace), true);
    masterLookNow = masterLookAt(timeline, frame, showEffects || notViewer, services.nativeFxPasses);
    if (timeline.rate.den <= 0) {
        frameTime = double(frame) / 25.0;
    } else {
        const double fps = double(timeline.rate.num) / double(timeline.rate.den);
        frameTime = fps > 0 ? double(frame) / fps : 0;
    }
    useClipRenders_ = useClipRenders;
    notViewer_ = notViewer;
    stabilize_ = stabilize;
    topSequence_ = &timeline;
    scope_ = renderScope;
    forViewer_ = !notViewer;
    if (!notViewer) {
        spanPending = spanFailed = viewerFrameUsed = false;
        spanProgress = -1;
        pendingNames.clear();
    }
    std::vector<Layer> layers = segments(timeline, projectFolder, items, frame, frame);
    if (const std::vector<CompositeSpan>* spans = compositeSpansOf("master")) {
        for (const CompositeSpan& span : *spans) {
            if (!(span.start <= frame && frame < span.end)) continue;
            Layer shown;
            if (span.state == 1) {
                masterLookNow = lookWithoutEffects(masterLookNow);
            } else if (!notViewer) {
                noteViewerSpan(span, "the timeline");
                if (frame == span.viewerFrame && !span.viewerFile.empty() &&
                    compositeLayer(timeline, span.viewerFile, frame, frame + 1, frame,
                                   "the timeline's composite, the viewer's frame " + std::to_string(frame) + " (" +
                                       span.pluginNames + ")",
                                   "master", nullptr, span.alpha, span.changedAt, shown)) {
                    layers.assign(1, std::move(shown));
                    masterLookNow = lookWithoutEffects(masterLookNow);
                    viewerFrameUsed = true;
                }
            } else if (stillViewerFrames && viewerFrameLayer(timeline, spans, frame, "the timeline", "master", nullptr,
                                                             shown)) {
                layers.assign(1, std::move(shown));
                masterLookNow = lookWithoutEffects(masterLookNow);
            }
            break;
        }
    }
    forViewer_ = false;
    topSequence_ = nullptr;
    scope_.clear();
    useClipRenders_ = true;
    notViewer_ = false;
    stabilize_ = true;
    return layers;
}

std::vector<Layer> Compositor::compositeForRender(const ds::Sequence& timeline, const std::string& projectFolder,
                                                  const CadrellItems& items, std::int64_t frame) {
    const bool kept = showEffects;
    showEffects = true;
    forRender_ = true;
    topSequence_ = &timeline;
    std::vector<Layer> layers = segments(timeline, projectFolder, items, frame, frame);
    showEffects = kept;
    topSequence_ = nullptr;
    forRender_ = false;
    return layers;
}

void Compositor::noteViewerSpan(const CompositeSpan& span, const std::string& name) {
    spanPending |= span.state == 0;
    spanFailed |= span.state == 2;
    spanProgress = std::max(spanProgress, span.progress);
    if (!pendingNames.empty()) pendingNames += ", ";
    pendingNames += name;
}

std::vector<Layer> Compositor::segments(const ds::Sequence& timeline, const std::string& projectFolder,
                                        const CadrellItems& items, std::int64_t a, std::int64_t b) {
    std::vector<Layer> out;
    const std::vector<CompositeSpan>* spans = compositeSpansOf("master");
    if (!spans) {
        liveInto(timeline, projectFolder, items, nullptr, a, b, out);
        return out;
    }
    for (const CompositeSpan& span : *spans) {
        if (a > b) break;
        if (span.state != 1 || span.end <= a || span.start > b) continue;
        if (a < span.start) liveInto(timeline, projectFolder, items, spans, a, std::min(span.start - 1, b), out);
        Layer made;
        if (compositeLayer(timeline, span.madeFile, span.start, span.end, std::max(a, span.start),
                           "the timeline's composite " + std::to_string(span.start) + "-" + std::to_string(span.end) +
                               " (" + span.pluginNames + ")",
                           "master", nullptr, span.alpha, span.changedAt, made))
            out.push_back(std::move(made));
        else
            liveInto(timeline, projectFolder, items, spans, std::max(a, span.start), std::min(span.end - 1, b), out);
        a = std::min(span.end - 1, b) + 1;
    }
    if (a <= b) liveInto(timeline, projectFolder, items, spans, a, b, out);
    return out;
}

void Compositor::liveInto(const ds::Sequence& timeline, const std::string& projectFolder, const CadrellItems& items,
                          const std::vector<CompositeSpan>* spans, std::int64_t x, std::int64_t y,
                          std::vector<Layer>& out) {
    std::vector<Layer> live = segmentsLive(timeline, projectFolder, items, x, y);
    const std::string waits = pendingCompositeKey(spans, "master", x, y);
    for (Layer& layer : live) {
        if (!waits.empty() && layer.waitsForComposite.empty()) layer.waitsForComposite = waits;
        out.push_back(std::move(layer));
    }
}

const std::vector<CompositeSpan>* Compositor::compositeSpansOf(const std::string& owner) const {
    if (!compositeStatus || forRender_) return nullptr;
    const std::string key = scopedKey(owner);
    if (key == renderKey) return nullptr;
    // With Show effects off the viewer shows live layers without plug-ins.
    if (!showEffects && !notViewer_) return nullptr;
    auto it = compositeStatus->find(key);
    return it == compositeStatus->end() || it->second.empty() ? nullptr : &it->second;
}

std::string Compositor::scopedKey(const std::string& owner) const {
    return scope_.empty() ? owner : scope_ + "/" + owner;
}

std::string Compositor::pendingCompositeKey(const std::vector<CompositeSpan>* spans, const std::string& owner,
                                            std::int64_t x, std::int64_t y) const {
    if (!spans || scope_.empty()) return {};
    for (const CompositeSpan& span : *spans)
        if (span.state == 0 && span.start <= y && span.end > x)
            return scopedKey(owner) + "#" + std::to_string(span.start);
    return {};
}

bool Compositor::compositeLayer(const ds::Sequence& t, const std::string& path, std::int64_t s, std::int64_t e,
                                std::int64_t c, const std::string& label, const std::string& trackKey,
                                const BusLookPtr& look, std::int32_t alpha, double changedAt, Layer& out) const {
    if (!services.indexOf || !services.pool) return false;
    const std::int32_t i = services.indexOf(path);
    const cadrell::MediaSource* source = i >= 0 ? services.pool->source(i) : nullptr;
    if (!source) return false;
    const RateParts r = rateOf(t);
    Layer layer;
    layer.label = label;
    layer.trackKey = trackKey;
    layer.bus = look;
    layer.pool = services.pool;
    layer.source = i;
    layer.mediaPath = layer.openPath = source->path;
    layer.mediaName = source->name;
    layer.width = t.width / 2 * 2;
    layer.height = t.height / 2 * 2;
    layer.frameDuration = r.num != 0 ? double(r.den) / double(r.num) : 0;
    layer.frameRef = layer.proxyFrameRef = FrameRef{i, r.den * (c - s), std::int32_t(r.num), 0, 0};
    layer.firstFrameRef = FrameRef{i, 0, std::int32_t(r.num), 0, 0};
    layer.cover = false;
    layer.colour = pictureColourOf(topSequence_ ? *topSequence_ : t, spaceOf(t.workingSpace), false);
    const double fps = r.fps > 0 ? r.fps : 25;
    layer.mediaStart = 0;
    layer.timelineStart = double(s) / fps;
    layer.mediaDuration = double(std::max(e, s + 1) - s) / fps;
    layer.mediaTime = double(c - s) / fps + 0.00005;
    layer.key = "composite#" + trackKey + "#" + std::to_string(s) + "#" + path;
    layer.renderState = 2;
    layer.changedAt = changedAt;
    layer.hasAlpha = alpha;
    out = std::move(layer);
    return true;
}

bool Compositor::viewerFrameLayer(const ds::Sequence& t, const std::vector<CompositeSpan>* spans, std::int64_t f,
                                  const std::string& name, const std::string& trackKey, const BusLookPtr& look,
                                  Layer& out) const {
    if (!spans) return false;
    for (const CompositeSpan& span : *spans) {
        if (span.state == 1 || !(span.start <= f && f < span.end) || span.viewerFrame != f || span.viewerFile.empty())
            continue;
        return compositeLayer(t, span.viewerFile, f, f + 1, f,
                              name + "'s composite, the viewer's frame " + std::to_string(f) + " (" +
                                  span.pluginNames + ")",
                              trackKey, look, span.alpha, span.changedAt, out);
    }
    return false;
}

}  // namespace quor
