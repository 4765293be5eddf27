#pragma once
// Track keys are counted in timeline frames, so after an edit they are moved
// along with the clips they sit over, and keys that a clip's new place covers
// are let go. Clip keys need no such pass: they count media frames.

#include <cstdint>
#include <string>
#include <vector>

#include "quor/anim/channels.h"
#include "quor/edit/places.h"

namespace quor {

struct KeyMove {
    std::string itemId;
    int64_t from = 0;  // keys with from <= frame < to move
    int64_t to = 0;
    int64_t delta = 0;
    int64_t newStart = 0;
    int64_t newEnd = 0;  // not included
};

struct FollowLog {
    std::string moved;
    std::string letGo;
};

// Moves the keys of every track of after that holds keys; one message per
// changed track, in track order.
std::vector<std::string> keysFollowClips(ds::Sequence& after, const edit::ItemPlaces& before);
void followChannel(const std::vector<KeyMove>& moves, const ds::Sequence& sequence, FollowLog& log,
                   std::vector<ds::Keyframe>& keys, const std::string& channelName);

bool anyKeys(const ds::KeyframeMap& map);
bool hasKeys(const ds::Track& track);
bool hasTrackKeys(const ds::Sequence& sequence);

}  // namespace quor
