#pragma once
// Finds the Motion Graphics item whose composition holds a tracker layer of
// a given clip, among the items offered to it one by one.

#include "dravkit/sequence/records.h"
#include "quor/motion/tracker.h"

#include <memory>
#include <string>

namespace quor {

struct TrackerSearch {
    std::string clipId;  // the clip to be stabilized
    int32_t layer = -1;  // the wanted layer index; below 0 for any tracker of the clip

    dravkit::sequence::Item item;                              // the item found
    std::shared_ptr<const motion::Composition> composition;  // non-null once found
    motion::TrackerLayerData tracker;
    int32_t layerIndex = -1;

    // The first hit in the order of offering is kept; later offers do nothing.
    void visit(const dravkit::sequence::Item& offered);
};

}  // namespace quor
