#pragma once
// One transition acting at one cut of one track, as the compositor reads it
// frame by frame. Only what the viewer's helpers need is here so far: the
// span, the kind, the easing curve, the sides and the Zoom Through's veil.

#include <cstdint>
#include <string>

namespace quor {

enum class TransitionKind : std::int32_t { dissolve = 0, dipTo = 1, dipFrom = 2, zoomThrough = 3, portal = 4, shatter = 5 };

// 0 linear, 1 smooth, 2 ease in, 3 ease out.
enum class TransitionCurve : std::int32_t { linear = 0, smooth = 1, easeIn = 2, easeOut = 3 };

struct ZoomThroughParams {
    double level = 0;     // the veil's opacity at the cut, per cent
    bool veil = false;    // the colour is not "none"
    int symmetry = 0;     // 0 both sides, 1 "in" (outgoing side untouched), 2 "out" (incoming side untouched)
};

struct CutTransition {
    std::string id;     // the transition item
    std::string track;  // the track whose cut this is
    std::int64_t cut = 0;
    std::int64_t start = 0;  // first frame
    std::int64_t end = 0;    // exclusive
    TransitionKind kind = TransitionKind::dissolve;
    TransitionCurve curve = TransitionCurve::linear;
    bool white = false;
    bool outgoing = false;  // a clip ends at the cut
    bool incoming = false;  // a clip starts at the cut
    bool picture = true;    // the picture takes part (scope not "sound", track enabled)
    bool sound = true;      // the sound takes part (scope not "picture")
    ZoomThroughParams zoomThrough;

    // Eased progress over the span, 0..1; 1 for an empty span.
    double progressAt(std::int64_t frame) const;
    // Opacity of the white or black layer drawn over the track, 0..1.
    double colourWeightAt(std::int64_t frame) const;
};

// The display name of its kind: "dissolve", "dip to black", "fade from
// white", "zoom through", "portal", "shatter" and the like, by its sides and
// colour.
std::string transitionKindName(const CutTransition& transition);

// A Zoom Through at one frame (so far its progress and veil only).
struct ZoomThroughState {
    bool active = false;        // a Zoom Through and the frame in its span
    bool outgoingSide = true;   // the frame lies before the cut
    double progress = 0;        // eased toward the cut, 0..1
    double veil = 0;            // the veil's opacity
};

ZoomThroughState zoomThroughStateAt(const CutTransition& transition, std::int64_t frame);

}  // namespace quor
