#pragma once
// Small functions the compositor, the transitions and the edits share: the
// cut points of one track (item edges and the planned inner cuts of Auto
// Cadrell items) and the weight of a transition's colour layer.

#include <cstdint>
#include <vector>

namespace dravkit::sequence {
struct Sequence;
struct Track;
}  // namespace dravkit::sequence

namespace quor {

class CadrellItems;

struct CutPoint {
    std::int64_t frame = 0;
    bool endsHere = false;    // an item ends at this frame
    bool startsHere = false;  // an item starts at this frame
};

// Ascending by frame, one point per frame. Disabled items and effects regions
// add none; a ready Auto Cadrell item adds its plan's cuts strictly inside it.
// Callers keep the result per track rather than asking each frame.
std::vector<CutPoint> cutPointsOf(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Track& track,
                                  const CadrellItems& items);

}  // namespace quor
