#pragma once
// Titles, Motion Graphics clips and AI prompt clips without a generated
// file show drawings of their composition in square tiles along the clip;
// a still composition is one picture in every tile.

#include <cstdint>
#include <utility>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"

namespace dravkit::sequence {
struct Item;
}

namespace quor {

class Timeline;
struct TimelineFrame;

// Tile k's left x and the clip frame it shows (0 for a still composition):
// frames at power-of-two steps, never past the clip's last frame; 64 tiles
// at most when animated, 1024 when still.
struct CompositionTile {
    float x = 0;
    std::int64_t frame = 0;
};
std::vector<CompositionTile> compositionTiles(const dravkit::ui::Rect& area, float x0, double framesPerPoint,
                                              std::int64_t duration, bool animated);
// The background runs (x, width) under the ready tiles at these x, in order:
// neighbours less than a tile and a half point apart share one run.
std::vector<std::pair<float, float>> backgroundRuns(const std::vector<float>& xs, float side);

// Draws what is ready; false when the item has no composition (or the
// pictures cannot be made), for the flat colour instead.
bool drawCompositionTiles(Timeline& timeline, TimelineFrame& frame, const dravkit::sequence::Item& item,
                          const dravkit::ui::Rect& area, float x0, NVGcolor background);

}  // namespace quor
