// Items whose layers are not a media frame: compound clips (the nested
// timeline's layers under the nest's look), Motion Graphics and text clips,
// and AI Prompt Clips' placeholders.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/grade_json.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/records.h"
#include "quor/compositor/layer_walk.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr std::int32_t kMaxNestDepth = 8;

double rateFps(const ds::Rate& rate) { return rate.den <= 0 ? 25.0 : double(rate.num) / double(rate.den); }

cq::color::Space srgb() {
    cq::color::Space s = 0;
    cq::color::findSpace("srgb", s);
    return s;
}

}  // namespace

std::int64_t nestedFrameOf(const ds::Item& item, double fps, double nestedFps, std::int64_t frame) {
    const double f = double(item.clip.in + frame - item.start) / fps * nestedFps;
    if (!std::isfinite(f)) return 0;
    return std::int64_t(std::nearbyint(f));  // halves to even
}

void Compositor::compoundClip(TrackWalk& w, const ds::Item& item, std::int64_t lead, std::int64_t tail,
                              std::int64_t aE, std::int64_t aF) {
    const ds::ClipPart& clip = item.clip;
    if (!clip.picture || !timelineById || nestDepth_ >= kMaxNestDepth) return;
    const ds::Sequence* nested = timelineById(clip.timeline);
    if (!nested) return;
    const double nestedFps = rateFps(nested->rate);
    if (!(nestedFps > 0)) return;
    const std::int64_t S = item.start, E = item.start + item.duration;
    const std::int64_t A = S + aE, B = E - aF;
    const std::int64_t f0 = std::max(w.first, A - lead);
    const std::int64_t f1 = std::max(f0, std::min(B + tail - 1, w.last));
    const double k = transitionFactor(w.live, w.single, S, E, f0);
    if (k <= 0) return;

    auto n = std::make_shared<NestLook>();
    n->id = currentNest_ ? currentNest_->id + ">" + item.id : item.id;
    n->label = w.label + " " + item.id + " " + nested->name;
    n->width = nested->width;
    n->height = nested->height;
    n->cover = clip.fit == "cover";
    static_cast<PictureLook&>(*n) = pictureLookOf(clip);
    const auto& keys = clip.keyframes;
    n->scale = ds::valueAt(keys, ds::AnimParam::scale, double(f0), n->scale);
    n->offsetX = ds::valueAt(keys, ds::AnimParam::x, double(f0), n->offsetX);
    n->offsetY = ds::valueAt(keys, ds::AnimParam::y, double(f0), n->offsetY);
    n->rotation = ds::valueAt(keys, ds::AnimParam::rotationDeg, double(f0), n->rotation);
    n->opacity = float(k * itemOpacityAt(item, f0));
    n->blend = blendOfText(clip.blend);
    n->grade = ds::gradeFromJson(clip.color);
    const std::int64_t g = nestedFrameOf(item, w.fps, nestedFps, f0);
    n->masterLook = masterLookAt(*nested, g, showEffects || notViewer_, services.nativeFxPasses);
    n->trackBus = w.look;
    n->parent = currentNest_;
    n->trackKey = w.label;

    const NestLookPtr keptNest = currentNest_;
    const std::string keptScope = scope_;
    currentNest_ = n;
    scope_ = clip.timeline;
    ++nestDepth_;
    std::vector<Layer> inner =
        segments(*nested, w.folder, w.items, g, nestedFrameOf(item, w.fps, nestedFps, f1));
    if (const std::vector<CompositeSpan>* spans = compositeSpansOf("master")) {
        for (const CompositeSpan& span : *spans) {
            if (!(span.start <= g && g < span.end)) continue;
            if (span.state == 1) {
                n->masterLook = lookWithoutEffects(n->masterLook);
            } else if (w.single && viewersCall()) {
                noteViewerSpan(span, n->label + "'s timeline");
                Layer shown;
                if (g == span.viewerFrame && !span.viewerFile.empty() &&
                    compositeLayer(*nested, span.viewerFile, g, g + 1, g,
                                   "the timeline's composite, the viewer's frame " + std::to_string(g) + " (" +
                                       span.pluginNames + ")",
                                   "master", nullptr, span.alpha, span.changedAt, shown)) {
                    inner.assign(1, std::move(shown));
                    n->masterLook = lookWithoutEffects(n->masterLook);
                    viewerFrameUsed = true;
                }
            }
            break;
        }
    }
    --nestDepth_;
    currentNest_ = keptNest;
    scope_ = keptScope;

    // Each level adds its own item id: the inner layers already carry the
    // inner nests' ids, so the key reads outer>inner>key once each.
    const double o = double(S - clip.in) / w.fps;
    for (Layer& layer : inner) {
        layer.trackKey = item.id + ">" + layer.trackKey;
        if (!layer.key.empty()) layer.key = item.id + ">" + layer.key;
        layer.label = w.label + " " + item.id + " > " + layer.label;
        layer.timelineStart += o;
        if (!layer.nest) layer.nest = n;
        w.out.push_back(std::move(layer));
    }
}

Layer Compositor::compositionLayer(const TrackWalk& w, const ds::Item& item, const CompositionResult& r,
                                   const char* suffix) const {
    Layer layer;
    layer.label = w.label + " " + item.id + suffix;
    layer.trackKey = w.label;
    layer.motion = true;
    layer.composition = r.composition;
    layer.compositionTime = r.time;
    layer.compositionKey = r.key;
    layer.compositionStep = r.step;
    layer.width = w.timeline.width;
    layer.height = w.timeline.height;
    layer.cover = false;
    layer.colour = pictureColourOf(w.timeline, srgb(), true);
    layer.bus = w.look;
    layer.key = item.id;
    return layer;
}

void Compositor::motionClip(TrackWalk& w, const ds::Item& item) {
    const std::int64_t S = item.start, E = item.start + item.duration;
    if (!w.single || w.first < S || w.first >= E || !services.clipComposition) return;
    const ds::Sequence& timeline = w.timeline;
    CompositionResult r = services.clipComposition(item, w.first, w.fps, timeline.width, timeline.height);
    if (!r.composition) {
        if (motionLogged_.insert(item.id + " " + r.error).second)
            dravkit::logMessage("motion", "%s %s: not drawn: %s", w.label.c_str(), item.id.c_str(), r.error.c_str());
        return;
    }
    Layer layer =
        compositionLayer(w, item, r, item.kind == ds::ItemKind::title ? " (text)" : " (motion graphics)");
    if (!item.clip.nativeEffects.empty() && (showEffects || notViewer_) && services.nativeFxPasses) {
        const ds::Sequence& T = topSequence_ ? *topSequence_ : timeline;
        services.nativeFxPasses(layer.fxPasses, item.clip.nativeEffects,
                                fxValuesAt(double(item.sourceFrameAt(w.first))), fxColourMode(T),
                                FxContext{&timeline, &item, w.track, w.first, &w.items, w.folder});
        if (!layer.fxPasses.empty()) {
            layer.fxTime = double(item.clip.in + w.first - S) / w.fps;
            layer.fxWidth = float(timeline.width);
        }
    }
    w.out.push_back(std::move(layer));
}

void Compositor::promptClip(TrackWalk& w, const ds::Item& item) {
    const std::int64_t S = item.start, E = item.start + item.duration;
    if (!w.single || w.first < S || w.first >= E || !services.promptComposition) return;
    const ds::Sequence& timeline = w.timeline;
    std::string status, detail;
    if (promptStatusOf && !notViewer_)
        promptStatusOf(item, status, detail);
    else if (services.storedPromptStatus)
        services.storedPromptStatus(item, status, detail);
    else
        detail = "Not generated yet";
    CompositionResult r =
        services.promptComposition(item, w.first, w.fps, timeline.width, timeline.height, status, detail);
    if (!r.composition) return;
    Layer layer = compositionLayer(w, item, r, " (AI Prompt Clip)");

    const std::string& prompt = item.generate.prompt;
    if (promptLogged_.insert(item.id + '\x1f' + status + '\x1f' + detail + '\x1f' + prompt).second) {
        std::string shown = "none";
        if (!prompt.empty()) {
            shown = "\"" + prompt + "\"";
            std::replace(shown.begin(), shown.end(), '\n', ' ');
        }
        dravkit::logMessage(notViewer_ ? "movie" : "viewer",
                            "%s %s: an AI Prompt Clip, its placeholder picture a layer of the composite on %s "
                            "(prompt %s; %s%s)",
                            w.label.c_str(), item.id.c_str(), w.label.c_str(), shown.c_str(),
                            status.empty() ? "" : (status + ", ").c_str(), detail.c_str());
    }
    if (status == "GENERATING" && !notViewer_) {
        generatingAt = services.now ? services.now() : 0;
        if (scripted && spinnerLogCount_ < 36 && r.time != spinnerPhaseLogged_) {
            spinnerPhaseLogged_ = r.time;
            ++spinnerLogCount_;
            dravkit::logMessage("viewer", "%s %s: GENERATING, its spinner's head at dot %lld of 12", w.label.c_str(),
                                item.id.c_str(), (long long)std::nearbyint(r.time * 12) + 1);
        }
    }
    w.out.push_back(std::move(layer));
}

}  // namespace quor
