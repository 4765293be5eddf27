// The end of each track's walk: rendered transition movies, the live
// transition passes, the colour layers of dips and the track's composites.

#include <algorithm>

#include "cadrell/media_pool.h"
#include "dravkit/sequence/records.h"
#include "quor/compositor/layer_walk.h"

namespace quor {

namespace ds = dravkit::sequence;

void Compositor::trackTail(TrackWalk& w) {
    const ds::Sequence& timeline = w.timeline;
    const std::string& trackId = w.track->id;
    const double fps = w.fps;
    for (const RenderedTransition& r : w.rendered) {
        const std::int64_t rs = r.render.first, re = r.render.end;
        if (re <= w.first || rs > w.last || coveredByMade(w.spans, rs, re)) continue;
        const cadrell::MediaSource* source = services.pool ? services.pool->source(r.index) : nullptr;
        if (!source) continue;
        const std::int64_t f = std::max(w.first, rs);
        Layer layer;
        layer.label = w.label + " transition " + r.transition.id;
        layer.trackKey = w.label;
        layer.bus = w.look;
        layer.pool = services.pool;
        layer.source = r.index;
        layer.mediaPath = layer.openPath = source->path;
        layer.mediaName = source->name;
        layer.width = r.render.width;
        layer.height = r.render.height;
        layer.frameDuration = w.num != 0 ? double(w.den) / double(w.num) : 0;
        layer.frameRef = layer.proxyFrameRef = FrameRef{r.index, w.den * (f - rs), std::int32_t(w.num), 0, 0};
        layer.firstFrameRef = FrameRef{r.index, 0, std::int32_t(w.num), 0, 0};
        layer.cover = false;
        cq::color::Space output = 0;
        cq::color::findSpace(timeline.outputSpace, output);
        layer.colour = pictureColourOf(timeline, output, false);
        layer.mediaStart = 0;
        layer.timelineStart = double(rs) / fps;
        layer.mediaDuration = double(re - rs) / fps;
        layer.mediaTime = double(f - rs) / fps + 0.00005;
        layer.key = "transition#" + r.transition.id + "#" + trackId;
        layer.badge = "TRANSITION RENDERED";
        w.out.push_back(std::move(layer));
    }

    if (w.single && !w.live.empty()) {
        if (services.transitionPasses)
            services.transitionPasses(w.live, w.first, w.out, w.firstLayer, timeline.width, timeline.height);
        for (const CutTransition& t : w.live) {
            const double a = t.colourWeightAt(w.first);
            if (a <= 0 || coveredByMade(w.spans, t.start, t.end)) continue;
            Layer layer;
            layer.label = w.label + " " + (t.white ? "white" : "black") + " (" + t.id + ")";
            layer.trackKey = w.label;
            layer.bus = w.look;
            layer.solid = true;
            const float c = t.white ? 1.0f : 0.0f;
            layer.solidColour[0] = layer.solidColour[1] = layer.solidColour[2] = c;
            layer.solidColour[3] = 1;
            layer.opacity = float(a);
            layer.key = "colour#" + t.id + "#" + trackId;
            w.out.push_back(std::move(layer));
        }
    }

    const std::string waits = pendingCompositeKey(w.spans, trackId, w.first, w.last);
    if (!waits.empty())
        for (std::size_t i = w.firstLayer; i < w.out.size(); ++i)
            if (w.out[i].waitsForComposite.empty()) w.out[i].waitsForComposite = waits;

    if (!w.spans) return;
    const BusLookPtr plainLook = lookWithoutEffects(w.look);
    for (const CompositeSpan& span : *w.spans) {
        if (span.state != 1 || span.start > w.last || span.end <= w.first) continue;
        Layer made;
        if (compositeLayer(timeline, span.madeFile, span.start, span.end, std::max(w.first, span.start),
                           "track " + w.label + "'s composite " + std::to_string(span.start) + "-" +
                               std::to_string(span.end) + " (" + span.pluginNames + ")",
                           w.label, plainLook, span.alpha, span.changedAt, made))
            w.out.push_back(std::move(made));
    }

    if (!w.single) return;
    const std::int64_t frame = w.first;
    auto replaceTrack = [&](Layer&& shown) {
        w.out.erase(w.out.begin() + std::ptrdiff_t(std::min(w.firstLayer, w.out.size())), w.out.end());
        w.out.push_back(std::move(shown));
    };
    if (viewersCall()) {
        for (const CompositeSpan& span : *w.spans) {
            if (span.state == 1 || !(span.start <= frame && frame < span.end)) continue;
            noteViewerSpan(span, currentNest_ ? currentNest_->label + " > " + w.label : w.label);
            Layer shown;
            if (frame == span.viewerFrame && !span.viewerFile.empty() &&
                compositeLayer(timeline, span.viewerFile, frame, frame + 1, frame,
                               "track " + w.label + "'s composite, the viewer's frame " + std::to_string(frame) +
                                   " (" + span.pluginNames + ")",
                               w.label, plainLook, span.alpha, span.changedAt, shown)) {
                replaceTrack(std::move(shown));
                viewerFrameUsed = true;
            }
        }
    } else if (stillViewerFrames) {
        Layer shown;
        if (viewerFrameLayer(timeline, w.spans, frame, "track " + w.label, w.label, plainLook, shown))
            replaceTrack(std::move(shown));
    }
}

}  // namespace quor
