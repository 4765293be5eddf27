#pragma once
// A timeline's change of frame rate: every frame count converted so that it
// keeps its place in seconds, items of a track still following each other.

#include "dravkit/sequence/records.h"

namespace quor {

void retimeSequence(dravkit::sequence::Sequence& sequence, const dravkit::sequence::Rate& rate);
void retimeKeys(std::vector<dravkit::sequence::Keyframe>& keys, double ratio);
void retimeKeyMap(dravkit::sequence::KeyframeMap& map, double ratio);
// The "keys" of every entry of an effect list held as JSON.
void retimeEffectKeys(dravkit::sequence::Json& effects, double ratio);

}  // namespace quor
