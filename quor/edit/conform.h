#pragma once
// Conform to beats: a run of clips of one track laid onto the beats of a
// beat grid, each clip a number of beats long as far as its media allows;
// what follows moves later when the run grows into it, linked items follow
// their clips, and the effect regions and transitions over the run follow.

#include "quor/edit/common.h"

#include "dravkit/sequence/records.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quor::edit {

struct ConformedClip {
    std::string id;
    std::int64_t oldStart = 0;
    std::int64_t oldDuration = 0;
    std::int64_t newStart = 0;
    std::int64_t newDuration = 0;
    std::int64_t wantedDuration = 0;  // more than newDuration when the media ran short
};

struct ConformResult {
    std::size_t startBeat = 0;
    std::int64_t beatsPast = 0;
    std::vector<ConformedClip> clips;
    std::int64_t rippleFrames = 0;
    std::vector<std::string> rippledOnTrack;
    std::vector<std::string> rippled;
    std::vector<std::string> notes;
};

struct FollowingClip {
    std::string id;
    std::string trackId;
    std::int64_t oldStart = 0;
    std::int64_t oldDuration = 0;
    std::int64_t newStart = 0;
    std::int64_t newDuration = 0;
};

struct RegionToFollow {
    std::string id;
    std::string trackId;
    std::int64_t oldStart = 0;
    std::int64_t oldEnd = 0;
    bool transition = false;
};

// Items taken off their tracks while the run is placed: id -> (track id, item).
using LiftedItems = std::map<std::string, std::pair<std::string, Item>>;

// Copies of the tracks an edit tried on the sequence itself is about to
// change, taken before it changes them, so that a trial can be undone
// without copying the whole sequence first.
class TracksBefore {
public:
    // Copies the track, once; tracks are known by their place in the sequence.
    void keep(const Sequence& sequence, const Track& track);
    // Swaps the copies with the sequence's tracks: the sequence is then as it
    // was before the changes, and called again, as after them.
    void swap(Sequence& sequence);

private:
    std::vector<std::pair<std::size_t, Track>> tracks_;
};

// Refusals come before any change. With `before`, every track the run
// changes is kept there first.
std::string conformRunToBeats(Sequence& sequence, const std::string& trackId, const std::vector<std::string>& clipIds,
                              int beatsPerClip, const std::vector<std::int64_t>& beats, bool keepPairs,
                              const MediaRoomFn& room, ConformResult& result, TracksBefore* before = nullptr);
// The longest the item may be within its media; unlimited when its media sets no end.
std::int64_t longestFor(const MediaRoomFn& room, const Item& item);
void placeLifted(LiftedItems& lifted, Sequence& sequence, std::vector<std::string>& notes, const std::string& id,
                 std::int64_t start, std::int64_t duration);

}  // namespace quor::edit
