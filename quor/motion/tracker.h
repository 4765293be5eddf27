#pragma once
// Tracker layers of Motion Graphics compositions: the data a tracker keeps in
// its layer, and the composition of a Motion Graphics item.

#include "dravkit/sequence/records.h"
#include "quor/motion/composition.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quor::motion {

struct TrackerLayerData {
    std::string clip;  // the id of the clip the tracker ran on
    std::string file;  // that clip's media file
    std::vector<std::array<double, 10>> frames;  // one row per tracked frame, sorted by frame
    double ref = 0;
    double lost = -1;
    bool scale = false;
};

// The item's composition: from the text kept in the project when it has one,
// else from its animation file. Null with the reason when none is obtained.
std::shared_ptr<const Composition> itemComposition(const dravkit::sequence::Item& item, std::string& reason);

// True when the layer is a tracker; the record then holds its data. A layer
// that is not a null layer with kept members leaves the record untouched.
bool readTrackerLayer(const Layer& layer, TrackerLayerData& data);

}  // namespace quor::motion
