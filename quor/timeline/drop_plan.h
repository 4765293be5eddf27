#pragma once
// Where media or a folder dragged over the timeline would land, or why it
// cannot: the plan that the drop preview draws and the drop carries out.

#include <cstdint>
#include <string>

#include "compat/nanovg/nanovg.h"
#include "quor/timeline/snap/snapper.h"

namespace quor {

struct DropPlan {
    bool ok = false;
    std::string reason;   // why not, when not ok
    std::string trackId;  // or "+above" / "+below": a new track above or below all tracks
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool insert = false;  // else overwrite
    bool snapped = false;
    Snapper::Target snapTarget;  // what pulled `start`, when snapped
    std::string name;
    NVGcolor colour{};
};

}  // namespace quor
