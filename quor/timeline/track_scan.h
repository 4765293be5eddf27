#pragma once
// What a frame would otherwise read from every item of a track several
// times over: whether a clip of it has animated channels (its lanes), whether
// one carries sound (its header's meter), how far its items reach, and the
// beat grid's sources (ShownFacts). Read once for each layout of a frame and
// trusted until the next scan or the frame's end: a clip gains its first
// lane or its sound only through an edit, after which the frame scans again
// before it lays the rows out. Those of the live sequence are kept for the
// next frames while the document's revision and its tracks' item stamps stay
// as they were (shown_facts.h).

#include <cstdint>
#include <optional>
#include <vector>

#include "quor/timeline/automation_lanes.h"

namespace quor {

class Timeline;
struct GridSources;

// Answers the sequence's end frame (Sequence::endFrame), read in the same
// pass. `revision` is the document's for its live sequence, whose facts read
// at that revision are kept; none for any other sequence (a draft's).
std::int64_t scanShownTracks(Timeline& timeline, const ds::Sequence& shown, std::optional<std::uint64_t> revision);
void endShownTrackScan(const Timeline& timeline);
// A shown track's lanes as trackLanes gives them, its clips read only when
// the timeline's scan has not ruled their lanes out.
std::vector<OwnedLane> lanesOfShownTrack(const Timeline& timeline, const ds::Track& track);
// trackHasSound, from the scan when it read the track.
bool shownTrackHasSound(const Timeline& timeline, const ds::Track& track);
// Per item of a shown track, the latest end frame of it and the items before
// it; null when the scan did not read the track as it is, or its items are
// out of start order or one ends before it starts.
const std::vector<std::int64_t>* shownTrackReach(const Timeline& timeline, const ds::Track& track);
// The grid sources of the shown sequence; null when the scan did not read it.
const GridSources* shownGridSources(const Timeline& timeline, const ds::Sequence& shown);

}  // namespace quor
