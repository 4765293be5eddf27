#pragma once
// What a drag from outside the timeline would do at the pointer, as the
// window sets it into the timeline each frame; drawn as the drop preview.

#include <cstdint>
#include <string>

#include "compat/nanovg/nanovg.h"

namespace quor {

struct DragState {
    bool canDrop = false;
    std::string reason;   // why it cannot be made
    std::string trackId;  // "+above" or "+below" for a new track
    std::int64_t frame = 0;
    std::int64_t length = 0;
    bool insert = false;  // else overwrite
    std::string name;
    std::string tagText;
    bool useTag = false;
    NVGcolor colour{};
    float weight = 0;  // the colour is used when above 0
};

}  // namespace quor
