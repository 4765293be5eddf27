// The live layers of a timeline over a range of frames: the walk over tracks
// and items, plain clips and the placeholders of missing media.

#include <algorithm>
#include <cmath>

#include "cadrell/media_pool.h"
#include "dravkit/log.h"
#include "dravkit/sequence/grade_json.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/records.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/compositor.h"
#include "quor/compositor/layer_walk.h"
#include "quor/edit/transitions.h"
#include "quor/inspector/effect_stack_json.h"

namespace quor {

namespace ds = dravkit::sequence;

bool hasPlugins(const ds::Json& effects) {
    if (effects.kind == ds::Json::Null) return false;
    const cadrell::EffectStack stack = effectStackFromJson(effects);
    if (stack.off) return false;
    return std::any_of(stack.stack.begin(), stack.stack.end(), [](const auto& e) { return e.enabled; });
}

void showSource(Layer& layer, const cadrell::MediaPool* pool, std::int32_t index, const cadrell::MediaSource& source) {
    const bool video = source.isVideo != 0;
    layer.pool = pool;
    layer.source = index;
    layer.still = !video;
    layer.mediaPath = layer.openPath = source.path;
    layer.width = video ? source.info.width : source.still.width;
    layer.height = video ? source.info.height : source.still.height;
    layer.mediaName = source.name;
    if (video && source.info.frameDuration >= 1 && source.info.frameScale >= 1)
        layer.frameDuration = double(source.info.frameDuration) / double(source.info.frameScale);
}

std::vector<const ds::Item*> pluginRegionsOf(const ds::Sequence& timeline) {
    std::vector<const ds::Item*> regions;
    for (const ds::Track& track : timeline.tracks) {
        if (!track.enabled) continue;
        for (const ds::Item& item : track.items)
            if (item.kind == ds::ItemKind::fxregion && item.enabled && item.duration >= 1 &&
                item.fx.transition.empty() && hasPlugins(item.fx.effects))
                regions.push_back(&item);
    }
    return regions;
}

namespace {

bool isPromptClip(const ds::Item& item) {
    return item.kind == ds::ItemKind::generate && item.generate.result.path.empty();
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

double transitionFactor(const std::vector<CutTransition>& live, bool single, std::int64_t start, std::int64_t end,
                        std::int64_t frame) {
    if (!single || live.empty()) return 1;
    double k = 1;
    for (const CutTransition& t : live) {
        if (frame < t.start || frame >= t.end) continue;
        if (t.incoming && t.cut == start) k *= incomingOpacityAt(t, frame);
        if (t.outgoing && t.cut == end) k *= outgoingOpacityAt(t, frame);
    }
    return k;
}

double itemOpacityAt(const ds::Item& item, std::int64_t frame) {
    const double v = ds::valueAt(item.clip.keyframes, ds::AnimParam::opacity, double(frame), item.clip.opacity);
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0;
}

bool coveredByMade(const std::vector<CompositeSpan>* spans, std::int64_t p, std::int64_t q) {
    if (!spans) return p >= q;
    for (const CompositeSpan& span : *spans) {
        if (p >= q) break;
        if (span.state != 1) continue;
        if (span.start > p) break;
        if (p < span.end) p = span.end;
    }
    return p >= q;
}

double fileFrameTime(const ds::Item& item, std::int64_t f0, std::int64_t ep, double fps, std::int32_t index,
                     const cadrell::MediaSource& source, Layer& layer) {
    const std::int64_t v = source.info.frameDuration, s = source.info.frameScale;
    const double speed = ds::signedSpeed(item.clip);
    const double p = item.sourceTimeAt(double(f0));
    if (!source.isVideo || v <= 0 || s <= 0 || !(speed > 0) || speed == 1 || item.clip.reverse ||
        std::int64_t(std::floor(p + 0.000001)) != ep)
        return double(ep) / fps;
    const double r = std::max(double(ep), p) / fps;
    const std::int64_t n = std::int64_t(std::floor((r + 0.00005) * double(s) / double(v)));
    layer.frameRef = FrameRef{index, n * v, std::int32_t(s), 0, 0};
    layer.speedText = ds::speedLabel(item.clip) + dravkit::formatString(", its file's frame %lld (%.3f of the timeline's)",
                                                                         (long long)n, p);
    return r;
}

std::vector<Layer> Compositor::segmentsLive(const ds::Sequence& timeline, const std::string& projectFolder,
                                            const CadrellItems& items, std::int64_t first, std::int64_t last) {
    std::vector<Layer> out;
    TrackWalk walk(timeline, projectFolder, items, first, last, out);
    walk.single = first == last;
    walk.num = timeline.rate.num;
    walk.den = std::max<std::int64_t>(timeline.rate.den, 1);
    walk.fps = timeline.rate.den <= 0 ? 25.0 : double(timeline.rate.num) / double(timeline.rate.den);
    if (!(walk.fps > 0)) return out;
    // Regions wholly outside the frames change neither what they show nor
    // which clips give layers.
    const std::map<std::string, std::vector<CutTransition>> transitions = cutTransitionsOf(timeline, items, first, last);
    walk.regions = pluginRegionsOf(timeline);
    const bool renderedHere = transitionRenders && !forRender_ && !notViewer_ && showEffects && nestDepth_ == 0;
    for (auto t = timeline.tracks.rbegin(); t != timeline.tracks.rend(); ++t) {
        const ds::Track& track = *t;
        if (!track.enabled) continue;
        walk.track = &track;
        walk.label = timeline.trackLabel(track);
        walk.look = forRender_ ? nullptr
                               : trackLookAt(timeline, track, first, showEffects || notViewer_, services.nativeFxPasses);
        walk.spans = compositeSpansOf(track.id);
        walk.firstLayer = out.size();
        walk.live.clear();
        walk.rendered.clear();
        if (auto found = transitions.find(track.id); found != transitions.end()) {
            for (const CutTransition& ct : found->second) {
                if (!ct.picture) continue;
                if (renderedHere) {
                    auto r = transitionRenders->find(ct.id + "/" + track.id);
                    if (r != transitionRenders->end() && r->second.first == ct.start && r->second.end == ct.end &&
                        services.indexOf && services.pool) {
                        const std::int32_t i = services.indexOf(r->second.path);
                        const cadrell::MediaSource* s = i >= 0 ? services.pool->source(i) : nullptr;
                        if (s && s->status == 1) {
                            walk.rendered.push_back({ct, r->second, i});
                            continue;
                        }
                    }
                }
                walk.live.push_back(ct);
            }
        }
        // No transition reaches further from a clip than its own length.
        std::int64_t reach = 0;
        for (const CutTransition& ct : walk.live) reach = std::max(reach, ct.end - ct.start);
        for (const RenderedTransition& r : walk.rendered) reach = std::max(reach, std::max(r.transition.end - r.transition.start, r.render.end - r.render.first));
        for (const ds::Item& item : track.items) {
            if (!item.enabled || item.start + item.duration + reach <= first || item.start - reach > last) continue;
            const std::int64_t S = item.start, E = item.start + item.duration;
            std::int64_t aE = 0, aF = 0;
            for (const RenderedTransition& r : walk.rendered) {
                if (r.transition.incoming && r.transition.cut == S) aE = std::max(aE, r.render.end - S);
                if (r.transition.outgoing && r.transition.cut == E) aF = std::max(aF, E - r.render.first);
            }
            if (S + aE >= E - aF) continue;
            std::int64_t lead = 0, tail = 0;
            transitionHandles(&walk.live, S, E, lead, tail);
            const std::int64_t from = S + aE - lead, to = E - aF + tail;
            if (to <= first || from > last) continue;
            if (coveredByMade(walk.spans, std::max(from, first), std::min(last + 1, to))) continue;
            switch (item.kind) {
                case ds::ItemKind::title:
                case ds::ItemKind::lottie: motionClip(walk, item); break;
                case ds::ItemKind::generate:
                    if (isPromptClip(item)) promptClip(walk, item);
                    break;
                case ds::ItemKind::clip:
                    if (!item.clip.timeline.empty())
                        compoundClip(walk, item, lead, tail, aE, aF);
                    else if (item.clip.picture)
                        plainClip(walk, item, lead, tail, aE, aF);
                    break;
                case ds::ItemKind::cadrell: cadrellItem(walk, item); break;
                default: break;  // subtitles, effect regions
            }
        }
        trackTail(walk);
    }
    return out;
}

void Compositor::plainClip(TrackWalk& w, const ds::Item& item, std::int64_t lead, std::int64_t tail, std::int64_t aE,
                           std::int64_t aF) {
    const std::int64_t S = item.start, E = item.start + item.duration;
    const std::int64_t A = S + aE, B = E - aF;
    const ds::ClipPart& clip = item.clip;
    const std::int64_t e = item.sourceFrameAt(A);
    const std::int64_t f0 = std::max(w.first, A - lead);
    const double k = transitionFactor(w.live, w.single, S, E, f0);
    if (k <= 0) return;
    if (offlineMedia.count(clip.source.path)) return placeholder(w, item, false, k * itemOpacityAt(item, f0), f0);
    if (deniedMedia.count(clip.source.path)) return placeholder(w, item, true, k * itemOpacityAt(item, f0), f0);
    if (!services.probe || !services.pool) return;
    // Without a relative path the stored one is the answer: no file check.
    const bool plain = clip.source.relative.empty() || w.folder.empty();
    const std::int32_t index = services.probe(plain ? clip.source.path : ds::resolveMediaRef(clip.source, w.folder));
    const cadrell::MediaSource* source = index >= 0 ? services.pool->source(index) : nullptr;
    if (!source) return;  // not probed yet, or not media
    const bool video = source->isVideo != 0;
    const double fps = w.fps;

    Layer layer;
    layer.label = w.label + " " + item.id;
    layer.trackKey = w.label;
    layer.bus = w.look;
    showSource(layer, services.pool, index, *source);

    std::int64_t ep = item.sourceFrameAt(f0);
    if ((lead >= 1 || tail >= 1) && video && source->info.durationSeconds > 0) {
        const std::int64_t L = std::max<std::int64_t>(std::int64_t(std::floor(fps * source->info.durationSeconds)) - 1, 0);
        ep = std::clamp<std::int64_t>(ep, 0, L);
    } else if (lead >= 1 || tail >= 1) {
        ep = std::max<std::int64_t>(ep, 0);
    }
    layer.speed = std::fabs(ds::signedSpeed(clip));
    layer.reversed = clip.reverse && layer.speed > 0;
    if (ds::isRetimed(clip))
        layer.speedText = ds::speedLabel(clip) + dravkit::formatString(", source frame %lld", (long long)ep);
    const std::int32_t N = std::int32_t(w.num);
    layer.frameRef = video ? FrameRef{index, ep * w.den, N, 0, 0} : FrameRef{index, 0, 0, 0, 0};
    const double t = video ? fileFrameTime(item, f0, ep, fps, index, *source, layer) : double(ep) / fps;
    layer.firstFrameRef = video ? FrameRef{index, e * w.den, N, 0, 0} : layer.frameRef;

    static_cast<PictureLook&>(layer) = pictureLookOf(clip);
    layer.cover = clip.fit == "cover";
    const auto& keys = clip.keyframes;
    auto hasKeys = [&](ds::AnimParam p) { return !keys[std::size_t(p)].empty(); };
    const bool placed = hasKeys(ds::AnimParam::scale) || hasKeys(ds::AnimParam::x) || hasKeys(ds::AnimParam::y) ||
                        hasKeys(ds::AnimParam::rotationDeg);
    if (placed) {
        layer.scale = ds::valueAt(keys, ds::AnimParam::scale, double(f0), layer.scale);
        layer.offsetX = ds::valueAt(keys, ds::AnimParam::x, double(f0), layer.offsetX);
        layer.offsetY = ds::valueAt(keys, ds::AnimParam::y, double(f0), layer.offsetY);
        layer.rotation = ds::valueAt(keys, ds::AnimParam::rotationDeg, double(f0), layer.rotation);
        double m = clip.transform.scale;
        if (hasKeys(ds::AnimParam::scale)) {
            m = keys[std::size_t(ds::AnimParam::scale)].front().value;
            for (const ds::Keyframe& key : keys[std::size_t(ds::AnimParam::scale)]) m = std::max(m, key.value);
        }
        if (layer.scale > 0 && m > layer.scale) layer.maxZoom = std::max(layer.maxZoom, m / layer.scale);
    }
    if (placed || hasKeys(ds::AnimParam::opacity))
        layer.caption = dravkit::formatString("scale %.3f x %.2f y %.2f rotation %.2f opacity %.3f", layer.scale,
                                              layer.offsetX, layer.offsetY, layer.rotation, itemOpacityAt(item, f0));
    layer.grade = ds::gradeFromJson(clip.color);

    const ds::Sequence& T = topSequence_ ? *topSequence_ : w.timeline;
    layer.colour = clipColourOf(T, clip, *source);
    const char* chosen = !clip.inputLut.empty() && !layer.colour.lut ? "Auto, its input LUT missing:"
                         : !clip.inputSpace.empty() || !clip.inputLut.empty() ? "its own choice; Auto would take"
                                                                              : "Auto:";
    logColourChain(*source, layer.colour, chosen);
    if (layer.still && !plainColour(layer.colour) && services.isHdrStill && services.isHdrStill(*source)) {
        layer.hdrStill = true;
        layer.stillColour = pictureColourOf(T, 0, false);
    }

    const ds::SourceGroup* group = groupLookOf ? groupLookOf(item) : nullptr;
    double groupOpacity = 1;
    if (group) {
        const double g = ds::valueAt(ds::keysOf(group->keyframes, "opacity"), double(f0), group->opacity);
        groupOpacity = std::isfinite(g) ? std::clamp(g, 0.0, 1.0) : 1.0;
    }
    layer.opacity = float(groupOpacity * k * itemOpacityAt(item, f0));
    layer.blend = group && !group->blend.empty() && group->blend != "normal" ? blendOfText(group->blend)
                                                                             : blendOfText(clip.blend);

    const bool effects = showEffects || notViewer_;
    if (effects && services.nativeFxPasses) {
        const std::int32_t mode = fxColourMode(T);
        const FxContext context{&w.timeline, &item, w.track, f0, &w.items, w.folder};
        if (!clip.nativeEffects.empty())
            services.nativeFxPasses(layer.fxPasses, clip.nativeEffects, fxValuesAt(double(ep)), mode, context);
        if (group && !group->nativeEffects.empty())
            services.nativeFxPasses(layer.fxPasses, group->nativeEffects, fxValuesAt(double(f0)), mode, context);
        if (!layer.fxPasses.empty()) {
            layer.fxTime = double(f0 - S) / fps;
            const double pw = layer.width, ph = layer.height;
            double r = 1;
            if (pw > 0 && ph > 0) {
                const double rx = double(w.timeline.width) / pw, ry = double(w.timeline.height) / ph;
                r = layer.cover ? std::max(rx, ry) : std::min(rx, ry);
            }
            layer.fxWidth = float(r * pw * std::max(layer.scale, 0.01));
        }
    }

    std::int64_t a = A - lead;
    const std::int64_t b = B + tail;
    double x = item.sourceTimeAt(double(a)), y = item.sourceTimeAt(double(b));
    if (layer.reversed) std::swap(x, y);
    if (layer.speed == 0) y = x + 1;
    if (x < 0) {
        if (!layer.reversed && layer.speed > 0) a = std::int64_t(std::llround(item.timelineFrameOf(0)));
        x = 0;
    }
    layer.mediaStart = x / fps;
    layer.timelineStart = double(a) / fps;
    layer.mediaDuration = std::max(y - x, 0.0) / fps;
    layer.mediaTime = t + 0.00005;
    layer.key = item.id;
    if (w.single && forViewer_ && !notViewer_ && services.viewerFrameHint)
        services.viewerFrameHint(item.id, layer.mediaTime - 0.00005);

    // Plug-ins run only in a clip effects render; until one is shown the
    // picture goes without them.
    bool plugins = hasPlugins(clip.effects) || (group && hasPlugins(group->effects));
    for (const ds::Item* region : w.regions)
        plugins |= region->start < E && region->start + region->duration > S;
    if (plugins && effects) showClipRender(w, item, double(e) / fps, layer);
    if (layer.renderState != 2 && !layer.previousRender && stabilize_ && services.applyStabilization)
        services.applyStabilization(layer);
    w.out.push_back(std::move(layer));
}

const cadrell::MediaSource* Compositor::readyInPool(const std::string& path, std::int32_t& index) const {
    index = path.empty() || !services.indexOf || !services.pool ? -1 : services.indexOf(path);
    const cadrell::MediaSource* source = index >= 0 ? services.pool->source(index) : nullptr;
    return source && source->status == 1 ? source : nullptr;
}

void Compositor::showClipRender(const TrackWalk& w, const ds::Item& item, double clipMediaStart, Layer& layer) {
    // The upkeep keeps every clip's render asked each frame; the layer shows
    // what it has come to.
    const CadrellItems::ClipRender* x = w.items.effectsRenderOf(item.id);
    std::int32_t index = -1;
    if (x && x->done) {
        if (const cadrell::MediaSource* made = readyInPool(x->outputPath, index)) {
            layer.renderState = 2;
            layer.changedAt = x->askedAt;
            layer.showRender(index, *made, x->timing(), clipMediaStart);
            return;
        }
    }
    layer.renderState = x && x->failed ? 3 : 1;
    layer.changedAt = x ? x->askedAt : 0;
    layer.renderProgress = x ? w.items.renderProgress(x->job) : -1;
    if (!x || x->failed || !w.single || !forViewer_ || notViewer_) return;

    // While it renders, the frame under the playhead is made first and
    // handed over as soon as it is.
    const double t = layer.mediaTime - 0.00005;
    const std::int32_t wanted = services.viewerFrameFirst ? services.viewerFrameFirst(item.id, t) : -1;
    if (auto fresh = wanted >= 0 ? w.items.freshFrameOf(item.id, wanted) : nullptr) {
        layer.freshFrame = std::move(fresh);
        layer.freshText = dravkit::formatString("%d/%d", x->job, wanted);
        layer.viewerArrivedAt = w.items.viewerTargetChangedAt;
        const double d = double(x->frameNum) / double(std::max<std::int64_t>(x->frameDen, 1));
        const double frames = d > 0 && std::isfinite(x->length) ? std::round(x->length / d) : 1;
        layer.renderFrames = std::int32_t(std::clamp(frames, 1.0, 2147483647.0));
        layer.colour.input = layer.colour.working;
        layer.colour.lut = nullptr;
        layer.colour.lutGamut = -1;
        return;
    }
    // Else the render made before the last change stands in for the new one.
    const cadrell::MediaSource* before = readyInPool(x->previous.path, index);
    if (!before) return;
    layer.showRender(index, *before, x->previous.timing(), clipMediaStart);
    if (loggedOnce_.insert(dravkit::formatString("previous %s %.6f", item.id.c_str(), x->askedAt)).second)
        dravkit::logMessage("fx", "%s %s: its render before shown until the new one's frame is made (not the picture "
                                  "without its plugins)",
                            w.label.c_str(), item.id.c_str());
    layer.label += " (its render before)";
    layer.previousRender = true;
}

cq::color::PictureColour withInputOf(cq::color::PictureColour colour, const cq::color::PictureColour& input) {
    colour.input = input.input;
    colour.flag = input.flag;
    colour.lut = input.lut;
    colour.lutGamut = input.lut ? input.lutGamut : -1;
    return colour;
}

cq::color::PictureColour Compositor::clipColourOf(const ds::Sequence& timeline, const ds::ClipPart& clip,
                                                 const cadrell::MediaSource& source) const {
    cq::color::PictureColour input;
    if (services.inputColourOf) input = services.inputColourOf(timeline, clip, source);
    return withInputOf(pictureColourOf(timeline, 0, false), input);
}

void Compositor::placeholder(TrackWalk& w, const ds::Item& item, bool denied, double opacity, std::int64_t f0) {
    if (!w.single) return;
    Layer layer;
    layer.label = w.label + " " + item.id + (denied ? " no access" : " offline");
    layer.trackKey = w.label;
    layer.bus = w.look;
    layer.mediaName = fileNameOf(item.clip.source.path);
    layer.solid = layer.placeholder = true;
    layer.denied = denied;
    layer.solidColour[0] = 92.0f / 255;
    layer.solidColour[1] = 22.0f / 255;
    layer.solidColour[2] = 27.0f / 255;
    layer.solidColour[3] = 1;
    layer.opacity = float(opacity);
    layer.key = item.id + (denied ? "#denied" : "#offline");
    if (!denied && services.offlinePreview) services.offlinePreview(w.timeline, item, f0, layer);
    w.out.push_back(std::move(layer));
}

}  // namespace quor
