#pragma once
// Named points of a scripted run: "T2@31s", "ruler@31s", "toolbar:NAME",
// "10,20", "out" and the other forms turned into window points from the
// geometry the panels recorded when they last drew. A form whose panel has
// not drawn (or is not in this build) refuses with its own reason; nothing
// guesses a point.

#include <cstdint>
#include <functional>
#include <string>

#include "dravkit/ui/rect.h"

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

class Timeline;
class CadrellItems;

// A time of a point name in frames, a quarter frame on so that it lands
// inside its frame: "12.5s" seconds, "300f" frames and, with `timecode`,
// "H:M:S:F" less the sequence's start. False with the reason when the text is
// none of these, or when its frame would lie beyond 2^53 either way.
bool pointFrame(const std::string& text, const dravkit::sequence::Sequence& sequence, bool timecode, double& frame,
                std::string& reason);

struct PointSources {
    const dravkit::sequence::Sequence* sequence = nullptr;
    const Timeline* timeline = nullptr;  // its view and rows as last drawn
    const CadrellItems* cadrell = nullptr;
    float windowWidth = 0;
    // Rectangles as last drawn; width 0 while not drawn.
    dravkit::ui::Rect feedbackBubble, viewerPicture, clipViewPicture, viewerZoom, viewerMenu, clipScrub;
    bool clipViewShown = false;

    // The forms other panels resolve: each gives the point or its reason.
    // An empty slot refuses with the form's own reason.
    using Finder = std::function<bool(const std::string& name, float& x, float& y, std::string& reason)>;
    Finder palette;    // "palette:NAME", with NAME
    Finder inspector;  // "inspector:NAME", with NAME
    Finder divider;    // "divider:NAME", with NAME
    Finder topBar;     // "topbar:NAME", with NAME
    Finder toolbar;    // "toolbar:NAME", with NAME
    // The inspector's scroll bar at a fraction down its track (below 0: the
    // thumb's middle); false when not shown.
    std::function<bool(double fraction, float& x, float& y)> inspectorScrollBar;
};

// True with the point; false with the reason.
bool resolvePointName(const std::string& name, const PointSources& sources, float& x, float& y, std::string& reason);

}  // namespace quor
