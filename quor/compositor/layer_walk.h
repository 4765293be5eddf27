#pragma once
// What the layer builders share while they walk one timeline's tracks.

#include <cstdint>
#include <string>
#include <vector>

#include "quor/compositor/compositor.h"
#include "quor/effects/cut_transition.h"

namespace quor {

struct RenderedTransition {
    CutTransition transition;
    TransitionRender render;
    std::int32_t index = -1;  // the movie in the pool
};

struct Compositor::TrackWalk {
    TrackWalk(const dravkit::sequence::Sequence& t, const std::string& f, const CadrellItems& i, std::int64_t a,
              std::int64_t b, std::vector<Layer>& o)
        : timeline(t), folder(f), items(i), first(a), last(b), out(o) {}

    const dravkit::sequence::Sequence& timeline;
    const std::string& folder;
    const CadrellItems& items;
    std::int64_t first = 0, last = 0;
    std::vector<Layer>& out;
    bool single = false;
    std::int64_t num = 25, den = 1;  // den at least 1
    double fps = 25;
    std::vector<const dravkit::sequence::Item*> regions;  // effect regions with plug-ins

    // The track being walked.
    const dravkit::sequence::Track* track = nullptr;
    std::string label;
    BusLookPtr look;
    const std::vector<CompositeSpan>* spans = nullptr;
    std::size_t firstLayer = 0;
    std::vector<CutTransition> live;
    std::vector<RenderedTransition> rendered;
};

// A layer's picture from pool source `index`: its path, size, name and frame duration.
void showSource(Layer& layer, const cadrell::MediaPool* pool, std::int32_t index, const cadrell::MediaSource& source);
// The colour settings `colour` (a timeline's) with a clip's input settings.
cq::color::PictureColour withInputOf(cq::color::PictureColour colour, const cq::color::PictureColour& input);
// An effects value with an enabled plug-in in a stack that is on.
bool hasPlugins(const dravkit::sequence::Json& effects);
// Effect regions that carry plug-ins: enabled, on enabled tracks, at least a
// frame long, not transitions.
std::vector<const dravkit::sequence::Item*> pluginRegionsOf(const dravkit::sequence::Sequence& timeline);
// The product of the fades of live transitions at the clip's ends (single frames only).
double transitionFactor(const std::vector<CutTransition>& live, bool single, std::int64_t start, std::int64_t end,
                        std::int64_t frame);
// A clip's keyed opacity at the frame, 0..1.
double itemOpacityAt(const dravkit::sequence::Item& item, std::int64_t frame);
// Made spans cover every frame of [p, q).
bool coveredByMade(const std::vector<CompositeSpan>* spans, std::int64_t p, std::int64_t q);

}  // namespace quor
