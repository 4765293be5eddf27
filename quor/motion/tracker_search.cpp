#include "quor/motion/tracker_search.h"

namespace quor {

void TrackerSearch::visit(const dravkit::sequence::Item& offered) {
    if (composition || offered.kind != dravkit::sequence::ItemKind::lottie) return;
    std::string reason;
    std::shared_ptr<const motion::Composition> found = motion::itemComposition(offered, reason);
    if (!found) return;
    for (const motion::Layer& l : found->layers) {
        motion::TrackerLayerData data;
        if (!motion::readTrackerLayer(l, data) || data.clip != clipId) continue;
        if (layer >= 0 && l.index != layer) continue;
        item = offered;
        composition = std::move(found);
        tracker = std::move(data);
        layerIndex = l.index;
        return;
    }
}

}  // namespace quor
