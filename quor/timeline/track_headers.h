#pragma once
// What the track headers share with the rest of the timeline: the ids of
// their controls and the tests that decide which controls a header shows.

#include <cstdint>

namespace dravkit::sequence {
struct Sequence;
struct Track;
}  // namespace dravkit::sequence

namespace quor {

// A header control's widget id: the FNV-1a hash of the track's id followed
// by the key ("enable", "solo", "mute", "lock", "fx", "automation", "name",
// "header", "height"), so hover, press and focus follow the track.
std::uint32_t trackWidgetId(const dravkit::sequence::Track& track, const char* key);
// An effect of the track is on: an enabled native effect, an active
// plug-in of its stack, or an audio effect not switched off.
bool trackEffectOn(const dravkit::sequence::Track& track);
// The track holds a clip whose sound is on.
bool trackHasSound(const dravkit::sequence::Track& track);
// Its meter shows nothing: muted, off, or left out by another track's solo.
bool trackSilenced(const dravkit::sequence::Sequence& sequence, const dravkit::sequence::Track& track);

}  // namespace quor
