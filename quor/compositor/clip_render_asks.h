#pragma once
// What the per-frame upkeep asked of each clip's effects render last time:
// a clip whose inputs are the same and whose render is made needs no new
// key texts, which are the costly part of asking.

#include <cstdint>
#include <map>
#include <string>

#include "cq/color/space.h"
#include "dravkit/sequence/json.h"

namespace quor {

struct ClipRenderAsks {
    struct Ask {
        dravkit::sequence::Json effects;
        std::int32_t source = -1;
        std::int64_t in = 0, duration = 0;
        double fps = 0;
        cq::color::PictureColour colour;
        std::int32_t timelineWidth = 0, timelineHeight = 0;
        std::int32_t stabilizedState = 0;
        std::string stabilizedPath;
        std::int32_t job = -1;
        std::uint64_t round = 0;  // the upkeep that last met the clip
    };
    std::map<std::string, Ask> byClip;
    std::uint64_t round = 0;
};

// The same value, member for member.
bool sameJson(const dravkit::sequence::Json& a, const dravkit::sequence::Json& b);

}  // namespace quor
