#include "quor/compositor/composite_looks.h"

namespace quor {

BusLookPtr busLookForComposite(const BusLookPtr& look) {
    if (!look || (look->grade.isNeutral() && look->passes.empty())) return nullptr;
    auto out = std::make_shared<BusLook>(*look);
    out->opacity = 1;
    out->blend = 0;
    out->scale = 1;
    out->offsetX = out->offsetY = 0;
    out->rotation = 0;
    out->flipH = out->flipV = false;
    return out;
}

BusLookPtr CompositeNestLooks::bus(const BusLookPtr& look) {
    if (!look) return nullptr;
    auto found = buses_.find(look.get());
    if (found != buses_.end()) return found->second.second;
    BusLookPtr form = busLookForComposite(look);
    // An empty form is asked again the next time.
    if (form) buses_[look.get()] = {look, form};
    return form;
}

NestLookPtr CompositeNestLooks::copy(const NestLookPtr& look) {
    if (!look) return nullptr;
    auto found = nests_.find(look.get());
    if (found != nests_.end()) return found->second.second;
    auto out = std::make_shared<NestLook>(*look);
    if (look->parent)
        out->parent = copy(look->parent);
    else
        out->trackBus = bus(look->trackBus);
    nests_[look.get()] = {look, out};
    return out;
}

}  // namespace quor
