#pragma once
// The after-edit followers: what depends on other items is kept in step
// after every edit the document applies, whoever made it. Compound tracks
// close up, transitions keep to their cuts, track keyframes follow their
// clips, Auto Cadrell items keep their effects lanes and cut to the song
// under them.

#include "quor/edit/lanes.h"
#include "quor/edit/places.h"
#include "quor/edit/songs.h"
#include "quor/edit/transitions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quor {
class Document;
}

namespace quor::edit {

bool hasCompoundTrack(const Sequence& sequence);
bool hasCadrellItem(const Sequence& sequence);

// One link group's shift made by closing up a compound track.
struct LinkShift {
    std::string link;
    std::int64_t oldStart = 0;
    std::int64_t oldEnd = 0;
    std::int64_t delta = 0;
};

// Packs every compound track from frame 0, items dropped in going before the
// first kept item whose middle lies after them; with keepPairs the linked
// items on ordinary tracks move by as much. True when a compound item moved.
bool closeUpCompoundTracks(Sequence& sequence, const ItemPlaces& places, bool keepPairs);
bool closeUpDraft(Sequence& draft, const Sequence& source, bool keepPairs);

// What the followers need of the application and of other subsystems. Each
// member may be empty: the follower that needs it then finds nothing.
struct FollowerHost {
    // The Auto Cadrell runtime: each item's sound under its start (by beat spans).
    std::function<SongMap(const Sequence&)> soundUnderCadrellItems;
    // Former songs keep the beats they had from their items, given each
    // item's "audioRef" before the edit (a deleted item's too); the report,
    // or empty.
    std::function<std::string(Sequence&, const SongMap& songsBefore)> keepBeatsOfFormerSongs;
    PlannedCutsFn plannedCuts;
    // Track keyframes.
    std::function<bool(const Sequence&)> hasTrackKeyframes;
    std::function<std::vector<std::string>(Sequence&, const ItemPlaces&)> keyframesFollowClips;
    // The Keep Pairs switch and the lanes of the last paste.
    std::function<bool()> keepPairs;
    const Lanes* pastedLanes = nullptr;  // the application's, replaced by each paste
};

// What beforeEdit captures for the afterEdit of the same edit.
struct FollowerState {
    SongMap songsBefore;
    SongMap songRefsBefore;  // each Auto Cadrell item's "audioRef"
    Lanes lanesBefore;
    std::vector<TransitionCut> transitionCuts;
};

struct FollowerHooks {
    std::function<void(const Sequence&)> beforeEdit;
    std::function<void(const ItemPlaces&, Sequence&)> afterEdit;
    std::function<bool(const Sequence&)> wantsFollowers;
    std::shared_ptr<FollowerState> state;
};

// Three hooks sharing one fresh state.
FollowerHooks makeFollowerHooks(FollowerHost host);
// Installs fresh hooks on the document, replacing any earlier ones.
void installFollowers(Document& document, FollowerHost host);

}  // namespace quor::edit
