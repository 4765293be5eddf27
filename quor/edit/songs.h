#pragma once
// Auto Cadrell items cut to the sound that lies under them after an edit
// moves them or their song.

#include "quor/edit/common.h"
#include "quor/edit/places.h"

#include <map>
#include <string>
#include <vector>

namespace quor {

// Auto Cadrell item id to the id of a sound item.
using SongMap = std::map<std::string, std::string>;

// Each Auto Cadrell item's "audioRef".
SongMap cadrellSongRefs(const dravkit::sequence::Sequence& sequence);

}  // namespace quor

namespace quor::edit {

std::vector<std::string> followSongs(Sequence& sequence, const ItemPlaces& places, const SongMap& songsBefore,
                                     const SongMap& songsAfter);

}  // namespace quor::edit
