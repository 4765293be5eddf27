#pragma once
// The looks a composite render draws with: a bus keeps its grade and native
// effects but not its placement, opacity or blend, which the compositor
// applies when it draws the made composite.

#include <map>
#include <utility>

#include "quor/compositor/layer.h"

namespace quor {

// None when the look has a neutral grade and no native passes.
BusLookPtr busLookForComposite(const BusLookPtr& look);

// Frozen copies of the nest looks of one captured frame: each nest look is
// copied once, its parents in turn, and the track bus of an outermost nest
// takes its composite form.
class CompositeNestLooks {
public:
    NestLookPtr copy(const NestLookPtr& look);
    // A bus look's composite form, once per distinct look.
    BusLookPtr bus(const BusLookPtr& look);

private:

    // By the original's identity; the original is held so that its address
    // stays its own while the copier lives.
    std::map<const NestLook*, std::pair<NestLookPtr, NestLookPtr>> nests_;
    std::map<const BusLook*, std::pair<BusLookPtr, BusLookPtr>> buses_;
};

}  // namespace quor
