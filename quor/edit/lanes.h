#pragma once
// Effects lanes of Auto Cadrell items: the effect regions on a track of their
// own above an item, which the item names in its settings. They go with the
// item when it is removed, copied, pasted or moved.

#include "quor/edit/common.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quor {

// The item's settings "effectRanges" / "inSequence" / "track"; empty when missing.
std::string laneTrackIdOf(const dravkit::sequence::Item& item);

}  // namespace quor

namespace quor::edit {

struct LaneOf {
    std::string lane;
    std::string track;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::vector<Item> regions;
};
using Lanes = std::map<std::string, LaneOf>;
using Range = std::pair<std::int64_t, std::int64_t>;

Lanes lanesOf(const Sequence& sequence);
const Item* laneOwnerOf(const Sequence& sequence, const std::string& trackId, const Item& region);
std::string sharedLaneOwner(const Sequence& sequence, const Item& item);
std::string otherLaneUser(const Sequence& sequence, const std::string& itemId, Range span, const Track& track);
std::string firstBlocker(const Track& track, const IdSet& ignore, std::int64_t from, std::int64_t to);
// The track to use as the item's lane over the ranges: its own lane when free
// there, else a free track above it, else a new track just above it (made).
std::string laneTrackFor(Sequence& sequence, const std::string& itemId, const std::vector<Range>& ranges,
                         const IdSet& ignore, bool& made, std::string& why);
std::string moveLaneRegions(Sequence& sequence, const std::string& itemId, const std::vector<std::string>& regionIds,
                            std::int64_t delta, bool& made, std::string& why);
void setLaneTrack(Item& item, const std::string& trackId);
std::string laneText(const Sequence& sequence, const std::string& trackId);
std::string madeNote(bool made, const std::string& why);
std::string joinIds(const std::vector<std::string>& ids);

// The follower: log texts in the order they were made.
std::vector<std::string> followEffectsLanes(Sequence& sequence, const Lanes& before, const Lanes& pasted);

}  // namespace quor::edit
