#pragma once
// Where an edit's new item goes: the track chosen for what a source brings,
// a free track for a frame range, and the steps that set and make the
// transitions placed that way. Frame ranges are half-open.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dravkit/sequence/project_file.h"

namespace quor {

// The answer of the target-track rules; an empty track id means the edit
// makes a track at insertAt (0 is the top). note says why, for the texts.
struct EditTarget {
    std::string trackId;
    std::size_t insertAt = 0;
    std::string note;
};

// Some clip with its picture on, or an item that always shows one.
bool trackShowsPictures(const dravkit::sequence::Track& track);
// Not empty, and only clips with their picture off.
bool trackHoldsSoundsAlone(const dravkit::sequence::Track& track);

// For an edit that brings a picture / only sound.
EditTarget pictureTargetTrack(const dravkit::sequence::Sequence& sequence, const std::string& destination);
EditTarget soundTargetTrack(const dravkit::sequence::Sequence& sequence, const std::string& destination);

// A new empty track with a fresh id at that place in the list (the end at most).
dravkit::sequence::Track& addTrackAt(dravkit::sequence::Sequence& sequence, std::size_t at);

// The track just above the topmost one with an item over [at, at + count):
// the bottom track when none has, a new top track when the top one has.
std::string placeOnTopTrack(dravkit::sequence::Sequence& sequence, std::int64_t at, std::int64_t count);

// Walking up from the track (or from the one above it), the first track
// neither locked nor compound with nothing over [from, to); empty when none
// or when no track has the id (the last one with it counts).
std::string freeTrackAtOrAbove(const dravkit::sequence::Sequence& sequence, const std::string& trackId,
                               std::int64_t from, std::int64_t to);
std::string freeTrackAbove(const dravkit::sequence::Sequence& sequence, const std::string& trackId,
                           std::int64_t from, std::int64_t to);

// Whether the item takes part in a transition of the scope ("sound",
// "picture", anything else both).
bool inTransitionScope(const std::string& scope, const dravkit::sequence::Item& item);

// "kind" sets the transition; "curve", "color" and "scope" its parameters,
// which are written back whole in every case. False when no item has the id.
bool setTransitionValue(dravkit::sequence::Sequence& sequence, const std::string& itemId, const std::string& key,
                        const std::string& value);

// A transition item over [from, to) on the track; with an empty track id a
// new track goes just above the track aboveTrackId (at the end when none has
// it). The new ids come back through newTrackId and newItemId.
void makeTransitionItem(dravkit::sequence::Sequence& sequence, const std::string& trackId,
                        const std::string& aboveTrackId, std::string& newTrackId, std::string& newItemId,
                        std::int64_t from, std::int64_t to, const std::string& kind,
                        const dravkit::sequence::Json& params);

}  // namespace quor
