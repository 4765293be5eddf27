#pragma once
// The grid sounds of Auto Cadrell items, for the edit followers: which grid
// sound lies under each item's start, and the beats a song clip keeps once
// no item points at it any more.

#include <string>

#include "quor/beats/beat_grid.h"
#include "quor/edit/songs.h"

namespace quor {

namespace edit {
struct FollowerHost;
}

// Each Auto Cadrell item's id to the id of the grid sound under its start
// (its own song when that lies there, whatever lies above it); empty text
// when none.
SongMap gridSoundsUnderCadrellItems(const dravkit::sequence::Sequence& sequence, const CadrellItems* items);

// Song clips that the items of `songsBefore` (each item's "audioRef" before
// the edit) pointed at, and that no item points at now, take the beats their
// item tracked as their own, unless they have beats of their own. The text to
// log, empty when nothing was kept.
std::string keepCadrellBeats(dravkit::sequence::Sequence& sequence, const SongMap& songsBefore,
                             const CadrellItems* items);

// The followers' two calls on the grid, made with the window's runtime.
void fillBeatFollowers(edit::FollowerHost& host, const CadrellItems* items);

}  // namespace quor
